// The presets menu and page over Fix files' real bar, renderer and engines, and
// a real presets file: a preset applied to two large photographs with location
// gives small JPEGs without it; a preset saved under a taken name gets " 2"; the
// page's summary, rename and delete reach the file.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <chrono>

#include "app/main_window/workbench_view_model.h"
#include "app/main_window/views/presets_menu.h"
#include "app/settings/views/presets_settings_view.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "engines/picture/picture_reader.h"
#include "platform/async/manual_executor.h"
#include "platform/clipboard/recording_clipboard.h"
#include "results/engine_calls.h"
#include "tests/support/fake_panels.h"
#include "tests/support/file_io.h"
#include "tests/support/named_child.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tools/preset_library.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 4000 × 3000 photograph-like JPEG with GPS in its EXIF.
fs::path photoWithLocation(const fs::path& path, double seed) {
    vips::VImage photo = testing::textured(4000, 3000);
    // Gives the two photographs different pixels: seed 0 scales by 0.9 and seed 1 by 1.0, so a
    // value of 200 becomes 180 or stays 200. The product is floating point and has to be cast back
    // to 8 bits.
    photo = (photo * (0.9 + seed / 10)).cast(VIPS_FORMAT_UCHAR);
    photo = photo.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The location is added to the finished JPEG bytes, after encoding.
    testing::writeFile(path, testing::withLocation(testing::saveAs(photo, "jpegsave")));
    return path;
}

class PresetsEndToEnd : public ::testing::Test {
protected:
    // Runs once for the suite, before the first fixture is constructed, so the picture and PDF
    // libraries are ready for the renderer.
    static void SetUpTestSuite() {
        initializePictureLibraries();
        initPDFLibraries();
    }
    PresetsEndToEnd() {
        workbench_ = std::make_unique<WorkbenchViewModel>(executor_, renderer_, &presets_, panels_.port(), clipboard_);
    }
    // The workbench goes first, while the executor, presets, panels and clipboard it was given
    // still exist.
    ~PresetsEndToEnd() override { workbench_.reset(); }

