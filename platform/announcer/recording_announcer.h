#pragma once

// An announcer that records, for tests.

#include <string>
#include <vector>

#include "platform/announcer/announcer.h"

namespace vandrel {

// Keeps every announcement, for tests.
class RecordingAnnouncer final : public Announcer {
public:
    std::vector<std::string> spoken;
    void announce(const std::string& text) override { spoken.push_back(text); }
};

}  // namespace vandrel
