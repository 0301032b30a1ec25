#pragma once

// Small decoded pictures handed between threads and to the views.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vandrel {

// A small decoded picture, such as a thumbnail: 8-bit RGBA (straight, not
// premultiplied alpha), rows packed top to bottom with no padding. Copies share
// one immutable pixel buffer, so an image is cheap to hand between threads and
// views. Two images are equal only when they are the same picture object: a
// redrawn thumbnail with identical pixels is a new picture.
class Image {
public:
    static constexpr std::size_t bytesPerPixel = 4;

    // Absent when a side is not positive, the area overflows, or the buffer
    // does not hold exactly width × height × 4 bytes.
    static std::optional<Image> make(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> rgba);

    std::int64_t width() const { return data_->width; }
    std::int64_t height() const { return data_->height; }
    std::span<const std::uint8_t> pixels() const { return data_->rgba; }

    // The four channels of the pixel at (x, y); the caller keeps both inside the image.
    std::array<std::uint8_t, 4> pixel(std::int64_t x, std::int64_t y) const;

    friend bool operator==(const Image& a, const Image& b) { return a.data_ == b.data_; }

private:
    struct Data {
        std::int64_t width;
        std::int64_t height;
        std::vector<std::uint8_t> rgba;
    };
    explicit Image(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    std::shared_ptr<const Data> data_;

    friend struct std::hash<Image>;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::Image> {
    std::size_t operator()(const vandrel::Image& image) const noexcept {
        return std::hash<const void*>{}(image.data_.get());
    }
};
