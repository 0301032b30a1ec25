/*
 * Mirrors an optional updater into three observable properties. Commands go straight to the
 * updater and do nothing without one. Its can-check reports may come from any thread and are
 * posted to the executor before they touch state, while its calls about a found update set or
 * clear the version on offer.
 */
#include "app/state/update_controller.h"

#include "platform/texts/texts.h"

namespace vandrel {

UpdateController::UpdateController(Executor& executor, std::shared_ptr<Updater> updater,
                                   std::function<bool()> isApplicationActive)
    : executor_(executor), updater_(std::move(updater)), isApplicationActive_(std::move(isApplicationActive)) {
    if (!updater_) return;
    // Takes over the updater's own choice at start; as both then agree, nothing is written back to
    // it.
    setAutomaticallyChecks(updater_->automaticallyChecks());
    // Made here, on our thread: the reports come from others, which only post it.
    auto setCanCheck = lifetime_.guard([this](bool canCheck) { assign(canCheck_, canCheck, Property::canCheck); });
    // The executor is captured by reference and must outlive the updater's reports. The guard is
    // called inside the posted task, so a report arriving after the controller's end changes
    // nothing.
    updater_->observeCanCheck(
        [setCanCheck, &executor](bool canCheck) { executor.post([setCanCheck, canCheck] { setCanCheck(canCheck); }); });
}

UpdateController::~UpdateController() = default;

void UpdateController::setAutomaticallyChecks(bool on) {
    assign(automaticallyChecks_, on, Property::automaticallyChecks);
    if (updater_ && updater_->automaticallyChecks() != on) updater_->setAutomaticallyChecks(on);
}

std::optional<std::string_view> UpdateController::unavailableReason() const {
    if (updater_) return std::nullopt;
    return texts::platformText(texts::PlatformText::updatesUnavailable);
}

void UpdateController::start() {
    if (updater_) updater_->start();
}

void UpdateController::checkForUpdates() {
    if (updater_) updater_->checkForUpdates();
}

// A version the updater shows itself is not stored, and one stored earlier stays until one of the
// two calls below clears it.
void UpdateController::willHandleShowingUpdate(bool updaterShowsIt, const std::string& displayVersion) {
    if (!updaterShowsIt) assign(availableVersion_, displayVersion, Property::availableVersion);
}

void UpdateController::didGiveUserAttentionToUpdate() {
    assign(availableVersion_, std::nullopt, Property::availableVersion);
}

void UpdateController::willFinishUpdateSession() {
    assign(availableVersion_, std::nullopt, Property::availableVersion);
}

}  // namespace vandrel
