#pragma once

// A scripted desktop for testing the accessibility code.

#include "platform/accessibility/accessibility_backend.h"
#include "platform/accessibility/input_poster.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vandrel {

// An in-memory desktop: nodes with role, name, description, states, children, extents, process,
// rows and selection, actions and text; a scripted active window; counts of reads per process.
// Nodes are addressed by id; a node marked gone fails every read, as a closed window does.
class FakeAccessibility final : public AccessibilityBackend {
public:
    struct Node {
        std::string role;
        std::string name;
        std::string description;
        ElementStates states;
        std::vector<std::string> children;
        std::string parent;
        pid_t pid = 0;
        std::optional<Rect> extents;
        std::vector<std::string> actions;
        std::optional<std::string> text;
        bool editableText = false;
        std::optional<std::vector<std::string>> rows;  // first cell of each row: a table
        std::vector<std::size_t> selectedRows;
        std::vector<std::string> selectedChildren;
        bool gone = false;
    };

    FakeAccessibility();
    ~FakeAccessibility() override;

    // Adds a node (with no children) and gives its id.
    std::string add(Node node, const std::string& parent = {});
    Node& node(const std::string& id);
    void addChild(const std::string& parent, const std::string& child);
    // Gives the application node of a process, made on first use.
    std::string addApplication(pid_t pid, const std::string& name);
    // Loads a recorded window (see tests/other_dialogs/tools/record_tree) below the application of
    // `pid`, replacing each placeholder in names and texts, and gives the window's id.
    std::string loadWindow(const nlohmann::json& recording, pid_t pid,
                           const std::vector<std::pair<std::string, std::string>>& substitutions = {});
    // The first node below `root` (breadth first) with that role and, when given, that name.
    std::optional<std::string> find(const std::string& root, const std::string& role,
                                    std::optional<std::string> name = std::nullopt) const;
    AXElement element(const std::string& id);
    // Selects rows of a table as GTK reports them: the rows, and every cell of each as a selected
    // child.
    void selectRows(const std::string& table, std::vector<std::size_t> rows);

    void setAvailability(AccessibilityReason reason) { availability_ = reason; }
    void setActiveWindow(std::optional<ActiveWindow> window) { activeWindow_ = std::move(window); }
    void setInputFocusProcess(pid_t pid) { inputFocus_ = pid; }
    // Called for each action; the default does nothing and succeeds when the node lists it.
    std::function<bool(const std::string& id, std::string_view action)> onAction;
    // Called for each setText; the default stores the text of an editable node.
    std::function<bool(const std::string& id, const std::string& text)> onSetText;
    std::function<bool(pid_t pid, const std::string& title)> onActivate;
    // Called on every element read with the node and the reader's name ("extents", "role"...).
    std::function<void(const std::string& id, std::string_view reader)> onRead;
    // Called whenever the active window is asked for.
    std::function<void()> onActiveWindowRead;
    // How often the focused element was asked for.
    std::size_t focusQueries = 0;
    // Whether the registry answers application look-ups (a busy one does not in time), and how
    // often it was asked.
    bool registryAnswers = true;
    std::size_t applicationLookups = 0;

    // Whether the window system tells of changes to windows (watchWindow); how many watches are
    // kept on the windows of a process now; and a change to its windows, told to them.
    bool tellsWindowChanges = false;
    std::size_t windowWatchCount(pid_t pid) const;
    void windowChanged(pid_t pid);

    // Element reads made on nodes of that process since the last reset.
    std::size_t readCount(pid_t pid) const;
    void resetReadCounts() { reads_.clear(); }
    bool permissionRequested() const { return permissionRequested_; }

    AccessibilityReason availability() override { return availability_; }
    void requestPermission() override;
    void start() override { started_ = true; }
    std::optional<ActiveWindow> activeWindow() override;
    pid_t inputFocusProcess() override { return inputFocus_; }
    bool activateWindow(pid_t pid, const std::string& title) override;
    std::unique_ptr<WindowWatch> watchWindow(pid_t pid, const Rect& frame, std::function<void()> changed) override;
    std::optional<AXElement> application(pid_t pid) override;

    std::optional<std::string> role(const ElementRef& element) override;
    std::optional<std::string> name(const ElementRef& element) override;
    std::optional<std::string> description(const ElementRef& element) override;
    std::optional<ElementStates> states(const ElementRef& element) override;
    std::vector<AXElement> children(const ElementRef& element, std::size_t maxCount) override;
    std::optional<AXElement> parent(const ElementRef& element) override;
    std::optional<pid_t> processId(const ElementRef& element) override;
    std::optional<Rect> extents(const ElementRef& element) override;
    std::optional<std::vector<AXElement>> rows(const ElementRef& element, std::size_t maxCount) override;
    std::optional<AXElement> rowAt(const ElementRef& table, std::size_t row) override;
    std::optional<std::size_t> columnCount(const ElementRef& table) override;
    std::optional<std::vector<std::size_t>> selectedRowIndices(const ElementRef& table) override;
    bool addRowSelections(const ElementRef& table, const std::vector<std::size_t>& rows) override;
    std::size_t selectedChildCount(const ElementRef& element) override;
    std::vector<AXElement> selectedChildren(const ElementRef& element) override;
    std::optional<std::size_t> rowIndexOf(const ElementRef& table, const ElementRef& cell) override;
    std::optional<std::string> text(const ElementRef& element) override;
    bool setText(const ElementRef& element, const std::string& text) override;
    bool doAction(const ElementRef& element, std::string_view action) override;
    std::optional<AXElement> focusedElement(const ElementRef& root) override;

private:
    Node* live(const ElementRef& element, std::string_view reader);
    std::string loadNode(const nlohmann::json& recorded, const std::string& parent, pid_t pid,
                         const std::vector<std::pair<std::string, std::string>>& substitutions);

    struct Watches {
        std::map<std::size_t, std::pair<pid_t, std::function<void()>>> byId;
        std::size_t nextId = 0;
    };
    std::shared_ptr<Watches> watches_ = std::make_shared<Watches>();
    std::map<std::string, Node> nodes_;
    std::map<pid_t, std::string> applications_;
    std::map<pid_t, std::size_t> reads_;
    std::size_t nextId_ = 0;
    AccessibilityReason availability_ = AccessibilityReason::available;
    std::optional<ActiveWindow> activeWindow_;
    pid_t inputFocus_ = 0;
    bool permissionRequested_ = false;
    bool started_ = false;
};

// Records every key posted; a hook may act on them (a dialog opening its location field).
class FakeInputPoster final : public InputPoster {
public:
    bool postChord(KeyChord chord) override;
    bool typeCharacter(char32_t character) override;

    // "ctrl+l", "return", or "type:<text>" for consecutive characters.
    std::vector<std::string> posted;
    std::size_t keyEvents = 0;
    std::function<void(KeyChord)> onChord;
    std::function<void(char32_t)> onCharacter;
    // Characters the keyboard map cannot produce.
    std::function<bool(char32_t)> typable = [](char32_t c) { return c < 0x80; };
};

}  // namespace vandrel
