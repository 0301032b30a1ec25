// The whole browser route with real programs: headless Chromium with the test
// extension opens a loopback page whose file field is clicked; the extension turns
// the click into a pick; the real helper starts the real application beside it on
// a private X server; the test types a picture's path into Vandrel's Open panel and
// presses Return through the X server; the page gets the fixed file in its field.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "browser/bridge_server.h"
#include "browser/manifests.h"
#include "tests/app/shell/page_server.h"
#include "tests/support/x_display.h"
#include "tests/helper/helper_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Process;
using testing::TempFolder;

// Drives one upload through separate processes and judges it from outside: by the page's JSON
// report, by the files under a temporary home, and by the application's pid. The extension, its
// config and the manifest must be on disk before the browser starts. From then on a second thread
// serves the page while the main thread looks for the panel and types into it. The report passes
// between the two threads and is read only after the join. The test does not start the application
// itself, so it finds the pid in a lock file and stops it by signal at the end.
const std::filesystem::path chromium = "/usr/bin/chromium";
const std::filesystem::path xdotool = "/usr/bin/xdotool";
const std::filesystem::path bin = std::filesystem::path(VANDREL_BINARY_DIR) / "bin";
// xdotool takes this as a regular expression, inside single quotes in a shell command, so a title
// with a quote or special characters would need escaping.
const std::string panelTitle = "Choose a file to upload to 127.0.0.1";

// The page reports on a delivered file, on a third failed pick, or after 60 seconds with an empty
// field. That last limit is shorter than the server's 90 seconds, so the page's account can still
// arrive. The empty catch leaves width and height at 0: a file that does not decode still gets
// reported and then fails the size checks.
const char* const uploadPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Upload</title></head><body>
<label for="photo">Your photo (JPEG only)</label>
<input id="photo" type="file" accept="image/jpeg">
<script>
const input = document.getElementById('photo');
function report(body) {
  fetch('/report', {method: 'POST', body: JSON.stringify(body)});
}
input.addEventListener('change', async () => {
  const file = input.files[0];
  const frames = JSON.parse(document.documentElement.dataset.vandrelFrames || '[]');
  if (!file) return report({frames, error: 'no file'});
  const head = Array.from(new Uint8Array(await file.slice(0, 3).arrayBuffer()), (b) => b.toString(16).padStart(2, '0')).join('');
  let width = 0, height = 0;
  try {
    const bitmap = await createImageBitmap(file);
    width = bitmap.width;
    height = bitmap.height;
  } catch (error) {}
  report({frames, clicks, name: file.name, type: file.type, size: file.size, head, width, height});
});
// Once the extension's content script is there, the page clicks its field.
const waitForExtension = setInterval(() => {
  if (document.documentElement.dataset.vandrelReady !== '1') return;
  clearInterval(waitForExtension);
  input.click();
}, 100);
// A first start slower than the helper's launch window (a busy machine) ends the
// pick as "unavailable", and a person clicks again; the next pick finds Vandrel up.
let clicks = 1;
const watchForFailure = setInterval(() => {
  const frames = JSON.parse(document.documentElement.dataset.vandrelFrames || '[]');
  if (!frames.includes('error')) return;
  if (clicks < 3) {
    clicks++;
    input.click();
    return;
  }
  clearInterval(watchForFailure);
  report({frames, clicks, error: 'every pick failed'});
}, 100);
// What the page saw, should nothing arrive in time.
setTimeout(() => {
  if (input.files.length) return;
  const frames = JSON.parse(document.documentElement.dataset.vandrelFrames || '[]');
  report({frames, clicks, ready: document.documentElement.dataset.vandrelReady || '', error: 'nothing delivered'});
}, 60000);
</script></body></html>)";

// Returns standard output only. A command that fails without printing gives an empty string, the
// same as one that found nothing, and its exit status is dropped. The shell parses the text, so
// callers quote their paths.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string tail(const std::filesystem::path& path, std::size_t lines) {
    std::vector<std::string> all = testing::readLines(path);
    std::string text;
    // The sizes are compared before subtracting because the type is unsigned: 10 lines with 30
    // wanted would wrap round to a huge index, so the loop starts at 0. With 100 lines and 40
    // wanted it starts at 60.
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) text += all[i] + "\n";
    return text;
}

