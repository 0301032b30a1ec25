#pragma once

// Our stand-in for the platform's accessibility facility: reading and acting on
// other programs' windows.

#include "platform/accessibility/ax_element.h"
#include "platform/accessibility/read_budget.h"
#include "platform/accessibility/rect.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// Why other programs' windows cannot be watched here.
enum class AccessibilityReason { available, noX11Session, noXTest, noAccessibilityBus, accessibilityOff };

std::string_view rawValue(AccessibilityReason reason);

// The window in front, as the window system tells it (not the accessibility tree).
struct ActiveWindow {
    std::uint64_t window = 0;
    pid_t pid = 0;                             // 0: the window does not tell
    std::optional<std::string> applicationId;  // the toolkit's application id, when set
    pid_t transientForPid = 0;                 // the process of the window it is a dialog for, or 0
    std::string title;

    bool operator==(const ActiveWindow&) const = default;
};

// A watch the window system keeps on one of its windows for us; it ends with the value.
class WindowWatch {
public:
    virtual ~WindowWatch() = default;
};

// Every read and action made on other programs, and what the desktop tells about them. The live
// implementation talks to the accessibility bus and the X server; FakeAccessibility is an
// in-memory desktop for tests. All calls are made on the accessibility actor only; each gives no
// value, an empty list or false on any failure. Element reads go through AXElement, which takes
// each from the read budget; a live backend also bounds each request's wait by its time.
class AccessibilityBackend {
public:
    virtual ~AccessibilityBackend() = default;

    ReadBudget& readBudget() { return readBudget_; }

    virtual AccessibilityReason availability() = 0;
    // Switches the desktop's accessibility on; there is no prompt to show.
    virtual void requestPermission() = 0;
    // Prepares for reading (short request time-outs).
    virtual void start() = 0;

    virtual std::optional<ActiveWindow> activeWindow() = 0;
    // The process owning the window that has the keyboard focus, or 0.
    virtual pid_t inputFocusProcess() = 0;
    // Asks the window manager to bring the one window of `pid` titled `title` to the front.
    virtual bool activateWindow(pid_t pid, const std::string& title) = 0;
    // Has the window system tell whenever the top-level window of `pid` at `frame` (as the
    // accessibility bus gives it: the window with its window manager's frame) is moved, resized,
    // shown, hidden or closed, by its program or by the window manager: `changed` is called on a
    // thread of the watch's own, once for each burst of such notices. None where the window system
    // tells no such thing or no window of `pid` is there; a reader then looks again and again.
    virtual std::unique_ptr<WindowWatch> watchWindow(pid_t pid, const Rect& frame, std::function<void()> changed);
    virtual std::optional<AXElement> application(pid_t pid) = 0;

    virtual std::optional<std::string> role(const ElementRef& element) = 0;
    virtual std::optional<std::string> name(const ElementRef& element) = 0;
    virtual std::optional<std::string> description(const ElementRef& element) = 0;
    virtual std::optional<ElementStates> states(const ElementRef& element) = 0;
    virtual std::vector<AXElement> children(const ElementRef& element, std::size_t maxCount) = 0;
    virtual std::optional<AXElement> parent(const ElementRef& element) = 0;
    virtual std::optional<pid_t> processId(const ElementRef& element) = 0;
    // Screen extents: X root coordinates, origin top left, y down.
    virtual std::optional<Rect> extents(const ElementRef& element) = 0;
    // The first cell of each of the first rows of a table; none when it is no table.
    virtual std::optional<std::vector<AXElement>> rows(const ElementRef& element, std::size_t maxCount) = 0;
    // The first cell of a table's row.
    virtual std::optional<AXElement> rowAt(const ElementRef& table, std::size_t row) = 0;
    // How many columns a table has; none when it is no table.
    virtual std::optional<std::size_t> columnCount(const ElementRef& table) = 0;
    // The indices of a table's selected rows; none when it is no table.
    virtual std::optional<std::vector<std::size_t>> selectedRowIndices(const ElementRef& table) = 0;
    // Adds these rows of a table to its selection, as Ctrl+clicks on them would, asked together;
    // false when the table refuses one.
    virtual bool addRowSelections(const ElementRef& table, const std::vector<std::size_t>& rows) = 0;
    virtual std::size_t selectedChildCount(const ElementRef& element) = 0;
    virtual std::vector<AXElement> selectedChildren(const ElementRef& element) = 0;
    // The index of the table's row that holds `cell` (one of its children); none when it is no
    // table or the child is in no row (a column header).
    virtual std::optional<std::size_t> rowIndexOf(const ElementRef& table, const ElementRef& cell) = 0;
    virtual std::optional<std::string> text(const ElementRef& element) = 0;
    virtual bool setText(const ElementRef& element, const std::string& text) = 0;
    virtual bool doAction(const ElementRef& element, std::string_view action) = 0;
    // The focused element inside `root`, found in one query.
    virtual std::optional<AXElement> focusedElement(const ElementRef& root) = 0;

    // Reads of many elements at once, answered in the order asked, none where no answer came. A
    // live backend asks for them all before it awaits the first answer, so that the thousands of
    // rows a person may select cost about one wait rather than thousands; these defaults read them
    // one by one.
    virtual std::vector<std::optional<std::string>> names(const std::vector<AXElement>& elements);
    virtual std::vector<std::optional<std::string>> descriptions(const std::vector<AXElement>& elements);
    virtual std::vector<std::optional<std::vector<AXElement>>> childrenOfEach(const std::vector<AXElement>& elements,
                                                                              std::size_t maxCount);
    // The first cell of each of these rows of a table.
    virtual std::vector<std::optional<AXElement>> rowsAt(const ElementRef& table, const std::vector<std::size_t>& rows);

private:
    ReadBudget readBudget_;
};

}  // namespace vandrel
