#include "other_dialogs/open_dialog.h"

#include "core/file_name.h"
#include "platform/accessibility/accessibility_backend.h"
#include "platform/paths/paths.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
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

// What selectedRow reads of one row, for many rows at once: level by level (the rows, their
// children, their grandchildren...), with the names of a level in one read and the descriptions
// still needed in another, and so with the children. Each row gets the first name or description
// in the order selectedRow reads them; none for a row where a read it needed went unanswered.
std::vector<std::optional<SelectedRow>> readRowsTogether(const std::vector<AXElement>& rows) {
    std::vector<std::optional<SelectedRow>> read(rows.size());
    // A row not named yet: its candidates at this level, and how many of its descendants were taken.
    struct Unnamed {
        std::size_t row = 0;
        std::vector<AXElement> level;
        std::size_t taken = 0;
    };
    std::vector<Unnamed> unnamed;
    for (std::size_t i = 0; i < rows.size(); ++i) unnamed.push_back({i, {rows[i]}, 0});
    for (std::size_t depth = 0; !unnamed.empty(); ++depth) {
        std::vector<AXElement> candidates;
        for (const Unnamed& row : unnamed) candidates.insert(candidates.end(), row.level.begin(), row.level.end());
        const std::vector<std::optional<std::string>> names = AXElement::namesOf(candidates);
        // Only the candidates before a row's first name need their descriptions.
        std::vector<std::size_t> toDescribe;
        for (std::size_t start = 0; const Unnamed& row : unnamed) {
            for (std::size_t j = 0; j < row.level.size(); ++j) {
                if (names[start + j] && !names[start + j]->empty()) break;
                toDescribe.push_back(start + j);
            }
            start += row.level.size();
        }
        std::vector<AXElement> undescribed;
        for (std::size_t at : toDescribe) undescribed.push_back(candidates[at]);
        const std::vector<std::optional<std::string>> described = AXElement::descriptionsOf(undescribed);
        std::vector<std::optional<std::string>> descriptions(candidates.size());
        for (std::size_t d = 0; d < toDescribe.size(); ++d) descriptions[toDescribe[d]] = described[d];

        std::vector<Unnamed> deeper;
        for (std::size_t start = 0; Unnamed & row : unnamed) {
            bool answered = true;
            for (std::size_t j = 0; j < row.level.size() && answered && !read[row.row]; ++j) {
                for (const std::optional<std::string>& text : {names[start + j], descriptions[start + j]}) {
                    answered = text.has_value();
                    if (!answered) break;
                    if (!text->empty()) {
                        read[row.row] = SelectedRow{std::nullopt, *text};
                        break;
                    }
                }
            }
            start += row.level.size();
            if (!answered || read[row.row]) continue;
            if (depth == rowDepth) {
                read[row.row] = SelectedRow{};
            } else {
                deeper.push_back(std::move(row));
            }
        }

        std::vector<AXElement> parents;
        for (const Unnamed& row : deeper) parents.insert(parents.end(), row.level.begin(), row.level.end());
        const std::vector<std::optional<std::vector<AXElement>>> children = AXElement::childrenOf(parents, rowCount);
        unnamed.clear();
        for (std::size_t start = 0; Unnamed & row : deeper) {
            std::vector<AXElement> next;
            bool answered = true;
            for (std::size_t j = 0; j < row.level.size(); ++j) {
                const std::optional<std::vector<AXElement>>& found = children[start + j];
                answered = answered && found.has_value();
                if (answered) next.insert(next.end(), found->begin(), found->end());
            }
            start += row.level.size();
            if (!answered) continue;
            if (next.size() > rowCount - row.taken)
                next.erase(next.begin() + std::ptrdiff_t(rowCount - row.taken), next.end());
            if (next.empty()) {
                read[row.row] = SelectedRow{};
                continue;
            }
            row.taken += next.size();
            row.level = std::move(next);
            unnamed.push_back(std::move(row));
        }
    }
    return read;
}

// Rows are read a group at a time, so that a pass that runs out of time has read whole groups the
// next need not read again.
constexpr std::size_t rowsReadTogether = 256;

std::vector<std::optional<SelectedRow>> readRows(const std::vector<AXElement>& rows) {
    std::vector<std::optional<SelectedRow>> read;
    for (std::size_t start = 0; start < rows.size(); start += rowsReadTogether) {
        const auto end = rows.begin() + std::ptrdiff_t(std::min(rows.size(), start + rowsReadTogether));
        for (std::optional<SelectedRow>& row : readRowsTogether({rows.begin() + std::ptrdiff_t(start), end}))
            read.push_back(std::move(row));
    }
    return read;
}

