// Observing a model: subscriptions that remove themselves, observers removed or added while
// told, and callbacks guarded by the lifetime of their object.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"

namespace vandrel {
namespace {

enum class Property { name, count };

class Model : public Observable<Property> {
public:
    void setName(std::string name) { assign(name_, std::move(name), Property::name); }
    void touchCount() { notify(Property::count); }

private:
    std::string name_;
};

TEST(ObserverListTest, AnObserverIsToldUntilItsSubscriptionGoes) {
    Model model;
    std::vector<Property> heard;
    std::optional<Subscription> subscription = model.observe([&](Property property) { heard.push_back(property); });
    model.setName("a");
    model.setName("a");  // unchanged: nothing told
    model.touchCount();
    subscription.reset();
    model.setName("b");
    EXPECT_EQ(heard, (std::vector<Property>{Property::name, Property::count}));
}

TEST(ObserverListTest, AnObserverRemovedWhileOthersAreToldIsNotCalled) {
    // Both orders: the remover registered before and after the one it removes.
    for (const bool removerFirst : {true, false}) {
        Model model;
        int removedCalls = 0;
        Subscription removed;
        Subscription remover;
        const auto makeRemover = [&] { return model.observe([&](Property) { removed.reset(); }); };
        if (removerFirst) remover = makeRemover();
        removed = model.observe([&](Property) { ++removedCalls; });
        if (!removerFirst) remover = makeRemover();
        model.touchCount();
        model.touchCount();
        EXPECT_EQ(removedCalls, removerFirst ? 0 : 1) << "remover first: " << removerFirst;
    }
}

TEST(ObserverListTest, AnObserverAddedWhileToldHearsOnlyLaterChanges) {
    Model model;
    int addedCalls = 0;
    Subscription added;
    const Subscription adder = model.observe([&](Property) {
        if (!added) added = model.observe([&](Property) { ++addedCalls; });
    });
    model.touchCount();
    EXPECT_EQ(addedCalls, 0);
    model.touchCount();
    EXPECT_EQ(addedCalls, 1);
}

TEST(ObserverListTest, AModelMayGoWhileItTellsAndASubscriptionMayOutliveIt) {
    auto model = std::make_unique<Model>();
    int laterCalls = 0;
    const Subscription first = model->observe([&](Property) { model.reset(); });
    const Subscription later = model->observe([&](Property) { ++laterCalls; });
    model->touchCount();
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(laterCalls, 1) << "observers already being told still hear of the change";
}

TEST(ObserverListTest, MovingASubscriptionKeepsOneRegistration) {
    Model model;
    int calls = 0;
    Subscription moved = model.observe([&](Property) { ++calls; });
    Subscription target = std::move(moved);
    EXPECT_FALSE(moved);
    model.touchCount();
    target = Subscription();
    model.touchCount();
    EXPECT_EQ(calls, 1);
}

TEST(LifetimeTest, AGuardedCallbackDoesNothingOnceItsOwnerIsGone) {
    int calls = 0;
    std::function<int(int)> twice;
    std::function<void()> count;
    {
        const Lifetime lifetime;
        twice = lifetime.guard([](int value) { return 2 * value; });
        count = lifetime.guard([&] { ++calls; });
        EXPECT_EQ(twice(4), 8);
        count();
    }
    EXPECT_EQ(twice(4), 0) << "the result's default once gone";
    count();
    EXPECT_EQ(calls, 1);
}

TEST(LifetimeTest, EndingALifetimeEarlyStopsItsCallbacks) {
    Lifetime lifetime;
    int calls = 0;
    const auto count = lifetime.guard([&] { ++calls; });
    lifetime.end();
    count();
    EXPECT_EQ(calls, 0);
}

TEST(LifetimeTest, AWatchSeesItsLifetimeEnd) {
    std::optional<Lifetime::Watch> outliving;
    {
        const Lifetime lifetime;
        const Lifetime::Watch watch = lifetime.watch();
        outliving = watch;
        EXPECT_FALSE(watch.ended());
    }
    EXPECT_TRUE(outliving->ended());

    Lifetime ended;
    const Lifetime::Watch watch = ended.watch();
    ended.end();
    EXPECT_TRUE(watch.ended());
}

}  // namespace
}  // namespace vandrel
