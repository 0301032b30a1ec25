#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/async/manual_executor.h"
#include "platform/async/thread_pool.h"
#include "platform/clipboard/recording_clipboard.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/disk_renderer.h"
#include "tests/support/fake_panels.h"
#include "tests/support/temp_folder.h"

namespace vandrel::testing {

using namespace std::chrono_literals;

inline FileFacts jpegFacts(bool hasLocation = false) {
    FileFacts facts = FileFacts::sizeOnly(5000);
    facts.format = FileFormat::jpeg;
    facts.dimensions = PixelSize{800, 600};
    facts.hasLocation = hasLocation;
    facts.hasMetadata = hasLocation;
    return facts;
}

// What the main window's model tests share: the test executor, the fake
// renderer writing real result files, a settings file under a private
// configuration folder, answerable panels and a recording clipboard.
class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() {
        writeOutputsUnder(*renderer, temp / "ready", failing);
        std::filesystem::create_directories(temp / "config");
        ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        store = std::make_unique<JsonSettingsStore>(JsonSettingsStore::defaultFile());
    }

    // A photo on disk that the fake renderer knows as a JPEG.
    std::filesystem::path photo(const std::string& name, bool hasLocation = false) {
        const std::filesystem::path path = temp / "in" / name;
        writeFile(path, "original " + name);
        renderer->factsOf[path] = jpegFacts(hasLocation);
        return path;
    }

    void settle() { executor.advance(3s); }

    // Answers Save All's folder panel `panel` with `folder` and waits until the files are written:
    // they are written on the pool, and the outcome comes back to the executor.
    void saveInto(std::size_t panel, const std::filesystem::path& folder) {
        panels.folders.at(panel).answer(folder);
        executor.runPending();
        ThreadPool::shared().waitUntilIdle();
        executor.runPending();
    }

    TempFolder temp;
    ManualExecutor executor;
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
    std::shared_ptr<std::set<std::string>> failing = std::make_shared<std::set<std::string>>();
    std::unique_ptr<JsonSettingsStore> store;
    FakePanels panels;
    RecordingClipboard clipboard;
};

}  // namespace vandrel::testing
