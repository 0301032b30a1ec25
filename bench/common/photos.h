#pragma once

// The image-fit benchmark's photographs (bench/image-fit/photos.sh, whose path the target gives
// as PHOTOS_SCRIPT).

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vandrel::bench {

#ifdef PHOTOS_SCRIPT
// `given` when not empty, else the photographs made in `work`/photos; empty when they could not
// be made.
inline std::filesystem::path benchPhotos(const std::filesystem::path& given, const std::filesystem::path& work) {
    if (!given.empty()) return given;
    const std::filesystem::path photos = work / "photos";
    const std::string command = std::string(PHOTOS_SCRIPT) + " '" + photos.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fputs("could not make the photographs (bench/image-fit/photos.sh)\n", stderr);
        return {};
    }
    return photos;
}
#endif

}  // namespace vandrel::bench
