#pragma once

// The shared visual constants of every view. Lengths are logical pixels (one
// design point each), durations seconds. Tokens that share a value stay
// separate: each names a role.
namespace vandrel {

namespace CornerRadius {
inline constexpr double large = 14;   // the attached bar card
inline constexpr double medium = 12;  // the file card, drop areas, panels
inline constexpr double small = 8;    // thumbnails, inner parts of cards
}  // namespace CornerRadius

namespace Spacing {
inline constexpr int tight = 4;            // a rule tag's symbol and label
inline constexpr int cardVertical = 14;    // top and bottom padding of the bar
inline constexpr int cardHorizontal = 20;  // left and right padding of the bar
inline constexpr int inlineItems = 8;      // items of the bar's header row ("inline" is a keyword)
inline constexpr int stack = 12;           // the bar's stacked rows
}  // namespace Spacing

namespace Sizes {
inline constexpr int headerHeight = 22;
inline constexpr int cardHeight = 66;
inline constexpr int actionRowHeight = 28;
inline constexpr int largeIcon = 44;
inline constexpr int control = 26;
}  // namespace Sizes

namespace TypeSize {
inline constexpr double title = 20;
inline constexpr double body = 13;
inline constexpr double barTitle = 13;
inline constexpr double secondary = 12;
inline constexpr double tag = 11;
inline constexpr double caption = 11;
}  // namespace TypeSize

namespace Motion {
inline constexpr double toggle = 0.22;
inline constexpr double press = 0.18;
inline constexpr double hover = 0.12;
inline constexpr double bar = 0.28;
inline constexpr double layout = 0.28;
inline constexpr double quick = 0.08;
inline constexpr double fade = 0.15;
inline constexpr double state = 0.2;
inline constexpr double pressedScale = 0.95;
inline constexpr double staleOpacity = 0.55;
}  // namespace Motion

}  // namespace vandrel