// What a list selects: its selected rows, then the rows of its selected children, each once, and
// the selected children that lie in no row (by their elements); none when the list tells of more
// selected children than it gives.
using Pick = std::variant<std::size_t, AXElement>;

std::optional<std::vector<Pick>> picks(const AXElement& list, const std::vector<std::size_t>& rows,
                                       const std::optional<std::size_t>& columns, std::size_t childCount) {
    std::vector<Pick> picked(rows.begin(), rows.end());
    // A table that selects whole rows (GTK's file list) also gives every cell of each selected row
    // (name, size, type, date) as a selected child. When there are just that many children they are
    // those cells and name no other row; reading them one by one, two bus calls each, would only
    // slow the check the watcher makes every 0.15 s.
    if (childCount == 0 || (columns && childCount == rows.size() * *columns)) return picked;
    const std::vector<AXElement> children = list.selectedChildren();
    if (children.size() < childCount) return std::nullopt;
    for (const AXElement& child : children) {
        std::optional<std::size_t> row = columns ? list.rowIndexOf(child) : std::nullopt;
        Pick pick = row ? Pick(*row) : Pick(child);
        if (std::find(picked.begin(), picked.end(), pick) == picked.end()) picked.push_back(std::move(pick));
    }
    return picked;
}

using RowReader = std::function<std::vector<std::optional<SelectedRow>>(const std::vector<AXElement>&)>;

// A list's first rows, by their first cells, or its first children when it is no table.
std::vector<AXElement> firstRows(const AXElement& list) {
    std::optional<std::vector<AXElement>> rows = list.rows(folderRows);
    return rows ? *rows : list.children(folderRows);
}

