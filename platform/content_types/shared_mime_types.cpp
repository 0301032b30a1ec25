/*
 * Maps a file extension to MIME types and decides whether one of them is a picture the reader can
 * decode. The constructor reads each folder's globs2 into a map from extension to best-weighted
 * types, and its subclasses into a map from type to parents. Look-ups ask the glob map first and a
 * built-in table second; the picture test then climbs the parent map. Both maps are filled during
 * construction and just read afterwards.
 */
#include "platform/content_types/shared_mime_types.h"

#include "platform/paths/paths.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <unordered_set>

namespace vandrel {
namespace {

// A database file larger than this is not a real one; reading stops there.
constexpr std::streamsize maxDatabaseFileBytes = 16 * 1024 * 1024;
// Subclass chains in the database are two or three steps long.
constexpr int maxSubclassDepth = 8;

// Changes A to Z and leaves other bytes alone, so keys do not depend on the locale and UTF-8
// sequences stay intact.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

// Empty fields are kept, so positions stay meaningful: "a::b" gives three fields and an empty line
// gives one. The fields are views into the caller's text and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    for (;;) {
        auto at = line.find(separator);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return fields;
        line.remove_prefix(at + 1);
    }
}

// The extension of a plain "*.ext" glob, or empty for any other pattern.
std::string_view plainExtension(std::string_view glob) {
    if (glob.size() < 3 || glob[0] != '*' || glob[1] != '.') return {};
    auto extension = glob.substr(2);
    // A further dot or a wildcard means the pattern is more than one extension: "*.jpg" gives
    // "jpg", while "*.tar.gz" and "*.[ch]" give nothing.
    if (extension.find_first_of("*?[].\\") != std::string_view::npos) return {};
    return extension;
}

// Types this system's picture reader decodes without outside converters; the
// camera raws are also found through their image/x-dcraw parent.
const std::unordered_set<std::string>& decodableImageTypes() {
    // This set is the final word on what counts as a picture. A type missing here still counts if
    // one of its ancestors in the database is listed.
    static const std::unordered_set<std::string> types = {
        "image/jpeg",
        "image/png",
        "image/heif",
        "image/heic",
        "image/avif",
        "image/tiff",
        "image/webp",
        "image/gif",
        "image/bmp",
        "image/x-bmp",
        "image/x-ms-bmp",
        "image/jxl",
        "image/jp2",
        "image/jpx",
        "image/x-jp2-codestream",
        "image/x-portable-anymap",
        "image/x-portable-bitmap",
        "image/x-portable-graymap",
        "image/x-portable-pixmap",
        "image/x-portable-floatmap",
        "image/vnd.radiance",
        "image/x-exr",
        "image/svg+xml",
        "image/svg+xml-compressed",
        "image/x-dcraw",
        "image/x-adobe-dng",
        "image/x-canon-cr2",
        "image/x-canon-cr3",
        "image/x-canon-crw",
        "image/x-nikon-nef",
        "image/x-nikon-nrw",
        "image/x-sony-arw",
        "image/x-sony-sr2",
        "image/x-sony-srf",
        "image/x-fuji-raf",
        "image/x-olympus-orf",
        "image/x-panasonic-rw2",
        "image/x-panasonic-rw",
        "image/x-pentax-pef",
        "image/x-samsung-srw",
        "image/x-minolta-mrw",
        "image/x-kodak-dcr",
        "image/x-kodak-kdc",
        "image/x-kodak-k25",
        "image/x-sigma-x3f",
    };
    return types;
}

