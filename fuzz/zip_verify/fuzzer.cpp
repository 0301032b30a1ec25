// Reads arbitrary bytes back as an archive against the records of a known
// three-entry archive (the seed in corpus/ is that archive): every size and
// offset in the bytes is hostile, and the check must fail cleanly on them.
// The seed is what writeSeed() below makes.

#include "engines/zip/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Source {
    const char* name;
    std::string bytes;
};

// The first entry is 8 lines of 27 bytes, 216 bytes of repeating text; the last has no content at
// all.
std::vector<Source> seedSources() {
    std::string text;
    for (int line = 0; line < 8; ++line) {
        text += "hello archive, hello again\n";
    }
    return {{"notes.txt", text},
            {"noise.bin", "\x8f\x13\xa7\x02\xfe\x61\x9c\x44\x00\xd1\x7b\x3e\x52\xe9\x05\xba"},
            {"empty", ""}};
}

// A private folder for the archive under test, removed when the process ends.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "vandrel-fuzz-zip-XXXXXX").string();
        // mkdtemp() replaces the X's in the buffer itself, so pattern holds the real folder name
        // only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports a failure without throwing, which a destructor must not
        // do.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Made on the first call and shared by every input of the process.
const fs::path& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

// Returns the records the writer kept while making the archive. writeEntry() takes a descriptor,
// so each source goes through a file on disk first. A failure aborts, because without the records
// no input could be checked.
std::vector<vandrel::ZipRecord> writeSeed(const fs::path& archive) {
    auto created = vandrel::ZipWriter::create(archive);
    if (!std::holds_alternative<vandrel::ZipWriter>(created)) {
        std::abort();
    }
    auto& writer = std::get<vandrel::ZipWriter>(created);
    for (const Source& source : seedSources()) {
        const fs::path path = scratchFolder() / "source";
        fs::remove(path);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 ||
            ::write(out, source.bytes.data(), source.bytes.size()) != static_cast<ssize_t>(source.bytes.size())) {
            std::abort();
        }
        ::close(out);
        const int in = ::open(path.c_str(), O_RDONLY);
        if (writer.writeEntry(source.name, in, 315532800, {})) {
            std::abort();
        }
        ::close(in);
    }
    if (!std::holds_alternative<vandrel::ZipWriter::Directory>(writer.finish())) {
        std::abort();
    }
    return writer.records();
}

const std::vector<vandrel::ZipRecord>& seedRecords() {
    // Runs once, on the first input. Only the records are needed afterwards, so the archive is
    // deleted.
    static const std::vector<vandrel::ZipRecord> records = [] {
        const fs::path archive = scratchFolder() / "seed.zip";
        auto written = writeSeed(archive);
        fs::remove(archive);
        return written;
    }();
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& records = seedRecords();
    const fs::path archive = scratchFolder() / "input.zip";
    // O_TRUNC drops the previous input, whose tail would otherwise remain behind a shorter one.
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return 0;
    }
    // write() may take fewer bytes than asked, so the loop continues from done. After an error the
    // part already written is still checked.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    // The result is dropped: a mismatch is an ordinary answer for arbitrary bytes, and what is
    // tested is that the call returns.
    vandrel::ZipWriter::verify(archive, records);
    return 0;
}