// The folder the path bar shows, kept only when it holds one of the list's first rows, read by
// `read`.
std::optional<std::filesystem::path> folderShown(const AXElement& dialog, const std::vector<AXElement>& firstCells,
                                                 const std::filesystem::path& home,
                                                 const SelectionResolver::Lookup& lookup, const RowReader& read) {
    std::vector<std::string> rowNames;
    for (const std::optional<SelectedRow>& row : read(firstCells)) {
        if (row && row->name && isSingleFileName(*row->name)) rowNames.push_back(*row->name);
    }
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

bool showLists(const std::vector<AXElement>& lists) {
    return std::all_of(lists.begin(), lists.end(),
                       [](const AXElement& list) { return isList(list) && list.hasState(ElementState::showing); });
}

bool takesSeveralFiles(const std::vector<AXElement>& lists) {
    return std::any_of(lists.begin(), lists.end(),
                       [](const AXElement& list) { return list.hasState(ElementState::multiselectable); });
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

SelectedRow selectedRow(const AXElement& row) { return readRows({row}).front().value_or(SelectedRow{}); }

std::vector<std::optional<SelectedRow>> selectedRows(const std::vector<AXElement>& rows) { return readRows(rows); }

std::optional<std::filesystem::path> listFolder(const AXElement& dialog, const AXElement& list,
                                                const std::filesystem::path& home,
                                                const SelectionResolver::Lookup& lookup) {
    return folderShown(dialog, firstRows(list), home, lookup, readRows);
}

Places userPlaces() {
    std::filesystem::path home = paths::homeFolder();
    return Places{home, picturesFolder(home, paths::configFolder())};
}

DialogSelection dialogSelection(const AXElement& dialog, const std::vector<AXElement>& lists, const Places& places,
                                const SelectionResolver::Lookup& lookup) {
    // A reader of its own never reads the same rows again.
    return SelectionReader().read(dialog, lists, places, lookup).selection;
}

SelectionReader::Reading SelectionReader::read(const AXElement& dialog, const std::vector<AXElement>& lists,
                                               const Places& places, const SelectionResolver::Lookup& lookup) {
    const ReadBudget& budget = dialog.backend().readBudget();
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
        const std::vector<std::size_t> rows = list->selectedRowIndices().value_or(std::vector<std::size_t>{});
        const std::optional<std::size_t> columns = list->columnCount();
        const std::size_t childCount = list->selectedChildCount();
        if (rows.empty() && childCount == 0) continue;
        if (rows.size() > selectionRowLimit ||
            childCount / std::max<std::size_t>(1, columns.value_or(1)) > selectionRowLimit)
            return whole(std::nullopt, DialogSelection::unreadable());
        // Rows alone tell the selection: the same rows of the same table as at the last whole
        // reading select the same files when the first and last row's cells are the same.
        const bool rowsAlone = !rows.empty() && (childCount == 0 || (columns && childCount == rows.size() * *columns));
        bool changed = rowsAlone;
        if (rowsAlone && signature_ && signature_->list == list->key() && signature_->rows == rows) {
            const std::vector<std::optional<AXElement>> ends = list->rowsAt({rows.front(), rows.back()});
            if (!ends[0] || !ends[1]) {
                changed = false;
            } else if (ends[0]->key() == signature_->firstCell && ends[1]->key() == signature_->lastCell) {
                return {DialogSelection::none(), true, false, true};
            }
        }
        const std::optional<std::vector<Pick>> picked = picks(*list, rows, columns, childCount);
        if (budget.isSpent()) return cutShort(changed);
        if (!picked) return whole(std::nullopt, DialogSelection::unreadable());
        const std::optional<std::vector<AXElement>> elements = elementsOf(*list, *picked);
        if (!elements) return cutShort(changed);
        std::vector<SelectedRow> read;
        for (const std::optional<SelectedRow>& row : readKnown(*elements)) {
            if (!row) return cutShort(changed);
            read.push_back(*row);
        }
        const bool needsFolder = std::any_of(read.begin(), read.end(), [](const SelectedRow& row) { return !row.url; });
        std::optional<std::filesystem::path> folder = needsFolder ? folderOf(dialog, *list, places, lookup)
                                                                  : std::nullopt;
        if (budget.isSpent()) return cutShort(changed);
        std::unordered_set<std::string> selected;
        for (const AXElement& element : *elements) selected.insert(element.key());
        std::erase_if(known_, [&](const auto& entry) { return !selected.contains(entry.first); });
        std::optional<Signature> signature;
        if (rowsAlone) signature = Signature{list->key(), rows, elements->front().key(), elements->back().key()};
        return whole(std::move(signature),
                     SelectionResolver::resolve(read, folder, folder ? std::nullopt : std::optional(places.pictures),
                                                lookup));
    }
    if (budget.isSpent()) return cutShort(false);
    return whole(std::nullopt, DialogSelection::none());
}

std::optional<std::vector<AXElement>> SelectionReader::elementsOf(
    const AXElement& list, const std::vector<std::variant<std::size_t, AXElement>>& picked) {
    std::vector<std::size_t> rows;
    for (const Pick& pick : picked) {
        if (const std::size_t* row = std::get_if<std::size_t>(&pick)) rows.push_back(*row);
    }
    const std::vector<std::optional<AXElement>> cells = list.rowsAt(rows);
    std::vector<AXElement> elements;
    std::size_t next = 0;
    for (const Pick& pick : picked) {
        if (const AXElement* child = std::get_if<AXElement>(&pick)) {
            elements.push_back(*child);
        } else if (const std::optional<AXElement>& cell = cells[next++]) {
            elements.push_back(*cell);
        } else {
            return std::nullopt;
        }
    }
    return elements;
}

std::vector<std::optional<SelectedRow>> SelectionReader::readKnown(const std::vector<AXElement>& elements) {
    std::vector<AXElement> unread;
    for (const AXElement& element : elements) {
        if (!known_.contains(element.key())) unread.push_back(element);
    }
    const std::vector<std::optional<SelectedRow>> fresh = readRows(unread);
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (fresh[i]) known_.emplace(unread[i].key(), *fresh[i]);
    }
    std::vector<std::optional<SelectedRow>> read;
    for (const AXElement& element : elements) {
        const auto found = known_.find(element.key());
        read.push_back(found != known_.end() ? std::optional(found->second) : std::nullopt);
    }
    return read;
}

std::optional<std::filesystem::path> SelectionReader::folderOf(const AXElement& dialog, const AXElement& list,
                                                               const Places& places,
                                                               const SelectionResolver::Lookup& lookup) {
    // The folder stays while the table shows the same first rows: it makes them anew for another.
    const std::vector<AXElement> cells = firstRows(list);
    std::vector<std::string> keys;
    for (const AXElement& cell : cells) keys.push_back(cell.key());
    if (folderSeen_ && folderSeen_->list == list.key() && folderSeen_->firstCells == keys) return folderSeen_->folder;
    std::optional<std::filesystem::path> folder = folderShown(dialog, cells, places.home, lookup,
                                                              [this](const std::vector<AXElement>& rows) {
                                                                  return readKnown(rows);
                                                              });
    if (folder && !dialog.backend().readBudget().isSpent()) folderSeen_ = FolderSeen{list.key(), keys, folder};
    return folder;
}

SelectionReader::Reading SelectionReader::whole(std::optional<Signature> signature, DialogSelection selection) {
    signature_ = std::move(signature);
    selection_ = selection;
    return {std::move(selection), true, false};
}

SelectionReader::Reading SelectionReader::cutShort(bool changed) {
    return {DialogSelection::unreadable(), false, changed};
}

}  // namespace vandrel::OpenDialog
