#pragma once

// Type that follows the desktop's font size.

namespace vandrel {

// The pixel size of a design type size. The sizes are the design's at a
// desktop font of `TypeSize::body` pixels; a larger or smaller desktop font
// scales them all alike, so that text read together keeps its proportions.
int typePixels(double designSize);

// A design width that grows with a larger desktop font, never below the design's own.
int grownWithType(int designWidth);

}  // namespace vandrel
