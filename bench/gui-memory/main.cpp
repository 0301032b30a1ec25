// gui_memory_bench [--photos DIR] [--idle SECONDS]
//
// The real vandrel on a private desktop (Xvfb, its session and accessibility
// buses), used as a person does through its accessibility tree and keys: its
// resident memory once it is up and settled, then after a session like a
// person's, then after SECONDS (60 unless told) with nothing to do. The
// session: the 24 MP JPEG, the 12 MP HEIC and the 5K screenshot of
// bench/image-fit/photos.sh (made in a folder of its own unless DIR holds
// them already) in Fix files until their fixes are ready; Compress
// over four files (those three and a second copy of the JPEG) until all are
// ready; Convert of the JPEG, switched to HEIC, until it is ready. Prints the
// figures and the idle memory against the fresh one (goal: at most 1.5 x).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/photos.h"
#include "bench/common/run_facts.h"
#include "tests/acceptance/app_driver.h"
#include "tests/support/process_status.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vandrel::testing::AppDriver;

long residentKilobytes(AppDriver& app) {
    return vandrel::measure::statusKilobytes("VmRSS", std::to_string(app.processId()));
}

// In a file chooser that has the focus on its name field: opens `folder` and accepts `names` in it.
void choose(AppDriver& app, const fs::path& folder, const std::vector<std::string>& names) {
    app.find("dialog", "*");
    app.type(folder.string());
    app.key("Return");
    app.act(app.find("text", "File name:"), "SetFocus");
    std::string typed;
    for (const std::string& name : names) typed += "\"" + name + "\" ";
    app.key("ctrl+a");
    app.type(typed);
    app.key("Return");
}

// Adds `names` to the tool on screen and waits until its status says every one is ready.
void addToTool(AppDriver& app, const fs::path& folder, const std::vector<std::string>& names) {
    app.tabTo("push button", "Add files");
    app.key("space");
    choose(app, folder, names);
    const std::string ready = std::to_string(names.size()) + " of " + std::to_string(names.size()) + " ready*";
    app.find("*", ready, 300s);
}

void session(AppDriver& app, const fs::path& photos) {
    const fs::path folder = app.home() / "Pictures";
    fs::create_directories(folder);
    for (const char* name : {"photo-24mp.jpg", "photo-12mp.heic", "screenshot.png"})
        fs::copy_file(photos / name, folder / name);
    fs::copy_file(photos / "photo-24mp.jpg", folder / "photo-24mp-copy.jpg");

    app.tabTo("push button", "Choose files");
    app.key("space");
    choose(app, folder, {"photo-24mp.jpg", "photo-12mp.heic", "screenshot.png"});
    app.find("push button", "Save all files", 300s);

    vandrel::testing::openSection(app, "Compress");
    app.find("frame", vandrel::testing::mainWindowTitle("Compress"));
    addToTool(app, folder, {"photo-24mp.jpg", "photo-12mp.heic", "screenshot.png", "photo-24mp-copy.jpg"});

    vandrel::testing::openSection(app, "Convert");
    app.find("frame", vandrel::testing::mainWindowTitle("Convert"));
    addToTool(app, folder, {"photo-24mp.jpg"});
    const std::string asJpg = app.seen(app.find("*", "1 of 1 ready*")).name;
    const vandrel::AXElement heic = app.find("radio button", "HEIC");
    app.act(heic, app.actions(heic).front());
    if (!AppDriver::waitUntil(
            [&] {
                const std::optional<vandrel::AXElement> status = app.lookup("*", "1 of 1 ready*");
                return status && app.seen(*status).name != asJpg;
            },
            300s))
        app.fail("the conversion to HEIC did not become ready");
}

}  // namespace

int main(int argc, char** argv) {
    fs::path photos;
    int idleSeconds = 60;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--photos" && index + 1 < argc) {
            photos = fs::absolute(argv[++index]);
        } else if (argument == "--idle" && index + 1 < argc) {
            idleSeconds = std::max(0, std::atoi(argv[++index]));
        } else {
            std::fputs("usage: gui_memory_bench [--photos DIR] [--idle SECONDS]\n", stderr);
            return 2;
        }
    }
    const fs::path work = vandrel::bench::newWorkFolder("vandrel-gui-memory");
    if (work.empty()) return 2;
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removeWork(&work, [](const fs::path* folder) {
        fs::remove_all(*folder);
    });
    photos = vandrel::bench::benchPhotos(photos, work);
    if (photos.empty()) return 2;
    try {
        AppDriver app;
        if (const std::string missing = app.unavailable(); !missing.empty()) {
            std::fprintf(stderr, "no desktop: %s\n", missing.c_str());
            return 2;
        }
        app.freshHome();
        app.welcomed();
        app.start();
        app.find("push button", "Choose files");
        // Once up, the program settles: what it loads lazily is in the fresh figure too.
        std::this_thread::sleep_for(5s);
        const long fresh = residentKilobytes(app);

        session(app, photos);
        const long afterWork = residentKilobytes(app);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const long idle = residentKilobytes(app);
        const double ratio = static_cast<double>(idle) / static_cast<double>(fresh);
        std::printf(
            "vandrel resident memory: fresh %ld KB, as the session ended %ld KB, after %d s idle %ld KB; "
            "idle against fresh %.2f (goal <= 1.5)\n",
            fresh, afterWork, idleSeconds, idle, ratio);
        std::fflush(stdout);
        if (const char* hold = std::getenv("GUI_MEMORY_HOLD")) {
            // Keeps the program running for a look at its memory (heaptrack, smaps) from outside.
            std::printf("vandrel runs as process %d for %s s\n", app.processId(), hold);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hold)));
        }
        app.stop();
        return ratio <= 1.5 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
