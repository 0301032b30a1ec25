#pragma once

// The accessibility backend of an X11 desktop: AT-SPI2, Xlib and XTest.

#include "platform/accessibility/accessibility_backend.h"
#include "platform/accessibility/input_poster.h"

#include <memory>

namespace vandrel {

// Other programs' windows on an X11 desktop: the accessibility tree through the AT-SPI2 protocol
// on the desktop's accessibility bus, the window in front and the keyboard through Xlib and XTest.
//
// The bus is spoken to directly (libdbus, a private connection, blocking calls with a 250 ms
// time-out) rather than through libatspi: libatspi also receives the programs' change events,
// and handling one while a read of an uncached element waits deadlocks in its D-Bus dispatch.
// Nothing is cached, so every read is fresh. Every call is made on one thread (the accessibility
// actor); references are plain names, so dropping one anywhere releases nothing of the libraries.
class LiveAccessibility final : public AccessibilityBackend {
public:
    LiveAccessibility();
    ~LiveAccessibility() override;
    LiveAccessibility(const LiveAccessibility&) = delete;
    LiveAccessibility& operator=(const LiveAccessibility&) = delete;

    // Whether the session bus has the desktop's accessibility bus to give (a quick check for the
    // program's start, on any thread).
    static bool hasAccessibilityBus();

    AccessibilityReason availability() override;
    void requestPermission() override;
    void start() override;

    std::optional<ActiveWindow> activeWindow() override;
    pid_t inputFocusProcess() override;
    bool activateWindow(pid_t pid, const std::string& title) override;
    // Through the X server's structure notices of the window and its frame.
    std::unique_ptr<WindowWatch> watchWindow(pid_t pid, const Rect& frame, std::function<void()> changed) override;
    std::optional<AXElement> application(pid_t pid) override;
    // The element an accessibility event came from: the sender's bus name and the object path.
    AXElement element(const std::string& bus, const std::string& path);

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
    std::vector<std::optional<std::string>> names(const std::vector<AXElement>& elements) override;
    std::vector<std::optional<std::string>> descriptions(const std::vector<AXElement>& elements) override;
    std::vector<std::optional<std::vector<AXElement>>> childrenOfEach(const std::vector<AXElement>& elements,
                                                                      std::size_t maxCount) override;
    std::vector<std::optional<AXElement>> rowsAt(const ElementRef& table,
                                                 const std::vector<std::size_t>& rows) override;

    // The X connection the poster shares; null when there is no X11 session.
    struct X11;
    X11* x11();

private:
    struct Bus;
    std::vector<std::optional<std::string>> stringProperties(const std::vector<AXElement>& elements,
                                                             const char* property);
    std::unique_ptr<X11> x11_;
    std::unique_ptr<Bus> bus_;
    bool x11Tried_ = false;
};

// Key chords and characters through XTest, into whatever window has the keyboard focus.
class LiveInputPoster final : public InputPoster {
public:
    explicit LiveInputPoster(LiveAccessibility& desktop) : desktop_(desktop) {}
    bool postChord(KeyChord chord) override;
    bool typeCharacter(char32_t character) override;

private:
    LiveAccessibility& desktop_;
};

}  // namespace vandrel