// The running copy's pid, as its instance lock holds it.
std::optional<pid_t> pidFromLock(const std::filesystem::path& lock) {
    std::ifstream in(lock);
    long pid = 0;
    // Zero and negative numbers must not get through: kill() takes them as process groups, 0 being
    // the test's own, instead of one process.
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Tests the condition before the clock, so it runs at least once and once more after the last
// sleep. A slow condition can overrun the limit.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST(BrowserUploadEndToEnd, APageGetsTheFixedFileThroughVandrelsOpenPanel) {
    if (::access(chromium.c_str(), X_OK) != 0 || ::access(xdotool.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "chromium or xdotool is missing (scripts/install-deps installs them)";
    }
    testing::XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";

    TempFolder root;
    const std::filesystem::path home = root.path();
    // The browser gets this folder as its user data directory and looks there for the manifest of
    // a native helper, so it has to match the place under config where the manifest is installed.
    const std::filesystem::path profile = home / "config" / std::string(dataFolder(BrowserKind::chromium));
    std::filesystem::create_directories(profile);

    // The extension in its page mode.
    const std::filesystem::path extension = home / "extension";
    std::filesystem::copy(VANDREL_TEST_EXTENSION_DIR, extension, std::filesystem::copy_options::recursive);
    { std::ofstream(extension / "config.json") << json{{"mode", "page"}}.dump(); }

    // The manifest as the application writes it at start, naming the real helper.
    BrowserConnections connections{home / "config", bin / "vandrel-browser-helper", ExtensionIDs::allowed()};
    ASSERT_EQ(connections.installAll()[BrowserKind::chromium], BrowserConnections::Result::written);

    // A 640×480 PNG; the field takes JPEG only.
    const std::filesystem::path picture = home / "Pictures" / "holiday.png";
    std::filesystem::create_directories(picture.parent_path());
    {
        QImage image(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    }
    const std::string pictureBefore = fileBytes(picture);

    const std::filesystem::path appLog = home / "vandrel.log";
    // Only the browser is handed this environment; the display and the log path have to reach the
    // application through the browser and the helper.
    const std::vector<std::string> environment = testing::environmentFor(
        home, {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb", "VANDREL_LOG_FILE=" + appLog.string(),
               "VANDREL_LOG_DEBUG=1", "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"});
    auto xdo = [&](const std::string& arguments) {
        return run("DISPLAY=" + display.name() + " " + xdotool.string() + " " + arguments + " 2>/dev/null");
    };

    testing::PageServer server(uploadPage);
    const std::filesystem::path browserLog = home / "chromium.log";
    // Kept in the build folder, not the temporary home, so the picture is still there after the
    // run.
    const std::filesystem::path shot = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts" /
                                       "browser_upload_panel.png";
    std::filesystem::create_directories(shot.parent_path());
    std::optional<std::string> body;
    {
        Process browser({chromium.string(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                         "--no-first-run", "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--user-data-dir=" + profile.string(),
                         "--load-extension=" + extension.string(), server.url()},
                        Process::Options{environment, false, browserLog});
        ASSERT_GT(browser.pid(), 0);

        // The page is served, the field clicked, the helper starts Vandrel, the panel shows.
        std::string window;
        // Serving has to run beside the search, as no panel can appear before the page has loaded.
        // No fatal assertion may stand between here and the join: returning with the thread
        // unjoined would end the whole test program.
        std::thread pageServing([&] { body = server.serveUntilReport(std::chrono::steady_clock::now() + 90s); });
        const bool panelShown = waitFor(
            [&] {
                window = xdo("search --onlyvisible --name '" + panelTitle + "'");
                return !window.empty();
            },
            45s);
        if (panelShown) {
            // xdotool prints one window id per line; the first is used.
            window = window.substr(0, window.find('\n'));
            std::this_thread::sleep_for(500ms);  // let it paint
            run("import -display " + display.name() + " -window root '" + shot.string() + "' 2>/dev/null");
            // Typed keys go to the window with the focus, so it is moved first, and --sync waits
            // until it has moved.
            xdo("windowfocus --sync " + window);
            xdo("type --delay 20 '" + picture.string() + "'");
            xdo("key Return");
        }
        pageServing.join();
        ASSERT_TRUE(panelShown) << "no panel titled \"" << panelTitle << "\"\npage: " << body.value_or("(no report)")
                                << "\nbrowser:\n"
                                << tail(browserLog, 30) << "application:\n"
                                << tail(appLog, 40);
    }
    ASSERT_TRUE(body) << "no report from the page\napplication:\n" << tail(appLog, 40);

    json report = json::parse(*body);
    SCOPED_TRACE(report.dump());
    // The comparison is exact, so a result large enough to need a second chunk would fail here.
    EXPECT_EQ(report["frames"], json({"opened", "result", "chunk", "end"}));
    EXPECT_EQ(report["name"], "holiday.jpg");
    EXPECT_EQ(report["type"], "image/jpeg");
    // The first three bytes of a JPEG, read from the content, so a renamed PNG would not pass.
    EXPECT_EQ(report["head"], "ffd8ff");
    EXPECT_EQ(report["width"], 640);
    EXPECT_EQ(report["height"], 480);

    // The original is untouched and the rendered copy is gone once streamed.
    EXPECT_EQ(fileBytes(picture), pictureBefore);
    const std::filesystem::path ready = home / "cache" / "Vandrel" / "Ready";
    EXPECT_TRUE(waitFor(
        [&] {
            // With an error code, a folder that vanishes between the two calls leads to another
            // poll, not an exception.
            std::error_code error;
            return !std::filesystem::exists(ready, error) || std::filesystem::is_empty(ready, error);
        },
        5s))
        << "a result folder stayed in " << ready;

    // SIGTERM stops the application, which removes its socket.
    const std::filesystem::path socket = home / "data" / "Vandrel" / "bridge.sock";
    std::optional<pid_t> app = pidFromLock(home / "data" / "Vandrel" / "instance.lock");
    ASSERT_TRUE(app) << "no running copy in the instance lock";
    ASSERT_EQ(::kill(*app, SIGTERM), 0);
    // Signal 0 delivers nothing and only asks whether the pid still exists. The socket is checked
    // after this wait because it is removed during the stop.
    EXPECT_TRUE(waitFor([&] { return ::kill(*app, 0) != 0; }, 60s)) << "the application did not stop";
    EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
}  // namespace vandrel
