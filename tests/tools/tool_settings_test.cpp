/*
 * Checks the settings each tool stores: their defaults, their titles and raw values, how they
 * travel through JSON, and which values they report as a problem. Reading and checking are
 * separate steps. fromJson returns either the settings or a JsonError and refuses wrong types,
 * missing members and unknown values, while problem() looks at settings already built and judges
 * only the fields that the current mode uses. SizeLimitInput is tested on its own as the bridge
 * between a byte count and a number typed in KB or MB.
 */
#include "tools/tool_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vandrel {
namespace {

// Parses the text and folds a refusal by fromJson into nullopt, which loses the reason. A test
// that needs the JsonError calls fromJson itself.
template <class Settings>
std::optional<Settings> decoded(const std::string& text) {
    const auto result = Settings::fromJson(Json::parse(text));
    if (const auto* settings = std::get_if<Settings>(&result)) return *settings;
    return std::nullopt;
}

TEST(ToolSettings, DefaultsTitlesAndRawValues) {
    // Other tests lean on these defaults, such as the longest side of 1600 and the printed size of
    // 3.5 by 4.5, and set only the fields they want to differ.
    EXPECT_EQ(ConvertSettings{}.target, ConvertSettings::Target::jpg);
    EXPECT_EQ(ConvertSettings{}.quality, 85);
    EXPECT_TRUE(ConvertSettings{}.cleanUp.isEmpty());
    EXPECT_EQ(CompressSettings{}.limitBytes, 1000000);
    EXPECT_EQ(CompressSettings{}.strength, CompressSettings::Strength::medium);
    const ResizeSettings resize;
    EXPECT_EQ(resize.mode, ResizeSettings::Mode::longestSide);
    EXPECT_EQ(resize.longestSide, 1600);
    EXPECT_EQ(resize.width, 1600);
    EXPECT_EQ(resize.height, 1200);
    EXPECT_EQ(resize.printedWidth, 3.5);
    EXPECT_EQ(resize.printedHeight, 4.5);
    EXPECT_EQ(resize.dpi, 300);
    EXPECT_EQ(resize.unit, ResizeSettings::Unit::centimeters);
    EXPECT_TRUE(PDFSettings{}.oneForAll);
    EXPECT_EQ(PDFSettings{}.job, PDFSettings::Job::merge);
    EXPECT_EQ(ZipSettings{}.name, "");

    // The target's raw value is "jpg" although it maps to FileFormat::jpeg. The two spellings must
    // stay apart: "jpeg" is not accepted as a target.
    EXPECT_EQ(rawValue(ConvertSettings::Target::jpg), "jpg");
    EXPECT_EQ(outputFormat(ConvertSettings::Target::jpg), FileFormat::jpeg);
    EXPECT_EQ(outputFormat(ConvertSettings::Target::pdf), FileFormat::pdf);
    EXPECT_EQ(fromRaw<ConvertSettings::Target>(std::string_view("jpeg")), std::nullopt);
    EXPECT_EQ(title(ConvertSettings::Target::webp), "WebP");
    EXPECT_EQ(title(CompressSettings::Strength::strong), "Strong");
    EXPECT_EQ(title(ResizeSettings::Mode::exact), "Exact size");
    EXPECT_EQ(title(ResizeSettings::Fit::pad), "Fit with background");
    EXPECT_EQ(title(ResizeSettings::Unit::inches), "in");
    EXPECT_EQ(title(PDFSettings::Job::imagesToPDF), "Images to PDF");
    EXPECT_EQ(title(PDFSettings::PageSize::matchPicture), "Match picture");
    EXPECT_EQ(title(BackgroundChoice::black), "Black");
    EXPECT_EQ(color(BackgroundChoice::black), RGBColor::black);
    EXPECT_EQ(title(SizeLimitInput::Unit::megabytes), "MB");
    // A unit's raw value is its size in bytes, counted in thousands, so 1000 finds kilobytes and
    // 1024 finds nothing.
    EXPECT_EQ(fromRaw<SizeLimitInput::Unit>(std::int64_t{1000}), SizeLimitInput::Unit::kilobytes);
    EXPECT_EQ(fromRaw<SizeLimitInput::Unit>(std::int64_t{1024}), std::nullopt);
    EXPECT_EQ(allCases<ResizeSettings::Fit>().size(), 3u);
    EXPECT_TRUE(ConvertSettings{}.needsBackground());
    // The preset test at the end picks this same entry by its index, so reordering the presets
    // breaks both.
    EXPECT_EQ(ResizeSettings::sizePresets()[1].name, "2 \u00d7 2 in");
    // With metadata removal off, the location removal appears in the set as its own entry.
    EXPECT_EQ(CleanUpChoices({true, false, true}).cleanUpSet(),
              (std::set<Recipe::CleanUp>{Recipe::CleanUp::removeLocation, Recipe::CleanUp::safeFilename}));
}

TEST(ToolSettings, EncodeAsTheirFields) {
    // Both sides are compared as JSON values, so the line break and spacing inside the raw string
    // don't matter.
    EXPECT_EQ(ConvertSettings{}.toJson(), Json::parse(R"({"target":"jpg","quality":85,"background":"white",
        "cleanUp":{"removeLocation":false,"removeMetadata":false,"safeFilenames":false}})"));
    PDFSettings pdf;
    // Non-default values are used for the round trip, because a field that was dropped and
    // refilled with its default would otherwise go unnoticed.
    pdf.job = PDFSettings::Job::extract;
    pdf.pagesText = "1-3";
    EXPECT_EQ(decoded<PDFSettings>(pdf.toJson().dump()), pdf);
    ResizeSettings resize;
    resize.mode = ResizeSettings::Mode::printed;
    // 2.25 has an exact binary form, so comparing for equality does not depend on rounding.
    resize.printedWidth = 2.25;
    resize.cleanUp.removeMetadata = true;
    EXPECT_EQ(decoded<ResizeSettings>(resize.toJson().dump()), resize);
    CompressSettings compress;
    compress.strength = CompressSettings::Strength::light;
    EXPECT_EQ(decoded<CompressSettings>(compress.toJson().dump()), compress);
    ZipSettings zip{"Holiday", {false, false, true}};
    EXPECT_EQ(decoded<ZipSettings>(zip.toJson().dump()), zip);
}

TEST(ToolSettings, ReadStrictly) {
    const std::string cleanUp = R"("cleanUp":{"removeLocation":false,"removeMetadata":true,"safeFilenames":false})";
    // The object is left open and lacks width and dpi. Each resize row adds those two, or leaves
    // one out, then appends cleanUp and the closing brace.
    const std::string resizeStart = R"({"mode":"exact","longestSide":1600,"height":1200,"fit":"pad",
        "background":"black","printedWidth":3.5,"printedHeight":4.5,"unit":"inches",)";
    struct Case {
        const char* what;
        std::string json;
        bool reads;
    };
    // Members may come in any order and unknown ones are ignored, even inside cleanUp, but a
    // missing member or a wrong type is refused. Numbers are judged by value rather than spelling:
    // a width of 1600.0 reads as 1600, while 1600.5 has a fraction and 1e19 is past the largest
    // signed 64-bit integer, about 9.22e18.
    const Case cases[] = {
        {"convert defaults", R"({"target":"png","quality":85,"background":"white",)" + cleanUp + "}", true},
        {"the format's raw value", R"({"target":"jpeg","quality":85,"background":"white",)" + cleanUp + "}", false},
        {"quality as a string", R"({"target":"png","quality":"85","background":"white",)" + cleanUp + "}", false},
        {"an unknown background", R"({"target":"png","quality":85,"background":"grey",)" + cleanUp + "}", false},
        {"compress without cleanUp", R"({"mode":"fitUnder","limitBytes":1000000,"strength":"medium"})", false},
        {"a string for a Boolean",
         R"({"mode":"fitUnder","limitBytes":1,"strength":"medium","cleanUp":{"removeLocation":"false",
            "removeMetadata":false,"safeFilenames":false}})",
         false},
        {"extra members in any order",
         R"({"cleanUp":{"safeFilenames":false,"removeMetadata":false,"removeLocation":false,"x":1},
            "strength":"strong","limitBytes":5,"mode":"strength","extra":[1,2]})",
         true},
        {"dpi as an integer", resizeStart + R"("width":1600,"dpi":300,)" + cleanUp + "}", true},
        {"a whole width written as a decimal", resizeStart + R"("width":1600.0,"dpi":300,)" + cleanUp + "}", true},
        {"a fractional width", resizeStart + R"("width":1600.5,"dpi":300,)" + cleanUp + "}", false},
        {"a width past 64 bits", resizeStart + R"("width":1e19,"dpi":300,)" + cleanUp + "}", false},
        {"dpi as a string", resizeStart + R"("width":1600,"dpi":"300",)" + cleanUp + "}", false},
        {"no dpi", resizeStart + R"("width":1600,)" + cleanUp + "}", false},
    };
    for (const Case& c : cases) {
        const Json json = Json::parse(c.json);
        bool reads = false;
        // The type to read is chosen by a member that only it has: target for convert, strength
        // for compress. Everything else is read as resize, so a new row without its telling member
        // would be tried as the wrong type.
        if (json.contains("target")) reads = std::holds_alternative<ConvertSettings>(ConvertSettings::fromJson(json));
        else if (json.contains("strength"))
            reads = std::holds_alternative<CompressSettings>(CompressSettings::fromJson(json));
        else reads = std::holds_alternative<ResizeSettings>(ResizeSettings::fromJson(json));
        EXPECT_EQ(reads, c.reads) << c.what;
    }
    const auto resize = decoded<ResizeSettings>(resizeStart + R"("width":1600,"dpi":300,)" + cleanUp + "}");
    // Stops the test before the lines below dereference an empty optional.
    ASSERT_TRUE(resize);
    // dpi was written as the integer 300 and has to arrive as a floating-point value.
    EXPECT_EQ(resize->dpi, 300.0);
    EXPECT_EQ(resize->fit, ResizeSettings::Fit::pad);
    EXPECT_TRUE(resize->cleanUp.removeMetadata);
    // The text is valid JSON but an array, so there are no members to read.
    EXPECT_FALSE(decoded<ZipSettings>("[1]"));
    const auto unknown = ConvertSettings::fromJson(
        Json::parse(R"({"target":"png","quality":85,"background":"grey",)" + cleanUp + "}"));
    // The error names the member at fault and repeats the value it could not accept.
    EXPECT_EQ(std::get<JsonError>(unknown), (JsonError{"background", "Unknown value grey"}));
}