    QAction* menuItem(PresetsMenu& menu, const QString& text) {
        // Rebuilt before the search so that the actions reflect the presets and result of this
        // moment. A text that matches no action gives null.
        menu.rebuild();
        for (QAction* action : menu.menu()->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }
    // Runs the bar until the workbench holds `count` ready files of a finished result.
    bool settled(std::size_t count) {
        return executor_.runUntil(
            [&] {
                // The manual clock has to be pushed on each poll, or work scheduled for later
                // would never come due. Both conditions count: a finished result, and the expected
                // number of files in it.
                executor_.advance(100ms);
                return workbench_->bar().readyResult() && workbench_->currentReadyFiles().size() == count;
            },
            std::chrono::seconds(300));
    }
    std::vector<std::string> namesOnDisk() const {
        // Reads through a new store on the same file, so the names are those that reached the disk
        // and not those held in presets_.
        PresetStore store(presetsFile_);
        std::vector<std::string> names;
        for (const auto& preset : store.load()) names.push_back(preset.name);
        return names;
    }

    // Declared first and so destroyed last, after the objects that work with files inside it.
    testing::TempFolder folder_;
    fs::path presetsFile_ = folder_ / "data" / "presets.json";
    ManualExecutor executor_;
    std::shared_ptr<PreviewRenderer> renderer_ = std::make_shared<PreviewRenderer>(
        makePreviewRenderer(folder_ / "Ready"));
    PresetLibrary presets_{PresetStore(presetsFile_)};
    testing::FakePanels panels_;
    RecordingClipboard clipboard_;
    std::unique_ptr<WorkbenchViewModel> workbench_;
};

TEST_F(PresetsEndToEnd, WebPhotoPresetThenSaveAsPresetThenManageOnThePage) {
    const std::vector<fs::path> originals = {photoWithLocation(folder_ / "in" / "one.jpg", 0),
                                             photoWithLocation(folder_ / "in" / "two.jpg", 1)};
    const std::string firstBefore = testing::readFile(originals[0]);
    Recipe passport;
    passport.format = FileFormat::jpeg;
    // Takes the name in lower case, so that the later "Passport" collides with it.
    presets_.add("passport", passport);

    int manages = 0;
    PresetsMenu menu(*workbench_, [&] { ++manages; });
    menu.show();
    // The files are read and their first result made, as the user would see them before choosing.
    workbench_->add(originals);
    ASSERT_TRUE(settled(2));
    QAction* web = menuItem(menu, QStringLiteral("Web photo, 1600 px"));
    ASSERT_NE(web, nullptr);
    web->trigger();
    ASSERT_TRUE(settled(2));
    // Shows that the preset produced new files and did not just pass the originals through.
    for (const auto& file : workbench_->currentReadyFiles()) EXPECT_FALSE(file.isOriginal);

    workbench_->save();
    ASSERT_TRUE(executor_.runUntil(
        [&] {
            // The folder question does not have to appear at once, so time is advanced until the
            // fake panel has recorded it.
            executor_.advance(100ms);
            return !panels_.folders.empty();
        },
        std::chrono::seconds(300)));
    const fs::path out = folder_ / "out";
    // The folder must exist before the answer is given, as a folder the user picks would.
    fs::create_directories(out);
    panels_.folders[0].answer(out);
    // The files are written away from the window's thread.
    ASSERT_TRUE(executor_.runUntil([&] { return fs::exists(out / "one.jpg") && fs::exists(out / "two.jpg"); }));
    for (const char* name : {"one.jpg", "two.jpg"}) {
        const fs::path saved = out / name;
        ASSERT_TRUE(fs::exists(saved)) << name;
        // The preset's 500 KB is counted in decimal, 500 × 1000 bytes.
        EXPECT_LE(fs::file_size(saved), 500000u) << name;
        const auto image = OpenedImage::open(saved);
        ASSERT_TRUE(image) << name;
        const FileFacts facts = image->facts(static_cast<std::int64_t>(fs::file_size(saved)));
        EXPECT_EQ(facts.format, FileFormat::jpeg);
        ASSERT_TRUE(facts.dimensions);
        // The longest side goes from 4000 to 1600; the check takes the larger of the two sides, so
        // it holds for either orientation.
        EXPECT_EQ(std::max(facts.dimensions->width, facts.dimensions->height), 1600) << name;
        EXPECT_FALSE(facts.hasLocation) << name;
    }
    EXPECT_EQ(testing::readFile(originals[0]), firstBefore) << "the original is only read";

    // Saving the current fixes under a name that differs only in capitals.
    QAction* save = menuItem(menu, QStringLiteral("Save Current Settings as Preset…"));
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    NameSheet* sheet = testing::namedChild<NameSheet>(*menu.window(), "saveAsPresetSheet");
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(testing::namedChild<QLineEdit>(*sheet, "nameField"), QStringLiteral("Passport"));
    QTest::keyClick(testing::namedChild<QLineEdit>(*sheet, "nameField"), Qt::Key_Return);
    // The clash is found without regard to capitals, yet the new preset keeps the spelling as
    // typed and gets the number.
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"passport", "Passport 2"}));
    menuItem(menu, QStringLiteral("Manage Presets…"))->trigger();
    EXPECT_EQ(manages, 1);

    PresetsSettingsView page(presets_);
    page.show();
    QStringList summaries;
    // Searches only below the user's own presets, so a built-in preset with the same summary
    // cannot satisfy the check.
    for (auto* label :
         testing::namedChild<QWidget>(page, "userPresets")->findChildren<QLabel*>(QStringLiteral("summary")))
        summaries << label->text();
    // This line belongs to "Passport 2", which was saved while the web photo settings were in use
    // and so carries their size, limit and location rule.
    EXPECT_TRUE(summaries.contains(QStringLiteral("JPG · longest side 1600 px · under 500 KB · no location")));

    // Index 1 is "Passport 2" and index 0 is "passport", the order in which they were added.
    page.startRename(presets_.user()[1]);
    NameSheet* renameSheet = page.window()->findChild<NameSheet*>(QStringLiteral("renameSheet"));
    ASSERT_NE(renameSheet, nullptr);
    testing::namedChild<QLineEdit>(*renameSheet, "nameField")->setText(QStringLiteral("Shop photos"));
    renameSheet->submit();
    // Deleting takes two steps, the question and its confirmation. With "passport" removed, only
    // the renamed preset may remain in the file.
    page.askDelete(presets_.user()[0]);
    page.confirmDelete();
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"Shop photos"});
}

}  // namespace
}  // namespace vandrel
