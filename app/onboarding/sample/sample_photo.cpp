#include "app/onboarding/sample/sample_photo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <variant>

#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_libraries.h"
#include "platform/log/log.h"
#include "results/idle_memory.h"

namespace vandrel::samplePhoto {

namespace {

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// 0 outside, 1 well inside, a soft edge `feather` pixels wide.
double ellipseCover(double x, double y, double cx, double cy, double rx, double ry, double feather) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    const double distance = (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
    return std::clamp(0.5 - distance / feather, 0.0, 1.0);
}

// A small deterministic generator: the same grain on every run and every machine.
class Grain {
public:
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<double>(state_ % 2001) / 1000.0 - 1.0;  // -1...1
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

std::vector<std::uint8_t> drawPixels() {
    const Colour skyTop{168, 196, 222}, skyBottom{226, 232, 238};
    const Colour skin{222, 180, 150}, shade{180, 132, 104}, hair{70, 48, 36}, coat{52, 70, 98};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    Grain grain;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = x, fy = y;
            Colour c = mix(skyTop, skyBottom, fy / height + 0.15 * std::sin(fx / 260.0));
            // Shoulders: a wide ellipse whose top shows below the neck.
            c = mix(c, mix(coat, {30, 40, 60}, (fy - 1150) / 500), ellipseCover(fx, fy, 600, 1650, 560, 480, 6));
            // Neck, then hair behind the face, then the face with light from the left.
            c = mix(c, shade, ellipseCover(fx, fy, 600, 1050, 110, 180, 4));
            c = mix(c, hair, ellipseCover(fx, fy, 600, 640, 300, 360, 5));
            const double face = ellipseCover(fx, fy, 600, 730, 245, 320, 4);
            c = mix(c, mix(skin, shade, (fx - 380) / 700 + (fy - 500) / 1400), face);
            // Eyes and mouth, so it reads as a face at thumbnail size.
            const double features = std::max({ellipseCover(fx, fy, 510, 690, 34, 18, 3),
                                              ellipseCover(fx, fy, 690, 690, 34, 18, 3),
                                              ellipseCover(fx, fy, 600, 900, 70, 16, 3)});
            c = mix(c, {90, 60, 55}, features * face);
            const double noise = grain.next() * 7.0;
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            pixels[at] = channel(c.r + noise);
            pixels[at + 1] = channel(c.g + noise);
            pixels[at + 2] = channel(c.b + noise);
        }
    }
    return pixels;
}

std::optional<std::string> encodeHeic() {
    initializePictureLibraries();
    // An engine call of its own: the encoder's tables are given back only while no encode goes on.
    const EngineWork work;
    try {
        const std::vector<std::uint8_t> pixels = drawPixels();
        VipsImage* raw = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3,
                                                         VIPS_FORMAT_UCHAR);
        if (raw == nullptr) return std::nullopt;
        const vips::VImage picture = vips::VImage(raw).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const PictureEncoder encoder(FileFormat::heic, std::nullopt, std::nullopt);
        auto encoded = encoder.encode(picture, 0.8);
        if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&encoded)) {
            return std::string(bytes->begin(), bytes->end());
        }
    } catch (const vips::VError&) {
    }
    log::Logger("practice").error("sample photo not encoded");
    return std::nullopt;
}

}  // namespace vandrel::samplePhoto

namespace vandrel {

namespace {

std::atomic<bool> encodeLeftBehind = false;

}  // namespace

// What the owner and its encoder share; the encoder holds it for as long as it runs.
struct GeneratedSamplePhoto::Encoding {
    std::mutex mutex;  // guards the members below
    std::condition_variable encodedChanged;
    Executor* executor = nullptr;  // none once the owner has gone
    std::optional<std::optional<std::string>> encoded;
    std::vector<std::function<void()>> waiting;

    void run() {
        std::optional<std::string> bytes = samplePhoto::encodeHeic();
        std::lock_guard lock(mutex);
        encoded = std::move(bytes);
        // Posted under the lock: the owner, going, waits for it, and the executor outlives the owner.
        if (executor != nullptr) {
            for (auto& then : waiting) executor->post(std::move(then));
        }
        waiting.clear();
        encodedChanged.notify_all();
        log::Logger("practice").debug("sample photo made");
    }
};

GeneratedSamplePhoto::GeneratedSamplePhoto(Executor& executor) : encoding_(std::make_shared<Encoding>()) {
    encoding_->executor = &executor;
}

GeneratedSamplePhoto::~GeneratedSamplePhoto() {
    std::vector<std::function<void()>> dropped;
    bool done = false;
    {
        std::lock_guard lock(encoding_->mutex);
        encoding_->executor = nullptr;
        dropped.swap(encoding_->waiting);
        done = encoding_->encoded.has_value();
    }
    if (!encoder_.joinable()) return;
    if (done) {
        encoder_.join();
    } else {
        encodeLeftBehind = true;
        encoder_.detach();
    }
}

bool GeneratedSamplePhoto::leftAnEncodeBehind() { return encodeLeftBehind; }

void GeneratedSamplePhoto::prepare() const {
    std::lock_guard lock(encoding_->mutex);
    if (!encoder_.joinable() && !encoding_->encoded) {
        encoder_ = std::thread([encoding = encoding_] { encoding->run(); });
    }
}

std::optional<std::string> GeneratedSamplePhoto::bytes() const {
    prepare();
    std::unique_lock lock(encoding_->mutex);
    encoding_->encodedChanged.wait(lock, [this] { return encoding_->encoded.has_value(); });
    return *encoding_->encoded;
}

void GeneratedSamplePhoto::whenReady(std::function<void()> then) const {
    bool ready = false;
    {
        std::lock_guard lock(encoding_->mutex);
        ready = encoding_->encoded.has_value();
        if (!ready) encoding_->waiting.push_back(std::move(then));
    }
    if (ready) then();
    else prepare();
}

}  // namespace vandrel