TEST(ToolSettings, ProblemsByMode) {
    CompressSettings compress;
    compress.limitBytes = 0;
    EXPECT_EQ(compress.problem(), "Type a size bigger than zero.");
    // The limit is still 0. Strength mode does not use it, so the problem goes away without the
    // value being corrected.
    compress.mode = CompressSettings::Mode::strength;
    EXPECT_EQ(compress.problem(), std::nullopt);

    ResizeSettings resize;
    resize.width = 0;
    EXPECT_EQ(resize.problem(), std::nullopt);  // longest side does not use the width
    resize.mode = ResizeSettings::Mode::fitWithin;
    EXPECT_EQ(resize.problem(), "Type a size bigger than zero.");
    // The width is still 0 here as well. A printed size goes by the printed width, printed height
    // and dpi instead.
    resize.mode = ResizeSettings::Mode::printed;
    EXPECT_EQ(resize.problem(), std::nullopt);
    resize.dpi = 0;
    EXPECT_EQ(resize.problem(), "Type a size bigger than zero.");
    // NaN compares false with everything, so a plain test for dpi <= 0 would let it through.
    resize.dpi = std::nan("");
    EXPECT_EQ(resize.problem(), "Type a size bigger than zero.");

    PDFSettings pdf;
    pdf.pagesText = "nonsense";
    EXPECT_EQ(pdf.problem(), std::nullopt);  // merge does not look at the text
    pdf.job = PDFSettings::Job::extract;
    // Empty text is a problem for extract, which needs to be told its pages.
    pdf.pagesText = "";
    EXPECT_EQ(pdf.problem(), "Type pages like 1-3, 5");
    pdf.pagesText = "1-3, 5";
    EXPECT_EQ(pdf.problem(), std::nullopt);
    pdf.job = PDFSettings::Job::split;
    // Split does not look at this text in its default mode. After the switch to ranges below, the
    // same "x" is reported, while pagesText still holds a valid list.
    pdf.splitText = "x";
    EXPECT_EQ(pdf.problem(), std::nullopt);
    pdf.splitMode = PDFSettings::SplitMode::ranges;
    EXPECT_EQ(pdf.problem(), "Type pages like 1-3, 5");
}

