#pragma once

// Reaching a view's parts the way a person's tools do, by the object names the
// views give them, instead of through getters kept for tests.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

namespace vandrel::testing {

// The descendant of `parent` of type T named `name`; a test failure, and null, without one.
template <class T>
T* namedChild(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) ADD_FAILURE() << "no part named " << name;
    return child;
}

}  // namespace vandrel::testing
