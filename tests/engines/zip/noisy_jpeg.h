/*
 * Builds a JPEG in memory from seeded noise over a gradient and returns its bytes as a string, so
 * the same arguments give the same pixels.
 */
#pragma once

// Real photographs for the archive tests, made here.

#include <jpeglib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vandrel::testing {

// A noisy photograph-like JPEG: deflate can barely touch its entropy-coded data.
inline std::string noisyJpeg(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t index = 0; index < pixels.size(); ++index) {
        // The three samples of a pixel share the gradient, column / 4, and each adds its own noise
        // from 0 to 95. Wide pictures wrap around: column 1199 gives 299 plus noise, kept modulo
        // 256.
        pixels[index] = static_cast<unsigned char>((index / 3 % static_cast<std::size_t>(width)) / 4 + random() % 96);
    }
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the compressor is created, because creation can
    // already report errors.
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates and grows the memory itself, and the caller must
    // free it.
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 92, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    // The library advances next_scanline with each row written, which ends the loop.
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row = pixels.data() +
                       static_cast<std::size_t>(compressor.next_scanline) * static_cast<std::size_t>(width) * 3;
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    // Copies the bytes out before the library's buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

}  // namespace vandrel::testing
