#pragma once

// The one-time set-up of the picture libraries.

namespace vandrel {

// Sets up the picture libraries once for the whole process: libvips with its
// operation cache off (it is keyed by file name and would serve stale pixels)
// and every loader that is not ours to call blocked, libheif with our HEVC
// decoder ranked above its own, and exiv2's XMP toolkit with the BMFF (HEIF,
// AVIF, CR3) reader on; and the heap set to keep freed buffers for the next
// picture in the one arena whose free memory malloc_trim gives back whole.
// Call it at start, before any worker thread touches a picture; later calls
// do nothing.
void initializePictureLibraries();

// Frees the buffers libvips keeps for the calling thread (for the regions of
// the pictures it computed) until the thread computes again; for a worker
// whose picture work has ended.
void releasePictureThreadBuffers();

}  // namespace vandrel
