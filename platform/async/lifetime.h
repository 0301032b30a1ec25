#pragma once

// A token for callbacks that may be called after their object is gone.

#include <memory>
#include <utility>

namespace vandrel {

// Held by an object whose callbacks are handed to others that may keep them
// longer (a panel's answer, a timer, a port). `guard` wraps a callback so that it
// does nothing, or answers its result's default, once the object holding the
// lifetime is gone; a task of the object that waits takes a `watch` and looks at
// it each time it resumes. Copying an object does not copy its lifetime.
class Lifetime {
public:
    // Tells whether the lifetime it was taken from has ended.
    class Watch {
    public:
        bool ended() const { return token_.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const bool> token) : token_(std::move(token)) {}
        std::weak_ptr<const bool> token_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    template <class Action>
    auto guard(Action action) const {
        return [alive = std::weak_ptr<const bool>(token_), action = std::move(action)](auto&&... arguments) {
            using Result = decltype(action(std::forward<decltype(arguments)>(arguments)...));
            if (alive.expired()) return Result();
            return action(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    Watch watch() const { return Watch(token_); }

    // Ends the lifetime before the object goes, as a destructor does before it takes its parts down.
    void end() { token_.reset(); }

private:
    std::shared_ptr<const bool> token_ = std::make_shared<const bool>(true);
};

}  // namespace vandrel
