#pragma once

// Pictures computed into memory that may be backed by huge pages.

#include <vips/vips8>

namespace vandrel {

// The picture computed once into memory, like libvips' copy_memory, but into
// a private mapping the kernel may back with huge pages: a decoded picture or
// a drawing is tens of megabytes, and touching that many fresh small pages one
// by one costs more than much of the work done on them. The mapping is
// released when the picture is closed. The copy can be read in any order,
// whatever access its source was loaded for. Throws vips::VError when computing the
// picture fails.
vips::VImage inMemory(const vips::VImage& picture);

// A picture of its own (header and metadata) over the same pixels as a
// picture held in memory, which it keeps alive. Unlike libvips' copy, which
// is an operation, it is read straight from memory: reading through an
// operation allocates a fresh buffer for every region asked of it. Other
// pictures get libvips' copy.
vips::VImage sharingPixels(const vips::VImage& picture);

}  // namespace vandrel
