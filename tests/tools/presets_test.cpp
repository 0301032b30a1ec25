/*
 * Pins down how presets are stored and managed: the exact JSON they are written as, what the
 * decoder takes or refuses, which parts of a recipe a preset keeps, and how the library behaves
 * over a real file. The first tests call the codec and the value types directly. The fixture tests
 * go through the library, and several open a second one on the same path to see what reached the
 * disk.
 */
#include "tools/preset_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/file_io.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Folds both outcomes into one string for the table below: "read" for accepted settings, otherwise
// the error's description.
std::string descriptionOf(const std::string& settingsJson) {
    const auto result = PresetSettings::fromJson(Json::parse(settingsJson));
    if (const auto* error = std::get_if<JsonError>(&result)) return error->description;
    return "read";
}

TEST(Presets, WriteTheirFileByteForByte) {
    PresetSettings plain;
    PresetSettings full;
    full.format = FileFormat::jpeg;
    full.quality = 0.75;
    full.sizeTarget = ClosedRange::make(1, 50000);
    full.resize = Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::crop);
    full.cleanUp = {Recipe::CleanUp::removeLocation, Recipe::CleanUp::flatten};
    full.background = RGBColor{1, 2, 3};
    full.pdfCompression = Recipe::PDFOptions::Compression::small;
    const std::vector<Preset> presets{
        {"5B1D0A10-0000-4000-8000-0000000000AA", "Plain", false, plain},
        {"5B1D0A10-0000-4000-8000-000000000001", "Built in", true, plain},
        {"5B1D0A10-0000-4000-8000-0000000000BB", "Full", false, full},
    };
    // The built-in preset, second in the list, is absent from the text. Settings without a value,
    // such as the plain preset's format and quality, leave no key, while the background and the
    // cleanUp list are written even at their defaults. Keys come out in alphabetical order, and
    // 300 dpi is written as 300.0.
    EXPECT_EQ(encodePresets(presets), R"([
  {
    "id": "5B1D0A10-0000-4000-8000-0000000000AA",
    "isBuiltIn": false,
    "name": "Plain",
    "settings": {
      "background": {
        "blue": 255,
        "green": 255,
        "red": 255
      },
      "cleanUp": []
    }
  },
  {
    "id": "5B1D0A10-0000-4000-8000-0000000000BB",
    "isBuiltIn": false,
    "name": "Full",
    "settings": {
      "background": {
        "blue": 3,
        "green": 2,
        "red": 1
      },
      "cleanUp": [
        "flatten",
        "removeLocation"
      ],
      "format": "jpeg",
      "pdfCompression": "small",
      "quality": 0.75,
      "resize": {
        "dpi": 300.0,
        "fit": "crop",
        "height": 4.5,
        "kind": "physical",
        "unit": "cm",
        "width": 3.5
      },
      "sizeTarget": {
        "lower": 1,
        "upper": 50000
      }
    }
  }
]
)");
    const auto read = decodePresets(encodePresets(presets));
    ASSERT_TRUE(std::holds_alternative<std::vector<Preset>>(read));
    EXPECT_EQ(std::get<std::vector<Preset>>(read), (std::vector<Preset>{presets[0], presets[2]}));
}

