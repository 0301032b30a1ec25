#pragma once

// The two ways a bar is presented, in our Open panel or attached under another program's dialog,
// and the attached card's surfaces. The bar's views choose their controls and drawing from these.

namespace vandrel {

// How a bar is presented: inside an Open panel that has its own confirm
// button, or in a card of its own under another application's dialog, where
// it needs its own confirm and close buttons.
enum class BarStyle { dialog, attached };

// The attached card's surface: translucent glass, or an opaque window fill
// with a hairline border.
enum class BarSurface { glass, solid };

}  // namespace vandrel
