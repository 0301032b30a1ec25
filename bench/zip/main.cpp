// zip_bench [--megabytes N] [--keep]
//
// Builds a mixed input set in a temporary folder (noise JPEGs made by
// ImageMagick, word text, one large sparse file), then zips it with
// vandrel-render and with `zip -6 -X -q`, each as a child process so that
// wall time and peak resident memory (wait4's ru_maxrss) are measured alike.
// Peak memory growth is the peak of the big run less the peak of a run over
// one tiny file. Each side runs twice, alternating; the faster run counts.

#include "bench/common/child_run.h"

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
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t megabyte = 1000000;

using Run = vandrel::bench::ChildRun;

Run runChild(const std::vector<std::string>& arguments) { return vandrel::bench::runChild(arguments, true); }

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string wordText(std::size_t bytes, std::mt19937& random) {
    static const char* const words[] = {
        "upload", "file", "picture", "page", "the", "a", "of", "and", "size", "limit", "rules", "accept",
        "browser", "dialog", "format", "quality", "resize", "archive", "entry", "name", "bytes", "fix",
        "render", "ready", "check", "verdict", "suggestion", "recipe", "metadata", "location", "colour",
        "document", "photo", "holiday", "report", "invoice", "2024", "march", "draft", "final", "copy"};
    constexpr std::size_t wordCount = sizeof(words) / sizeof(words[0]);
    std::string text;
    text.reserve(bytes + 32);
    std::size_t lineLength = 0;
    while (text.size() < bytes) {
        const char* word = words[random() % wordCount];
        text += word;
        lineLength += std::strlen(word) + 1;
        if (lineLength > 72) {
            text += ".\n";
            lineLength = 0;
        } else {
            text += ' ';
        }
    }
    text.resize(bytes);
    return text;
}

struct InputSet {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    std::size_t jpegs = 0;
    std::size_t texts = 0;
};

// About 40 % JPEG, 20 % text and 40 % one sparse file.
InputSet makeInputSet(const fs::path& folder, std::uint64_t totalBytes) {
    InputSet set;
    std::mt19937 random(20240305);
    const fs::path seeds = folder / "seeds";
    fs::create_directories(seeds);
    std::vector<fs::path> seedJpegs;
    for (int index = 0; index < 4; ++index) {
        const fs::path seed = seeds / ("seed-" + std::to_string(index) + ".jpg");
        const std::string command = "convert -size 2400x1800 xc:gray +noise Random -seed " + std::to_string(index + 1) +
                                    " -quality 92 '" + seed.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ImageMagick's convert is needed to make the JPEGs\n");
            std::exit(2);
        }
        seedJpegs.push_back(seed);
    }

    const std::uint64_t jpegTarget = totalBytes * 4 / 10;
    const std::uint64_t textTarget = totalBytes * 2 / 10;
    const std::uint64_t sparseSize = totalBytes - jpegTarget - textTarget;

    std::uint64_t jpegBytes = 0;
    while (jpegBytes < jpegTarget) {
        const fs::path& seed = seedJpegs[set.jpegs % seedJpegs.size()];
        const fs::path copy = folder / ("IMG_" + std::to_string(1000 + set.jpegs) + ".jpg");
        fs::copy_file(seed, copy);
        jpegBytes += fs::file_size(copy);
        set.files.push_back(copy.string());
        ++set.jpegs;
    }
    std::uint64_t textBytes = 0;
    while (textBytes < textTarget) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(5 * megabyte, textTarget - textBytes));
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
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(sparseSize)) != 0) {
            std::perror("sparse file");
            std::exit(2);
        }
        std::string block(65536, '\0');
        for (char& c : block) {
            c = static_cast<char>(random() & 0xFF);
        }
        for (std::uint64_t at = 0; at + block.size() <= sparseSize; at += 50 * megabyte) {
            if (::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(block.size())) {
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

void warmCache(const std::vector<std::string>& files) {
    std::vector<char> buffer(1 << 20);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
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
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    InputSet set;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return set;
    }
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder)) {
        files.push_back(item.path());
    }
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

std::vector<std::string> oursCommand(const fs::path& root, const std::vector<std::string>& files) {
    std::vector<std::string> command = {VANDREL_RENDER_PATH, "--zip", "bench", "--out", root.string()};
    command.insert(command.end(), files.begin(), files.end());
    return command;
}

