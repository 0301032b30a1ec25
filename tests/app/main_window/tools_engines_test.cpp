// The tools model over the real renderer and engines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/main_window/tools_model.h"
#include "platform/async/manual_executor.h"
#include "platform/clipboard/recording_clipboard.h"
#include "platform/settings/in_memory_settings_store.h"
#include "results/engine_calls.h"
#include "results/result_exporter.h"
#include "tests/support/fake_panels.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Follows a ZIP name with a step up in it from the settings through the save panel's suggestion to
// the file on disk, then hands the exporter such a name directly.
TEST(ToolsModelEngines, AZipNamedLikeAPathBecomesOneArchiveInTheChosenFolder) {
    testing::TempFolder place;
    ManualExecutor executor;
    InMemorySettingsStore store;
    testing::FakePanels panels;
    RecordingClipboard clipboard;
    auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(place / "Ready"));
    ToolsModel tools(executor, renderer, store, panels.port(), clipboard);

    std::vector<fs::path> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files.push_back(place / "in" / name);
        testing::writeFile(files.back(), std::string("contents of ") + name);
    }
    ToolBatch& batch = *tools.batch(Tool::zip);
    ZipSettings settings;
    // Joined to a folder as it stands, this name would lead to the folder above.
    settings.name = "../x";
    batch.setZipSettings(settings);
    batch.add(files);
    // The condition itself moves the manual time on by 50 ms each time it is asked, while the
    // engines do real work. The 60 seconds bound the wait.
    ASSERT_TRUE(executor.runUntil(
        [&] {
            executor.advance(50ms);
            return !batch.isBusy() && batch.canDeliver();
        },
        std::chrono::seconds(60)));

    const fs::path out = place / "out";
    fs::create_directories(out);
    // Counted after the out folder is made, so that folder is not part of the difference. The
    // count takes in nested entries, since the archive inside out raises it by one.
    const std::size_t outsideBefore = testing::entryCount(place.path());
    tools.save(Tool::zip);
    ASSERT_EQ(panels.locations.size(), 1u);
    const std::string suggested = panels.locations[0].suggestedName;
    EXPECT_EQ(suggested, "-x.zip");
    panels.locations[0].answer(out / suggested);

    EXPECT_FALSE(tools.failure());
    ASSERT_EQ(testing::entryCount(out), 1u);
    ASSERT_TRUE(fs::exists(out / "-x.zip"));
    EXPECT_EQ(testing::entryCount(place.path()), outsideBefore + 1);  // the archive, nothing else
    // The -t option tests the archive's contents without unpacking them, and exit status 0 means
    // no errors were found. The test needs unzip on the machine.
    const std::string check = "unzip -tq '" + (out / "-x.zip").string() + "' >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // A name that is not one path component never reaches the file system.
    const auto refused = ResultExporter::exportFiles({ReadyFile{.name = "../x.zip", .location = out / "-x.zip"}}, out);
    // The refusal comes back as an entry in failures.
    EXPECT_EQ(refused.failures.size(), 1u);
    EXPECT_FALSE(fs::exists(place / "x.zip"));
}

}  // namespace
}  // namespace vandrel
