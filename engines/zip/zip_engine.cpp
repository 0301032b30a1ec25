/*
 * Turns a list of source files into one ZIP archive in a new folder, or into a failure that names
 * the files to blame. A render checks the sources and settles the names before it creates the
 * folder, then writes the archive and removes the folder again if that doesn't succeed. Writing
 * takes the sources in entry order from the ahead-of-turn deflater and hands them one at a time to
 * a single writer. The name helpers keep no state and build on each other: unique names come from
 * cleaned ones, cleaned ones from composed and trimmed ones.
 */
#include "engines/zip/zip_engine.h"

#include "core/file_name.h"
#include "engines/name_length.h"
#include "engines/output_folder.h"
#include "engines/zip/zip_deflate_ahead.h"
#include "platform/async/thread_pool.h"
#include "platform/files/regular_file.h"
#include "platform/log/log.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace vandrel {
namespace {

// Leaves at least 5 of a name's 255 bytes for the stem, so the 4-byte fallback "file" fits in
// front of the longest tail: 4 + 250 = 254.
constexpr std::size_t maximumTailBytes = 250;
constexpr std::uint64_t maximumSourceBytes = 4294967296;  // 4 GiB: the format's 32-bit sizes
constexpr FileFailureReason tooLargeForZip = FileFailureReason::tooLargeForFormat(FileFormat::zip);

const log::Logger logger("zip");

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The key that names are compared by. The root locale keeps the result the same under any user
// language; Turkish rules, for one, would lower "I" to a dotless i.
std::string lowerCased(std::string_view text) {
    icu::UnicodeString unicode = fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

bool endsWithZipExtension(std::string_view name) { return lowercasedASCII(pathExtension(name)) == "zip"; }

struct OpenedSource {
    RegularFile file;
    std::optional<FileFailureReason> failure;
};

OpenedSource openSource(const std::filesystem::path& source) {
    OpenedSource opened;
    ZipDeflateAhead::openSource(source, opened.file, opened.failure);
    return opened;
}

// An explicit count wins, even 0. Otherwise a pool of 4 workers gives 4 and one of 12 gives 8.
std::size_t entriesAhead(const ZipAhead& ahead) {
    if (ahead.entries) {
        return *ahead.entries;
    }
    constexpr std::size_t mostAhead = 8;
    return std::min(mostAhead, (ahead.pool != nullptr ? *ahead.pool : ThreadPool::shared()).workerCount());
}

std::optional<FileFailureReason> checkSource(const std::filesystem::path& source) {
    const OpenedSource opened = openSource(source);
    if (opened.failure) {
        return opened.failure;
    }
    // A source of 4294967295 bytes passes and one of 4294967296 is refused. One that grows after
    // this check meets the encoder's own limit.
    if (static_cast<std::uint64_t>(opened.file.status.st_size) >= maximumSourceBytes) {
        return tooLargeForZip;
    }
    return std::nullopt;
}

RenderFailure failureOf(const std::filesystem::path& file, FileFailureReason reason) {
    return RenderFailure{{}, {FileFailure{file, reason}}};
}

// Out of descriptors is no fault of the files: the log says so with the limit, once per archive.
void noteIfOutOfDescriptors(const std::vector<FileFailure>& failures, std::size_t entryCount) {
    const auto unopened = std::count_if(failures.begin(), failures.end(), [](const FileFailure& failure) {
        return failure.reason == FileFailureReason::tooManyOpenFiles();
    });
    if (unopened == 0) {
        return;
    }
    rlimit limit{};
    const std::string limitText = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                      ? std::to_string(limit.rlim_cur)
                                      : std::string("unknown");
    logger.error("archive of " + std::to_string(entryCount) + " files not made: " + std::to_string(unopened) +
                 " sources couldn't be opened, too many open files (limit " + limitText + ")");
}

// Whether the source held open for its entry is the version that was checked, as the descriptor
// and as the file its path leads to.
bool isVersion(const ZipEngine::Entry& entry, int descriptor) {
    if (!entry.version) {
        return true;
    }
    // The descriptor shows a file rewritten in place. The path shows one replaced by another file,
    // which the descriptor, still on the old file, would miss.
    struct stat held {};
    return ::fstat(descriptor, &held) == 0 && stampOf(held) == *entry.version &&
           currentStamp(entry.source) == *entry.version;
}

}  // namespace

// Gives an empty string when the name holds nothing but dots and spaces; callers put "file" in its
// place. Inner ones stay: " ..a.b. " has first 3 and last 5 and gives "a.b".
std::string ZipEngine::trimName(std::string_view name) {
    const std::size_t first = name.find_first_not_of(". ");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = name.find_last_not_of(". ");
    return std::string(name.substr(first, last - first + 1));
}

// Only the stem gives way to the limit, so a suffix that tells two names apart is never cut. A
// 300-byte stem with suffix "-2" and extension "pdf" has the 6-byte tail "-2.pdf", which leaves
// 249 bytes for the stem.
std::string ZipEngine::composeName(std::string_view stem, std::string_view extension, std::string_view suffix) {
    std::string tail(suffix);
    if (!extension.empty()) {
        tail += ".";
        tail += extension;
    }
    if (tail.size() > maximumTailBytes) {
        tail = std::string(suffix);
    }
    std::string cutStem(stem);
    if (cutStem.size() + tail.size() > maxFileNameBytes) {
        const std::size_t budget = tail.size() < maxFileNameBytes ? maxFileNameBytes - tail.size() : 0;
        cutStem = cutToWholeCharacters(stem, budget);
    }
    // Trimmed after the cut, because cutting can leave a dot or space at the end. Trimming only
    // shortens, so the limit still holds.
    cutStem = trimName(cutStem);
    if (cutStem.empty()) {
        cutStem = "file";
    }
    return cutStem + tail;
}

// Works in a fixed order: compose, replace, trim, then split and fit to length. "../a.txt" becomes
// "..-a.txt" and then "-a.txt".
std::string ZipEngine::cleanName(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = fromUTF8(name);
    // Composing makes "e" plus a combining accent equal to the single "é", so uniqueNames sees
    // both spellings as one name. If ICU reports an error, the text goes on uncomposed.
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) {
            text = std::move(composed);
        }
    }
    icu::UnicodeString replaced;
    for (int32_t index = 0; index < text.length(); index = text.moveIndex32(index, 1)) {
        const UChar32 scalar = text.char32At(index);
        const bool separator = scalar == '/' || scalar == ':' || scalar == '\\' || u_charType(scalar) == U_CONTROL_CHAR;
        replaced.append(separator ? static_cast<UChar32>('-') : scalar);
    }
    const std::string trimmed = trimName(toUTF8(replaced));
    if (trimmed.empty()) {
        return "file";
    }
    return composeName(deletingPathExtension(trimmed), pathExtension(trimmed), "");
}

