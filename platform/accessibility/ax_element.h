#pragma once

// One element of another program's window, as the accessibility code handles it.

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

class AccessibilityBackend;

// The states of an element that the dialog code looks at.
enum class ElementState : std::uint8_t {
    active,
    focused,
    checked,
    selected,
    editable,
    singleLine,
    sensitive,
    isDefault,
    showing,
    focusable,
    multiselectable
};

// The accessibility bus's name of a state ("single-line", "is-default"...).
std::string_view rawValue(ElementState state);
std::optional<ElementState> elementStateFromRaw(std::string_view raw);

struct ElementStates {
    std::uint32_t bits = 0;

    bool has(ElementState state) const { return (bits & bit(state)) != 0; }
    ElementStates& add(ElementState state) {
        bits |= bit(state);
        return *this;
    }
    bool operator==(const ElementStates&) const = default;

private:
    static std::uint32_t bit(ElementState state) { return 1u << static_cast<unsigned>(state); }
};

// A backend's reference to one element. Two references with the same key are the same element
// (the accessibility bus name and object path; a fake's node id).
class ElementRef {
public:
    explicit ElementRef(std::string key) : key_(std::move(key)) {}
    virtual ~ElementRef() = default;
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// A value handle on one element of another program. Every reader gives no value, an empty list or
// false on any failure, and at once when the backend's read budget is spent. Readers may only be
// called on the accessibility actor; a handle may travel to other threads inside events and be
// dropped there.
class AXElement {
public:
    AXElement(AccessibilityBackend& backend, std::shared_ptr<const ElementRef> ref);

    std::optional<std::string> role() const;
    std::optional<std::string> name() const;
    std::optional<std::string> description() const;
    std::optional<ElementStates> states() const;
    // False also when the states cannot be read.
    bool hasState(ElementState state) const;
    std::vector<AXElement> children(std::size_t maxCount = defaultChildLimit) const;
    std::optional<AXElement> parent() const;
    std::optional<pid_t> processId() const;
    std::optional<Rect> readFrame() const;
    // For a table: the first cell of each of the first rows, of one row, how many columns it has,
    // the indices of its selected rows, and the index of the row that holds `cell`.
    std::optional<std::vector<AXElement>> rows(std::size_t maxCount) const;
    std::optional<AXElement> rowAt(std::size_t row) const;
    std::optional<std::size_t> columnCount() const;
    std::optional<std::vector<std::size_t>> selectedRowIndices() const;
    bool addRowSelections(const std::vector<std::size_t>& rows) const;
    std::optional<std::size_t> rowIndexOf(const AXElement& cell) const;
    std::size_t selectedChildCount() const;
    std::vector<AXElement> selectedChildren() const;
    std::optional<std::string> text() const;
    bool setText(const std::string& text) const;
    bool doAction(std::string_view action) const;

    // Breadth first, level by level, at most maxDepth levels below this element and maxCount
    // elements; the element itself is never part of the result.
    std::vector<AXElement> descendants(std::size_t maxDepth, std::size_t maxCount) const;

    // The names, descriptions and children of many elements of one backend, and the first cells of
    // many rows of a table, each asked at once (see AccessibilityBackend): none where no answer
    // came. Their reads are taken from the budget together; when it cannot give them all, none is
    // made.
    static std::vector<std::optional<std::string>> namesOf(const std::vector<AXElement>& elements);
    static std::vector<std::optional<std::string>> descriptionsOf(const std::vector<AXElement>& elements);
    static std::vector<std::optional<std::vector<AXElement>>> childrenOf(const std::vector<AXElement>& elements,
                                                                         std::size_t maxCount = defaultChildLimit);
    std::vector<std::optional<AXElement>> rowsAt(const std::vector<std::size_t>& rows) const;

    const std::string& key() const { return ref_->key(); }
    AccessibilityBackend& backend() const { return *backend_; }
    const ElementRef& ref() const { return *ref_; }
    const std::shared_ptr<const ElementRef>& refHandle() const { return ref_; }

    friend bool operator==(const AXElement& a, const AXElement& b) {
        return a.backend_ == b.backend_ && a.ref_->key() == b.ref_->key();
    }

    // Children read of one element at most; other programs' lists can be huge.
    static constexpr std::size_t defaultChildLimit = 5000;

private:
    bool admitted() const;

    AccessibilityBackend* backend_;
    std::shared_ptr<const ElementRef> ref_;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::AXElement> {
    std::size_t operator()(const vandrel::AXElement& element) const noexcept {
        return std::hash<std::string>()(element.key());
    }
};
