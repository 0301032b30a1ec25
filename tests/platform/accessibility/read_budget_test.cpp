#include "platform/accessibility/read_budget.h"

#include "platform/accessibility/fake_accessibility.h"
#include "platform/async/manual_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// A window of 30,000 labels: a tree no pass reads whole.
struct HugeWindow {
    FakeAccessibility desktop;
    std::string window;
    HugeWindow() {
        FakeAccessibility::Node frame;
        frame.role = "frame";
        window = desktop.add(frame);
        for (int i = 0; i < 30000; ++i) {
            FakeAccessibility::Node label;
            label.role = "label";
            label.name = "item " + std::to_string(i);
            desktop.add(label, window);
        }
    }
    std::size_t namesRead(const std::vector<AXElement>& elements) {
        std::size_t read = 0;
        for (const AXElement& element : elements) read += element.name().has_value();
        return read;
    }
};

TEST(ReadBudget, APassReadsNoMoreThanItsCountOrItsTime) {
    struct Case {
        const char* what;
        std::size_t reads;
        Duration time;
        Duration perRead;
        std::size_t expectedNames;
    };
    const std::vector<Case> cases = {
        {"a count of 100: the children, then 99 names", 100, 10s, 0ms, 99},
        {"2 s of reads taking 250 ms each: the children, then 7 names", 100000, 2s, 250ms, 7},
        {"plenty of both: every name", 100000, 10s, 0ms, 30000},
    };
    for (const Case& c : cases) {
        HugeWindow tree;
        FakeClock clock;
        tree.desktop.onRead = [&](const std::string&, std::string_view) { clock.advance(c.perRead); };
        ReadBudget& budget = tree.desktop.readBudget();
        {
            BudgetedPass pass(budget, clock, c.reads, c.time);
            const std::vector<AXElement> labels = tree.desktop.element(tree.window).children(30000);
            EXPECT_EQ(tree.namesRead(labels), c.expectedNames) << c.what;
            EXPECT_EQ(budget.isSpent(), c.expectedNames < 30000) << c.what;
        }
        EXPECT_FALSE(budget.isSpent()) << "after the pass: " << c.what;
        EXPECT_FALSE(budget.timeLeft()) << "unbounded after the pass: " << c.what;
        EXPECT_TRUE(tree.desktop.element(tree.window).name()) << "reads go on after the pass: " << c.what;
    }
}

// Reads of many elements at once take their reads together: all of them while the pass has as many
// left, none of them once it has fewer, so that what they read is whole or not read at all.
TEST(ReadBudget, ReadsOfManyAtOnceAreMadeWholeOrNotAtAll) {
    HugeWindow tree;
    FakeClock clock;
    ReadBudget& budget = tree.desktop.readBudget();
    BudgetedPass pass(budget, clock, 1 + 300 + 200, 10s);
    const std::vector<AXElement> labels = tree.desktop.element(tree.window).children(300);
    ASSERT_EQ(labels.size(), 300u);
    const std::vector<std::optional<std::string>> names = AXElement::namesOf(labels);
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names.front(), "item 0");
    EXPECT_EQ(names.back(), "item 299");
    EXPECT_FALSE(budget.isSpent());

    const std::vector<std::optional<std::string>> descriptions = AXElement::descriptionsOf(labels);
    ASSERT_EQ(descriptions.size(), 300u);
    EXPECT_TRUE(std::none_of(descriptions.begin(), descriptions.end(), [](const std::optional<std::string>& text) {
        return text.has_value();
    })) << "300 reads with 200 left: none made";
    EXPECT_TRUE(budget.isSpent());
}

TEST(ReadBudget, ARequestWaitsNoLongerThanThePassHasLeft) {
    FakeClock clock;
    ReadBudget budget;
    EXPECT_FALSE(budget.timeLeft()) << "outside a pass a request waits as long as it always does";
    budget.begin(clock, 10, 2s);
    EXPECT_EQ(budget.timeLeft(), Duration(2s));
    clock.advance(1500ms);
    EXPECT_EQ(budget.timeLeft(), Duration(500ms));
    clock.advance(1s);
    EXPECT_EQ(budget.timeLeft(), Duration::zero());
    EXPECT_FALSE(budget.admit());
    budget.end();
}

// A stop from another thread ends a pass under way, and every read after it, until a start.
TEST(ReadBudget, AnInterruptionFromAnotherThreadEndsThePassUnderWay) {
    HugeWindow tree;
    FakeClock clock;
    ReadBudget& budget = tree.desktop.readBudget();
    std::size_t readsAfterInterruption = 0;
    bool interrupted = false;
    tree.desktop.onRead = [&](const std::string&, std::string_view) {
        if (interrupted) ++readsAfterInterruption;
    };
    {
        BudgetedPass pass(budget, clock, 100000, 10s);
        const std::vector<AXElement> labels = tree.desktop.element(tree.window).children(30000);
        std::thread([&] { budget.interrupt(); }).join();
        interrupted = true;
        EXPECT_EQ(tree.namesRead(labels), 0u);
        EXPECT_TRUE(budget.isSpent());
        EXPECT_EQ(budget.timeLeft(), Duration::zero());
    }
    EXPECT_FALSE(tree.desktop.element(tree.window).name()) << "also outside a pass";
    EXPECT_EQ(readsAfterInterruption, 0u);
    budget.resume();
    EXPECT_TRUE(tree.desktop.element(tree.window).name());
}

}  // namespace
}  // namespace vandrel
