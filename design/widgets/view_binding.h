#pragma once

// How a view follows its model: announcements coalesced into one refresh on the next turn of
// the event loop, for as long as the view holds its binding.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QObject>

#include "platform/async/subscription.h"

namespace vandrel {

// Owned by a view (a member): every announcement of the model marks the view dirty, and one
// refresh runs on the next turn of the event loop. The binding stops observing when it goes,
// and a refresh already queued then does nothing, so a late announcement never reaches a view
// that is gone. `alsoFollow` adds models the view still reads beside its own.
template <class Model>
class ViewBinding {
public:
    ViewBinding(const Model& model, QObject* view, std::function<void()> refresh)
        : state_(std::make_shared<State>(State{view, std::move(refresh), false})) {
        alsoFollow(model);
    }
    ViewBinding(const ViewBinding&) = delete;
    ViewBinding& operator=(const ViewBinding&) = delete;

    template <class Other>
    void alsoFollow(const Other& other) {
        subscriptions_.push_back(other.observe([this](auto) { schedule(); }));
    }

    // Runs the refresh at once, as a view does when it is built.
    void refreshNow() const { state_->refresh(); }

private:
    struct State {
        QObject* view;
        std::function<void()> refresh;
        bool pending;
    };

    void schedule() {
        if (state_->pending) return;
        state_->pending = true;
        QMetaObject::invokeMethod(
            state_->view,
            [weak = std::weak_ptr<State>(state_)] {
                const auto state = weak.lock();
                if (!state) return;
                state->pending = false;
                state->refresh();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace vandrel