TEST(SizeLimitInput, UnitsValuesAndTexts) {
    // Without an explicit unit, the byte count picks one: megabytes from 1000000 up, kilobytes
    // below. That is why 2500 bytes show as 2.5 KB.
    EXPECT_EQ(SizeLimitInput(999999).unit(), SizeLimitInput::Unit::kilobytes);
    EXPECT_EQ(SizeLimitInput(1000000).unit(), SizeLimitInput::Unit::megabytes);
    EXPECT_EQ(SizeLimitInput(1500000).value(), 1.5);
    EXPECT_EQ(SizeLimitInput(1500000, SizeLimitInput::Unit::kilobytes).value(), 1500);
    EXPECT_EQ(SizeLimitInput(2500).value(), 2.5);

    SizeLimitInput megabytes(2000000);
    // The typed number is multiplied by the current unit, so 1.5 MB becomes 1500000 bytes.
    EXPECT_TRUE(megabytes.setValue(1.5));
    EXPECT_EQ(megabytes.bytes(), 1500000);
    SizeLimitInput kilobytes(1000);
    EXPECT_TRUE(kilobytes.setValue(0.5));
    EXPECT_EQ(kilobytes.bytes(), 500);
    EXPECT_TRUE(kilobytes.setValue(2.5));
    EXPECT_EQ(kilobytes.bytes(), 2500);
    // Changing the unit keeps the typed number and rescales the bytes: 2.5 KB becomes 2.5 MB, not
    // 0.0025 MB. In the same way, the 500 KB below turn into 500 MB.
    EXPECT_TRUE(kilobytes.setUnit(SizeLimitInput::Unit::megabytes));
    EXPECT_EQ(kilobytes.value(), 2.5);
    EXPECT_EQ(SizeLimitInput(2500).unit(), SizeLimitInput::Unit::kilobytes);

    SizeLimitInput switched(500000);
    EXPECT_TRUE(switched.setUnit(SizeLimitInput::Unit::megabytes));
    EXPECT_EQ(switched.bytes(), 500000000);
    EXPECT_EQ(switched.unit(), SizeLimitInput::Unit::megabytes);

    SizeLimitInput refused(5000000);
    // Converting a NaN, an infinity or an out-of-range double to an integer is undefined in C++,
    // so such values have to be refused before the conversion. A refusal returns false and leaves
    // the old bytes and unit in place.
    EXPECT_FALSE(refused.setValue(1e300));
    EXPECT_FALSE(refused.setValue(std::nan("")));
    EXPECT_FALSE(refused.setValue(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(refused, SizeLimitInput(5000000));
    SizeLimitInput nearTheEdge(1000);
    // The typed number itself would fit in 64 bits; it goes out of range only once multiplied by
    // the 1000 bytes of a kilobyte.
    EXPECT_FALSE(nearTheEdge.setValue(9.3e15));  // 9.3e18 bytes is past 2^63
    EXPECT_EQ(nearTheEdge.bytes(), 1000);

    // The text drops the fraction instead of rounding, so 999999 bytes stay at 999 KB and 1500000
    // bytes read as 1 MB.
    EXPECT_EQ(SizeLimitInput::text(999999), "999 KB");
    EXPECT_EQ(SizeLimitInput::text(1500000), "1 MB");
    EXPECT_EQ(SizeLimitInput::text(0), "0 KB");
    EXPECT_EQ(SizeLimitInput::text(20000), "20 KB");
    EXPECT_EQ(SizeLimitInput::text(10000000), "10 MB");
}

TEST(ToolSettings, APrintedPresetKeepsTheResolution) {
    ResizeSettings settings;
    settings.mode = ResizeSettings::Mode::exact;
    // Set away from the default of 300, so that a preset resetting the resolution would show up
    // below.
    settings.dpi = 150;
    settings.fit = ResizeSettings::Fit::stretch;
    // Applying the 2 × 2 inch preset replaces the mode, the printed size and the unit, and must
    // leave dpi and fit as the user set them.
    settings.applyPreset(ResizeSettings::sizePresets()[1]);
    EXPECT_EQ(settings.mode, ResizeSettings::Mode::printed);
    EXPECT_EQ(settings.printedWidth, 2);
    EXPECT_EQ(settings.printedHeight, 2);
    EXPECT_EQ(settings.unit, ResizeSettings::Unit::inches);
    EXPECT_EQ(settings.dpi, 150);
    EXPECT_EQ(settings.fit, ResizeSettings::Fit::stretch);
}

}  // namespace
}  // namespace vandrel
