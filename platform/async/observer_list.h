#pragma once

// How models tell their observers which property changed.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace vandrel {

// The observers of one model, told which property changed. Models announce only
// a value that differs from the stored one (assign), or a change made in place
// (notify). Observers may add or remove observers while being told.
template <class Property>
class ObserverList {
public:
    using Observer = std::function<void(Property)>;
    using Id = std::uint64_t;

    Id add(Observer observer) {
        const Id id = next_++;
        observers_.emplace(id, std::move(observer));
        return id;
    }
    void remove(Id id) { observers_.erase(id); }

    void notify(Property property) const {
        const auto observers = observers_;
        for (const auto& [id, observer] : observers) {
            if (observers_.contains(id)) observer(property);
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

private:
    std::map<Id, Observer> observers_;
    Id next_ = 1;
};

}  // namespace vandrel
