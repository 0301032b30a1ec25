#pragma once

// Keeps a view's display preferences those the desktop asks for now, for as long as the view lives.

#include <QObject>
#include <QPointer>

#include "design/display_preferences.h"

namespace vandrel {

// `view` has setDisplayPreferences(DisplayPreferences); it gets the current ones at once and every change after.
template <class View>
View* followingDisplayPreferences(View* view) {
    view->setDisplayPreferences(currentDisplayPreferences());
    const std::uint64_t id = observeDisplayPreferences(
        [guarded = QPointer<View>(view)](DisplayPreferences preferences) {
            if (guarded) guarded->setDisplayPreferences(preferences);
        });
    QObject::connect(view, &QObject::destroyed, [id] { stopObservingDisplayPreferences(id); });
    return view;
}

}  // namespace vandrel
