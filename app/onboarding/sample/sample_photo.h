#pragma once

// The practice upload's sample photo, drawn and encoded at run time, so that the program ships no
// picture and every run uses the same bytes.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/onboarding/practice_dialog_controller.h"
#include "platform/async/executor.h"

namespace vandrel {

// The practice's sample photo, drawn here rather than shipped: a 1200×1600 portrait-like
// picture (soft background gradient, a head-and-shoulders shape, fine grain so it compresses
// like a photograph) encoded as HEIC by our own picture engine. The same bytes every time.
namespace samplePhoto {
constexpr int width = 1200;
constexpr int height = 1600;

// RGB, 8 bits a channel, rows top to bottom.
std::vector<std::uint8_t> drawPixels();
// The HEIC file, or nothing when the encoder is missing or fails.
std::optional<std::string> encodeHeic();
}  // namespace samplePhoto

// Encodes the sample once and keeps it for the life of the process. Encoding takes
// seconds (many more on a busy machine), so `prepare` starts it on a thread of its
// own ahead of need (when the practice step shows); `whenReady` calls back on
// `executor` once it is done; `bytes` waits for it.
//
// The encoder cannot be interrupted: when the owner goes before it is done (the
// program stops), nothing waits for it. It then reaches nothing of the owner's and
// calls nothing back, and `leftAnEncodeBehind` tells the program to end without its
// exit handlers, which would tear the picture libraries down under it.
class GeneratedSamplePhoto final : public SampleSource {
public:
    explicit GeneratedSamplePhoto(Executor& executor);
    ~GeneratedSamplePhoto() override;
    GeneratedSamplePhoto(const GeneratedSamplePhoto&) = delete;
    GeneratedSamplePhoto& operator=(const GeneratedSamplePhoto&) = delete;

    void prepare() const;
    std::optional<std::string> bytes() const override;
    void whenReady(std::function<void()> then) const override;

    // Whether an owner went before its encode was done: the encode may still run.
    static bool leftAnEncodeBehind();

private:
    struct Encoding;

    std::shared_ptr<Encoding> encoding_;
    mutable std::thread encoder_;
};

}  // namespace vandrel
