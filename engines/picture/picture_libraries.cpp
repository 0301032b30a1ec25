#include "engines/picture/picture_libraries.h"

#include <exiv2/exiv2.hpp>
#include <glib.h>
#include <gmodule.h>
#include <libheif/heif.h>
#include <vips/vips8>
// After vips8, whose headers it needs; vips8 leaves it out.
#include <vips/vector.h>
#include <x265.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engines/picture/hevc_decoder.h"
#include "platform/files/work_folders.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

std::mutex xmpNamespaceLock;

// exiv2 registers XMP namespaces in a process-wide table while parsing.
void lockXmpNamespaces(void*, bool lock) {
    if (lock) xmpNamespaceLock.lock();
    else xmpNamespaceLock.unlock();
}

// The loaders picture reading calls by name besides the trusted ones; libvips
// marks them untrusted as a group, which would also shut out JPEG XL, PNM and
// the rest of what we read as other pictures. ImageMagick stays blocked.
constexpr const char* loadersWeCall[] = {
    "VipsForeignLoadJxlFile", "VipsForeignLoadJp2kFile", "VipsForeignLoadPpmFile",
    "VipsForeignLoadRadFile", "VipsForeignLoadOpenexr",  "VipsForeignLoadSvgBuffer",
};

// libvips loads every module of its folder as it starts, and with them
// ImageMagick, poppler and OpenSlide and all they link, though we call none of
// their operations: tens of milliseconds and megabytes for every process, and
// code we never meant to run. With VIPSHOME somewhere without modules it loads
// none; the two modules we read with are then loaded by name.
constexpr const char* modulesWeLoad[] = {"vips-heif.so", "vips-jxl.so"};

void startVipsWithoutItsModules() {
    setenv("VIPSHOME", "/nonexistent/vandrel-loads-its-own-modules", 1);
    if (VIPS_INIT("vandrel") != 0) std::abort();
    for (const char* name : modulesWeLoad) {
        const std::string path = std::string(VANDREL_VIPS_MODULE_DIR) + "/" + name;
        // A module that is missing leaves its formats unreadable, as it would for libvips.
        g_module_open(path.c_str(), G_MODULE_BIND_LAZY);
    }
}

// libvips tells through GLib's log what its decoders met in a picture: a file cut short (one still
// being written, or damaged), a tile that could not be read. Whether the picture could be used is the
// read's own outcome, which the engines report; these lines say nothing more that anyone can act on,
// and GLib would print each on standard error, which a desktop session keeps as its log. They are
// kept at debug level in ours.
void keepDecoderWarningsAtDebugLevel() {
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                                    G_LOG_LEVEL_DEBUG | G_LOG_FLAG_RECURSION);
    g_log_set_handler(
        "VIPS", levels,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
            static const log::Logger logger("picture");
            logger.debug("libvips: " + log::untrusted(message == nullptr ? "" : message, 160));
        },
        nullptr);
}

// Our pipelines resample and copy, and JPEG and HEVC coding run on threads
// of their own: past four, libvips' threads make nothing faster and each
// keeps megabytes of buffers.
int vipsThreads() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4); }

// libvips spills large temporary images (mode 0644) into the temporary
// folder: it is pointed at a folder of ours, 0700, so nothing of a picture
// lands where another user can read it, and one a killed process left behind
// is removed by the next start.
void keepLibraryFilesPrivate() {
    static const std::optional<std::filesystem::path> folder = work_folders::claimForLibraries();
    if (!folder) return;
    setenv("TMPDIR", folder->c_str(), 1);
    // Emptied by the libraries themselves, which unlink what they make.
    std::atexit([] { ::rmdir(folder->c_str()); });
}

// Picture work allocates buffers of megabytes from many threads at once:
// libvips' workers, the pool's, the coders'. glibc keeps an arena for each
// thread that allocates, and malloc_trim gives back only the free chunks of
// the others, never the free memory at their top: a process that fitted a few
// photographs would stay hundreds of megabytes large while it waits for the
// next upload. With the main arena alone, malloc_trim gives back everything
// free once the engines' work ends. Meanwhile a freed buffer stays in the
// heap for the next picture: a buffer mapped of its own (past the threshold,
// or given back at the top) comes back as fresh pages that the kernel clears
// one by one on first touch, a fault per page, and unmapping it interrupts
// every core running one of our threads to flush its address cache: a large
// share of the CPU time of five pictures fitted side by side. No buffer is
// mapped of its own, not even the largest (a decoded 24 MP picture): all come
// from the one heap, which asks for huge pages while work goes on (see
// EngineWork), and at most a few tens of megabytes stay free at the top.
constexpr int arenas = 1;
constexpr int keptAtTopBytes = 32 * 1024 * 1024;
constexpr int topPaddingBytes = 8 * 1024 * 1024;

void keepFreedBuffersForReuse() {
    allocateFromOneArena();
    mallopt(M_MMAP_MAX, 0);
    keepLittleFreeAtTheHeapsTop();
    mallopt(M_TOP_PAD, topPaddingBytes);
}

}  // namespace

void allocateFromOneArena() { mallopt(M_ARENA_MAX, arenas); }

void keepLittleFreeAtTheHeapsTop() { mallopt(M_TRIM_THRESHOLD, keptAtTopBytes); }

void initializePictureLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        keepFreedBuffersForReuse();
        keepLibraryFilesPrivate();
        keepDecoderWarningsAtDebugLevel();
        startVipsWithoutItsModules();
        // libheif counts its users; ours is never released, so its decoders stay.
        heif_init(nullptr);
        // Should libheif refuse ours, its own decoder still decodes HEVC, on one thread.
        registerHevcDecoder();
        // libvips compiles its resampling loops with orc as each resampling
        // is built, on the thread that builds it, and frees them with it.
        // orc as this system ships it (0.4.33) hands out its code memory and
        // takes it back outside its own lock: two pictures resampled on two
        // threads at once (thumbnails and renders side by side, as a batch
        // of files changed on disk makes them) corrupt its list of code
        // blocks, and the process dies in liborc or runs another loop's code.
        // libvips' own C loops are used instead.
        vips_vector_set_enabled(FALSE);
        vips_cache_set_max(0);
        vips_concurrency_set(vipsThreads());
        vips_block_untrusted_set(TRUE);
        for (const char* loader : loadersWeCall) vips_operation_block_set(loader, FALSE);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpNamespaces, nullptr);
        Exiv2::enableBMFF(true);
    });
}

void releasePictureThreadBuffers() { vips_thread_shutdown(); }

// x265, libheif's HEVC encoder, keeps a table of motion costs for every
// quantiser any encode met, a few hundred kilobytes each, for the process's
// life: a fit that tries several qualities of a large HEIC leaves tens of
// megabytes. The next encoder makes again the ones it needs.
void releasePictureLibraryTables() { x265_cleanup(); }

}  // namespace vandrel
