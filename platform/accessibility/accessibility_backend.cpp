#include "platform/accessibility/accessibility_backend.h"

namespace vandrel {

std::unique_ptr<WindowWatch> AccessibilityBackend::watchWindow(pid_t, const Rect&, std::function<void()>) {
    return nullptr;
}

std::vector<std::optional<std::string>> AccessibilityBackend::names(const std::vector<AXElement>& elements) {
    std::vector<std::optional<std::string>> answers;
    for (const AXElement& element : elements) answers.push_back(name(element.ref()));
    return answers;
}

std::vector<std::optional<std::string>> AccessibilityBackend::descriptions(const std::vector<AXElement>& elements) {
    std::vector<std::optional<std::string>> answers;
    for (const AXElement& element : elements) answers.push_back(description(element.ref()));
    return answers;
}

std::vector<std::optional<std::vector<AXElement>>> AccessibilityBackend::childrenOfEach(
    const std::vector<AXElement>& elements, std::size_t maxCount) {
    std::vector<std::optional<std::vector<AXElement>>> answers;
    for (const AXElement& element : elements) answers.emplace_back(children(element.ref(), maxCount));
    return answers;
}

std::vector<std::optional<AXElement>> AccessibilityBackend::rowsAt(const ElementRef& table,
                                                                   const std::vector<std::size_t>& rows) {
    std::vector<std::optional<AXElement>> answers;
    for (std::size_t row : rows) answers.push_back(rowAt(table, row));
    return answers;
}

}  // namespace vandrel
