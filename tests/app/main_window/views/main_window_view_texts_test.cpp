/*
 * Pins the exact English that the main window's text functions return. Both tests work the same
 * way: a local Case pairs a returned QString with the expected literal, an array lists the pairs,
 * and a loop compares them. The first test covers the window's general texts and those built from
 * arguments, the second the captions, choices, fields and units of the tool screens. No widget is
 * built and the tests share no state, so a row can be added or removed on its own. A wording
 * changed on purpose has to be changed here as well.
 */
#include "app/main_window/views/main_window_view_texts.h"

#include <gtest/gtest.h>

namespace vandrel::testing {
namespace {

// The exact English of every text of the main window's views, and a file's own
// "%1" kept as written rather than read as a placeholder.
TEST(MainWindowViewTexts, WholeSentencesInEnglish) {
    namespace t = mainWindowViewTexts;
    // The functions run while the array is being filled, so a crash in one of them comes before
    // the first comparison.
    struct Case {
        QString text;
        // The literal goes through QString's constructor from const char*, which reads UTF-8.
        // Characters such as "…" and "·" match only if this source is stored and compiled as
        // UTF-8.
        QString english;
    };
    // The last rows call the functions that take arguments. The detail line gets "%2" and "%1" as
    // its two parts to catch chained QString::arg calls: with a template like "%1 · %2", the first
    // call would give "%2 · %2" and the second "%1 · %1", instead of the expected "%2 · %1".
    const Case cases[] = {
        {t::sidebar(), "Sidebar"},
        {t::tools(), "Tools"},
        {t::tool(), "Tool"},
        {t::settings(), "Settings"},
        {t::addFilesButton(), "Add Files…"},
        {t::addFilesName(), "Add files"},
        {t::presets(), "Presets"},
        {t::presetsTip(), "Apply a preset to the files in Fix files"},
        {t::builtInPresets(), "Built In"},
        {t::yourPresets(), "Your Presets"},
        {t::saveAsPresetItem(), "Save Current Settings as Preset…"},
        {t::managePresets(), "Manage Presets…"},
        {t::saveAsPreset(), "Save as Preset"},
        {t::saveAsPresetExplanation(), "Keeps the format, quality, size, dimensions and clean-up you chose."},
        {t::save(), "Save"},
        {t::dropArea(), "Drop area"},
        {t::dropFilesHere(), "Drop files here"},
        {t::chooseFilesButton(), "Choose Files…"},
        {t::chooseFilesName(), "Choose files"},
        {t::chooseFilesHint(), "Opens a panel to pick images and PDFs"},
        {t::addFilesHint(), "Opens a panel to choose files"},
        {t::alsoInFileDialogs(), "Vandrel also works inside your file dialogs"},
        {t::dropToConvert(), "Drop pictures to change their format"},
        {t::dropToCompress(), "Drop pictures or PDFs to make them smaller"},
        {t::dropToResize(), "Drop pictures to change their size"},
        {t::dropForPDFTools(), "Drop PDFs or pictures"},
        {t::dropToZip(), "Drop any files to put them in one ZIP"},
        {t::files(), "Files"},
        {t::waiting(), "Waiting"},
        {t::working(), "Working…"},
        {t::removeFromList(), "Remove from the list"},
        {t::moveUp(), "Move up"},
        {t::moveDown(), "Move down"},
        {t::clear(), "Clear"},
        {t::clearName(), "Clear all files"},
        {t::copy(), "Copy"},
        {t::copyName(), "Copy files"},
        {t::saveOne(), "Save…"},
        {t::saveAll(), "Save All…"},
        {t::saveOneName(), "Save file"},
        {t::saveAllName(), "Save all files"},
        {t::ok(), "OK"},
        {t::addFilesTip("Convert"), "Add files to Convert"},
        {t::dropAreaName("Drop PDFs or pictures"), "Drop area. Drop PDFs or pictures"},
        {t::removeFileName("beach.jpg"), "Remove beach.jpg"},
        {t::removeFileName("100%1.jpg"), "Remove 100%1.jpg"},
        {t::detailLine("2000×1500", "Smaller in pixels to fit"), "2000×1500 · Smaller in pixels to fit"},
        {t::detailLine("%2", "%1"), "%2 · %1"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each changed text. The
    // message names c.text and c.english but not the function called, so a failing row has to be
    // found by its wording.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

// The exact English of the tool screens' settings rows: captions, choices,
// fields, units and menus.
TEST(MainWindowViewTexts, ToolControlsInEnglish) {
    namespace t = mainWindowViewTexts;
    struct Case {
        QString text;
        QString english;
    };
    // The percent rows pin two forms of one number: 80 gives "80 percent" in words and "80%" with
    // the sign. ToolControlsTest meets the same two forms, the words in the quality slider's
    // accessible value and the sign in the label beside it. The example "1-3, 5" also appears
    // there, inside the message about unreadable pages, so the two should be changed together.
    const Case cases[] = {
        {t::resizeBy(), "Resize by"},
        {t::pixels(), "Pixels"},
        {t::fitWithin(), "Fit within"},
        {t::size(), "Size"},
        {t::printedSize(), "Printed size"},
        {t::dpi(), "DPI"},
        {t::whenShapesDiffer(), "When shapes differ"},
        {t::background(), "Background"},
        {t::cleanUp(), "Clean up"},
        {t::makeSmaller(), "Make smaller"},
        {t::fitUnder(), "Fit under"},
        {t::strength(), "Strength"},
        {t::format(), "Format"},
        {t::quality(), "Quality"},
        {t::job(), "Job"},
        {t::pageSize(), "Page size"},
        {t::pages(), "Pages"},
        {t::split(), "Split"},
        {t::make(), "Make"},
        {t::name(), "Name"},
        {t::longestSide(), "Longest side"},
        {t::exactSize(), "Exact size"},
        {t::crop(), "Crop"},
        {t::stretch(), "Stretch"},
        {t::fitWithBackground(), "Fit with background"},
        {t::white(), "White"},
        {t::black(), "Black"},
        {t::light(), "Light"},
        {t::medium(), "Medium"},
        {t::strong(), "Strong"},
        {t::merge(), "Merge"},
        {t::extractPages(), "Extract pages"},
        {t::imagesToPDF(), "Images to PDF"},
        {t::matchPicture(), "Match picture"},
        {t::a4(), "A4"},
        {t::letter(), "Letter"},
        {t::everyPage(), "Every page"},
        {t::pageRanges(), "Page ranges"},
        {t::onePDFForAll(), "One PDF for all"},
        {t::onePDFEach(), "One PDF each"},
        {t::removeLocation(), "Remove location"},
        {t::removeAllMetadata(), "Remove all metadata"},
        {t::removeMetadata(), "Remove metadata"},
        {t::safeFilenames(), "Safe filenames"},
        {t::longestSideInPixels(), "Longest side in pixels"},
        {t::widthInPixels(), "Width in pixels"},
        {t::heightInPixels(), "Height in pixels"},
        {t::width(), "Width"},
        {t::height(), "Height"},
        {t::dotsPerInch(), "Dots per inch"},
        {t::unit(), "Unit"},
        {t::mode(), "Mode"},
        {t::sizeLimit(), "Size limit"},
        {t::zipName(), "ZIP name"},
        {t::pagesToKeep(), "Pages to keep"},
        {t::pixelUnit(), "px"},
        {t::centimetres(), "cm"},
        {t::inches(), "in"},
        {t::kilobytes(), "KB"},
        {t::megabytes(), "MB"},
        {t::by(), "×"},
        {t::idPhotoSizes(), "ID photo sizes"},
        {t::commonLimits(), "Common limits"},
        {t::forPictures(), "for pictures"},
        {t::pagesExample(), "1-3, 5"},
        {t::percentName(80), "80 percent"},
        {t::percentShown(80), "80%"},
        {t::percentShown(100), "100%"},
    };
    // The comparison is exact, down to case and single characters: the letter x in place of "×"
    // fails here.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

}  // namespace
}  // namespace vandrel::testing