TEST(Presets, ReadSettingsStrictlyInTheirOrder) {
    struct Case {
        std::string json;
        std::string description;
    };
    // The first fault met decides the message, so some rows fix the order of reading: the unit mm
    // is refused before the missing width is noticed, and a reversed size target wins over the
    // unknown compression beside it. Null counts as an absent key, equal bounds such as 50 and 50
    // form a valid range, and an unneeded key such as pixels is passed over.
    const Case cases[] = {
        {R"({})", "read"},
        {R"({"format":null,"quality":null})", "read"},
        {R"({"format":"jpg"})", "Unknown format jpg"},
        {R"({"sizeTarget":{"lower":100,"upper":50}})", "Lower is above upper"},
        {R"({"sizeTarget":{"lower":50,"upper":50}})", "read"},
        {R"({"resize":{"kind":"physical","unit":"mm","height":2,"dpi":300,"fit":"crop"}})", "Unknown unit mm"},
        {R"({"resize":{"kind":"oval"}})", "Unknown resize oval"},
        {R"({"resize":{"kind":"exact","width":10,"height":10,"fit":"squash"}})", "Unknown fit squash"},
        {R"({"resize":{"kind":"exact","width":10,"height":10,"fit":"pad","pixels":5}})", "read"},
        {R"({"resize":{"kind":"exact","width":1600.5,"height":10,"fit":"pad"}})", "Expected a whole number in range"},
        {R"({"cleanUp":["removeLocation","removeLocation"]})", "read"},
        {R"({"cleanUp":["sharpen"]})", "Unknown clean-up sharpen"},
        {R"({"pdfCompression":"Small"})", "Unknown compression Small"},
        {R"({"format":"{name}"})", "Unknown format {name}"},
        {R"({"background":{"red":256,"green":0,"blue":0}})", "Expected a whole number in range"},
        {R"({"background":{"red":255,"green":0}})", "Missing key"},
        {R"({"format":"png","sizeTarget":{"lower":2,"upper":1},"pdfCompression":"x"})", "Lower is above upper"},
        {R"([])", "Expected an object"},
    };
    for (const Case& c : cases) EXPECT_EQ(descriptionOf(c.json), c.description) << c.json;

    const auto empty = std::get<PresetSettings>(PresetSettings::fromJson(Json::object()));
    EXPECT_EQ(empty, PresetSettings{});
    const auto twice = std::get<PresetSettings>(
        PresetSettings::fromJson(Json::parse(R"({"cleanUp":["flatten","flatten"]})")));
    EXPECT_EQ(twice.cleanUp, std::set<Recipe::CleanUp>{Recipe::CleanUp::flatten});

    // A stored list cannot claim built-in status: true reads back as false. The key is still
    // required, as the case without it below fails. The id is brought to upper case.
    const auto builtIn = decodePresets(R"([{"id":"5b1d0a10-0000-4000-8000-0000000000aa","name":"X","isBuiltIn":true,
        "settings":{},"extra":1}])");
    ASSERT_TRUE(std::holds_alternative<std::vector<Preset>>(builtIn));
    EXPECT_FALSE(std::get<std::vector<Preset>>(builtIn)[0].isBuiltIn);
    EXPECT_EQ(std::get<std::vector<Preset>>(builtIn)[0].id, "5B1D0A10-0000-4000-8000-0000000000AA");
    EXPECT_TRUE(
        std::holds_alternative<JsonError>(decodePresets(R"([{"id":"x","name":"X","isBuiltIn":false,"settings":{}}])")));
    EXPECT_TRUE(std::holds_alternative<JsonError>(
        decodePresets(R"([{"id":"5B1D0A10-0000-4000-8000-0000000000AA","name":"X","settings":{}}])")));
    EXPECT_TRUE(std::holds_alternative<JsonError>(decodePresets("[")));
    // The brackets balance, so this is well-formed JSON; at a depth of 100000 the decoder has to
    // answer with an error value rather than recurse until the stack runs out.
    EXPECT_TRUE(std::holds_alternative<JsonError>(decodePresets(std::string(100000, '[') + std::string(100000, ']'))));
    EXPECT_TRUE(std::holds_alternative<JsonError>(decodePresets("{}")));
}

TEST(Presets, SettingsFromARecipeKeepOnlyWhatIsWorthKeeping) {
    Recipe recipe;
    recipe.format = FileFormat::webp;
    recipe.quality = 0.5;
    recipe.sizeTarget = ClosedRange::make(1, 9);
    recipe.resize = Recipe::Resize::longestSide(10);
    recipe.cleanUp = {Recipe::CleanUp::convertToSRGB};
    recipe.background = RGBColor::black;
    recipe.pdf.compression = Recipe::PDFOptions::Compression::strong;
    recipe.rotation = Recipe::Rotation::half;
    recipe.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    recipe.pdf.pageSize = Recipe::PDFOptions::PageSize::a4;
    recipe.pdf.allowBelowReadable = true;
    recipe.bundleAsZip = true;
    // Starting from a full copy and resetting five fields checks both sides at once: those five
    // must be dropped by PresetSettings, while format, quality, size target, resize, clean-up,
    // background and PDF compression must come back unchanged.
    Recipe expected = recipe;
    expected.rotation = Recipe::Rotation::none;
    expected.pdf.pages.reset();
    expected.pdf.pageSize = Recipe::PDFOptions::PageSize::matchImage;
    expected.pdf.allowBelowReadable = false;
    expected.bundleAsZip = false;
    EXPECT_EQ(PresetSettings(recipe).recipe(), expected);
    EXPECT_EQ(PresetSettings(Recipe::untouched()), PresetSettings{});
}

