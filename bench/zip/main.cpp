// zip_bench [--megabytes N] [--runs N] [--idle-seconds N] [--keep]
//
// Builds a mixed input set in a temporary folder (noise JPEGs made by
// ImageMagick, word text, one large sparse file), then zips it with
// vandrel-render (entries deflated ahead on every core), with vandrel-render
// --one-by-one (the sequential writer) and with `zip -6 -X -q`, each as a
// child process so that wall time and peak resident memory (wait4's
// ru_maxrss) are measured alike. Peak memory growth is the peak of the big
// run less the peak of a run over one tiny file. The sides run in turn, N
// rounds (3 unless told); the median of each counts, with the fastest beside
// it, as the machine may be shared. The same comparison of our two writers
// runs again on two cores (taskset). The sha256 of both of our archives must
// be equal.
// Then the same set is zipped once more in this process through the
// program's own call to the engine, with the heap set up as the program sets
// it, and the process stays idle for --idle-seconds (60 unless told): its
// resident memory then is printed beside its own before the render, and the
// render's time beside zip -6's median.
#include "bench/common/child_run.h"
#include "bench/common/run_facts.h"
#include "engines/picture/picture_libraries.h"
#include "results/engine_calls.h"
#include "tests/support/process_status.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t megabyte = 1000000;

using Run = vandrel::bench::ChildRun;
using vandrel::bench::loadAverage;

Run runChild(const std::vector<std::string>& arguments) { return vandrel::bench::runChild(arguments, true); }

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes text of exactly the asked number of bytes from a small word list, so it deflates well, as
// prose does. The generator is passed by reference and moves on with each word, so consecutive
// files differ.
std::string wordText(std::size_t bytes, std::mt19937& random) {
    static const char* const words[] = {"upload",  "file",     "picture",    "page",    "the",      "a",
                                        "of",      "and",      "size",       "limit",   "rules",    "accept",
                                        "browser", "dialog",   "format",     "quality", "resize",   "archive",
                                        "entry",   "name",     "bytes",      "fix",     "render",   "ready",
                                        "check",   "verdict",  "suggestion", "recipe",  "metadata", "location",
                                        "colour",  "document", "photo",      "holiday", "report",   "invoice",
                                        "2024",    "march",    "draft",      "final",   "copy"};
    constexpr std::size_t wordCount = sizeof(words) / sizeof(words[0]);
    std::string text;
    // The loop can overshoot by one word and its separator at most, about a dozen bytes here, so
    // the extra 32 avoid a reallocation at the end.
    text.reserve(bytes + 32);
    std::size_t lineLength = 0;
    while (text.size() < bytes) {
        // Uses the raw generator output with a remainder. The standard fixes the sequence of
        // mt19937 for a given seed, which it doesn't do for the distribution classes.
        const char* word = words[random() % wordCount];
        text += word;
        // The extra one counts the separator. A line ends with the first word that takes it past
        // 72.
        lineLength += std::strlen(word) + 1;
        if (lineLength > 72) {
            text += ".\n";
            lineLength = 0;
        } else {
            text += ' ';
        }
    }
    // Cuts back to the exact size, possibly in the middle of a word, so the caller can add up
    // sizes without looking at the file.
    text.resize(bytes);
    return text;
}

// The files to zip, as strings because they go straight into child command lines, with the totals
// for the report.
struct InputSet {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    std::size_t jpegs = 0;
    std::size_t texts = 0;
};

