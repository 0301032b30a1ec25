/*
 * Turns calls on an element handle into calls on its backend, and maps element states and
 * availability reasons to their strings. Single reads, setText and doAction first pass admitted(),
 * which asks the backend's read budget for one read; a refusal gives the same answer as a failure.
 * The batch readers ask the budget for their whole list in one go and keep their answers lined up
 * with the input. descendants() is built on children(), so it pays for one read per element it
 * expands.
 */
#include "platform/accessibility/ax_element.h"

#include "platform/accessibility/accessibility_backend.h"

#include <array>
#include <utility>

namespace vandrel {
namespace {

// Both directions of the state lookup use this table, so a new state needs a row here and a larger
// count. Without a row its name comes out empty and no string maps back to it.
constexpr std::array<std::pair<ElementState, std::string_view>, 11> stateNames = {{
    {ElementState::active, "active"},
    {ElementState::focused, "focused"},
    {ElementState::checked, "checked"},
    {ElementState::selected, "selected"},
    {ElementState::editable, "editable"},
    {ElementState::singleLine, "single-line"},
    {ElementState::sensitive, "sensitive"},
    {ElementState::isDefault, "is-default"},
    {ElementState::showing, "showing"},
    {ElementState::focusable, "focusable"},
    {ElementState::multiselectable, "multiselectable"},
}};

}  // namespace

std::string_view rawValue(ElementState state) {
    for (const auto& [value, name] : stateNames) {
        if (value == state) return name;
    }
    return {};
}

std::optional<ElementState> elementStateFromRaw(std::string_view raw) {
    for (const auto& [value, name] : stateNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

// With no default case, a compiler can warn when a reason is added without a string. The return
// after the switch serves values outside the enumerators.
std::string_view rawValue(AccessibilityReason reason) {
    switch (reason) {
        case AccessibilityReason::available: return "available";
        case AccessibilityReason::noX11Session: return "noX11Session";
        case AccessibilityReason::noXTest: return "noXTest";
        case AccessibilityReason::noAccessibilityBus: return "noAccessibilityBus";
        case AccessibilityReason::accessibilityOff: return "accessibilityOff";
    }
    return {};
}

AXElement::AXElement(AccessibilityBackend& backend, std::shared_ptr<const ElementRef> ref)
    : backend_(&backend), ref_(std::move(ref)) {}

// Called once per reader and before the backend is touched, so a refused read never reaches the
// other program.
bool AXElement::admitted() const { return backend_->readBudget().admit(); }

std::optional<std::string> AXElement::role() const { return admitted() ? backend_->role(*ref_) : std::nullopt; }
std::optional<std::string> AXElement::name() const { return admitted() ? backend_->name(*ref_) : std::nullopt; }
std::optional<std::string> AXElement::description() const {
    return admitted() ? backend_->description(*ref_) : std::nullopt;
}
std::optional<ElementStates> AXElement::states() const { return admitted() ? backend_->states(*ref_) : std::nullopt; }

// Each call costs a read of the full state set. To test several states of one element, call
// states() once and use has() on the answer.
bool AXElement::hasState(ElementState state) const {
    std::optional<ElementStates> all = states();
    return all && all->has(state);
}

std::vector<AXElement> AXElement::children(std::size_t maxCount) const {
    return admitted() ? backend_->children(*ref_, maxCount) : std::vector<AXElement>{};
}
std::optional<AXElement> AXElement::parent() const { return admitted() ? backend_->parent(*ref_) : std::nullopt; }
std::optional<pid_t> AXElement::processId() const { return admitted() ? backend_->processId(*ref_) : std::nullopt; }
std::optional<Rect> AXElement::readFrame() const { return admitted() ? backend_->extents(*ref_) : std::nullopt; }
std::optional<std::vector<AXElement>> AXElement::rows(std::size_t maxCount) const {
    return admitted() ? backend_->rows(*ref_, maxCount) : std::nullopt;
}
std::optional<AXElement> AXElement::rowAt(std::size_t row) const {
    return admitted() ? backend_->rowAt(*ref_, row) : std::nullopt;
}
std::optional<std::size_t> AXElement::columnCount() const {
    return admitted() ? backend_->columnCount(*ref_) : std::nullopt;
}
std::optional<std::vector<std::size_t>> AXElement::selectedRowIndices() const {
    return admitted() ? backend_->selectedRowIndices(*ref_) : std::nullopt;
}

// False can mean a refusal by the budget as well as a failure in the backend.
bool AXElement::addRowSelections(const std::vector<std::size_t>& rows) const {
    return admitted() && backend_->addRowSelections(*ref_, rows);
}
// The table's backend gets both references, so the cell has to come from that same backend. Only
// one read is charged.
std::optional<std::size_t> AXElement::rowIndexOf(const AXElement& cell) const {
    return admitted() ? backend_->rowIndexOf(*ref_, *cell.ref_) : std::nullopt;
}
// Zero stands for an empty selection and for a read that was refused, and callers cannot tell the
// two apart here.
std::size_t AXElement::selectedChildCount() const { return admitted() ? backend_->selectedChildCount(*ref_) : 0; }
std::vector<AXElement> AXElement::selectedChildren() const {
    return admitted() ? backend_->selectedChildren(*ref_) : std::vector<AXElement>{};
}
std::optional<std::string> AXElement::text() const { return admitted() ? backend_->text(*ref_) : std::nullopt; }
bool AXElement::setText(const std::string& text) const { return admitted() && backend_->setText(*ref_, text); }
bool AXElement::doAction(std::string_view action) const { return admitted() && backend_->doAction(*ref_, action); }

namespace {

// Reads `elements` at once through `read` of their backend, when the budget gives a read for each.
template <class Answer, class Read>
std::vector<std::optional<Answer>> readAll(const std::vector<AXElement>& elements, Read read) {
    // This must come before front(), which is undefined on an empty vector; it also leaves the
    // budget untouched.
    if (elements.empty()) return {};
    // The first element's backend answers for the whole list, so a list must not mix backends.
    AccessibilityBackend& backend = elements.front().backend();
    // A refusal still gives one empty entry per element: three elements give three empty
    // optionals, so callers can index the answers by element.
    if (!backend.readBudget().admit(elements.size())) return std::vector<std::optional<Answer>>(elements.size());
    std::vector<std::optional<Answer>> answers = read(backend);
    // Fixes the length whatever the backend gave: three answers for five elements gain two empty
    // ones at the end, so every index of the input is valid in the answers.
    answers.resize(elements.size());
    return answers;
}

}  // namespace

std::vector<std::optional<std::string>> AXElement::namesOf(const std::vector<AXElement>& elements) {
    return readAll<std::string>(elements, [&](AccessibilityBackend& backend) { return backend.names(elements); });
}

std::vector<std::optional<std::string>> AXElement::descriptionsOf(const std::vector<AXElement>& elements) {
    return readAll<std::string>(elements,
                                [&](AccessibilityBackend& backend) { return backend.descriptions(elements); });
}

std::vector<std::optional<std::vector<AXElement>>> AXElement::childrenOf(const std::vector<AXElement>& elements,
                                                                         std::size_t maxCount) {
    return readAll<std::vector<AXElement>>(elements, [&](AccessibilityBackend& backend) {
        return backend.childrenOfEach(elements, maxCount);
    });
}

std::vector<std::optional<AXElement>> AXElement::rowsAt(const std::vector<std::size_t>& rows) const {
    if (rows.empty()) return {};
    // Charges one read per requested row although the backend is called once, and keeps one entry
    // per row on refusal too.
    if (!backend_->readBudget().admit(rows.size())) return std::vector<std::optional<AXElement>>(rows.size());
    std::vector<std::optional<AXElement>> cells = backend_->rowsAt(*ref_, rows);
    cells.resize(rows.size());
    return cells;
}

// Each pass reads the children of the whole frontier, appends them to the result and makes them
// the next frontier. Elements are not checked for repeats, so on a tree with a cycle it is
// maxDepth and maxCount that end the walk. A refused read looks like an element without children,
// so the result may be partial.
std::vector<AXElement> AXElement::descendants(std::size_t maxDepth, std::size_t maxCount) const {
    std::vector<AXElement> result;
    std::vector<AXElement> frontier{*this};
    for (std::size_t level = 0; level < maxDepth; ++level) {
        if (frontier.empty() || result.size() >= maxCount) break;
        // Elements past the count never reach the result, and once it is full no deeper level is
        // read, so each read stops at what can still count.
        std::vector<AXElement> next;
        for (const AXElement& element : frontier) {
            // The places still free once this level's finds are counted: with maxCount 10, 4 in
            // the result and 3 in next, room is 3. The inner min keeps the unsigned subtraction
            // from wrapping should next hold more than the places left.
            const std::size_t room = maxCount - result.size() - std::min(next.size(), maxCount - result.size());
            if (room == 0) break;
            for (AXElement& child : element.children(std::min(room, defaultChildLimit)))
                next.push_back(std::move(child));
        }
        // Copies rather than moves, because next becomes the frontier of the following level.
        for (std::size_t i = 0; i < next.size() && result.size() < maxCount; ++i) result.push_back(next[i]);
        frontier = std::move(next);
    }
    return result;
}

}  // namespace vandrel
