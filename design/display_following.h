#pragma once

// Keeps a view's display preferences those the desktop asks for now, for as long as the view lives.

#include <QObject>
#include <QPointer>
#include <memory>

#include "design/display_preferences.h"

namespace vandrel {

// `view` has setDisplayPreferences(DisplayPreferences); it gets the current ones at once and every change after.
template <class View>
View* followingDisplayPreferences(View* view) {
    view->setDisplayPreferences(currentDisplayPreferences());
    auto subscription = std::make_shared<Subscription>(
        observeDisplayPreferences([guarded = QPointer<View>(view)](DisplayPreferences preferences) {
            if (guarded) guarded->setDisplayPreferences(preferences);
        }));
    QObject::connect(view, &QObject::destroyed, [subscription] { subscription->reset(); });
    return view;
}

}  // namespace vandrel
