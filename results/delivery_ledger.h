#pragma once

// Whether a holder's last result has been handed over.

#include <filesystem>
#include <vector>

#include "results/ready_file.h"

namespace vandrel {

// Whether the result a holder (the workbench, a batch tool) last handed out has
// been handed over at least once. A holder has an unsaved result when it holds
// a ready file that is not an original and its ledger is not delivered.
class DeliveryLedger {
public:
    // Records the result being handed out. The same locations in the same
    // order keep the state, so handing a delivered result out again leaves it
    // delivered; any other list starts afresh, not delivered.
    void track(const std::vector<ReadyFile>& files);

    // Notes that the recorded result was handed over; nothing when none is recorded.
    void markDelivered();

    // Forgets everything.
    void reset();

    const std::vector<std::filesystem::path>& locations() const { return locations_; }
    bool isDelivered() const { return isDelivered_; }

    friend bool operator==(const DeliveryLedger&, const DeliveryLedger&) = default;

private:
    std::vector<std::filesystem::path> locations_;
    bool isDelivered_ = false;  // never true while locations_ is empty
};

}  // namespace vandrel
