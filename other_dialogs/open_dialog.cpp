#include "other_dialogs/open_dialog.h"

#include "core/file_name.h"
#include "platform/paths/paths.h"

#include <algorithm>
#include <array>
#include <deque>
#include <variant>

namespace vandrel::OpenDialog {
namespace {

constexpr std::string_view fileChooserRole = "file chooser";
constexpr std::size_t saveMarkerDepth = 3;
constexpr std::size_t saveMarkerCount = 40;

// Adds the children of `element` to the next level of a search, which never holds more than
// `recognitionCount`: a huge list is read no further than that.
void addChildren(const AXElement& element, std::vector<AXElement>& level) {
    if (level.size() >= recognitionCount) return;
    for (AXElement& child : element.children(recognitionCount - level.size())) level.push_back(std::move(child));
}

bool isListRole(std::string_view role) { return role == "table" || role == "tree table"; }

bool isList(const AXElement& element) {
    std::optional<std::string> role = element.role();
    return role && isListRole(*role);
}

// In save mode the chooser widget starts with the name field: an editable text a few levels
// below it. In open mode the only text fields (the location entry, the rename and new-folder
// popovers) lie deeper or outside the widget.
bool isSaveMode(const AXElement& window) {
    std::optional<AXElement> widget;
    for (const AXElement& element : window.descendants(recognitionDepth, recognitionCount)) {
        if (element.role() == fileChooserRole) {
            widget = element;
            break;
        }
    }
    for (const AXElement& element : (widget ? *widget : window).descendants(saveMarkerDepth, saveMarkerCount)) {
        if (element.role() == "text" && element.hasState(ElementState::editable)) return true;
    }
    return false;
}

std::vector<std::string> firstRowNames(const AXElement& list) {
    std::optional<std::vector<AXElement>> rows = list.rows(folderRows);
    std::vector<AXElement> cells = rows ? *rows : list.children(folderRows);
    std::vector<std::string> names;
    for (const AXElement& cell : cells) {
        if (std::optional<std::string> name = selectedRow(cell).name; name && isSingleFileName(*name))
            names.push_back(*name);
    }
    return names;
}

// Parts that hold the controls rather than being one, though some take the focus (a split pane's
// handle).
bool isContainer(std::string_view role) {
    static constexpr std::array<std::string_view, 10> containers = {"file chooser", "split pane", "scroll pane",
                                                                    "viewport",     "panel",      "filler",
                                                                    "frame",        "dialog",     "window",
                                                                    "layered pane"};
    return std::find(containers.begin(), containers.end(), role) != containers.end();
}

// What the person can focus or act on: the roles that take a click or a choice, and any other
// part that takes the focus.
bool isControl(std::string_view role, const ElementStates& states) {
    static constexpr std::array<std::string_view, 9> acting = {"push button", "toggle button", "combo box",
                                                               "check box",   "radio button",  "spin button",
                                                               "slider",      "link",          "menu button"};
    if (std::find(acting.begin(), acting.end(), role) != acting.end()) return true;
    if (role == "text" && states.has(ElementState::editable)) return true;
    return states.has(ElementState::focusable);
}

bool answersTheDialog(std::string_view role, const ElementStates& states) {
    return role == "push button" || (role == "text" && states.has(ElementState::editable));
}

struct PathButton {
    std::string name;
    bool checked = false;
};

// The path bar's buttons, root first, up to the checked one; none when a name is unusable.
std::optional<std::vector<std::string>> pathBarReading(const AXElement& bar) {
    std::vector<PathButton> buttons;
    for (const AXElement& child : bar.children(200)) {
        if (child.role() != "toggle button") continue;
        buttons.push_back({child.name().value_or(""), child.hasState(ElementState::checked)});
    }
    // The bar lists the deepest folder first.
    std::vector<std::string> names;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        names.push_back(it->name);
        if (it->checked) return names;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> readings(const std::vector<std::string>& names, const std::filesystem::path& home) {
    std::vector<std::filesystem::path> result;
    auto joined = [&](std::filesystem::path start, std::size_t from) -> std::optional<std::filesystem::path> {
        for (std::size_t i = from; i < names.size(); ++i) {
            if (!isSingleFileName(names[i])) return std::nullopt;
            start /= names[i];
        }
        return start;
    };
    const std::string homeName = home.filename().string();
    for (std::size_t i = names.size(); i-- > 0;) {
        if (!homeName.empty() && names[i] == homeName) {
            if (std::optional<std::filesystem::path> path = joined(home, i + 1)) result.push_back(*path);
            break;
        }
    }
    if (!names.empty()) {
        if (std::optional<std::filesystem::path> path = joined("/", 1)) result.push_back(*path);
    }
    return result;
}

// The selected rows, then the rows of the selected children, each once, as the elements to read:
// a row's first cell, the one naming the file, or a selected child that lies in no row.
std::vector<AXElement> selectedRows(const AXElement& list) {
    std::vector<std::variant<std::size_t, AXElement>> picked;
    const std::vector<std::size_t> rows = list.selectedRowIndices().value_or(std::vector<std::size_t>{});
    picked.assign(rows.begin(), rows.end());
    // A table that selects whole rows (GTK's file list) also gives every cell of each selected row
    // (name, size, type, date) as a selected child. When there are just that many children they are
    // those cells and name no other row; reading them one by one, two bus calls each, would only
    // slow the check the watcher makes every 0.15 s.
    const std::optional<std::size_t> columns = list.columnCount();
    const std::size_t childCount = list.selectedChildCount();
    if (childCount > 0 && (!columns || childCount != rows.size() * *columns)) {
        for (const AXElement& child : list.selectedChildren()) {
            std::optional<std::size_t> row = columns ? list.rowIndexOf(child) : std::nullopt;
            std::variant<std::size_t, AXElement> pick = row ? decltype(pick)(*row) : decltype(pick)(child);
            if (std::find(picked.begin(), picked.end(), pick) == picked.end()) picked.push_back(std::move(pick));
        }
    }
    std::vector<AXElement> elements;
    for (const auto& pick : picked) {
        if (const AXElement* child = std::get_if<AXElement>(&pick)) {
            elements.push_back(*child);
        } else if (std::optional<AXElement> cell = list.rowAt(std::get<std::size_t>(pick))) {
            elements.push_back(std::move(*cell));
        }
    }
    return elements;
}

}  // namespace

bool isOpenDialog(const AXElement& window) { return window.role() == fileChooserRole && !isSaveMode(window); }

std::vector<AXElement> fileLists(const AXElement& dialog) {
    std::vector<AXElement> lists;
    std::vector<AXElement> level{dialog};
    for (std::size_t depth = 0; depth < listLevels && !level.empty(); ++depth) {
        std::vector<AXElement> next;
        for (const AXElement& element : level) {
            if (isList(element)) {
                lists.push_back(element);
                continue;
            }
            addChildren(element, next);
        }
        level = std::move(next);
    }
    return lists;
}

std::optional<AXElement> defaultButton(const AXElement& dialog) {
    std::vector<AXElement> level{dialog};
    for (std::size_t depth = 0; depth < searchLevels && !level.empty(); ++depth) {
        std::vector<AXElement> next;
        for (const AXElement& element : level) {
            std::optional<std::string> role = element.role();
            if (role == "push button" && element.hasState(ElementState::isDefault)) return element;
            if (role == "table" || role == "tree table") continue;
            addChildren(element, next);
        }
        level = std::move(next);
    }
    return std::nullopt;
}

Controls controls(const AXElement& dialog, const Rect& frame) {
    Controls found;
    std::vector<AXElement> level{dialog};
    for (std::size_t depth = 0; depth < listLevels && !level.empty(); ++depth) {
        std::vector<AXElement> next;
        for (const AXElement& element : level) {
            const std::optional<std::string> role = element.role();
            const ElementStates states = role && !isContainer(*role) ? element.states().value_or(ElementStates{})
                                                                     : ElementStates{};
            if (role && !isContainer(*role) && (isListRole(*role) || isControl(*role, states))) {
                // Hidden parts of GTK's dialog (popovers, the folder name prompt) answer with no
                // showing state and a one-pixel frame far off screen.
                if (!states.has(ElementState::showing)) continue;
                const std::optional<Rect> shown = element.readFrame();
                if (shown && shown->width > 1 && shown->height > 1 && shown->intersects(frame)) {
                    found.controls.push_back({*shown, answersTheDialog(*role, states)});
                    found.showsDefaultButton = found.showsDefaultButton || states.has(ElementState::isDefault);
                }
                continue;
            }
            addChildren(element, next);
        }
        level = std::move(next);
    }
    return found;
}

SelectedRow selectedRow(const AXElement& row) {
    std::vector<AXElement> candidates{row};
    for (AXElement& element : row.descendants(rowDepth, rowCount)) candidates.push_back(std::move(element));
    for (const AXElement& candidate : candidates) {
        for (std::optional<std::string> text : {candidate.name(), candidate.description()}) {
            if (text && !text->empty()) return SelectedRow{std::nullopt, *text};
        }
    }
    return SelectedRow{};
}

std::optional<std::filesystem::path> listFolder(const AXElement& dialog, const AXElement& list,
                                                const std::filesystem::path& home,
                                                const SelectionResolver::Lookup& lookup) {
    const std::vector<std::string> rowNames = firstRowNames(list);
    if (rowNames.empty()) return std::nullopt;
    std::vector<AXElement> bars;
    for (const AXElement& element : dialog.descendants(recognitionDepth, recognitionCount)) {
        if (element.role() != "toggle button" || !element.hasState(ElementState::checked)) continue;
        std::optional<AXElement> bar = element.parent();
        if (!bar || std::find(bars.begin(), bars.end(), *bar) != bars.end()) continue;
        bars.push_back(*bar);
        std::optional<std::vector<std::string>> names = pathBarReading(*bar);
        if (!names) continue;
        for (const std::filesystem::path& folder : readings(*names, home)) {
            if (lookup(folder) != true) continue;
            for (const std::string& name : rowNames) {
                if (lookup(folder / name).has_value()) return folder;
            }
        }
    }
    return std::nullopt;
}

Places userPlaces() {
    std::filesystem::path home = paths::homeFolder();
    return Places{home, picturesFolder(home, paths::configFolder())};
}

DialogSelection dialogSelection(const AXElement& dialog, const std::vector<AXElement>& lists, const Places& places,
                                const SelectionResolver::Lookup& lookup) {
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
        const std::vector<AXElement> selected = selectedRows(*list);
        if (selected.empty()) continue;
        std::vector<SelectedRow> read;
        bool needsFolder = false;
        for (const AXElement& element : selected) {
            read.push_back(selectedRow(element));
            needsFolder = needsFolder || !read.back().url;
        }
        std::optional<std::filesystem::path> folder = needsFolder ? listFolder(dialog, *list, places.home, lookup)
                                                                  : std::nullopt;
        return SelectionResolver::resolve(read, folder, folder ? std::nullopt : std::optional(places.pictures), lookup);
    }
    return DialogSelection::none();
}

}  // namespace vandrel::OpenDialog
