/*
 * Runs one practice upload at a time, from the wait for the sample photo to a single outcome. A
 * start parks its completion until the sample is ready, copies the photo into the practice folder,
 * shows the panel and begins the bar with the pretend form's rules. When the panel ends confirmed,
 * the bar's files are taken and judged; otherwise the practice ends as cancelled. The stored
 * completions double as the state: whichever path moves one out owns the reporting, so a path
 * arriving later finds nothing and returns.
 */
#include "app/onboarding/practice_dialog_controller.h"

#include <fstream>
#include <limits>

#include "app/onboarding/onboarding_texts.h"
#include "app/state/ready_folder_sweeper.h"
#include "core/file_name.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"

namespace vandrel {

namespace {

const log::Logger& practiceLog() {
    static const log::Logger logger("practice");
    return logger;
}

}  // namespace

// One set serves both sides: the bar prepares the photo by these rules and judge reads its limit
// from them. The upper bound is inclusive, so 50,000 bytes pass and 50,001 do not.
const UploadRules& PracticeDialogController::practiceRules() {
    static const UploadRules rules{
        .formats = FormatRule::only({FileFormat::jpeg}),
        .otherExtensions = {},
        .sizeRange = ClosedRange::make(0, 50'000),
        .dimensions = std::nullopt,
        .maxFileCount = 1,
        .source = RuleSource::markup,
        .sources = {},
    };
    return rules;
}

PracticeDialogController::PracticeDialogController(BarViewModel& viewModel,
                                                   std::function<std::unique_ptr<UploadPanel>()> makePanelFn,
                                                   std::shared_ptr<const SampleSource> sample,
                                                   std::filesystem::path practiceFolder,
                                                   std::filesystem::path readyRoot)
    : viewModel_(viewModel),
      sample_(std::move(sample)),
      practiceFolder_(std::move(practiceFolder)),
      readyRoot_(std::move(readyRoot)),
      session_(viewModel, std::move(makePanelFn),
               UploadPanelSession::Owner{
                   .isOpen = [this] { return completion_ != nullptr; },
                   .validate = [this]() -> std::optional<std::string> {
                       // Outside a running practice there is nothing to refuse.
                       if (!completion_) return std::nullopt;
                       return viewModel_.handOffRefusal();
                   },
                   .ended = [this](bool confirmed) { panelDidEnd(confirmed); },
               }) {}

PracticeDialogController::~PracticeDialogController() { lifetime_.end(); }

void PracticeDialogController::makePanel() { session_.makePanel(); }

// The completion may be called before this returns, as with busy. A second call while the panel is
// open only raises that panel, and its own completion is dropped uncalled.
void PracticeDialogController::start(Completion completion) {
    if (completion_) {
        if (session_.panel()) session_.panel()->bringToFront();
        return;
    }
    // A confirmed practice is still being judged, or its sample is still being made: it goes on,
    // and nothing new starts.
    if (judging_ || waitingForSample_) return;
    if (isRealDialogOpen_()) {
        completion(Outcome::of(Outcome::Kind::busy));
        return;
    }
    practiceLog().debug("practice asked for; waiting for the sample photo");
    waitingForSample_ = std::move(completion);
    auto ready = lifetime_.guard([this] {
        // Interrupted meanwhile, or ended by a real upload.
        if (!waitingForSample_) return;
        // A moved-from std::function has no specified content, so it is cleared by hand; the tests
        // of this member rely on it being empty.
        Completion completion = std::move(waitingForSample_);
        waitingForSample_ = nullptr;
        startWithSample(std::move(completion));
    });
    // Without a sample source the practice still goes on at once, and copySample then turns it
    // into a failed outcome.
    if (sample_) sample_->whenReady(std::move(ready));
    else ready();
}

void PracticeDialogController::startWithSample(Completion completion) {
    // Asked a second time, because a real panel may have opened while the sample was being made.
    if (isRealDialogOpen_()) {
        completion(Outcome::of(Outcome::Kind::busy));
        return;
    }
    const std::optional<std::filesystem::path> copy = copySample();
    if (!copy) {
        completion(Outcome::of(Outcome::Kind::failed));
        return;
    }
    if (!session_.makePanel()) {
        completion(Outcome::of(Outcome::Kind::failed));
        return;
    }
    UploadPanel* panel = session_.panel();
    // From here the practice counts as open. This comes before the bar and the panel are set up,
    // since the session's isOpen and validate callbacks answer from this member.
    completion_ = std::move(completion);
    ++practiceSerial_;
    viewModel_.begin(Destination::website(std::string(onboardingTexts::practiceForm)), practiceRules());
    panel->setMessage(std::string(onboardingTexts::practicePanelMessage));
    panel->showDirectory(copy->parent_path());
    session_.applyPrompt();
    panel->revalidate();
    panel->present();
    practiceLog().debug("practice panel presented");
    viewModel_.select(panel->urls());
}

// Gives the path of a fresh copy, or nothing when the source, its bytes, the folder or the write
// fails; each of these is logged here, so the caller only reports failed.
std::optional<std::filesystem::path> PracticeDialogController::copySample() const {
    const std::optional<std::string> bytes = sample_ ? sample_->bytes() : std::nullopt;
    if (!bytes) {
        practiceLog().error("sample photo missing from the app");
        return std::nullopt;
    }
    if (const std::error_code error = paths::ensurePrivateFolder(practiceFolder_)) {
        practiceLog().error("sample photo not copied: " + error.message());
        return std::nullopt;
    }
    const std::filesystem::path target = practiceFolder_ / sampleFileName;
    std::error_code ignored;
    // Removing the old entry first makes the stream create a new file instead of writing into
    // whatever holds that name. A failed removal is ignored, as the check after the write decides.
    std::filesystem::remove(target, ignored);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    // Tested only after the close, which flushes the buffer: a failed open, a failed write and a
    // disk that fills up at the last flush all show here.
    if (!out) {
        practiceLog().error("sample photo not copied: the copy could not be written");
        std::filesystem::remove(target, ignored);
        return std::nullopt;
    }
    return target;
}

// An empty completion means endRunning has already taken over this practice, so the panel's
// closing must not report again.
void PracticeDialogController::panelDidEnd(bool confirmed) {
    if (!completion_) return;
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (!confirmed) {
        // Deleted before the report, so that a practice started from within the completion does
        // not lose its new copy.
        removeSample();
        completion(Outcome::of(Outcome::Kind::cancelled));
        return;
    }
    // Hands the panel's final choice to the bar before its files are taken; an empty list leaves
    // the bar's earlier selection standing.
    if (const auto urls = session_.panel()->urls(); !urls.empty()) viewModel_.select(urls);
    // Set before the files are asked for: if the answer came at once, finishJudging would clear
    // the flag first and a later set would leave it stuck, blocking every new start.
    judging_ = true;
    const std::uint64_t practice = practiceSerial_;
    viewModel_.takeReadyFiles(
        lifetime_.guard([this, practice, completion = std::move(completion)](BarViewModel::HandOff handOff) {
            finishJudging(practice, completion, std::move(handOff));
        }));
}

void PracticeDialogController::finishJudging(std::uint64_t practice, Completion completion,
                                             BarViewModel::HandOff handOff) {
    Outcome outcome = Outcome::of(Outcome::Kind::failed);
    if (handOff.failure) {
        // The fix could not be made: the sample is not judged as if it were the fixed photo.
        practiceLog().error("practice upload refused, the photo couldn't be prepared: " +
                            log::untrusted(*handOff.failure, 80));
    } else {
        outcome = judge(handOff.files);
    }
    // A newer practice owns the folder now; leave its sample alone.
    if (practice == practiceSerial_) removeSample();
    // Cleared before the completion runs, so that a start made from inside it is not turned away.
    judging_ = false;
    completion(std::move(outcome));
}

// Uses up the files it is given: both paths discard them, so callers must not read them
// afterwards. The format is judged by the name's extension alone, not by the content.
PracticeDialogController::Outcome PracticeDialogController::judge(const std::vector<ReadyFile>& files) const {
    if (files.size() != 1) {
        discardUndelivered(files, readyRoot_);
        return Outcome::notAccepted(std::string(onboardingTexts::takesOnePhoto));
    }
    const ReadyFile& file = files.front();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file.location, error);
    // An unreadable or unrepresentable size becomes the largest value, so it fails the limit
    // instead of passing as a small file.
    const std::int64_t bytes = error || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(size);
    const std::string extension = lowercasedASCII(pathExtension(file.name));
    practiceLog().notice("practice got " + log::untrusted(extension) + ", " + std::to_string(bytes) + " bytes");
    // The size has been read by now, and the verdict below needs only the name and the number.
    discardUndelivered(files, readyRoot_);
    const bool isJPG = extension == "jpg" || extension == "jpeg";
    // For example, "photo.JPG" with 48,200 bytes is accepted, the same name with 50,001 bytes gets
    // the size sentence, and "photo.heic" gets the format sentence with HEIC whatever its size.
    if (isJPG && bytes <= practiceRules().sizeRange->upperBound()) return Outcome::accepted(file.name, bytes);
    if (isJPG) {
        return Outcome::notAccepted(
            texts::format(onboardingTexts::wantsUnderLimit, {{"size", ByteText::format(bytes)}}));
    }
    return Outcome::notAccepted(texts::format(onboardingTexts::wantsJPG, {{"format", uppercasedASCII(extension)}}));
}

void PracticeDialogController::stopForRealUpload() { endRunning(true); }

void PracticeDialogController::interrupt() { endRunning(false); }

void PracticeDialogController::endRunning(bool report) {
    if (waitingForSample_) {
        Completion waiting = std::move(waitingForSample_);
        waitingForSample_ = nullptr;
        if (report) waiting(Outcome::of(Outcome::Kind::interrupted));
        return;
    }
    // While judging, the judgement reports and cleans up itself.
    if (!completion_) return;
    Completion completion = std::move(completion_);
    // Cleared before the panel is cancelled, so that panelDidEnd, if the cancel leads there, finds
    // no practice and does not report cancelled as well.
    completion_ = nullptr;
    if (session_.panel()) session_.panel()->cancel();
    viewModel_.select({});
    removeSample();
    if (report) completion(Outcome::of(Outcome::Kind::interrupted));
}

// Deletes the whole folder, not just the photo, so the folder must belong to the practice alone. A
// folder that is already gone is no error.
void PracticeDialogController::removeSample() const {
    std::error_code ignored;
    std::filesystem::remove_all(practiceFolder_, ignored);
}

}  // namespace vandrel
