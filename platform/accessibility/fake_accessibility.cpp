/*
 * Answers the accessibility backend's calls from a map of nodes held in memory, and records posted
 * keys. Nodes come in through add() or a JSON recording and name each other by id; a handle's key
 * is the id behind a "fake:" prefix. The element readers pass through live(), which counts the
 * read, runs the onRead hook and fails for nodes in a closed window. Table selection is kept
 * twice, as row numbers and as selected cells, and selectRows() writes both. Window watches live
 * in a shared block, so a watch can tell whether the desktop still exists.
 */
#include "platform/accessibility/fake_accessibility.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>

namespace vandrel {
namespace {

// Applies the pairs in order, each over the whole text, so a later pair also sees what an earlier
// one put in. The search resumes behind the inserted text: replacing "a" by "aa" in "a" gives "aa"
// and stops, where resuming at the match would go on forever.
std::string substituted(std::string text, const std::vector<std::pair<std::string, std::string>>& substitutions) {
    for (const auto& [from, to] : substitutions) {
        // An empty pattern matches at every position, so the loop below would never end.
        if (from.empty()) continue;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// Encodes by size, with six bits in each continuation byte. U+00E9 takes the two-byte branch: 0xE9
// >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
std::string appendUtf8(std::string text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

}  // namespace

// Gives the text under which FakeInputPoster records a chord, such as "ctrl+l". None of these
// texts begins with "type:", which typeCharacter() relies on to tell a chord from a run of typed
// text.
std::string describe(KeyChord chord) {
    std::string key;
    switch (chord.key) {
        case Key::a: key = "a"; break;
        case Key::l: key = "l"; break;
        case Key::returnKey: key = "return"; break;
        case Key::backSpace: key = "backspace"; break;
    }
    return chord.control ? "ctrl+" + key : key;
}

FakeAccessibility::FakeAccessibility() = default;
FakeAccessibility::~FakeAccessibility() = default;

// Ids run n1, n2 and so on. The children and parent set in the passed node are overwritten, so
// links come only from the parent argument and later calls. A parent that is not empty must
// already exist, or at() throws.
std::string FakeAccessibility::add(Node node, const std::string& parent) {
    std::string id = "n" + std::to_string(++nextId_);
    node.children.clear();
    node.parent = parent;
    nodes_.emplace(id, std::move(node));
    if (!parent.empty()) nodes_.at(parent).children.push_back(id);
    return id;
}

FakeAccessibility::Node& FakeAccessibility::node(const std::string& id) { return nodes_.at(id); }

// Only the parent's list changes; the child's own parent field stays as it was. parent() and the
// closed-window check in live() therefore still follow the earlier parent.
void FakeAccessibility::addChild(const std::string& parent, const std::string& child) {
    nodes_.at(parent).children.push_back(child);
}

// A second call for the same process returns the first node and ignores the new name.
std::string FakeAccessibility::addApplication(pid_t pid, const std::string& name) {
    if (auto found = applications_.find(pid); found != applications_.end()) return found->second;
    Node app;
    app.role = "application";
    app.name = name;
    app.pid = pid;
    std::string id = add(std::move(app));
    applications_[pid] = id;
    return id;
}

// The application name falls back to "app", while a recording without "window" throws.
std::string FakeAccessibility::loadWindow(const nlohmann::json& recording, pid_t pid,
                                          const std::vector<std::pair<std::string, std::string>>& substitutions) {
    std::string app = addApplication(pid, recording.value("application", std::string("app")));
    return loadNode(recording.at("window"), app, pid, substitutions);
}

// Stores the node before its children, so that they can be added below its id, then recurses. Rows
// and selected children are recorded as positions in the child list, so they can be turned into
// ids only after all children are loaded.
std::string FakeAccessibility::loadNode(const nlohmann::json& recorded, const std::string& parent, pid_t pid,
                                        const std::vector<std::pair<std::string, std::string>>& substitutions) {
    Node node;
    node.role = recorded.value("role", std::string());
    node.name = substituted(recorded.value("name", std::string()), substitutions);
    node.description = substituted(recorded.value("description", std::string()), substitutions);
    node.pid = pid;
    for (const auto& state : recorded.value("states", nlohmann::json::array())) {
        // State names that ElementState does not know are dropped without an error.
        if (std::optional<ElementState> known = elementStateFromRaw(state.get<std::string>())) node.states.add(*known);
    }
    if (recorded.contains("extents")) {
        const auto& e = recorded["extents"];
        node.extents = Rect{e[0].get<double>(), e[1].get<double>(), e[2].get<double>(), e[3].get<double>()};
    }
    node.actions = recorded.value("actions", std::vector<std::string>());
    if (recorded.contains("text")) node.text = substituted(recorded["text"].get<std::string>(), substitutions);
    node.editableText = recorded.value("editableText", false);
    std::string id = add(std::move(node), parent);

    std::vector<std::string> childIds;
    for (const auto& child : recorded.value("children", nlohmann::json::array())) {
        childIds.push_back(loadNode(child, id, pid, substitutions));
    }
    // The local node was moved into the map, so the rest has to be filled in on the stored one.
    Node& loaded = nodes_.at(id);
    // Gives an empty id for a position outside the recorded children, which the callers below
    // treat differently.
    auto childAt = [&](int index) -> std::string {
        return index >= 0 && static_cast<std::size_t>(index) < childIds.size() ? childIds[index] : std::string();
    };
    if (recorded.contains("rows")) {
        loaded.rows.emplace();
        // Empty ids are kept here so that row numbers stay right. With three children, the
        // positions 0, 9, 2 give three rows, the middle one without a cell.
        for (int index : recorded["rows"].get<std::vector<int>>()) loaded.rows->push_back(childAt(index));
        // Set directly rather than through selectRows(), because the selected cells are taken from
        // the recording just below.
        loaded.selectedRows = recorded.value("selectedRows", std::vector<std::size_t>());
    }
    for (int index : recorded.value("selectedChildren", std::vector<int>())) {
        if (std::string child = childAt(index); !child.empty()) loaded.selectedChildren.push_back(child);
    }
    return id;
}

// Searches the nodes directly, so it counts no reads, runs no hooks and also finds nodes marked
// gone. The root is never a match itself, and an unknown root id throws.
std::optional<std::string> FakeAccessibility::find(const std::string& root, const std::string& role,
                                                   std::optional<std::string> name) const {
    std::deque<std::string> queue{root};
    while (!queue.empty()) {
        // A copy is needed, since pop_front() destroys the queued string.
        const std::string id = queue.front();
        queue.pop_front();
        const Node& node = nodes_.at(id);
        if (id != root && node.role == role && (!name || node.name == *name)) return id;
        for (const std::string& child : node.children) queue.push_back(child);
    }
    return std::nullopt;
}

// Does not check the id; a handle on an unknown one is made, and its reads fail in live(). Handles
// made separately for the same id compare equal, because equality goes by backend and key.
AXElement FakeAccessibility::element(const std::string& id) {
    return AXElement(*this, std::make_shared<ElementRef>("fake:" + id));
}

std::size_t FakeAccessibility::readCount(pid_t pid) const {
    auto found = reads_.find(pid);
    return found == reads_.end() ? 0 : found->second;
}

// Only accessibilityOff is cured by the request; the other reasons stay as they were set.
void FakeAccessibility::requestPermission() {
    permissionRequested_ = true;
    if (availability_ == AccessibilityReason::accessibilityOff) availability_ = AccessibilityReason::available;
}

namespace {

// Ends its watch when destroyed. It may outlive the desktop that made it, which is why it holds
// the shared block only weakly.
class FakeWindowWatch final : public WindowWatch {
public:
    FakeWindowWatch(std::weak_ptr<void> watches, std::function<void()> forget)
        : watches_(std::move(watches)), forget_(std::move(forget)) {}
    ~FakeWindowWatch() override {
        // The callback uses a plain pointer into the block, so it may run only while the block is
        // alive.
        if (!watches_.expired()) forget_();
    }

private:
    std::weak_ptr<void> watches_;
    std::function<void()> forget_;
};

}  // namespace

// Returns null when the desktop is set not to tell of changes. The frame is ignored, so a watch
// hears of every change announced for its process.
std::unique_ptr<WindowWatch> FakeAccessibility::watchWindow(pid_t pid, const Rect&, std::function<void()> changed) {
    if (!tellsWindowChanges) return nullptr;
    const std::size_t id = watches_->nextId++;
    watches_->byId.emplace(id, std::make_pair(pid, std::move(changed)));
    // A plain pointer on purpose: a shared one captured in the callback would keep the block
    // alive, and the watch could never see that the desktop has gone.
    Watches* watches = watches_.get();
    return std::make_unique<FakeWindowWatch>(watches_, [watches, id] { watches->byId.erase(id); });
}

std::size_t FakeAccessibility::windowWatchCount(pid_t pid) const {
    return static_cast<std::size_t>(std::count_if(watches_->byId.begin(), watches_->byId.end(),
                                                  [pid](const auto& watch) { return watch.second.first == pid; }));
}

// Collects the callbacks before running them, because one of them may add or drop a watch and so
// change the map being walked. A watch dropped by an earlier callback of the same round is
// therefore still told.
void FakeAccessibility::windowChanged(pid_t pid) {
    std::vector<std::function<void()>> told;
    for (const auto& [id, watch] : watches_->byId) {
        if (watch.first == pid) told.push_back(watch.second);
    }
    for (const std::function<void()>& changed : told) changed();
}

bool FakeAccessibility::activateWindow(pid_t pid, const std::string& title) {
    return onActivate ? onActivate(pid, title) : false;
}

// Counts the look-up before deciding the answer, so look-ups the registry leaves unanswered are
// counted too. It adds nothing to the per-process read counts.
std::optional<AXElement> FakeAccessibility::application(pid_t pid) {
    ++applicationLookups;
    if (!registryAnswers) return std::nullopt;
    auto found = applications_.find(pid);
    if (found == applications_.end() || nodes_.at(found->second).gone) return std::nullopt;
    return element(found->second);
}

// The hook runs before the value is taken, so a window set by the hook is what this same call
// returns.
std::optional<ActiveWindow> FakeAccessibility::activeWindow() {
    if (onActiveWindowRead) onActiveWindowRead();
    return activeWindow_;
}

// Turns a reference into its node, or null when the key is foreign, the id unknown or the node
// closed; each reader maps null to its own failure value. The read is counted and onRead runs
// before the closed check, so failed reads of known nodes count, and a hook that marks the node
// gone makes this very read fail.
FakeAccessibility::Node* FakeAccessibility::live(const ElementRef& element, std::string_view reader) {
    const std::string& key = element.key();
    if (!key.starts_with("fake:")) return nullptr;
    auto found = nodes_.find(key.substr(5));
    if (found == nodes_.end()) return nullptr;
    ++reads_[found->second.pid];
    if (onRead) onRead(found->first, reader);
    // Whatever lies in a closed window is gone with it.
    const Node* node = &found->second;
    // Starts at the node itself and climbs through its parents, so marking a window gone fails
    // everything below it. The bound on steps ends the climb even if parents form a ring.
    for (int depth = 0; node && depth < 64; ++depth) {
        if (node->gone) return nullptr;
        auto parent = node->parent.empty() ? nodes_.end() : nodes_.find(node->parent);
        node = parent == nodes_.end() ? nullptr : &parent->second;
    }
    // The pointer stays valid when a hook adds nodes, since inserting into a std::map does not
    // move its other elements.
    return &found->second;
}

std::optional<std::string> FakeAccessibility::role(const ElementRef& element) {
    Node* node = live(element, "role");
    return node ? std::optional(node->role) : std::nullopt;
}

std::optional<std::string> FakeAccessibility::name(const ElementRef& element) {
    Node* node = live(element, "name");
    return node ? std::optional(node->name) : std::nullopt;
}

std::optional<std::string> FakeAccessibility::description(const ElementRef& element) {
    Node* node = live(element, "description");
    return node ? std::optional(node->description) : std::nullopt;
}

std::optional<ElementStates> FakeAccessibility::states(const ElementRef& element) {
    Node* node = live(element, "states");
    return node ? std::optional(node->states) : std::nullopt;
}

// A child marked gone is still listed; it is the reads on its own handle that fail.
std::vector<AXElement> FakeAccessibility::children(const ElementRef& element, std::size_t maxCount) {
    std::vector<AXElement> result;
    Node* node = live(element, "children");
    if (!node) return result;
    for (const std::string& child : node->children) {
        if (result.size() >= maxCount) break;
        result.push_back(this->element(child));
    }
    return result;
}

std::optional<AXElement> FakeAccessibility::parent(const ElementRef& element) {
    Node* node = live(element, "parent");
    if (!node || node->parent.empty()) return std::nullopt;
    return this->element(node->parent);
}

std::optional<pid_t> FakeAccessibility::processId(const ElementRef& element) {
    Node* node = live(element, "processId");
    return node ? std::optional(node->pid) : std::nullopt;
}

std::optional<Rect> FakeAccessibility::extents(const ElementRef& element) {
    Node* node = live(element, "extents");
    return node ? node->extents : std::nullopt;
}

// Rows without a cell are skipped and do not count towards maxCount, so a position in the result
// can differ from the row number. Use rowAt() when the number matters.
std::optional<std::vector<AXElement>> FakeAccessibility::rows(const ElementRef& element, std::size_t maxCount) {
    Node* node = live(element, "rows");
    if (!node || !node->rows) return std::nullopt;
    std::vector<AXElement> result;
    for (const std::string& cell : *node->rows) {
        if (result.size() >= maxCount) break;
        if (!cell.empty()) result.push_back(this->element(cell));
    }
    return result;
}

std::optional<AXElement> FakeAccessibility::rowAt(const ElementRef& table, std::size_t row) {
    Node* node = live(table, "rowAt");
    if (!node || !node->rows || row >= node->rows->size() || (*node->rows)[row].empty()) return std::nullopt;
    return element((*node->rows)[row]);
}

// As GTK lays a table out: each row's cells follow its first cell among the table's children, so
// the first row's cells run up to the second row's first cell.
std::optional<std::size_t> FakeAccessibility::columnCount(const ElementRef& table) {
    Node* node = live(table, "columnCount");
    if (!node || !node->rows) return std::nullopt;
    if (node->rows->empty()) return 0;
    const auto& children = node->children;
    // With children n2 to n7 and rows starting at n2 and n5, the distance is 3 columns. A table of
    // one row counts up to the end of its children.
    const auto first = std::find(children.begin(), children.end(), node->rows->front());
    const auto second = node->rows->size() > 1 ? std::find(children.begin(), children.end(), (*node->rows)[1])
                                               : children.end();
    // Gives zero when the first row's cell is not among the children or does not come before the
    // second row's.
    return first < second ? std::size_t(second - first) : 0;
}

// Filters here because selectRows() and recordings store row numbers unchecked, including those
// past the end of the table.
std::optional<std::vector<std::size_t>> FakeAccessibility::selectedRowIndices(const ElementRef& table) {
    Node* node = live(table, "selectedRowIndices");
    if (!node || !node->rows) return std::nullopt;
    std::vector<std::size_t> result;
    for (std::size_t row : node->selectedRows) {
        if (row < node->rows->size()) result.push_back(row);
    }
    return result;
}

// Adds to the present selection without repeating rows. A row out of range makes the answer false,
// yet the others are still selected: with three rows and row 0 selected, adding 0, 2 and 7 leaves
// 0 and 2 selected and returns false.
bool FakeAccessibility::addRowSelections(const ElementRef& table, const std::vector<std::size_t>& rows) {
    Node* node = live(table, "addRowSelections");
    if (!node || !node->rows) return false;
    std::vector<std::size_t> selected = node->selectedRows;
    bool taken = true;
    for (std::size_t row : rows) {
        if (row >= node->rows->size()) {
            taken = false;
        } else if (std::find(selected.begin(), selected.end(), row) == selected.end()) {
            selected.push_back(row);
        }
    }
    // Goes through selectRows() so that the selected cells are rebuilt along with the row numbers.
    selectRows(table.key().substr(5), std::move(selected));
    return taken;
}

std::size_t FakeAccessibility::selectedChildCount(const ElementRef& element) {
    Node* node = live(element, "selectedChildCount");
    return node ? node->selectedChildren.size() : 0;
}

std::vector<AXElement> FakeAccessibility::selectedChildren(const ElementRef& element) {
    std::vector<AXElement> result;
    Node* node = live(element, "selectedChildren");
    if (!node) return result;
    for (const std::string& child : node->selectedChildren) result.push_back(this->element(child));
    return result;
}

// Replaces the whole selection. Each row's cells run from its first cell to the next child that
// starts another row: with children n2 to n7 and rows at n2 and n5, selecting row 1 selects n5, n6
// and n7. Rows out of range add no cells.
void FakeAccessibility::selectRows(const std::string& table, std::vector<std::size_t> rows) {
    Node& node = nodes_.at(table);
    node.selectedChildren.clear();
    for (std::size_t row : rows) {
        if (!node.rows || row >= node.rows->size()) continue;
        auto cell = std::find(node.children.begin(), node.children.end(), (*node.rows)[row]);
        for (; cell != node.children.end(); ++cell) {
            // The first test keeps the loop from stopping at once on the row's own first cell.
            if (*cell != (*node.rows)[row] &&
                std::find(node.rows->begin(), node.rows->end(), *cell) != node.rows->end())
                break;
            node.selectedChildren.push_back(*cell);
        }
    }
    node.selectedRows = std::move(rows);
}

// The row whose first cell comes last at or before the cell among the table's children.
std::optional<std::size_t> FakeAccessibility::rowIndexOf(const ElementRef& table, const ElementRef& cell) {
    Node* node = live(table, "rowIndexOf");
    if (!node || !node->rows) return std::nullopt;
    const auto& children = node->children;
    // With children n2 to n7 and rows at n2 and n5, cell n6 is at position 4; the rows start at 0
    // and 3, so the answer is row 1. Only the table is counted as read.
    const auto position = std::find(children.begin(), children.end(), cell.key().substr(5));
    if (position == children.end()) return std::nullopt;
    std::optional<std::size_t> row;
    std::ptrdiff_t rowAt = -1;
    for (std::size_t index = 0; index < node->rows->size(); ++index) {
        // A first cell that is not among the children gets the list's size as its position, which
        // lies past every cell, so that row is never chosen.
        const auto at = std::find(children.begin(), children.end(), (*node->rows)[index]) - children.begin();
        if (at <= position - children.begin() && at > rowAt) {
            rowAt = at;
            row = index;
        }
    }
    return row;
}

std::optional<std::string> FakeAccessibility::text(const ElementRef& element) {
    Node* node = live(element, "text");
    return node ? node->text : std::nullopt;
}

bool FakeAccessibility::setText(const ElementRef& element, const std::string& text) {
    Node* node = live(element, "setText");
    if (!node) return false;
    // The hook replaces the default altogether: editableText is not looked at and the text is not
    // stored unless the hook does so.
    if (onSetText) return onSetText(element.key().substr(5), text);
    if (!node->editableText) return false;
    node->text = text;
    return true;
}

bool FakeAccessibility::doAction(const ElementRef& element, std::string_view action) {
    Node* node = live(element, "doAction");
    if (!node) return false;
    // As in setText(), a hook decides alone, even for actions the node does not list.
    if (onAction) return onAction(element.key().substr(5), action);
    for (const std::string& known : node->actions) {
        if (known == action) return true;
    }
    return false;
}

// Charges one read, on the root; the nodes below are then looked at directly, without counts or
// hooks. The root itself can be the answer, and the query is counted even when the root is closed.
std::optional<AXElement> FakeAccessibility::focusedElement(const ElementRef& root) {
    ++focusQueries;
    if (!live(root, "focusedElement")) return std::nullopt;
    std::deque<std::string> queue{root.key().substr(5)};
    while (!queue.empty()) {
        const std::string id = queue.front();
        queue.pop_front();
        const Node& node = nodes_.at(id);
        // Skips the whole subtree, since its children are never queued.
        if (node.gone) continue;
        if (node.states.has(ElementState::focused)) return element(id);
        for (const std::string& child : node.children) queue.push_back(child);
    }
    return std::nullopt;
}

// Counts two key events per chord, with or without control. The chord is recorded before the hook
// runs, so the hook already finds it in posted.
bool FakeInputPoster::postChord(KeyChord chord) {
    posted.push_back(describe(chord));
    keyEvents += 2;
    if (onChord) onChord(chord);
    return true;
}

// Gathers consecutive characters in one entry: a, b, return, c are recorded as "type:ab",
// "return", "type:c". A character that cannot be typed returns false and leaves no trace in posted
// or keyEvents, and the hook is not called.
bool FakeInputPoster::typeCharacter(char32_t character) {
    if (!typable(character)) return false;
    if (posted.empty() || !posted.back().starts_with("type:")) posted.emplace_back("type:");
    posted.back() = appendUtf8(std::move(posted.back()), character);
    keyEvents += 2;
    if (onCharacter) onCharacter(character);
    return true;
}

}  // namespace vandrel