std::vector<std::string> infoZipCommand(const fs::path& archive, const std::vector<std::string>& files) {
    std::vector<std::string> command = {"/usr/bin/zip", "-6", "-X", "-q", "-j", archive.string()};
    command.insert(command.end(), files.begin(), files.end());
    return command;
}

std::uint64_t archiveUnder(const fs::path& root) {
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            return item.file_size();
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t megabytes = 1000;
    bool keep = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--megabytes" && index + 1 < argc) {
            megabytes = std::strtoull(argv[++index], nullptr, 10);
        } else if (argument == "--keep") {
            keep = true;
        } else {
            std::fputs("usage: zip_bench [--megabytes N] [--keep]\n", stderr);
            return 2;
        }
    }
    if (access("/usr/bin/zip", X_OK) != 0) {
        std::fputs("Info-ZIP's zip is needed (Debian package zip)\n", stderr);
        return 2;
    }

    std::string pattern = (fs::temp_directory_path() / "vandrel-zip-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path work = pattern;
    const fs::path inputs = work / "inputs";
    fs::create_directories(inputs);

    std::printf("making %llu MB of input in %s\n", static_cast<unsigned long long>(megabytes), work.c_str());
    std::fflush(stdout);
    const InputSet set = makeInputSetInChild(inputs, megabytes * megabyte);
    if (set.files.empty()) {
        return 2;
    }
    std::printf("input: %zu files (%zu JPEG, %zu text, 1 sparse), %llu bytes\n", set.files.size(), set.jpegs,
                set.texts, static_cast<unsigned long long>(set.bytes));

    const std::vector<std::string> tiny = {(inputs / "notes-0.txt").string()};
    const Run oursBaseline = runChild(oursCommand(work / "ours-tiny", tiny));
    const Run zipBaseline = runChild(infoZipCommand(work / "zip-tiny.zip", tiny));

    Run ours, infoZip;
    std::uint64_t oursSize = 0, zipSize = 0;
    for (int round = 0; round < 2; ++round) {
        const fs::path oursRoot = work / ("ours-" + std::to_string(round));
        const fs::path zipArchive = work / ("zip-" + std::to_string(round) + ".zip");
        const Run a = runChild(oursCommand(oursRoot, set.files));
        const Run b = runChild(infoZipCommand(zipArchive, set.files));
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "a run failed: vandrel-render %d, zip %d\n", a.status, b.status);
            return 1;
        }
        oursSize = archiveUnder(oursRoot);
        zipSize = fs::file_size(zipArchive);
        if (round == 0 || a.seconds < ours.seconds) ours.seconds = a.seconds;
        if (round == 0 || b.seconds < infoZip.seconds) infoZip.seconds = b.seconds;
        ours.peakKilobytes = std::max(ours.peakKilobytes, a.peakKilobytes);
        infoZip.peakKilobytes = std::max(infoZip.peakKilobytes, b.peakKilobytes);
        fs::remove_all(oursRoot);
        fs::remove(zipArchive);
    }

    const double oursGrowth = static_cast<double>(ours.peakKilobytes - oursBaseline.peakKilobytes) / 1024.0;
    const double zipGrowth = static_cast<double>(infoZip.peakKilobytes - zipBaseline.peakKilobytes) / 1024.0;
    std::printf("wall time: vandrel %.2f s, zip -6 %.2f s, ratio %.2f (goal <= 1.00)\n", ours.seconds,
                infoZip.seconds, ours.seconds / infoZip.seconds);
    std::printf("peak RSS growth: vandrel %.1f MiB (peak %.1f MiB), zip -6 %.1f MiB (peak %.1f MiB), ratio %.2f (goal: vandrel < 16 MiB)\n",
                oursGrowth, static_cast<double>(ours.peakKilobytes) / 1024.0, zipGrowth,
                static_cast<double>(infoZip.peakKilobytes) / 1024.0, zipGrowth > 0 ? oursGrowth / zipGrowth : 0.0);
    std::printf("archive size: vandrel %llu bytes, zip -6 %llu bytes, ratio %.3f\n",
                static_cast<unsigned long long>(oursSize), static_cast<unsigned long long>(zipSize),
                static_cast<double>(oursSize) / static_cast<double>(zipSize));

    if (!keep) {
        fs::remove_all(work);
    }
    return 0;
}
