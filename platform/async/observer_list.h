#pragma once

// How models tell their observers which property changed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/async/subscription.h"

namespace vandrel {

// The observers of one model, told which property changed. Models announce only
// a value that differs from the stored one (assign), or a change made in place
// (notify). Observers may add or remove observers while being told; one removed
// meanwhile is not called. A subscription may outlive the list.
template <class Property>
class ObserverList {
public:
    using Observer = std::function<void(Property)>;

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    Subscription add(Observer observer) {
        const Id id = state_->next++;
        state_->observers.emplace(id, std::move(observer));
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock()) state->observers.erase(id);
        });
    }

    void notify(Property property) const {
        // The state is held so that an observer may destroy the model while it is told.
        const std::shared_ptr<State> state = state_;
        const auto observers = state->observers;
        for (const auto& [id, observer] : observers) {
            if (state->observers.contains(id)) observer(property);
        }
    }

    // Stores `value` in `field` and announces `property` when it differs; true then.
    template <class T, class U>
    bool assign(T& field, U&& value, Property property) {
        if (field == value) return false;
        field = std::forward<U>(value);
        notify(property);
        return true;
    }

    bool empty() const { return state_->observers.empty(); }

private:
    using Id = std::uint64_t;
    struct State {
        std::map<Id, Observer> observers;
        Id next = 1;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What a model derives from to be observed: `observe` registers a callback told
// which property changed, for as long as the returned subscription lives.
template <class Property>
class Observable {
public:
    using Observer = typename ObserverList<Property>::Observer;

    Subscription observe(Observer observer) const { return observers_.add(std::move(observer)); }

protected:
    Observable() = default;
    ~Observable() = default;

    void notify(Property property) const { observers_.notify(property); }
    template <class T, class U>
    bool assign(T& field, U&& value, Property property) {
        return observers_.assign(field, std::forward<U>(value), property);
    }

private:
    mutable ObserverList<Property> observers_;
};

}  // namespace vandrel
