/*
 * Checks which recipes may be kept as a preset and what applying a built-in preset does to a bar
 * that already holds other choices. The savability check works on plain Recipe values. The apply
 * tests drive a BarViewModel over a fake renderer and move its time on by hand through the
 * executor, then compare the bar's recipe with the preset's own settings.
 */
#include "app/main_window/presets_menu_logic.h"

#include <gtest/gtest.h>

#include "bar/model/bar_view_model.h"
#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;

TEST(PresetsMenuLogic, OnlySettingsAPresetKeepsMakeItSavable) {
    EXPECT_FALSE(PresetsMenuLogic::canSave(Recipe{}));

    // Rotation, ZIP bundling and the PDF page job are all set, yet the recipe may not be saved.
    // Each change further down is laid over a copy of this base, so a true answer can come from
    // that change alone.
    Recipe rotationAndZip;
    rotationAndZip.rotation = Recipe::Rotation::clockwise90;
    rotationAndZip.bundleAsZip = true;
    rotationAndZip.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    EXPECT_FALSE(PresetsMenuLogic::canSave(rotationAndZip));

    const std::vector<std::pair<const char*, std::function<void(Recipe&)>>> changes = {
        {"format", [](Recipe& r) { r.format = FileFormat::png; }},
        {"size target", [](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 1000); }},
        {"resize", [](Recipe& r) { r.resize = Recipe::Resize::longestSide(800); }},
        {"clean-up", [](Recipe& r) { r.cleanUp.insert(Recipe::CleanUp::flatten); }},
        {"background",
         [](Recipe& r) {
             r.background = RGBColor{0, 0, 0};
         }},
        {"pdf compression", [](Recipe& r) { r.pdf.compression = Recipe::PDFOptions::Compression::small; }},
    };
    for (const auto& [label, change] : changes) {
        Recipe recipe = rotationAndZip;
        change(recipe);
        EXPECT_TRUE(PresetsMenuLogic::canSave(recipe)) << label;
    }
}

class PresetsMenuApplyTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    BarViewModel bar{executor, renderer, SuggestionDefaults{}, 120ms, 1s, {}, "/home/user"};
    int noticeClears = 0;

    const Preset& webPhoto() const {
        for (const auto& preset : BuiltInPresets::all()) {
            if (preset.name == "Web photo, 1600 px") return preset;
        }
        // The function returns a reference and has nothing to fall back on, so a built-in preset
        // under another name ends the test here.
        throw std::logic_error("no web photo preset");
    }
    void apply() {
        PresetsMenuLogic::apply(webPhoto(), bar, [this] { ++noticeClears; });
    }
};

TEST_F(PresetsMenuApplyTest, ThePresetDropsTheRotationAndKeepsZipBundling) {
    bar.setRotation(Recipe::Rotation::half);
    bar.setZip(true);
    bar.setQuality(0.4);
    bar.setCleanUp(Recipe::CleanUp::removeMetadata, true);
    apply();
    // Ten seconds is well past the 120 ms and 1 s the bar was built with.
    executor.advance(10s);

    const Recipe& recipe = bar.recipe();
    EXPECT_EQ(recipe.rotation, Recipe::Rotation::none);
    EXPECT_TRUE(recipe.bundleAsZip);
    EXPECT_EQ(recipe.format, FileFormat::jpeg);
    EXPECT_FALSE(recipe.quality);
    // The preset replaces the clean-up set and does not add to it: removeMetadata, switched on
    // above, is gone.
    EXPECT_EQ(recipe.cleanUp, std::set<Recipe::CleanUp>{Recipe::CleanUp::removeLocation});
    EXPECT_EQ(PresetSettings(recipe), webPhoto().settings);
}

TEST_F(PresetsMenuApplyTest, ApplyingClearsTheNoticeEvenWhenNothingChanges) {
    apply();
    // The second call finds the preset's settings already in place, and the notice is still
    // cleared.
    apply();
    EXPECT_EQ(noticeClears, 2);
}

}  // namespace
}  // namespace vandrel