// About 40 % JPEG, 20 % text and 40 % one sparse file.
InputSet makeInputSet(const fs::path& folder, std::uint64_t totalBytes) {
    InputSet set;
    // A fixed seed, so the texts and the noise blocks are the same in each run with the same size.
    std::mt19937 random(20240305);
    // The seeds sit in a folder of their own inside the input folder and are removed at the end.
    // The parent process later takes everything it finds in the input folder as input.
    const fs::path seeds = folder / "seeds";
    fs::create_directories(seeds);
    std::vector<fs::path> seedJpegs;
    for (int index = 0; index < 4; ++index) {
        const fs::path seed = seeds / ("seed-" + std::to_string(index) + ".jpg");
        const std::string command = "convert -size 2400x1800 xc:gray +noise Random -seed " + std::to_string(index + 1) +
                                    " -quality 92 '" + seed.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ImageMagick's convert is needed to make the JPEGs\n");
            // This runs in the forked child, so it ends only that process. The parent sees the
            // non-zero status and returns an empty set.
            std::exit(2);
        }
        seedJpegs.push_back(seed);
    }

    const std::uint64_t jpegTarget = totalBytes * 4 / 10;
    const std::uint64_t textTarget = totalBytes * 2 / 10;
    // The sparse file takes what the other two shares leave, so integer division loses nothing:
    // 1000000000 bytes give 400000000, 200000000 and 400000000.
    const std::uint64_t sparseSize = totalBytes - jpegTarget - textTarget;

    std::uint64_t jpegBytes = 0;
    // Whole files are copied until the target is met, so the JPEG share can pass it by almost one
    // file. The total is therefore built from the real sizes.
    while (jpegBytes < jpegTarget) {
        // Cycles through the four seeds, so many copies have equal content under different names.
        // Each is still an entry of its own to deflate.
        const fs::path& seed = seedJpegs[set.jpegs % seedJpegs.size()];
        const fs::path copy = folder / ("IMG_" + std::to_string(1000 + set.jpegs) + ".jpg");
        fs::copy_file(seed, copy);
        jpegBytes += fs::file_size(copy);
        set.files.push_back(copy.string());
        ++set.jpegs;
    }
    std::uint64_t textBytes = 0;
    while (textBytes < textTarget) {
        // Files of 5 MB with a shorter last one, so the texts meet their target exactly: 200 MB
        // gives 40 files, and 12 MB gives two of 5 MB and one of 2 MB.
        const std::size_t size = static_cast<std::size_t>(
            std::min<std::uint64_t>(5 * megabyte, textTarget - textBytes));
        const fs::path text = folder / ("notes-" + std::to_string(set.texts) + ".txt");
        writeBytes(text, wordText(size, random));
        textBytes += size;
        set.files.push_back(text.string());
        ++set.texts;
    }
    // Mostly holes, with a block of noise every 50 MB.
    const fs::path sparse = folder / "disk.img";
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // ftruncate gives the file its full length without writing data, so most of it takes no
        // disk space yet reads as zeros.
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(sparseSize)) != 0) {
            std::perror("sparse file");
            std::exit(2);
        }
        std::string block(65536, '\0');
        for (char& c : block) {
            c = static_cast<char>(random() & 0xFF);
        }
        // The condition keeps each block wholly inside the file, so the writes never lengthen it.
        // With 400000000 bytes the blocks start at 0, 50 MB and so on up to 350 MB, eight in all.
        // Adding on the left also avoids an unsigned underflow when the file is smaller than a
        // block.
        for (std::uint64_t at = 0; at + block.size() <= sparseSize; at += 50 * megabyte) {
            if (::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) !=
                static_cast<ssize_t>(block.size())) {
                std::perror("sparse file");
                std::exit(2);
            }
        }
        ::close(fd);
    }
    set.files.push_back(sparse.string());
    set.bytes = jpegBytes + textBytes + sparseSize;
    fs::remove_all(seeds);
    return set;
}

// Reads each file to its end and drops the data, so that the first timed run doesn't pay for disk
// reads the later ones are spared.
void warmCache(const std::vector<std::string>& files) {
    std::vector<char> buffer(1 << 20);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The last read of a file is usually short and sets the fail state, yet it still delivered
        // bytes; the gcount test accepts it, and the next turn reads nothing and stops.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
}

// A child's peak resident size starts at the peak of the process that
// spawned it, so the set is made (and read once into the page cache) in a
// child of its own and this process stays small.
InputSet makeInputSetInChild(const fs::path& folder, std::uint64_t totalBytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        const InputSet set = makeInputSet(folder, totalBytes);
        warmCache(set.files);
        // Leaves without running the exit handlers or flushing the stdio buffers that were copied
        // from the parent.
        _exit(0);
    }
    int status = 0;
    // A signal can interrupt the wait, which then has to be started again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The set the child built exists only in the child's memory, so the parent rebuilds it from
    // what lies in the folder. An empty set tells main that the making failed.
    InputSet set;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return set;
    }
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder)) {
        files.push_back(item.path());
    }
    // Directory order is unspecified. Sorting gives every writer the same list in each round:
    // JPEGs first, as their names start with a capital, then disk.img, then the texts.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        set.jpegs += name.ends_with(".jpg") ? 1 : 0;
        set.texts += name.ends_with(".txt") ? 1 : 0;
        set.bytes += fs::file_size(file);
        set.files.push_back(file.string());
    }
    return set;
}