// Used for extensions the database does not name, and on systems without one.
const std::unordered_map<std::string, std::string>& fallbackTypes() {
    // Keys must be lower case, as look-ups lower the extension first. A type listed here need not
    // be decodable: without a database "ico" has a MIME type, yet namesImage() is false for it
    // because image/vnd.microsoft.icon is not in the set above.
    static const std::unordered_map<std::string, std::string> types = {
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"jfif", "image/jpeg"},
        {"png", "image/png"},
        {"heic", "image/heif"},
        {"heif", "image/heif"},
        {"hif", "image/heif"},
        {"avif", "image/avif"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"dib", "image/bmp"},
        {"jxl", "image/jxl"},
        {"jp2", "image/jp2"},
        {"jpg2", "image/jp2"},
        {"jpx", "image/jpx"},
        {"jpf", "image/jpx"},
        {"j2k", "image/x-jp2-codestream"},
        {"j2c", "image/x-jp2-codestream"},
        {"jpc", "image/x-jp2-codestream"},
        {"pnm", "image/x-portable-anymap"},
        {"pbm", "image/x-portable-bitmap"},
        {"pgm", "image/x-portable-graymap"},
        {"ppm", "image/x-portable-pixmap"},
        {"pfm", "image/x-portable-floatmap"},
        {"hdr", "image/vnd.radiance"},
        {"exr", "image/x-exr"},
        {"svg", "image/svg+xml"},
        {"svgz", "image/svg+xml-compressed"},
        {"dng", "image/x-adobe-dng"},
        {"cr2", "image/x-canon-cr2"},
        {"cr3", "image/x-canon-cr3"},
        {"crw", "image/x-canon-crw"},
        {"nef", "image/x-nikon-nef"},
        {"nrw", "image/x-nikon-nrw"},
        {"arw", "image/x-sony-arw"},
        {"sr2", "image/x-sony-sr2"},
        {"srf", "image/x-sony-srf"},
        {"raf", "image/x-fuji-raf"},
        {"orf", "image/x-olympus-orf"},
        {"rw2", "image/x-panasonic-rw2"},
        {"pef", "image/x-pentax-pef"},
        {"srw", "image/x-samsung-srw"},
        {"mrw", "image/x-minolta-mrw"},
        {"dcr", "image/x-kodak-dcr"},
        {"kdc", "image/x-kodak-kdc"},
        {"x3f", "image/x-sigma-x3f"},
        {"ico", "image/vnd.microsoft.icon"},
        {"psd", "image/vnd.adobe.photoshop"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"rtf", "application/rtf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"odt", "application/vnd.oasis.opendocument.text"},
    };
    return types;
}

// Calls `onLine` for each line of a database file, up to the size cap.
template <typename OnLine>
void forEachLine(const std::filesystem::path& file, OnLine onLine) {
    // A file that is missing or cannot be opened makes the first getline fail, so onLine is not
    // called and the folder simply adds nothing.
    std::ifstream in(file, std::ios::binary);
    std::streamsize read = 0;
    std::string line;
    // The cap is tested before each line, so a line that starts below it is still read whole.
    while (read < maxDatabaseFileBytes && std::getline(in, line)) {
        // The extra one counts the line break that getline removes.
        read += static_cast<std::streamsize>(line.size()) + 1;
        if (line.empty() || line[0] == '#') continue;
        // The view points into a buffer that the next getline overwrites, so a callback must copy
        // what it keeps.
        onLine(std::string_view(line));
    }
}

}  // namespace

// Folder order matters: among types of equal weight the one read first stays in front, and
// mimeType() returns the front one.
SharedMimeTypes::SharedMimeTypes(const std::vector<std::filesystem::path>& mimeFolders) {
    for (const auto& folder : mimeFolders) {
        readGlobs(folder / "globs2");
        readSubclasses(folder / "subclasses");
    }
}

