// The real program started in the background on a live desktop, as the browser helper and the
// autostart entry start it, for the live tests that drive it beside other programs.

#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/other_dialogs/live/live_desktop.h"

namespace vandrel::testing {

// Started on `desktop`, logging to `log`; VANDREL_TEST_BIN names the folder the program is built in.
inline Child startInTheBackground(LiveDesktop& desktop, const std::filesystem::path& log) {
    std::map<std::string, std::string> environment = desktop.environment();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["VANDREL_LOG_FILE"] = log.string();
    // The hand-off notes its steps at debug level: a failure shows where it stopped.
    environment["VANDREL_LOG_DEBUG"] = "1";
    // The sanitizer build's settings (the leak suppressions of the libraries) reach the program too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    return Child({std::string(VANDREL_TEST_BIN) + "/vandrel", "--background"}, environment);
}

}  // namespace vandrel::testing
