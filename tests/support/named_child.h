#pragma once

// Reaching a view's parts the way a person's tools do, by the object names the
// views give them, instead of through getters kept for tests.

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace vandrel::testing {

// The descendant of `parent` of type T named `name`; a test failure, and null, without one.
template <class T>
T* namedChild(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) ADD_FAILURE() << "no part named " << name;
    return child;
}

// The descendants of `parent` of type T named `name` that are not hidden, in the order the view
// made them: views that rebuild a part hide the old one before it goes.
template <class T>
QList<T*> shownNamedChildren(const QObject& parent, const char* name) {
    QList<T*> shown;
    for (T* child : parent.findChildren<T*>(QString::fromLatin1(name))) {
        if (!child->isHidden()) shown.append(child);
    }
    return shown;
}

// The one shown descendant of `parent` of type T named `name`; a test failure, and null, without one.
template <class T>
T* shownNamedChild(const QObject& parent, const char* name) {
    const QList<T*> shown = shownNamedChildren<T>(parent, name);
    if (shown.size() != 1) {
        ADD_FAILURE() << shown.size() << " shown parts named " << name;
        return nullptr;
    }
    return shown.front();
}

}  // namespace vandrel::testing