// Builds the command for vandrel-render. When cores is given, taskset goes in front and pins the
// run to them, so the same arguments serve both the full and the two-core comparison.
std::vector<std::string> oursCommand(const fs::path& root, const std::vector<std::string>& files, bool oneByOne = false,
                                     const std::string& cores = {}) {
    std::vector<std::string> command;
    if (!cores.empty()) {
        command = {"/usr/bin/taskset", "-c", cores};
    }
    command.insert(command.end(), {VANDREL_RENDER_PATH, "--zip", "bench", "--out", root.string()});
    if (oneByOne) {
        command.push_back("--one-by-one");
    }
    command.insert(command.end(), files.begin(), files.end());
    return command;
}

// The -j drops folder names, which matches the bare file names vandrel-render gives its entries,
// so both sides store the same names.
std::vector<std::string> infoZipCommand(const fs::path& archive, const std::vector<std::string>& files) {
    std::vector<std::string> command = {"/usr/bin/zip", "-6", "-X", "-q", "-j", archive.string()};
    command.insert(command.end(), files.begin(), files.end());
    return command;
}

// Finds the archive by walking the output folder, as the caller knows only the root. It returns
// the first regular file, so the root must hold a single archive; an empty path means there was
// none.
fs::path archiveUnder(const fs::path& root) {
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            return item.path();
        }
    }
    return {};
}

std::string sha256Of(const fs::path& file) {
    const std::string command = "/usr/bin/sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char digest[65] = {};
    // sha256sum prints 64 hex digits before the file name, so reading 64 bytes takes the digest
    // alone. If the command prints nothing the result is empty, which the caller counts as a
    // mismatch.
    const std::size_t got = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, got);
}

// The median and the fastest of the rounds, and the largest peak memory.
struct Side {
    std::vector<double> seconds;
    long peakKilobytes = 0;

    void add(const Run& run) {
        seconds.push_back(run.seconds);
        // Keeps the worst round for memory, while time goes by the median.
        peakKilobytes = std::max(peakKilobytes, run.peakKilobytes);
    }

    double median() const { return vandrel::bench::median(seconds); }