TEST(Presets, TheFiveBuiltIns) {
    const auto& all = BuiltInPresets::all();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].id, "5B1D0A10-0000-4000-8000-000000000001");
    EXPECT_EQ(all[0].name, "ID photo, 3.5 \u00d7 4.5 cm, under 50 KB");
    EXPECT_EQ(all[0].settings.resize,
              Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::crop));
    EXPECT_EQ(all[1].settings.sizeTarget, std::nullopt);
    EXPECT_EQ(all[3].name, "Web photo, 1600 px");
    EXPECT_EQ(all[3].settings.cleanUp, std::set<Recipe::CleanUp>{Recipe::CleanUp::removeLocation});
    EXPECT_EQ(all[4].settings.format, FileFormat::pdf);
    EXPECT_EQ(all[4].settings.sizeTarget, ClosedRange::make(1, 2000000));
    for (const Preset& preset : all) {
        EXPECT_TRUE(preset.isBuiltIn);
        EXPECT_EQ(preset.settings.background, RGBColor::white);
        EXPECT_EQ(preset.settings.quality, std::nullopt);
    }
}

class PresetLibraryTest : public ::testing::Test {
protected:
    fs::path file() const { return folder / "Vandrel" / "presets.json"; }
    // Each call builds a new library over the same path, so a call after a change shows what was
    // saved, not what an earlier object holds in memory.
    PresetLibrary library() const { return PresetLibrary(PresetStore(file())); }

    testing::TempFolder folder;
};

TEST_F(PresetLibraryTest, NamesAreUniqueIgnoringCase) {
    PresetLibrary presets = library();
    EXPECT_EQ(presets.add("  Trip ", Recipe{}).name, "Trip");
    EXPECT_EQ(presets.add("trip", Recipe{}).name, "trip 2");
    // The numbered name has to be free as well: "TRIP 2" differs from the existing "trip 2" only
    // in case, so the count moves on to 3.
    EXPECT_EQ(presets.add("TRIP", Recipe{}).name, "TRIP 3");
    // No user preset has this name yet, so the 2 shows that built-in names count as taken too.
    EXPECT_EQ(presets.add("photo under 100 kb", Recipe{}).name, "photo under 100 kb 2");
    EXPECT_EQ(presets.add(" \n", Recipe{}).name, "Preset");
    EXPECT_EQ(presets.add("", Recipe{}).name, "Preset 2");
    const std::string id = presets.user()[0].id;
    // A rename leaves the preset's own name out of the check; otherwise "TRIP" would clash with
    // its own "Trip" and gain a number.
    presets.rename(id, "TRIP");
    EXPECT_EQ(presets.user()[0].name, "TRIP");
    presets.rename(id, "Preset");
    EXPECT_EQ(presets.user()[0].name, "Preset 3");
    EXPECT_EQ(presets.all().size(), 11u);
    EXPECT_EQ(library().user(), presets.user());  // every change was written
}

TEST_F(PresetLibraryTest, BuiltInsCannotBeRenamedOrDeleted) {
    PresetLibrary presets = library();
    const std::string builtIn = BuiltInPresets::all()[0].id;
    presets.rename(builtIn, "Mine");
    presets.remove(builtIn);
    // A refused change does not cause a save either.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(presets.builtIns(), BuiltInPresets::all());
}

TEST_F(PresetLibraryTest, AddRenameDeleteWriteThePrivateFile) {
    PresetLibrary presets = library();
    int userChanges = 0;
    const Subscription subscription = presets.observe(
        [&](PresetLibrary::Property property) { userChanges += property == PresetLibrary::Property::user; });
    const Preset added = presets.add("Trip", Recipe{});
    EXPECT_EQ(userChanges, 1);
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    presets.remove(added.id);
    EXPECT_TRUE(library().user().empty());
    // The list is already empty, so this is no change and the count stays at 2: one for the add,
    // one for the removal.
    presets.setUser({});
    EXPECT_EQ(userChanges, 2);
}

