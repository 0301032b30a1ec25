#pragma once

// The welcome window's practice upload: a pretend form, our Open panel with the bar, the judgement
// of the result, and where its sample photo comes from.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/upload_panel.h"
#include "app/state/upload_panel_session.h"
#include "bar/model/bar_view_model.h"
#include "core/upload_rules.h"
#include "platform/async/lifetime.h"
#include "results/ready_file.h"

namespace vandrel {

// Where the practice's sample photo comes from: the application's own copy, or a
// test's. No bytes means the sample is missing.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual std::optional<std::string> bytes() const = 0;
    // Calls `then` on the main executor once `bytes` answers without waiting: at
    // once when it already does. Making the sample may take seconds on a busy
    // machine, and the main thread must go on serving the windows meanwhile.
    virtual void whenReady(std::function<void()> then) const { then(); }
};

// A practice upload on a pretend form that wants "JPG, under 50 KB": our Open panel
// with the second bar below it, over a copy of the sample photo. When the user
// confirms, the bar's result is judged against the form's rules; nothing is sent
// anywhere, and the copy and the rendered results are deleted when the practice ends.
//
// A practice counts as running from the moment its panel shows until its outcome is
// reported, also while a confirmed practice waits for the bar's render.
class PracticeDialogController {
public:
    struct Outcome {
        enum class Kind { accepted, notAccepted, cancelled, interrupted, busy, failed };
        Kind kind = Kind::failed;
        std::string name{};      // accepted: the file's name
        std::int64_t bytes = 0;  // accepted: its size
        std::string reason{};    // notAccepted: the sentence shown

        static Outcome accepted(std::string name, std::int64_t bytes) {
            return {Kind::accepted, std::move(name), bytes, {}};
        }
        static Outcome notAccepted(std::string reason) { return {Kind::notAccepted, {}, 0, std::move(reason)}; }
        static Outcome of(Kind kind) { return {kind, {}, 0, {}}; }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    using Completion = std::function<void(Outcome)>;

    static constexpr const char* sampleFileName = "sample-photo.heic";
    static const UploadRules& practiceRules();

    // `practiceFolder` is made for the sample and removed whole at the end; rendered
    // results are discarded only below `readyRoot`.
    PracticeDialogController(BarViewModel& viewModel, std::function<std::unique_ptr<UploadPanel>()> makePanelFn,
                             std::shared_ptr<const SampleSource> sample, std::filesystem::path practiceFolder,
                             std::filesystem::path readyRoot);
    ~PracticeDialogController();
    PracticeDialogController(const PracticeDialogController&) = delete;
    PracticeDialogController& operator=(const PracticeDialogController&) = delete;

    // Until replaced, a real upload panel is never open.
    void setIsRealDialogOpen(std::function<bool()> isOpen) { isRealDialogOpen_ = std::move(isOpen); }

    void start(Completion completion);
    // Ends a running practice without an outcome (the step was skipped, the window closed).
    void interrupt();
    // Ends a running practice with `interrupted`: a real upload panel is about to show.
    void stopForRealUpload();
    // Makes the panel once, ahead of need.
    void makePanel();
    void removeSample() const;

    bool isRunning() const { return completion_ != nullptr || judging_; }
    // Try It was pressed and the sample photo is still being made: the panel shows once it is.
    bool isWaitingForSample() const { return waitingForSample_ != nullptr; }
    UploadPanel* panel() const { return session_.panel(); }
    const std::filesystem::path& practiceFolder() const { return practiceFolder_; }
    BarViewModel& viewModel() const { return viewModel_; }

    // The verdict of the pretend form on the bar's result; discards the rendered copies.
    Outcome judge(const std::vector<ReadyFile>& files) const;

private:
    void startWithSample(Completion completion);
    std::optional<std::filesystem::path> copySample() const;
    void panelDidEnd(bool confirmed);
    void finishJudging(std::uint64_t practice, Completion completion, BarViewModel::HandOff handOff);
    void endRunning(bool report);

    BarViewModel& viewModel_;
    std::shared_ptr<const SampleSource> sample_;
    std::filesystem::path practiceFolder_;
    std::filesystem::path readyRoot_;
    std::function<bool()> isRealDialogOpen_ = [] { return false; };
    Completion completion_;
    Completion waitingForSample_;
    bool judging_ = false;
    std::uint64_t practiceSerial_ = 0;
    Lifetime lifetime_;
    // Last, so that it goes first: the panel answers nobody once the rest is taken down.
    UploadPanelSession session_;
};

}  // namespace vandrel
