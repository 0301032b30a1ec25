#include "app/main_window/open_folder_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window/file_panels_port.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using Types = std::optional<std::vector<std::string>>;

class OpenFolderMemoryTest : public ::testing::Test {
protected:
    OpenFolderMemoryTest() {
        for (const fs::path& folder : {photos, documents, letters}) fs::create_directories(folder);
    }

    testing::TempFolder home;
    fs::path photos = home / "Photos";
    fs::path documents = home / "Documents";
    fs::path letters = home / "Letters";
    InMemorySettingsStore store;
    OpenFolderMemory memory{store};

    const Types pictures = std::vector<std::string>{std::string(imageTypes)};
    const Types pdfs = std::vector<std::string>{std::string(pdfType)};
    const Types picturesAndPDFs = std::vector<std::string>{std::string(imageTypes), std::string(pdfType)};
    const Types anyFile = std::nullopt;
};

// A panel opens where files of the kinds it lists last came from; the panel for any file opens where
// the last files came from, whatever they were.
TEST_F(OpenFolderMemoryTest, EachPanelOpensWhereFilesOfItsKindsLastCameFrom) {
    struct Step {
        std::vector<fs::path> added;
        std::optional<fs::path> pictures, pdfs, picturesAndPDFs, anyFile;
    };
    const Step steps[] = {
        {{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{documents / "form.pdf"}, std::nullopt, documents, documents, documents},
        {{photos / "beach.JPG", photos / "notes.txt"}, photos, documents, photos, photos},
        {{letters / "letter.odt"}, photos, documents, photos, letters},
        {{documents / "scan.pdf", letters / "logo.png"}, letters, documents, documents, documents},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.added.empty() ? std::string("nothing added") : step.added.front().string());
        memory.remember(step.added);
        EXPECT_EQ(memory.startFor(pictures), step.pictures);
        EXPECT_EQ(memory.startFor(pdfs), step.pdfs);
        EXPECT_EQ(memory.startFor(picturesAndPDFs), step.picturesAndPDFs);
        EXPECT_EQ(memory.startFor(anyFile), step.anyFile);
    }

    // A folder that is gone is passed over for the next newest of the panel's kinds.
    fs::remove_all(documents);
    EXPECT_EQ(memory.startFor(picturesAndPDFs), letters);
    EXPECT_EQ(memory.startFor(pdfs), std::nullopt);
    EXPECT_EQ(memory.startFor(anyFile), std::nullopt);
}

// Settings written before kinds were told apart hold only the folder files last came from: every
// panel still opens there until files are added again.
TEST_F(OpenFolderMemoryTest, AFolderStoredBeforeKindsWereToldApartStillOpens) {
    store.set("lastOpenFolder", SettingsData{documents.string()});
    EXPECT_EQ(memory.startFor(pictures), documents);
    EXPECT_EQ(memory.startFor(anyFile), documents);

    memory.remember({documents / "form.pdf"});
    EXPECT_EQ(memory.startFor(pictures), std::nullopt);
    EXPECT_EQ(memory.startFor(pdfs), documents);
    EXPECT_EQ(store.data("lastOpenFolder"), SettingsData{documents.string()});
}

}  // namespace
}  // namespace vandrel