TEST_F(PresetLibraryTest, ADamagedFileIsMovedAsideWithoutLosingEarlierBackups) {
    testing::writeFile(file(), "[");
    PresetLibrary first = library();
    EXPECT_TRUE(first.user().empty());
    EXPECT_EQ(testing::readFile(file().string() + ".bad"), "[");
    EXPECT_FALSE(fs::exists(file()));

    // Well-formed JSON that is not a list is treated as damage too. The .bad name is taken by now,
    // so this file goes to .bad.2 and the first backup keeps its content.
    testing::writeFile(file(), "{\"not\": \"a list\"}");
    PresetLibrary second = library();
    EXPECT_EQ(testing::readFile(file().string() + ".bad"), "[");
    EXPECT_EQ(testing::readFile(file().string() + ".bad.2"), "{\"not\": \"a list\"}");
    second.add("Fresh", Recipe{});
    const auto read = decodePresets(testing::readFile(file()));
    ASSERT_TRUE(std::holds_alternative<std::vector<Preset>>(read));
    EXPECT_EQ(std::get<std::vector<Preset>>(read).size(), 1u);
    EXPECT_EQ(second.lastError(), std::nullopt);
}

TEST_F(PresetLibraryTest, AFileNestedDeeperThanTheSettingsBoundIsSetAsideNotKept) {
    const Preset preset{"0D1E2F30-1111-4222-8333-944455566677", "Trip", false, PresetSettings(Recipe{})};
    const std::string list = encodePresets({preset});
    // Inserts an extra member right after the first opening brace, inside the preset object; a
    // depth of 2 gives "extra": [[]], ahead of the known keys.
    const auto withMember = [&](int depth) {
        std::string text = list;
        const std::string member = "\"extra\": " + std::string(depth, '[') + std::string(depth, ']') + ", ";
        return text.insert(text.find('{') + 1, member);
    };
    testing::writeFile(file(), withMember(200));
    EXPECT_EQ(library().user().size(), 1u) << "a member of no form of ours, within the bound, is read past";

    testing::writeFile(file(), withMember(100000));
    EXPECT_TRUE(library().user().empty());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(testing::readFile(file().string() + ".bad"), withMember(100000));
}

TEST_F(PresetLibraryTest, AFailedSaveKeepsThePresetAndSaysSo) {
    // A regular file cannot have entries below it, so the save fails even when the tests run as
    // root.
    testing::writeFile(folder / "blocker", "a file where a folder should be");
    PresetLibrary presets(PresetStore(folder / "blocker" / "Vandrel" / "presets.json"));
    int errorChanges = 0;
    const Subscription subscription = presets.observe(
        [&](PresetLibrary::Property property) { errorChanges += property == PresetLibrary::Property::lastError; });
    presets.add("Kept", Recipe{});
    EXPECT_EQ(presets.user().size(), 1u);
    EXPECT_EQ(presets.lastError(), "Couldn't save your presets. Something else is where the presets file belongs.");
    presets.add("Again", Recipe{});
    // The second failure carries the same message, so lastError has not changed and observers hear
    // nothing.
    EXPECT_EQ(errorChanges, 1);
    fs::remove(folder / "blocker");
    presets.add("Now it works", Recipe{});
    EXPECT_EQ(presets.lastError(), std::nullopt);
    EXPECT_EQ(errorChanges, 2);
    // A save writes the whole list, so the two presets held only in memory reach the disk along
    // with the third.
    EXPECT_EQ(PresetLibrary(PresetStore(folder / "blocker" / "Vandrel" / "presets.json")).user().size(), 3u);
}

TEST_F(PresetLibraryTest, AFileThatCannotBeReadIsLeftAlone) {
    fs::create_directories(file().parent_path());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    PresetLibrary presets = library();  // would hang here if the FIFO were opened blocking
    EXPECT_TRUE(presets.user().empty());
    presets.add("Trip", Recipe{});
    // Unlike damaged text, a file that cannot be read is neither replaced by a save nor moved
    // aside; the add reports the failure instead.
    EXPECT_EQ(presets.lastError(), PresetLibrary::unreadableFailure);
    EXPECT_TRUE(fs::is_fifo(file()));
    EXPECT_FALSE(fs::exists(file().string() + ".bad"));
}

}  // namespace
}  // namespace vandrel
