/*
 * Checks wording by pairing the result of a text function with the English it must equal, then
 * comparing the pairs in a single loop. The functions run while the table is being filled, so a
 * row already holds finished text when the loop reaches it. Rows with arguments check how pieces
 * are joined and how counts are shown, while rows without arguments pin fixed labels. The test
 * installs no translator and sets no locale of its own. Rows share no state, so they can be added
 * or moved freely.
 */
#include "bar/views/bar_settings_texts.h"
#include "bar/views/bar_view_texts.h"

#include <gtest/gtest.h>

namespace vandrel::testing {
namespace {

// The exact English of every sentence the bar's views build and every label of
// the panel's setting groups, and a page's own "%1" or "%2" kept as written
// rather than read as a placeholder.
TEST(BarViewTexts, WholeSentencesInEnglish) {
    // Both sides are QString, so the narrow literals go through its UTF-8 conversion and signs
    // such as "≤" and "·" are compared as characters, not bytes. The rows fill the fields by
    // position: the function's result comes first, the expected English second.
    struct Case {
        // Keeps the value a call returned, so each function runs once per row and a failure shows
        // that same value.
        QString text;
        QString english;
    };
    // The row with "100%2 sure" and "%1" catches texts put in one after another. With a pattern
    // "%1, %2", a first arg call gives "100%2 sure, %2"; a second one then replaces both "%2"
    // marks and gives "100%1 sure, %1" instead of "100%2 sure, %1". The edges of counts and lists
    // have rows too: a count of 0 leaves "More actions" without a number, an empty list gives an
    // empty text, one item gets no separator, and three items get two.
    const Case cases[] = {
        {barViewTexts::labelled("≤ 500 KB", "met"), "≤ 500 KB, met"},
        {barViewTexts::labelled("photo.jpg", "JPG · 480 KB"), "photo.jpg, JPG · 480 KB"},
        {barViewTexts::labelled("100%2 sure", "%1"), "100%2 sure, %1"},
        {barViewTexts::chipName("Convert to JPG", true), "Convert to JPG, on"},
        {barViewTexts::chipName("Convert to JPG", false), "Convert to JPG, off"},
        {barViewTexts::chipName("Fit %1", true), "Fit %1, on"},
        {barViewTexts::moreActionsName(0), "More actions"},
        {barViewTexts::moreActionsName(1), "More actions, 1 on"},
        {barViewTexts::moreActionsName(3), "More actions, 3 on"},
        {barViewTexts::moreTagsText(2), "+2"},
        {barViewTexts::moreRulesName(2, "JPG or PNG, Max 2 MB"), "2 more rules: JPG or PNG, Max 2 MB"},
        {barViewTexts::moreRulesName(1, "%n and %1"), "1 more rules: %n and %1"},
        {barViewTexts::fileViewName("Files this site accepts"), "File view: Files this site accepts"},
        {barViewTexts::listed({}), ""},
        {barViewTexts::listed({"Max 2 MB"}), "Max 2 MB"},
        {barViewTexts::listed({"Max 2 MB", "JPG or PNG", "%1"}), "Max 2 MB, JPG or PNG, %1"},
        {barViewTexts::fileViewTip("files this site accepts"),
         "Showing files this site accepts. Click to change which files you can select"},
        {barViewTexts::moreActions(), "More actions"},
        {barViewTexts::imageActions(), "Image actions"},
        {barViewTexts::pdfActions(), "PDF actions"},
        {barViewTexts::fileActions(), "File actions"},
        {barViewTexts::selectAFileFirst(), "Select a file first."},
        {barViewTexts::appliedTogether(), "Switch on as many as you need. They're applied together."},
        {barViewTexts::resetToSuggested(), "Reset to suggested"},
        {barViewTexts::preparing(), "Preparing\u2026"},
        {barViewTexts::hideForThisDialog(), "Hide Vandrel for this dialog"},
        {barViewTexts::closeVandrel(), "Close Vandrel"},
        {barViewTexts::handingOverTitle(), "Handing over\u2026"},
        {barViewTexts::handingOverName(), "Handing over"},
        {barViewTexts::required(), "required"},
        {barViewTexts::checking(), "checking"},
        {barViewTexts::met(), "met"},
        {barViewTexts::notMet(), "not met"},
        {barViewTexts::detectedFromPage(), "Detected from the page"},
        {barViewTexts::checksAgainstRules(),
         "Vandrel checks it against the site's rules. Nothing changes until you upload."},
        {barViewTexts::pressTheButtonHere(),
         "To use the fixed file, press the button here. The dialog's Open sends the original."},
        {barViewTexts::resultFirst(), "Vandrel shows the result first. Nothing changes until you save."},
        {barViewTexts::show(), "Show"},
        {barViewTexts::heading(), "heading"},
        // The size group
        {barSettingsTexts::size(), "Size"},
        {barSettingsTexts::fitUnder(), "Fit under"},
        {barSettingsTexts::lowersQualityFirst(), "Lowers quality first, then pixels"},
        {barSettingsTexts::triesToGetUnder(), "Tries to get under your limit"},
        {barSettingsTexts::fitBetween(), "Fit between"},
        {barSettingsTexts::betweenTwoSizes(), "Between two sizes"},
        {barSettingsTexts::minimumSizeInKB(), "Minimum size in KB"},
        {barSettingsTexts::maximumSizeInKB(), "Maximum size in KB"},
        {barSettingsTexts::rangeDash(), "\u2013"},
        {barSettingsTexts::kilobytes(), "KB"},
        {barSettingsTexts::compress(), "Compress"},
        {barSettingsTexts::compression(), "Compression"},
        {barSettingsTexts::smallerFileSofterPictures(), "Smaller file, softer pictures"},
        {barSettingsTexts::fitUnderPicksTheLevel(), "Fit under picks the level"},
        {barSettingsTexts::compressionSmall(), "Small"},
        {barSettingsTexts::compressionMedium(), "Medium"},
        {barSettingsTexts::compressionStrong(), "Strong"},
        {barSettingsTexts::goSmallerAnyway(), "Go smaller anyway"},
        {barSettingsTexts::belowTheReadableSize(), "Below the readable size"},
        {barSettingsTexts::goSmaller(), "Go smaller"},
        // The dimensions group
        {barSettingsTexts::dimensions(), "Dimensions"},
        {barSettingsTexts::exactSize(), "Exact size"},
        {barSettingsTexts::widthByHeightInPixels(), "Width \u00d7 height in pixels"},
        {barSettingsTexts::widthInPixels(), "Width in pixels"},
        {barSettingsTexts::heightInPixels(), "Height in pixels"},
        {barSettingsTexts::timesSign(), "\u00d7"},
        {barSettingsTexts::printSize(), "Print size"},
        {barSettingsTexts::atDPI(300), "At 300 dpi"},
        {barSettingsTexts::atDPI(72), "At 72 dpi"},
        {barSettingsTexts::width(), "Width"},
        {barSettingsTexts::height(), "Height"},
        {barSettingsTexts::unit(), "Unit"},
        {barSettingsTexts::centimetres(), "cm"},
        {barSettingsTexts::inches(), "in"},
        {barSettingsTexts::whenTheShapeDiffers(), "When the shape differs"},
        {barSettingsTexts::crop(), "Crop"},
        {barSettingsTexts::fit(), "Fit"},
        {barSettingsTexts::pad(), "Pad"},
        {barSettingsTexts::cropHelp(), "Crop fills the size and trims the overflow."},
        {barSettingsTexts::fitHelp(), "Fit stretches the picture to the size."},
        {barSettingsTexts::padHelp(), "Pad keeps the whole picture and adds a border."},
        {barSettingsTexts::longestSide(), "Longest side"},
        {barSettingsTexts::scalesDownNeverUp(), "Scales down, never up"},
        {barSettingsTexts::pixels(1600), "1600 px"},
        {barSettingsTexts::pixels(4096), "4096 px"},
        {barSettingsTexts::rotate(), "Rotate"},
        {barSettingsTexts::appliedBeforeResizing(), "Applied before resizing"},
        {barSettingsTexts::dontRotate(), "Don't rotate"},
        {barSettingsTexts::clockwise90(), "90\u00b0 clockwise"},
        {barSettingsTexts::rotate180(), "180\u00b0"},
        {barSettingsTexts::counterclockwise90(), "90\u00b0 counterclockwise"},
        // The pages group
        {barSettingsTexts::pages(), "Pages"},
        {barSettingsTexts::mergeIntoOnePDF(), "Merge into one PDF"},
        {barSettingsTexts::inTheOrderListed(), "In the order they're listed"},
        {barSettingsTexts::extractPages(), "Extract pages"},
        {barSettingsTexts::keepsJustThese(), "Keeps just these, in order"},
        {barSettingsTexts::usePageNumbersLike(), "Use page numbers like 1-3, 5"},
        {barSettingsTexts::pagesToKeep(), "Pages to keep"},
        {barSettingsTexts::splitIntoSinglePages(), "Split into single pages"},
        {barSettingsTexts::oneFileForEveryPage(), "One file for every page"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

}  // namespace
}  // namespace vandrel::testing
