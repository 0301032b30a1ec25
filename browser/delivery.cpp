/*
 * Sends a set of files to the page as frames and works out the MIME type offered for a file name.
 * A delivery first opens and sizes every file, then announces them all, then reads each through
 * the descriptor it already holds and emits it in base64 pieces. Files with a checked stamp are
 * compared with it at opening and again after their last byte. The MIME lookup is separate: a
 * fixed table first, then globs loaded once from the shared database.
 */
#include "browser/delivery.h"

#include "core/file_name.h"
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/base64/base64.h"
#include "browser/messages.h"

namespace vandrel {
namespace {

struct OpenFile {
    RegularFile file;
    std::uint64_t size = 0;
};

// Opens without blocking (a FIFO without a writer would otherwise hang the
// connection's write queue forever) and refuses anything but a regular file.
std::optional<OpenFile> openDeliveredFile(const std::filesystem::path& path) {
    OpenFile opened;
    // A truthy result from openRegularFile means failure. The sign is tested before the cast
    // below, which would turn a negative size into a huge one.
    if (openRegularFile(path, opened.file) || opened.file.status.st_size < 0) return std::nullopt;
    opened.size = static_cast<std::uint64_t>(opened.file.status.st_size);
    return opened;
}

// Whether the open file is still the version that was checked, where one was.
bool isCheckedVersion(const DeliveryFile& file, const OpenFile& opened) {
    if (!file.checked) return true;
    struct stat now {};
    // The stamp comes from the open descriptor, not the path, so it describes the very file being
    // read. A failing fstat counts as a changed file.
    return ::fstat(opened.file.descriptor.get(), &now) == 0 && stampOf(now) == *file.checked;
}

// False when the file ends early or a read fails: the file changed under us.
bool readExactly(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // One read may return fewer bytes than asked, so the loop continues from where it stopped;
        // an interrupted read is simply retried.
        ssize_t got = ::read(fd, buffer + filled, size - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The formats our engines write, fixed so they never depend on what the shared
// MIME database of the machine happens to say (it calls .heic image/heif).
const std::map<std::string, std::string, std::less<>>& ownFormats() {
    // Keys must be lower case, because the lookup lower-cases the extension first.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"png", "image/png"},   {"heic", "image/heic"},
        {"heif", "image/heif"},     {"tif", "image/tiff"},      {"tiff", "image/tiff"}, {"webp", "image/webp"},
        {"pdf", "application/pdf"}, {"zip", "application/zip"},
    };
    return table;
}

// The user's folder comes before the system ones, which decides ties between equal weights later.
// Entries that are not absolute paths are skipped.
std::vector<std::filesystem::path> mimeDatabaseFolders() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && home[0] == '/') folders.emplace_back(home);
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
    std::istringstream entries(list);
    for (std::string entry; std::getline(entries, entry, ':');) {
        if (!entry.empty() && entry[0] == '/') folders.emplace_back(entry);
    }
    return folders;
}

// Plain "*.ext" globs of the shared MIME database's globs2 files, lower-cased
// extension to the type of highest weight.
std::map<std::string, std::string, std::less<>> loadSharedMimeGlobs() {
    std::map<std::string, std::pair<int, std::string>, std::less<>> best;
    for (const std::filesystem::path& folder : mimeDatabaseFolders()) {
        std::ifstream in(folder / "mime" / "globs2");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string weightText, type, glob;
            if (!std::getline(fields, weightText, ':') || !std::getline(fields, type, ':') ||
                !std::getline(fields, glob, ':')) {
                continue;
            }
            // Only a literal ending is kept: "*.png" passes, while "*.[1-9]" or "README*" is
            // dropped.
            if (!glob.starts_with("*.") || glob.find_first_of("*?[", 2) != std::string::npos) continue;
            int weight = std::atoi(weightText.c_str());
            std::string extension = lowercasedASCII(std::string_view(glob).substr(2));
            auto found = best.find(extension);
            // The strict comparison lets the earlier folder win a tie: a second entry of weight 50
            // leaves the first in place, one of weight 60 replaces it.
            if (found == best.end() || found->second.first < weight) best[extension] = {weight, type};
        }
    }
    std::map<std::string, std::string, std::less<>> types;
    for (auto& [extension, entry] : best) types.emplace(extension, std::move(entry.second));
    return types;
}

const std::map<std::string, std::string, std::less<>>& sharedMimeGlobs() {
    // Loaded on first use and kept, so later changes to the database are not seen until the
    // program restarts.
    static const auto globs = loadSharedMimeGlobs();
    return globs;
}

}  // namespace

bool DeliveryStreamer::stream(std::string_view id, const std::vector<DeliveryFile>& files) const {
    auto fail = [&](BridgeError reason) {
        emit(errorFrame(id, reason));
        return false;
    };

    // Stays parallel to `files`: the same index serves both below and numbers the chunk frames.
    // Every descriptor remains open until the function returns.
    std::vector<OpenFile> open;
    std::uint64_t total = 0;
    for (const DeliveryFile& file : files) {
        std::optional<OpenFile> opened = openDeliveredFile(file.location);
        if (!opened || !isCheckedVersion(file, *opened)) return fail(BridgeError::failed);
        const std::uint64_t size = opened->size;
        open.push_back(std::move(*opened));
        // Comparing by subtraction avoids overflow in the sum, and the first test keeps the
        // subtraction from wrapping. With a limit of 512000000 and 500000000 already counted, a
        // file of 12000000 still fits and one byte more is refused.
        if (size > maxBytes || total > maxBytes - size) return fail(BridgeError::tooLarge);
        total += size;
    }

    std::vector<ResultEntry> entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        entries.push_back({files[i].name, files[i].mimeType, open[i].size});
    }
    // When emit itself fails, no error frame is attempted, since the frame before it did not go
    // out.
    if (!emit(resultFrame(id, entries))) return false;

    // A chunk size of zero would make every step below read nothing and never finish.
    std::size_t chunk = std::max<std::size_t>(chunkBytes, 1);
    std::vector<unsigned char> buffer(chunk);
    std::string base64;
    base64.reserve(base64Length(chunk));
    for (std::size_t i = 0; i < open.size(); ++i) {
        const OpenFile& file = open[i];
        // A file that grows after it was opened is sent only up to its announced size.
        for (std::uint64_t remaining = file.size; remaining > 0;) {
            // With the default size, a file of 1500000 bytes goes out as 600000, 600000 and
            // 300000. An empty file gets no chunk, only its entry in the result frame.
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk));
            if (!readExactly(file.file.descriptor.get(), buffer.data(), n)) return fail(BridgeError::failed);
            encodeBase64(buffer.data(), n, base64);
            if (!emit(chunkFrame(id, i, base64))) return false;
            remaining -= n;
        }
        // Its chunks have already gone out by now, so a changed file is reported by an error frame
        // in place of "end".
        if (!isCheckedVersion(files[i], file)) return fail(BridgeError::failed);
    }
    return emit(endFrame(id));
}

std::string mimeTypeForFileName(std::string_view name) {
    std::size_t slash = name.rfind('/');
    // Only the last path component counts, so a dot in a folder name is not taken for an
    // extension.
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string extension = lowercasedASCII(pathExtension(last));
    if (extension.empty()) return "application/octet-stream";
    if (auto own = ownFormats().find(extension); own != ownFormats().end()) return own->second;
    if (auto shared = sharedMimeGlobs().find(extension); shared != sharedMimeGlobs().end()) return shared->second;
    return "application/octet-stream";
}

}  // namespace vandrel
