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
inline constexpr int lines = 2;            // a title and the line under it
inline constexpr int related = 6;          // the rows of one settings list, a list's buttons
inline constexpr int rows = 8;             // rows and controls stacked in a column
inline constexpr int listRow = 10;         // a list row's side padding, the gap beside a row's mark
inline constexpr int padding = 12;         // inside a page's top and bottom strips, a group of buttons
inline constexpr int callout = 14;         // beside the About page's mark
inline constexpr int section = 16;         // the blocks of a welcome step, around the practice field
inline constexpr int page = 20;            // around a page's content, between a step's parts
inline constexpr int indent = 24;          // a hint under its switch, above and below an empty list
inline constexpr int window = 40;          // the welcome window's sides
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
inline constexpr double heading = 15;       // the main window's title, an empty list's heading
inline constexpr double appName = 17;       // the About page's name
inline constexpr double previewTag = 11.5;  // the tags of the welcome window's fix preview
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
