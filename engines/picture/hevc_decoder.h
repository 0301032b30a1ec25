#pragma once

// The multi-threaded HEVC decoder behind every HEIC decode.

#include <libheif/heif_plugin.h>

#include <cstdint>

namespace vandrel {

// libheif's decoder for HEVC pictures, over libde265 like libheif's own, but
// decoding each picture with several libde265 worker threads where libheif's
// uses one. It ranks above libheif's own (priority 100), so once registered
// every HEIC decode in the process goes through it, libvips' included.
//
// It takes NAL units each prefixed by a 4-byte big-endian length and hands
// the picture out as YCbCr with the stream's chroma format (monochrome for
// 4:0:0), each plane at its own bit depth, with the stream's colour
// description. Under strict decoding a decoder warning fails the picture;
// otherwise it travels with the picture as a decoding warning.
inline constexpr const char* hevcDecoderId = "vandrel-libde265";
const heif_decoder_plugin& hevcDecoderPlugin();

// Registers the decoder with libheif for the whole process; call it once,
// before any thread decodes. False when libheif refuses it, in which case
// libheif's own decoder goes on decoding HEVC.
bool registerHevcDecoder();

// The libde265 worker threads for a picture of this coded size: one per
// 512 x 512 luma samples started, at most `threadCap` (the threads the render
// may start).
int hevcWorkerThreads(std::int64_t codedWidth, std::int64_t codedHeight, unsigned threadCap);

}  // namespace vandrel
