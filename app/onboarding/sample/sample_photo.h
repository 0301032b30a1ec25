#pragma once

// The practice upload's sample photo, drawn and encoded at run time, so that the program ships no
// picture and every run uses the same bytes.

#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/onboarding/practice_dialog_controller.h"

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
// seconds, so `prepare` starts it on a thread of its own ahead of need (when the
// practice step shows); `bytes` waits for it, or encodes there and then.
class GeneratedSamplePhoto final : public SampleSource {
public:
    GeneratedSamplePhoto() = default;
    ~GeneratedSamplePhoto() override;
    GeneratedSamplePhoto(const GeneratedSamplePhoto&) = delete;
    GeneratedSamplePhoto& operator=(const GeneratedSamplePhoto&) = delete;

    void prepare() const;
    std::optional<std::string> bytes() const override;

private:
    mutable std::mutex mutex_;
    mutable std::shared_future<std::optional<std::string>> encoded_;
};

}  // namespace vandrel
