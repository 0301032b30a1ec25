/*
 * Checks a raw RGBA buffer against its stated size once, then wraps it in shared immutable
 * storage, so pixel reads are bare offset arithmetic.
 */
#include "platform/image/image.h"

#include <limits>

namespace vandrel {

std::optional<Image> Image::make(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> rgba) {
    if (width <= 0 || height <= 0) return std::nullopt;
    constexpr auto limit = std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(bytesPerPixel);
    // Dividing first keeps the test itself from overflowing.
    if (width > limit / height) return std::nullopt;
    const auto expected = static_cast<std::uint64_t>(width * height) * bytesPerPixel;
    if (rgba.size() != expected) return std::nullopt;
    return Image(std::make_shared<const Data>(Data{width, height, std::move(rgba)}));
}

std::array<std::uint8_t, 4> Image::pixel(std::int64_t x, std::int64_t y) const {
    // At width 10, (3, 2) is pixel 23, so its bytes start at 92.
    const auto offset = static_cast<std::size_t>(y * width() + x) * bytesPerPixel;
    const auto& rgba = data_->rgba;
    return {rgba[offset], rgba[offset + 1], rgba[offset + 2], rgba[offset + 3]};
}

}  // namespace vandrel
