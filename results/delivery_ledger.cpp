/*
 * Remembers the last locations handed out and whether they were delivered; a changed list clears
 * that.
 */
#include "results/delivery_ledger.h"

namespace vandrel {

void DeliveryLedger::track(const std::vector<ReadyFile>& files) {
    std::vector<std::filesystem::path> locations;
    locations.reserve(files.size());
    for (const ReadyFile& file : files) locations.push_back(file.location);
    if (locations == locations_) return;
    locations_ = std::move(locations);
    isDelivered_ = false;
}

void DeliveryLedger::markDelivered() {
    // Were the flag set on an empty list, tracking no files would match and keep it.
    if (!locations_.empty()) isDelivered_ = true;
}

void DeliveryLedger::reset() {
    locations_.clear();
    isDelivered_ = false;
}

}  // namespace vandrel
