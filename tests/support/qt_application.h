#pragma once

#include <QApplication>

namespace vandrel::testing {

// One QApplication for the whole test program, offscreen unless told otherwise.
// It is never destroyed: tearing Qt down in static destruction, after the tests'
// own objects, is not safe.
inline QApplication& application() {
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "vandrel_views_test";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace vandrel::testing