// Gives one name per wish, in the same order, which writeArchive relies on to pair names with
// entries. Wishes "A.txt", "a.txt", "a.txt" give "A.txt", "a-2.txt", "a-3.txt": the third search
// starts at 3, where the second left off.
std::vector<std::string> ZipEngine::uniqueNames(const std::vector<std::string>& wishedNames) {
    std::vector<std::string> names;
    names.reserve(wishedNames.size());
    std::unordered_set<std::string> given;
    // Where the suffix search of a name stopped last time: every lower number
    // was taken then and stays taken, so many equal names cost linear time.
    std::unordered_map<std::string, std::uint64_t> nextSuffix;
    for (const std::string& wished : wishedNames) {
        std::string name = cleanName(wished);
        std::string key = lowerCased(name);
        if (given.count(key) != 0) {
            const std::string stem(deletingPathExtension(name));
            const std::string extension(pathExtension(name));
            // Keyed by the cleaned name before any suffix. The reference lets the loop's count
            // persist in the map for the next equal name.
            std::uint64_t& number = nextSuffix.try_emplace(key, 2).first->second;
            for (;; ++number) {
                const std::string suffix = std::string("-").append(std::to_string(number));
                std::string candidate = composeName(stem, extension, suffix);
                std::string candidateKey = lowerCased(candidate);
                if (given.count(candidateKey) == 0) {
                    name = std::move(candidate);
                    key = std::move(candidateKey);
                    // The break skips the loop's own increment, so the number just used is stepped
                    // over here.
                    ++number;
                    break;
                }
            }
        }
        given.insert(key);
        names.push_back(std::move(name));
    }
    return names;
}

