#pragma once

// The parts of a view a person sees under one object name, in the order the view made them. Views
// that rebuild a part hide the old one before it goes, so hidden parts are left out.

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace vandrel::testing {

// The descendants of `parent` of type T named `name` that are not hidden.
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
