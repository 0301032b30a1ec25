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

// A panel opens where files of its kinds last came from, through whichever panel they came; the
// panel for any file opens where it last added files itself.
TEST_F(OpenFolderMemoryTest, EachPanelOpensWhereFilesOfItsKindsLastCameFrom) {
    struct Step {
        Types through;  // the panel the files were added through
        std::vector<fs::path> added;
        std::optional<fs::path> pictures, pdfs, picturesAndPDFs, anyFile;
    };
    const Step steps[] = {
        {pictures, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {picturesAndPDFs, {documents / "form.pdf"}, std::nullopt, documents, documents, std::nullopt},
        {pictures, {photos / "beach.JPG"}, photos, documents, photos, std::nullopt},
        {anyFile, {letters / "letter.odt"}, photos, documents, photos, letters},
        {picturesAndPDFs, {documents / "scan.pdf", letters / "logo.png"}, letters, documents, documents, letters},
        {anyFile, {photos / "notes.txt", documents / "old.pdf"}, letters, documents, documents, photos},
        {pictures, {photos / "beach.JPG"}, photos, documents, photos, photos},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.added.empty() ? std::string("nothing added") : step.added.front().string());
        memory.remember(step.added, step.through);
        EXPECT_EQ(memory.startFor(pictures), step.pictures);
        EXPECT_EQ(memory.startFor(pdfs), step.pdfs);
        EXPECT_EQ(memory.startFor(picturesAndPDFs), step.picturesAndPDFs);
        EXPECT_EQ(memory.startFor(anyFile), step.anyFile);
    }

    // A folder that is gone is passed over for the next newest of the panel's kinds.
    fs::remove_all(documents);
    EXPECT_EQ(memory.startFor(picturesAndPDFs), photos);
    EXPECT_EQ(memory.startFor(pdfs), std::nullopt);
    fs::remove_all(photos);
    EXPECT_EQ(memory.startFor(anyFile), std::nullopt);
}

// Settings written before kinds were told apart hold only the folder files last came from: every
// panel still opens there until files are added again, and the panel for any file until it adds
// files itself.
TEST_F(OpenFolderMemoryTest, AFolderStoredBeforeKindsWereToldApartStillOpens) {
    store.set("lastOpenFolder", SettingsData{documents.string()});
    EXPECT_EQ(memory.startFor(pictures), documents);
    EXPECT_EQ(memory.startFor(anyFile), documents);

    memory.remember({documents / "form.pdf"}, pdfs);
    EXPECT_EQ(memory.startFor(pictures), std::nullopt);
    EXPECT_EQ(memory.startFor(pdfs), documents);
    EXPECT_EQ(memory.startFor(anyFile), documents);
    memory.remember({letters / "letter.odt"}, anyFile);
    EXPECT_EQ(memory.startFor(anyFile), letters);
    EXPECT_EQ(store.data("lastOpenFolder"), SettingsData{documents.string()});
}

}  // namespace
}  // namespace vandrel