// The archive path must not exist yet. The names must run parallel to the entries; the loop ends
// with the shorter list. On failure or cancellation a partial file can stay behind, and the caller
// has to remove it, as render does with the whole folder.
std::variant<std::int64_t, ZipEngine::ArchiveError> ZipEngine::writeArchive(const std::vector<Entry>& entries,
                                                                            const std::vector<std::string>& names,
                                                                            const std::filesystem::path& archive,
                                                                            std::stop_token stop, ZipAhead ahead) {
    auto created = ZipWriter::create(archive);
    if (auto* fault = std::get_if<ZipFault>(&created)) {
        return *fault;
    }
    ZipWriter& writer = std::get<ZipWriter>(created);

    std::vector<std::filesystem::path> sources;
    sources.reserve(entries.size());
    for (const Entry& entry : entries) {
        sources.push_back(entry.source);
    }
    const std::size_t aheadCount = entriesAhead(ahead);
    ThreadPool* pool = aheadCount == 0 ? nullptr : ahead.pool != nullptr ? ahead.pool : &ThreadPool::shared();
    ZipDeflateAhead deflateAhead(std::move(sources), pool, {aheadCount, ahead.spoolBytes}, stop);

    for (std::size_t index = 0; index < entries.size() && index < names.size(); ++index) {
        if (stop.stop_requested()) {
            return Cancelled{};
        }
        const Entry& entry = entries[index];
        ZipDeflateAhead::Turn turn = deflateAhead.take(index);
        if (turn.openFailure) {
            return SourceFault{entry.source, *turn.openFailure};
        }
        // Compared before the entry is written, so a wrong version is refused early; isVersion
        // looks again afterwards for changes made during the read.
        if (entry.version && stampOf(turn.file.status) != *entry.version) {
            return SourceFault{entry.source, FileFailureReason::changedSinceChecked()};
        }
        // Only the begun pass is moved out. The turn keeps the descriptor open, as the version
        // check below still needs it.
        const std::optional<ZipError> error = writer.writeEntry(names[index], turn.file.descriptor.get(),
                                                                turn.file.status.st_mtim.tv_sec, std::move(turn.pass),
                                                                stop);
        if (!error) {
            if (!isVersion(entry, turn.file.descriptor.get())) {
                return SourceFault{entry.source, FileFailureReason::changedSinceChecked()};
            }
            continue;
        }
        if (std::holds_alternative<Cancelled>(*error)) {
            return Cancelled{};
        }
        const ZipFault& fault = std::get<ZipFault>(*error);
        if (fault.side == ZipFault::Side::source) {
            return SourceFault{entry.source, fault.reason};
        }
        return fault;
    }

    // The order matters: finish writes the directory, sync flushes it, and verify then reads the
    // completed file through its path.
    const auto finished = writer.finish();
    if (auto* fault = std::get_if<ZipFault>(&finished)) {
        return *fault;
    }
    if (auto fault = writer.sync()) {
        return *fault;
    }
    if (auto fault = ZipWriter::verify(archive, writer.records())) {
        return *fault;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(archive, error);
    if (error) {
        return ZipFault::output(FileFailureReason::writeFailed());
    }
    return static_cast<std::int64_t>(size);
}

RenderResult<OutputFile> ZipEngine::render(const std::vector<Entry>& entries, std::string_view archiveName,
                                           std::stop_token stop) const {
    if (stop.stop_requested()) {
        return Cancelled{};
    }
    if (entries.empty()) {
        return failureOf(outputRoot_, FileFailureReason::invalidRecipe());
    }
    if (entries.size() > zip_format::maximumEntries) {
        return failureOf(entries.front().source, tooLargeForZip);
    }

    // Goes through the whole list instead of stopping at the first bad source, so one failed
    // render reports them together.
    std::vector<FileFailure> failures;
    for (const Entry& entry : entries) {
        if (auto reason = checkSource(entry.source)) {
            failures.push_back(FileFailure{entry.source, *reason});
        }
    }
    if (!failures.empty()) {
        noteIfOutOfDescriptors(failures, entries.size());
        return RenderFailure{{}, std::move(failures)};
    }

    std::vector<std::string> wishedNames;
    wishedNames.reserve(entries.size());
    for (const Entry& entry : entries) {
        wishedNames.push_back(entry.name);
    }
    const std::vector<std::string> names = uniqueNames(wishedNames);

    // The extension is added before cleaning so that the whole name, ".zip"
    // included, stays within the length limit.
    std::string finalName = cleanName(archiveName);
    // "Photos" becomes "Photos.zip". A 255-byte name without the extension is cleaned again with
    // ".zip" added, which cuts its stem to 251 bytes.
    if (!endsWithZipExtension(finalName)) {
        finalName = cleanName(finalName + ".zip");
    }

    const auto made = makeOutputFolder(outputRoot_);
    if (const auto* reason = std::get_if<FileFailureReason>(&made)) {
        return failureOf(outputRoot_ / finalName, *reason);
    }
    const std::filesystem::path folder = std::get<std::filesystem::path>(made);
    const std::filesystem::path archive = folder / finalName;

    auto written = writeArchive(entries, names, archive, stop, ahead_);
    if (auto* size = std::get_if<std::int64_t>(&written)) {
        return OutputFile{finalName, FileFormat::zip, archive, *size, std::nullopt, {}};
    }
    // The writer closed its descriptor when writeArchive returned, so the folder can go with the
    // partial archive in it.
    removeOutputFolder(outputRoot_, folder);
    const ArchiveError& error = std::get<ArchiveError>(written);
    if (std::holds_alternative<Cancelled>(error)) {
        return Cancelled{};
    }
    // A source that opened during the check can still meet the descriptor limit in its turn, so
    // the log is tried here too.
    if (auto* fault = std::get_if<SourceFault>(&error)) {
        RenderFailure failure = failureOf(fault->file, fault->reason);
        noteIfOutOfDescriptors(failure.failures, entries.size());
        return failure;
    }
    const ZipFault& fault = std::get<ZipFault>(error);
    return failureOf(archive, fault.side == ZipFault::Side::output ? fault.reason : FileFailureReason::writeFailed());
}

}  // namespace vandrel
