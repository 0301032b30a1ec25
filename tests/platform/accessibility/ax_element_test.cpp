#include "platform/accessibility/ax_element.h"

#include "platform/accessibility/fake_accessibility.h"
#include "platform/accessibility/rect.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

FakeAccessibility::Node named(std::string name, std::string role = "panel") {
    FakeAccessibility::Node node;
    node.role = std::move(role);
    node.name = std::move(name);
    return node;
}

std::vector<std::string> names(const std::vector<AXElement>& elements) {
    std::vector<std::string> result;
    for (const AXElement& element : elements) result.push_back(element.name().value_or("?"));
    return result;
}

// A root with 3 children, each with 3 children: a1..a3, and b11..b33 below them.
struct ThreeByThree {
    FakeAccessibility desktop;
    std::string root = desktop.add(named("root"));
    ThreeByThree() {
        for (int i = 1; i <= 3; ++i) {
            std::string child = desktop.add(named("a" + std::to_string(i)), root);
            for (int j = 1; j <= 3; ++j) desktop.add(named("b" + std::to_string(i) + std::to_string(j)), child);
        }
    }
};

TEST(AXElement, DescendantsGoLevelByLevelWithinTheBounds) {
    struct Case {
        std::size_t depth;
        std::size_t count;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {12, 5, {"a1", "a2", "a3", "b11", "b12"}},
        {1, 800, {"a1", "a2", "a3"}},
        {0, 800, {}},
        {2, 800, {"a1", "a2", "a3", "b11", "b12", "b13", "b21", "b22", "b23", "b31", "b32", "b33"}},
        {12, 0, {}},
        {12, 3, {"a1", "a2", "a3"}},
    };
    ThreeByThree tree;
    for (const Case& c : cases) {
        EXPECT_EQ(names(tree.desktop.element(tree.root).descendants(c.depth, c.count)), c.expected)
            << "depth " << c.depth << ", count " << c.count;
    }
}

TEST(AXElement, CyclicTreeEndsWithinTheBounds) {
    FakeAccessibility desktop;
    std::string a = desktop.add(named("a"));
    std::string b = desktop.add(named("b"), a);
    desktop.addChild(b, a);
    desktop.addChild(b, b);
    std::vector<AXElement> found = desktop.element(a).descendants(12, 800);
    EXPECT_LE(found.size(), 800u);
    EXPECT_GE(found.size(), 12u);
    // b; a b; b a b; a b b a b
    EXPECT_EQ(desktop.element(a).descendants(4, 1000).size(), 1u + 2u + 3u + 5u);
}

TEST(AXElement, EqualWhenTheBackendSaysItIsTheSameElement) {
    FakeAccessibility desktop;
    std::string a = desktop.add(named("a"));
    std::string b = desktop.add(named("b"));
    EXPECT_EQ(desktop.element(a), desktop.element(a));
    EXPECT_NE(desktop.element(a), desktop.element(b));
    FakeAccessibility other;
    EXPECT_NE(desktop.element(a), AXElement(other, std::make_shared<ElementRef>("fake:" + a)));
    EXPECT_EQ(std::hash<AXElement>()(desktop.element(a)), std::hash<AXElement>()(desktop.element(a)));
}

TEST(AXElement, EveryReaderGivesNothingOnceTheElementIsGone) {
    FakeAccessibility desktop;
    FakeAccessibility::Node node = named("field", "text");
    node.extents = Rect{1, 2, 3, 4};
    node.text = "x";
    node.editableText = true;
    node.actions = {"click"};
    std::string parent = desktop.add(named("window"));
    std::string id = desktop.add(node, parent);
    desktop.add(named("child"), id);
    AXElement element = desktop.element(id);
    ASSERT_EQ(element.readFrame(), (Rect{1, 2, 3, 4}));
    ASSERT_TRUE(element.doAction("click"));
    EXPECT_FALSE(element.doAction("press"));

    desktop.node(id).gone = true;
    EXPECT_EQ(element.role(), std::nullopt);
    EXPECT_EQ(element.name(), std::nullopt);
    EXPECT_EQ(element.states(), std::nullopt);
    EXPECT_FALSE(element.hasState(ElementState::focused));
    EXPECT_TRUE(element.children().empty());
    EXPECT_EQ(element.parent(), std::nullopt);
    EXPECT_EQ(element.readFrame(), std::nullopt);
    EXPECT_EQ(element.text(), std::nullopt);
    EXPECT_FALSE(element.setText("y"));
    EXPECT_FALSE(element.doAction("click"));
    EXPECT_TRUE(element.descendants(3, 10).empty());
}

TEST(ElementState, RawValuesAreTheBusNames) {
    for (ElementState state :
         {ElementState::active, ElementState::focused, ElementState::checked, ElementState::selected,
          ElementState::editable, ElementState::singleLine, ElementState::sensitive, ElementState::isDefault,
          ElementState::showing, ElementState::focusable, ElementState::multiselectable}) {
        EXPECT_EQ(elementStateFromRaw(rawValue(state)), state);
    }
    EXPECT_EQ(rawValue(ElementState::isDefault), "is-default");
    EXPECT_EQ(elementStateFromRaw("armed"), std::nullopt);
}

}  // namespace
}  // namespace vandrel

namespace vandrel {
namespace {

// Overlap decides whether the bar covers a dialog's button: edges that only touch leave it clear.
TEST(RectTest, IntersectsAndContains) {
    const Rect bar{100, 500, 600, 168};
    struct Case {
        Rect other;
        bool intersects;
        bool contained;
    };
    const Case cases[] = {
        {{120, 520, 80, 30}, true, true},    // a button inside the bar
        {{650, 520, 80, 30}, true, false},   // reaching past its right edge
        {{120, 470, 80, 30}, false, false},  // just above: bottom edge on the bar's top
        {{120, 668, 80, 30}, false, false},  // just below: top edge on the bar's bottom
        {{700, 520, 80, 30}, false, false},  // beside it, touching
        {{0, 0, 1600, 1000}, true, false},   // the whole screen
        {{100, 500, 600, 168}, true, true},  // itself
    };
    for (const Case& each : cases) {
        EXPECT_EQ(bar.intersects(each.other), each.intersects) << each.other.x << "," << each.other.y;
        EXPECT_EQ(each.other.intersects(bar), each.intersects) << each.other.x << "," << each.other.y;
        EXPECT_EQ(bar.contains(each.other), each.contained) << each.other.x << "," << each.other.y;
    }
}

}  // namespace
}  // namespace vandrel
