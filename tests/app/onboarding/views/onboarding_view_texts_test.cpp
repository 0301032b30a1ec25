/*
 * Pins the exact English wording that the functions in onboardingViewTexts return. Each test
 * builds a table of pairs, a produced text and the sentence expected, and then one loop compares
 * them. The texts are made while the table is built, so the loop sees finished strings and the
 * order of rows doesn't matter. A change of wording has to be made in the text function and in its
 * row here together.
 */
#include "app/onboarding/views/onboarding_view_texts.h"

#include <gtest/gtest.h>

namespace vandrel::testing {
namespace {

// The exact English of every text of the welcome window's views, and a name's
// own "%1" or "%2" kept as written rather than read as a placeholder.
TEST(OnboardingViewTexts, WholeSentencesInEnglish) {
    namespace t = onboardingViewTexts;
    struct Case {
        QString text;
        QString english;
    };
    // Most rows take no argument; the last ones show how arguments are placed. In
    // formGot("%2.jpg", "%1") a chain of two arg() calls would first give "%2.jpg, %2" and then
    // "%1.jpg, %1", so the values have to go in at one time. practiceDescription joins title and
    // detail with a full stop and a space, and leaves both out when the detail is empty.
    const Case cases[] = {
        {t::browserWorksWithout(), "The browser works without this."},
        {t::skipForNow(), "Skip for now"},
        {t::openVandrel(), "Open Vandrel"},
        {t::done(), "Done"},
        {t::welcomeTitle(), "You're in. Let's set up Vandrel."},
        {t::openAtLogin(), "Open Vandrel when I log in"},
        {t::otherAppsTitle(), "Work inside other apps too"},
        {t::otherAppsMessage(),
         "To show the bar in apps like Slack, Vandrel needs Accessibility permission. It uses this only to "
         "find Open dialogs and select the file you choose. It doesn't read your screen or what you type."},
        {t::accessibilityOn(), "Accessibility is on"},
        {t::clickAnUploadField(), "Click an upload field. The bar appears."},
        {t::seeTheResult(), "See the result before anything changes. Then upload."},
        {t::alwaysReady(), "Vandrel is always ready."},
        {t::whereTheBarSits(),
         "In your browser the bar sits inside the Open dialog. In other apps it sits just below it."},
        {t::originalNeverChanged(), "The bar shows what the site will get. Your original file is never changed."},
        {t::toolsWithoutUpload(),
         "Open Vandrel for tools that work on files without an upload: Fix files, Convert, Compress, Resize, "
         "PDF tools and ZIP."},
        {t::barAppearsLabel(),
         "An upload field is clicked, and the Open dialog appears with the Vandrel bar along its bottom."},
        {t::barFixesLabel(),
         "In the bar, photo.heic at 3.1 MB is shown next to the fixed photo.jpg at 48 KB, marked ready to "
         "upload. Then the Convert & Upload button is pressed."},
        {t::addToBrowser(), "Add Vandrel to your browser"},
        {t::connected(), "Connected"},
        {t::noBrowser(), "Vandrel will work through other apps."},
        {t::worksThroughOtherApps(), "Works through other apps"},
        {t::ready(), "Vandrel is ready"},
        {t::appearsWhenPicking(), "It'll appear whenever you pick a file."},
        {t::tryItTitle(), "Try it now"},
        {t::tryItMessage(),
         "This practice form wants a passport photo as a JPG under 50 KB. Press Try It, pick the sample "
         "photo, and upload it the way you would on a real site."},
        {t::practiceFieldLabel(), "Passport photo: JPG, under 50 KB"},
        {t::noFileChosen(), "No file chosen"},
        {t::waitingForAFile(), "Waiting for a file\u2026"},
        {t::pickTheSample(), "Pick the sample photo in the dialog."},
        {t::accepted(), "Accepted"},
        {t::notAccepted(), "Not accepted"},
        {t::stepOf(2, 6), "Step 2 of 6"},
        {t::addTo("Firefox"), "Add to Firefox"},
        {t::kilobytes("48.0"), "48.0 KB"},
        {t::formGot("photo.jpg", "48.0 KB"), "The form got photo.jpg, 48.0 KB. That's how Vandrel works on any site."},
        {t::formGot("%2.jpg", "%1"), "The form got %2.jpg, %1. That's how Vandrel works on any site."},
        {t::tryAgain("It's too large."), "It's too large. Try again, and leave Vandrel's suggestions on."},
        {t::practiceDescription("Accepted", ""), "Accepted"},
        {t::practiceDescription("Not accepted", "Too large."), "Not accepted. Too large."},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every row that differs.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

// The exact English of the example pictures' names, tags and buttons.
TEST(OnboardingViewTexts, ExamplePicturesInEnglish) {
    namespace t = onboardingViewTexts;
    struct Case {
        QString text;
        QString english;
    };
    // The preview texts name report.* and the scene texts photo.*, with the same 3.1 MB and 48 KB,
    // so swapping the two pictures' texts fails here. previewLabel spells out the names and sizes
    // of previewOriginal and previewFixed in a sentence, so these three have to change together.
    const Case cases[] = {
        {t::previewLabel(),
         "An example: report.heic, 3.1 MB, is too large. After the fix, report.jpg, 48 KB, is ready to upload."},
        {t::previewOriginal(), "report.heic \u00b7 3.1 MB"},
        {t::previewFixed(), "report.jpg \u00b7 48 KB"},
        {t::sceneOriginal(), "photo.heic \u00b7 3.1 MB"},
        {t::sceneConverted(), "photo.jpg \u00b7 48 KB"},
        {t::tooLarge(), "Too large"},
        {t::readyToUpload(), "Ready to upload"},
        {t::nothingSelected(), "Nothing selected"},
        {t::passportPhoto(), "Passport photo"},
        {t::chooseFile(), "Choose file"},
        {t::cancel(), "Cancel"},
        {t::convertAndUpload(), "Convert & Upload"},
    };
    // Failures in any row point at this same line; the compared values are what tells the rows
    // apart.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

}  // namespace
}  // namespace vandrel::testing
