/*
 * Takes a browser's file request through one reused panel and the bar, and reports the result to
 * the request's completion. present() fills current_, begins the bar and shows the panel; the
 * panel session then calls back into validate(), whose message refuses a confirm, and
 * panelDidEnd(), which either cancels or asks the bar for its ready files. finish() receives those
 * files, perhaps after the request was withdrawn, so a serial ties them to the request that asked.
 * current_ is cleared before a completion runs, because the completion may present the next
 * request.
 */
#include "app/shell/upload_dialog_controller.h"

#include <chrono>
#include <limits>

#include "app/shell/shell_texts.h"
#include "platform/log/log.h"
#include "platform/texts/text_format.h"
#include "rules/rule_parser.h"

namespace vandrel {

namespace {

const log::Logger& uploadLog() {
    static const log::Logger logger("upload");
    return logger;
}

// Wall-clock time rather than a steady clock's, because it is compared with the click time a pick
// carries.
std::int64_t nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

UploadDialogController::UploadDialogController(BarViewModel& viewModel,
                                               std::function<std::unique_ptr<UploadPanel>()> makePanelFn,
                                               std::unique_ptr<FocusReturn> focus,
                                               std::function<void(const std::vector<ReadyFile>&)> discard)
    : viewModel_(viewModel),
      focus_(std::move(focus)),
      discard_(std::move(discard)),
      session_(viewModel, std::move(makePanelFn),
               UploadPanelSession::Owner{
                   .isOpen = [this] { return isOpen(); },
                   .validate = [this] { return validate(); },
                   .ended = [this](bool confirmed) { panelDidEnd(confirmed); },
               }) {}

UploadDialogController::~UploadDialogController() {
    // The bar is only referenced and may outlive this object, so the handler that captures this
    // must be taken out of it.
    lifetime_.end();
    viewModel_.setOnFileViewChanged({});
}

// With now at 1500 and a click at 1200 the delay is 300; a click at 1600 gives -100, passed on as
// it is. The checked subtraction matters for extreme click times, where plain signed overflow
// would be undefined.
std::int64_t UploadDialogController::delaySinceClick(const PickRequest& pick, std::int64_t now) {
    const std::optional<std::int64_t> clicked = pick.clickedAtMilliseconds();
    if (!clicked) return -1;
    std::int64_t delay = 0;
    if (__builtin_sub_overflow(now, *clicked, &delay)) return -1;
    return delay;
}

// Calling it again is harmless once a panel exists, and after a failure the next call tries again.
// The handler is set only when there is a panel, so it can use the pointer unchecked.
void UploadDialogController::makePanel() {
    if (session_.panel() || !session_.makePanel()) return;
    viewModel_.setOnFileViewChanged(lifetime_.guard([this] { session_.panel()->revalidate(); }));
}

void UploadDialogController::present(const PickRequest& pick, std::shared_ptr<BridgeConnection> owner,
                                     std::function<void()> onShown, Completion completion) {
    makePanel();
    UploadPanel* panel = session_.panel();
    if (!panel) {
        completion(Outcome{Outcome::Cancelled{}});
        return;
    }
    // A pick that arrives while another is current, even one already confirmed, is cancelled at
    // once without onShown; the current request stays as it was.
    if (current_) {
        panel->bringToFront();
        completion(Outcome{Outcome::Cancelled{}});
        return;
    }
    if (willPresent_) willPresent_();
    current_ = Request{pick.id, std::move(owner), pick.multiple, std::move(completion), false, nextSerial_++};

    RuleInput input;
    input.accept = pick.accept;
    input.multiple = pick.multiple;
    input.nearbyText = pick.nearbyText;
    viewModel_.begin(Destination::website(pick.siteName()), RuleParser::parse(input));

    // The panel is reused, so its enable rule must be evaluated again now that the bar holds this
    // request's rules.
    panel->revalidate();
    panel->setMessage(texts::format(shellTexts::chooseFileFor, {{"site", pick.siteName()}}));
    session_.applyPrompt();
    // Remembered before the panel shows, since showing it can move the focus.
    if (focus_) focus_->remember();
    panel->present();
    viewModel_.select(panel->urls());
    if (onShown) onShown();
    uploadLog().debug(std::string("dialog up, key=") + (panel->hasKeyboard() ? "1" : "0") + ", " +
                      std::to_string(delaySinceClick(pick, nowMilliseconds())) + " ms after the click");
}

// Without a current request nothing is checked and the confirm passes. Focus is given back only
// when no message stops it.
std::optional<std::string> UploadDialogController::validate() {
    if (current_) {
        if (std::optional<std::string> message = viewModel_.oneFileMessage()) return message;
        if (std::optional<std::string> refusal = viewModel_.handOffRefusal()) return refusal;
        // A file written or replaced since the bar read it is read again before anything goes.
        if (const std::vector<UploadPanel::Url> changed = viewModel_.changedSinceChecked(); !changed.empty()) {
            uploadLog().notice(log::untrusted(changed.front().filename().string(), 80) +
                               " changed after it was checked: read again");
            // All changed files are read again, but the message names just the first: if a.png and
            // b.png changed, it speaks of a.png.
            viewModel_.checkAgain(changed);
            return texts::format(shellTexts::changedBeforeUpload, {{"name", changed.front().filename().string()}});
        }
    }
    if (focus_) focus_->giveBack();
    return std::nullopt;
}

void UploadDialogController::panelDidEnd(bool confirmed) {
    if (focus_) focus_->giveBack();
    // A withdrawn request is already gone here, so its panel's end reports nothing. One already
    // confirming is not handed over a second time.
    if (!current_ || current_->confirming) return;
    if (!confirmed) {
        Completion completion = std::move(current_->completion);
        current_.reset();
        completion(Outcome{Outcome::Cancelled{}});
        // The completion may have presented a new request, whose selection must not be cleared.
        if (!current_) viewModel_.select({});
        return;
    }
    // The panel's final selection replaces the bar's; an empty list leaves the bar's last
    // selection in place.
    if (std::vector<UploadPanel::Url> urls = session_.panel()->urls(); !urls.empty()) {
        viewModel_.select(std::move(urls));
    }
    // Set before the files are asked for, so that isOpen() is already false should the answer come
    // at once.
    current_->confirming = true;
    const std::uint64_t serial = current_->serial;
    viewModel_.takeReadyFiles(
        lifetime_.guard([this, serial](BarViewModel::HandOff handOff) { finish(serial, std::move(handOff)); }));
}

void UploadDialogController::finish(std::uint64_t serial, BarViewModel::HandOff handOff) {
    std::vector<ReadyFile>& files = handOff.files;
    // If request 1 is confirmed and withdrawn and request 2 is then presented, files arriving with
    // serial 1 are discarded and request 2 is untouched.
    if (!current_ || current_->serial != serial) {
        // Withdrawn while the render ran: nobody receives these copies.
        if (discard_) discard_(files);
        return;
    }
    Request request = std::move(*current_);
    current_.reset();
    Outcome outcome{Outcome::Files{std::move(files)}};
    if (handOff.failure) {
        // The person asked for a fix that could not be made: the original is not sent in its place.
        uploadLog().error("upload refused, the file couldn't be prepared: " + log::untrusted(*handOff.failure, 80));
        outcome = Outcome{Outcome::Failed{}};
    } else if (!request.multiple && std::get<Outcome::Files>(outcome.value).files.size() >= 2) {
        uploadLog().error("several files for a one-file field after confirm, falling back");
        // Discarded before the assignment below, which destroys the list of files.
        if (discard_) discard_(std::get<Outcome::Files>(outcome.value).files);
        outcome = Outcome{Outcome::Failed{}};
    }
    request.completion(std::move(outcome));
    if (!current_) viewModel_.select({});
}

// Needs a current request. It is cleared before the panel is cancelled, so panelDidEnd() finds
// none and runs no completion. A confirming request's panel has already ended; its files are
// discarded when they reach finish().
void UploadDialogController::withdrawCurrent() {
    const bool wasConfirming = current_->confirming;
    current_.reset();
    if (!wasConfirming && session_.panel()) session_.panel()->cancel();
}

// The request shares ownership of its connection, so while it is current no other connection can
// take that address and match by mistake.
bool UploadDialogController::withdraw(const std::string& id, const BridgeConnection* owner) {
    if (!current_ || current_->id != id || current_->owner.get() != owner) return false;
    withdrawCurrent();
    return true;
}

bool UploadDialogController::withdrawAllOf(const BridgeConnection* owner) {
    if (!current_ || current_->owner.get() != owner) return false;
    withdrawCurrent();
    return true;
}

}  // namespace vandrel
