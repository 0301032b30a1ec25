#include "design/widgets/view_binding.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/observer_list.h"

namespace vandrel {
namespace {

enum class SampleProperty { title, count, colour };

// A model that announces whatever the test says.
class SampleModel : public Observable<SampleProperty> {
public:
    using Property = SampleProperty;
    void announce(Property property) const { notify(property); }
};

class ViewBindingTest : public ::testing::Test {
protected:
    void nextTurn() { QCoreApplication::processEvents(); }

    SampleModel model;
    SampleModel other;
    QObject view;
    int refreshes = 0;
};

TEST_F(ViewBindingTest, AnnouncementsComeTogetherInOneRefreshOnTheNextTurn) {
    ViewBinding<SampleModel> binding(model, &view, [this] { ++refreshes; });
    model.announce(SampleProperty::title);
    model.announce(SampleProperty::count);
    EXPECT_EQ(refreshes, 0);
    nextTurn();
    EXPECT_EQ(refreshes, 1);
    nextTurn();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ViewBindingTest, ABindingGivenPropertiesHearsOnlyThose) {
    struct Case {
        SampleProperty announced;
        int refreshes;
    };
    ViewBinding<SampleModel> binding(model, {SampleProperty::title, SampleProperty::colour}, &view,
                                     [this] { ++refreshes; });
    for (const Case& c :
         {Case{SampleProperty::count, 0}, Case{SampleProperty::title, 1}, Case{SampleProperty::colour, 1}}) {
        refreshes = 0;
        model.announce(c.announced);
        nextTurn();
        EXPECT_EQ(refreshes, c.refreshes) << static_cast<int>(c.announced);
    }
}

TEST_F(ViewBindingTest, AModelAlsoFollowedCanBeFilteredOnItsOwn) {
    ViewBinding<SampleModel> binding(model, {SampleProperty::title}, &view, [this] { ++refreshes; });
    binding.alsoFollow(other, {SampleProperty::count});
    other.announce(SampleProperty::title);
    nextTurn();
    EXPECT_EQ(refreshes, 0);
    other.announce(SampleProperty::count);
    nextTurn();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ViewBindingTest, AtOnceRefreshesInsideEveryAnnouncementBeforeTheNextTurn) {
    std::vector<std::string> order;
    ViewBinding<SampleModel> later(model, &view, [&] { order.push_back("next turn"); });
    ViewBinding<SampleModel> atOnce(
        model, {SampleProperty::count}, &view, [&] { order.push_back("at once"); }, BindingTiming::atOnce);
    model.announce(SampleProperty::count);
    EXPECT_EQ(order, std::vector<std::string>{"at once"});
    model.announce(SampleProperty::count);
    model.announce(SampleProperty::title);
    EXPECT_EQ(order, (std::vector<std::string>{"at once", "at once"})) << "no coalescing, no other property";
    nextTurn();
    EXPECT_EQ(order, (std::vector<std::string>{"at once", "at once", "next turn"}));
}

TEST_F(ViewBindingTest, NothingReachesAViewWhoseBindingWent) {
    auto binding = std::make_unique<ViewBinding<SampleModel>>(model, &view, [this] { ++refreshes; });
    auto atOnce = std::make_unique<ViewBinding<SampleModel>>(
        model, &view, [this] { ++refreshes; }, BindingTiming::atOnce);
    model.announce(SampleProperty::title);
    EXPECT_EQ(refreshes, 1);
    binding.reset();
    atOnce.reset();
    model.announce(SampleProperty::title);
    nextTurn();
    EXPECT_EQ(refreshes, 1) << "the refresh queued before the binding went does nothing";
}

}  // namespace
}  // namespace vandrel
