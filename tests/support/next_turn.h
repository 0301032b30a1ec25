#pragma once

#include <QCoreApplication>

namespace vandrel::testing {

// One turn of the event loop: a view's binding refreshes on it after its model announced.
inline void nextTurn() { QCoreApplication::processEvents(); }

}  // namespace vandrel::testing
