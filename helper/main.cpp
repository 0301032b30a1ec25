// The browser helper's entry. Arguments and environment are not read: the browser
// passes the caller's origin, and nothing here depends on it.

#include <unistd.h>

#include "browser/helper_relay.h"

int main() {
    // _exit, so no static destructor runs while the relay's threads still work.
    ::_exit(vandrel::BrowserHelperProcess::run());
}
