#pragma once

// How a view follows its model: announcements coalesced into one refresh on the next turn of
// the event loop, or told at once where the view must act before anything else redraws, for as
// long as the view holds its binding; all of a model's properties or only some.

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QObject>

#include "platform/async/subscription.h"

namespace vandrel {

// When a binding runs its view's refresh after an announcement.
enum class BindingTiming {
    // Once on the next turn of the event loop, however many announcements came before it.
    nextTurn,
    // At once, inside the announcement: before any binding of the next turn refreshes.
    atOnce,
};

// Owned by a view (a member): the model's announcements mark the view dirty,
// and one refresh runs on the next turn of the event loop (or, `atOnce`, runs
// inside each announcement). A binding given properties hears only those and
// ignores the rest, so that a view can bind each of its parts to what that
// part shows. The binding stops observing when it goes, and a refresh already
// queued then does nothing, so a late announcement never reaches a view that
// is gone. `alsoFollow` adds models the view still reads beside its own.
template <class Model>
class ViewBinding {
public:
    ViewBinding(const Model& model, QObject* view, std::function<void()> refresh,
                BindingTiming timing = BindingTiming::nextTurn)
        : state_(std::make_shared<State>(State{view, std::move(refresh), timing, false})) {
        alsoFollow(model);
    }
    // Hears only `properties` of the model.
    template <class Same = Model>
    ViewBinding(const Same& model, std::vector<typename Same::Property> properties, QObject* view,
                std::function<void()> refresh, BindingTiming timing = BindingTiming::nextTurn)
        : state_(std::make_shared<State>(State{view, std::move(refresh), timing, false})) {
        alsoFollow(model, std::move(properties));
    }
    ViewBinding(const ViewBinding&) = delete;
    ViewBinding& operator=(const ViewBinding&) = delete;

    // Every property of `other` too.
    template <class Other>
    void alsoFollow(const Other& other) {
        subscriptions_.push_back(other.observe([this](auto) { announced(); }));
    }
    // Only `properties` of `other`.
    template <class Other>
    void alsoFollow(const Other& other, std::vector<typename Other::Property> properties) {
        subscriptions_.push_back(other.observe([this, properties = std::move(properties)](auto property) {
            if (std::find(properties.begin(), properties.end(), property) != properties.end()) announced();
        }));
    }

    // Runs the refresh at once, as a view does when it is built.
    void refreshNow() const { state_->refresh(); }

private:
    struct State {
        QObject* view;
        std::function<void()> refresh;
        BindingTiming timing;
        bool pending;
    };

    void announced() {
        if (state_->timing == BindingTiming::atOnce) return state_->refresh();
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