    // Needs at least one round, since an empty list has no smallest element to read. main keeps
    // the number of rounds at one or more.
    double fastest() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

const char* verdict(bool holds) { return holds ? "holds" : "MISSED"; }

// The wall time of one render in this process, with its resident memory before that render and
// after the rest.
struct InProcessRun {
    double seconds = 0;
    long freshKilobytes = 0;
    long idleKilobytes = 0;
};

// One archive of `files` made as the running program makes it, then the
// resident memory after `idleSeconds` of rest; none when the render failed.
std::optional<InProcessRun> zipInThisProcess(const fs::path& root, const std::vector<std::string>& files,
                                             int idleSeconds) {
    // Done before the first reading, so what the libraries take at start-up is in both readings
    // and doesn't look like growth.
    vandrel::initializePictureLibraries();
    InProcessRun run;
    run.freshKilobytes = vandrel::measure::statusKilobytes("VmRSS");
    {
        // Lives in its own block, so the engine and the entry list are gone before the idle
        // reading. Otherwise their memory would be counted as kept.
        const vandrel::ZipEngineCalls calls{vandrel::ZipEngine(root)};
        std::vector<vandrel::ZipEngine::Entry> entries;
        for (const std::string& file : files) entries.push_back({file, fs::path(file).filename().string()});
        // The clock starts after the entries are built, so only the render is timed.
        const auto start = std::chrono::steady_clock::now();
        const auto result = calls.render(entries, "bench", {});
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!std::holds_alternative<vandrel::OutputFile>(result)) return std::nullopt;
    }
    fs::remove_all(root);
    // Leaves the process at rest before the second reading, which shows what it keeps after the
    // work is done.
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    run.idleKilobytes = vandrel::measure::statusKilobytes("VmRSS");
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t megabytes = 1000;
    int runs = 3;
    int idleSeconds = 60;
    bool keep = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // The test for a following argument is part of each condition, so a flag at the end
        // without its value falls through to the usage message.
        if (argument == "--megabytes" && index + 1 < argc) {
            megabytes = std::strtoull(argv[++index], nullptr, 10);
        } else if (argument == "--runs" && index + 1 < argc) {
            // atoi gives 0 for text that isn't a number, which becomes one round here. Side relies
            // on that minimum.
            runs = std::max(1, std::atoi(argv[++index]));
        } else if (argument == "--idle-seconds" && index + 1 < argc) {
            idleSeconds = std::max(0, std::atoi(argv[++index]));
        } else if (argument == "--keep") {
            keep = true;
        } else {
            std::fputs("usage: zip_bench [--megabytes N] [--runs N] [--idle-seconds N] [--keep]\n", stderr);
            return 2;
        }
    }
    // Checked before any input is made, so a missing tool is reported at once and not after a long
    // wait.
    if (access("/usr/bin/zip", X_OK) != 0 || access("/usr/bin/taskset", X_OK) != 0) {
        std::fputs("Info-ZIP's zip (Debian package zip) and taskset (util-linux) are needed\n", stderr);
        return 2;
    }

    const fs::path work = vandrel::bench::newWorkFolder("vandrel-zip-bench");
    if (work.empty()) return 2;
    const fs::path inputs = work / "inputs";
    fs::create_directories(inputs);

    std::printf("making %llu MB of input in %s\n", static_cast<unsigned long long>(megabytes), work.c_str());
    // The buffer must be empty before the fork. A child that ends through std::exit flushes its
    // copy, and the line would then appear twice.
    std::fflush(stdout);
    const InputSet set = makeInputSetInChild(inputs, megabytes * megabyte);
    if (set.files.empty()) {
        return 2;
    }
    std::printf("input: %zu files (%zu JPEG, %zu text, 1 sparse), %llu bytes\n", set.files.size(), set.jpegs, set.texts,
                static_cast<unsigned long long>(set.bytes));
    std::printf("cores: %u; load average before: %s\n", std::thread::hardware_concurrency(), loadAverage().c_str());
    std::fflush(stdout);

    // Baseline runs over a single text file. Their peak is taken off the peak of the big runs, so
    // each program's own start-up size drops out of the growth.
    const std::vector<std::string> tiny = {(inputs / "notes-0.txt").string()};
    const Run oursBaseline = runChild(oursCommand(work / "ours-tiny", tiny));
    const Run zipBaseline = runChild(infoZipCommand(work / "zip-tiny.zip", tiny));

    Side ahead, oneByOne, infoZip, aheadOnTwo, oneByOneOnTwo;
    std::uint64_t oursSize = 0, zipSize = 0;
    std::string aheadDigest, oneByOneDigest;
    // Starts true and can only turn false, so one differing digest in any round settles it.
    bool digestsAgree = true;
    // One timed run of our program: checks its status, records it, hashes the archive and clears
    // the folder. The hashing comes after the child has ended, so it isn't part of the measured
    // time.
    const auto ours = [&](Side& side, bool sequential, const std::string& cores, const std::string& label) {
        const fs::path root = work / ("ours-" + label);
        const Run run = runChild(oursCommand(root, set.files, sequential, cores));
        if (run.status != 0) {
            std::fprintf(stderr, "vandrel-render (%s) failed: %d\n", label.c_str(), run.status);
            std::exit(1);
        }
        side.add(run);
        const fs::path archive = archiveUnder(root);
        oursSize = fs::file_size(archive);
        const std::string digest = sha256Of(archive);
        // The first digest of each writer is the reference for its later runs. The two-core runs
        // use the same references as the runs on every core, so a change in the number of cores
        // must not change a byte either.
        std::string& first = sequential ? oneByOneDigest : aheadDigest;
        if (first.empty()) {
            first = digest;
        }
        digestsAgree = digestsAgree && digest == first && !digest.empty();
        // Clears the root for the next round, as archiveUnder expects to find one archive there.
        fs::remove_all(root);
    };
    // The sides take turns within each round, so a slow spell on the machine falls on all of them
    // and not on one alone.
    for (int round = 0; round < runs; ++round) {
        ours(ahead, false, {}, "ahead");
        ours(oneByOne, true, {}, "one-by-one");
        const fs::path zipArchive = work / "zip.zip";
        const Run run = runChild(infoZipCommand(zipArchive, set.files));
        if (run.status != 0) {
            std::fprintf(stderr, "zip failed: %d\n", run.status);
            return 1;
        }
        infoZip.add(run);
        zipSize = fs::file_size(zipArchive);
        // Needed before the next round: given an archive that already exists, zip updates it and
        // doesn't start afresh.
        fs::remove(zipArchive);
        ours(aheadOnTwo, false, "0,1", "ahead-two");
        ours(oneByOneOnTwo, true, "0,1", "one-by-one-two");
        std::printf("round %d of %d done; load average: %s\n", round + 1, runs, loadAverage().c_str());
        std::fflush(stdout);
    }
    // The loop compared each writer with itself; this compares the two with each other.
    digestsAgree = digestsAgree && aheadDigest == oneByOneDigest;

    const auto growth = [](const Side& side, const Run& baseline) {
        // Peaks are in kilobytes and the result is in MiB: 71680 against a baseline of 20480 gives
        // 50.0. The values are signed, so a big run that stays under its baseline gives a negative
        // growth.
        return static_cast<double>(side.peakKilobytes - baseline.peakKilobytes) / 1024.0;
    };
    const double aheadGrowth = growth(ahead, oursBaseline);
    const double oneByOneGrowth = growth(oneByOne, oursBaseline);
    const double zipGrowth = growth(infoZip, zipBaseline);
    // Below 1 means our writer is faster: 3.5 s against 10 s gives 0.35, which still meets the
    // goal. The verdict uses the unrounded ratio, so 0.354 prints as 0.35 and counts as missed.
    const double wallRatio = ahead.median() / infoZip.median();
    const double twoCoreRatio = aheadOnTwo.median() / oneByOneOnTwo.median();
    const unsigned cores = std::thread::hardware_concurrency();

    std::printf("medians of %d rounds (fastest in brackets)\n", runs);
    std::printf("wall time, %u cores: vandrel %.2f s (%.2f), zip -6 %.2f s (%.2f), ratio %.2f (goal <= 0.35: %s)\n",
                cores, ahead.median(), ahead.fastest(), infoZip.median(), infoZip.fastest(), wallRatio,
                verdict(wallRatio <= 0.35));
    std::printf("wall time, %u cores: vandrel %.2f s, one entry at a time %.2f s (%.2f), ratio %.2f\n", cores,
                ahead.median(), oneByOne.median(), oneByOne.fastest(), ahead.median() / oneByOne.median());
    std::printf("wall time, one entry at a time: vandrel %.2f s, zip -6 %.2f s, ratio %.2f\n", oneByOne.median(),
                infoZip.median(), oneByOne.median() / infoZip.median());
    std::printf(
        "wall time, 2 cores: vandrel %.2f s (%.2f), one entry at a time %.2f s (%.2f), ratio %.2f (goal <= 1.00: %s)\n",
        aheadOnTwo.median(), aheadOnTwo.fastest(), oneByOneOnTwo.median(), oneByOneOnTwo.fastest(), twoCoreRatio,
        verdict(twoCoreRatio <= 1.0));
    // zip may show no growth over its baseline, and the ratio is then printed as 0.00 to avoid
    // dividing by zero.
    std::printf(
        "peak RSS growth: vandrel %.1f MiB (one entry at a time %.1f MiB), zip -6 %.1f MiB, ratio %.2f (goal: vandrel < 96 MiB: %s)\n",
        aheadGrowth, oneByOneGrowth, zipGrowth, zipGrowth > 0 ? aheadGrowth / zipGrowth : 0.0,
        verdict(aheadGrowth < 96.0));
    std::printf("archive sha256: vandrel %s, one entry at a time %s (goal identical: %s)\n", aheadDigest.c_str(),
                oneByOneDigest.c_str(), verdict(digestsAgree));
    std::printf("archive size: vandrel %llu bytes, zip -6 %llu bytes, ratio %.3f\n",
                static_cast<unsigned long long>(oursSize), static_cast<unsigned long long>(zipSize),
                static_cast<double>(oursSize) / static_cast<double>(zipSize));
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::fflush(stdout);

    // Comes after the last child run on purpose. The render makes this process larger, and
    // children started afterwards would begin with that higher peak.
    const auto inProcess = zipInThisProcess(work / "in-process", set.files, idleSeconds);
    if (!inProcess) {
        std::fputs("the in-process ZIP render failed\n", stderr);
        return 1;
    }
    // Compares the raw kilobyte values; the megabyte figures printed below are cut to whole
    // numbers, so dividing them can give a slightly different ratio.
    const double idleRatio = static_cast<double>(inProcess->idleKilobytes) /
                             static_cast<double>(inProcess->freshKilobytes);
    std::printf(
        "in this process: wall time vandrel %.2f s, zip -6 %.2f s, ratio %.2f; resident memory %d s after: %ld MB, "
        "before the render %ld MB, ratio %.2f (goal <= 1.5: %s); load average: %s\n",
        inProcess->seconds, infoZip.median(), inProcess->seconds / infoZip.median(), idleSeconds,
        inProcess->idleKilobytes / 1024, inProcess->freshKilobytes / 1024, idleRatio, verdict(idleRatio <= 1.5),
        loadAverage().c_str());

    if (!keep) {
        fs::remove_all(work);
    }
    // A missed goal shows only in the printed verdicts. The exit status reports whether the runs
    // themselves worked.
    return 0;
}
