#pragma once

// A benchmark's own work folder, and the image-fit benchmark's photographs
// (bench/image-fit/photos.sh, whose path the target gives as PHOTOS_SCRIPT).

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vandrel::bench {

// A new folder under the temporary folder, its name starting with `prefix`; empty when it
// could not be made.
inline std::filesystem::path newWorkFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    return pattern;
}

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
