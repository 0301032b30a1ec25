#pragma once

// The main of a test program whose tests need a real window manager: the tests
// run in a Qt application on a private X11 desktop of its own.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/other_dialogs/live/live_desktop.h"

namespace vandrel::testing {

// `started` sees the desktop before the first test, for tests that start programs on it.
inline int runTestsOnALiveDesktop(int argc, char** argv, const std::function<void(LiveDesktop&)>& started = {}) {
    if (auto missing = LiveDesktop::missingProgram()) {
        std::fprintf(stderr, "missing %s\n", missing->c_str());
        return 1;
    }
    LiveDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    if (started) started(desktop);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace vandrel::testing
