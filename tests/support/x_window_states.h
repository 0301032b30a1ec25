#pragma once

// The window manager's _NET_WM_STATE of a window, read as atom names, for live tests that
// check what a real window manager keeps. Include after Qt: Xlib's macros would break its headers.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vandrel::testing {

inline std::vector<std::string> windowStates(Display* display, unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display, static_cast<Window>(window), XInternAtom(display, "_NET_WM_STATE", False), 0, 32,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
            names.emplace_back(name);
            XFree(name);
        }
    }
    if (data) XFree(data);
    return names;
}

inline bool hasState(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace vandrel::testing
