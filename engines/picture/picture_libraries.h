#pragma once

// The one-time set-up of the picture libraries.

namespace vandrel {

// Sets up the picture libraries once for the whole process: libvips with its
// operation cache off (it is keyed by file name and would serve stale pixels),
// its loops compiled at run time off (their compiler is not safe on several
// threads at once) and every loader that is not ours to call blocked, libheif with our HEVC
// decoder ranked above its own, and exiv2's XMP toolkit with the BMFF (HEIF,
// AVIF, CR3) reader on; and the heap set to keep freed buffers for the next
// picture in the one arena whose free memory malloc_trim gives back whole.
// Call it at start, before any worker thread touches a picture; later calls
// do nothing.
void initializePictureLibraries();

// Has every thread allocate from the heap's one arena, whose free memory
// malloc_trim gives back whole. A thread that allocated before keeps an arena
// of its own, and glibc hands the arenas that exist to later threads in turn,
// the picture workers' included: a program calls this first thing in main,
// before its toolkit starts a thread. initializePictureLibraries calls it too.
void allocateFromOneArena();

// Has the heap give back what is free at its top past a few tens of megabytes
// when memory is freed, as it does once the libraries are set up.
void keepLittleFreeAtTheHeapsTop();

// Frees the buffers libvips keeps for the calling thread (for the regions of
// the pictures it computed) until the thread computes again; for a worker
// whose picture work has ended.
void releasePictureThreadBuffers();

// Frees the tables the picture libraries keep for the whole process once
// made (the HEVC encoder's); they are made again when needed. Only while no
// picture is being encoded.
void releasePictureLibraryTables();

}  // namespace vandrel