std::vector<std::filesystem::path> SharedMimeTypes::standardMimeFolders() {
    std::vector<std::filesystem::path> folders{paths::dataFolder() / "mime"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset and gets the default list.
    std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    for (auto entry : splitFields(list, ':')) {
        // Relative entries are skipped, as they would depend on the current folder.
        if (!entry.empty() && entry[0] == '/') folders.push_back(std::filesystem::path(entry) / "mime");
    }
    return folders;
}

// globs2 lines are "weight:type:glob[:flags]". A higher weight wins; types of
// equal weight are all kept, the higher-precedence folder's first.
void SharedMimeTypes::readGlobs(const std::filesystem::path& file) {
    forEachLine(file, [this](std::string_view line) {
        // For example "50:image/png:*.png" splits into weight, type and glob; a fourth field holds
        // flags.
        auto fields = splitFields(line, ':');
        if (fields.size() < 3) return;
        int weight = 0;
        auto [end, error] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), weight);
        // The whole field must be a number, so "50x" is skipped rather than read as 50.
        if (error != std::errc() || end != fields[0].data() + fields[0].size()) return;
        auto extension = plainExtension(fields[2]);
        if (extension.empty() || fields[1].empty()) return;
        bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string_view::npos;
        auto key = lowerAscii(extension);
        // A case-sensitive upper-case glob ("*.C") does not name the lower-case extension.
        if (caseSensitive && key != extension) return;

        auto [entry, isNew] = globs_.try_emplace(key);
        Glob& glob = entry->second;
        std::string type(fields[1]);
        // A heavier line replaces the types collected so far, even when it comes from a folder of
        // lower precedence: weight 60 read after 50 leaves just its own type. A new entry starts
        // at weight 0, so isNew lets its first line in whatever its weight.
        if (isNew || weight > glob.weight) {
            glob.weight = weight;
            glob.mimeTypes = {type};
        } else if (weight == glob.weight &&
                   std::find(glob.mimeTypes.begin(), glob.mimeTypes.end(), type) == glob.mimeTypes.end()) {
            // The search above keeps a type that several folders list at the same weight from
            // appearing twice.
            glob.mimeTypes.push_back(type);
        }
    });
}

// subclasses lines are "type parent".
void SharedMimeTypes::readSubclasses(const std::filesystem::path& file) {
    forEachLine(file, [this](std::string_view line) {
        auto fields = splitFields(line, ' ');
        if (fields.size() != 2 || fields[0].empty() || fields[1].empty()) return;
        // A type can have several parents, and those from later folders are added to the earlier
        // ones instead of replacing them.
        parents_[std::string(fields[0])].emplace_back(fields[1]);
    });
}

std::vector<std::string> SharedMimeTypes::typesOf(std::string_view extension) const {
    if (extension.empty()) return {};
    auto key = lowerAscii(extension);
    // A database match hides the built-in table completely; the two are not merged.
    if (auto found = globs_.find(key); found != globs_.end()) return found->second.mimeTypes;
    if (auto found = fallbackTypes().find(key); found != fallbackTypes().end()) return {found->second};
    return {};
}

// The front type is the first one read at the highest weight for this extension.
std::optional<std::string> SharedMimeTypes::mimeType(std::string_view extension) const {
    auto types = typesOf(extension);
    if (types.empty()) return std::nullopt;
    return types.front();
}

// One extension can name several types of equal weight. A single decodable one is enough, even if
// it is not the type mimeType() returns.
bool SharedMimeTypes::namesImage(std::string_view extension) const {
    auto types = typesOf(extension);
    return std::any_of(types.begin(), types.end(),
                       [this](const std::string& type) { return isDecodableImageType(type); });
}

// Climbs the parent map one level at a time, starting with the type itself. A raw type missing
// from the set but filed under image/x-dcraw is not matched at depth 0 and is matched through its
// parent at depth 1.
bool SharedMimeTypes::isDecodableImageType(const std::string& mimeType) const {
    // This applies to the starting type alone, so a type outside image/ is refused even if it has
    // a decodable ancestor. Parents met on the way up need no such prefix.
    if (!mimeType.starts_with("image/")) return false;
    std::vector<std::string> level{mimeType};
    // Visited types are not remembered, so the depth limit is what ends the climb if the database
    // contains a cycle. Eight rounds cover the type and seven steps above it.
    for (int depth = 0; depth < maxSubclassDepth && !level.empty(); ++depth) {
        std::vector<std::string> next;
        for (const auto& type : level) {
            if (decodableImageTypes().contains(type)) return true;
            if (auto found = parents_.find(type); found != parents_.end()) {
                next.insert(next.end(), found->second.begin(), found->second.end());
            }
        }
        level = std::move(next);
    }
    return false;
}

const ContentTypes& systemContentTypes() {
    // The database files are read during the first call, which is therefore slower. C++ makes this
    // initialization happen once even when threads race, and later changes to the files are not
    // picked up.
    static const SharedMimeTypes types(SharedMimeTypes::standardMimeFolders());
    return types;
}

}  // namespace vandrel
