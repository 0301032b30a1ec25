#pragma once

// Our stand-in for the platform's screen-reader announcements.

#include <string>

namespace vandrel {

// Spoken announcements for screen-reader users: a short sentence read out once
// without moving the focus ("3 files ready").
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const std::string& text) = 0;
};

}  // namespace vandrel
