#pragma once

// Every sentence, label and button title the welcome window's views show, in
// one place for translators, as whole patterns with Qt's %1 and %2 where values
// go in.

#include <QCoreApplication>
#include <QString>

namespace vandrel::onboardingViewTexts {

// ---- The window's frame

inline QString browserWorksWithout() {
    return QCoreApplication::translate("OnboardingViews", "The browser works without this.");
}
inline QString skipForNow() { return QCoreApplication::translate("OnboardingViews", "Skip for now"); }
inline QString openVandrel() { return QCoreApplication::translate("OnboardingViews", "Open Vandrel"); }
inline QString done() { return QCoreApplication::translate("OnboardingViews", "Done"); }

// "Step 2 of 6": the progress dots as read out.
inline QString stepOf(int step, int steps) {
    return QCoreApplication::translate("OnboardingViews", "Step %1 of %2")
        .arg(QString::number(step), QString::number(steps));
}

// ---- Welcome and other apps

inline QString welcomeTitle() {
    return QCoreApplication::translate("OnboardingViews", "You're in. Let's set up Vandrel.");
}
inline QString openAtLogin() { return QCoreApplication::translate("OnboardingViews", "Open Vandrel when I log in"); }
inline QString otherAppsTitle() { return QCoreApplication::translate("OnboardingViews", "Work inside other apps too"); }
inline QString otherAppsMessage() {
    return QCoreApplication::translate(
        "OnboardingViews",
        "To show the bar in apps like Slack, Vandrel needs Accessibility permission. It uses this only to find Open "
        "dialogs and select the file you choose. It doesn't read your screen or what you type.");
}
// Said under the message before "Turn On" is pressed: here the switch is the whole desktop's.
inline QString turnOnScope() {
    return QCoreApplication::translate(
        "OnboardingViews",
        "Turn On switches on your desktop's accessibility service for every app, not only for Vandrel.");
}
inline QString accessibilityOn() { return QCoreApplication::translate("OnboardingViews", "Accessibility is on"); }

// ---- How it works

inline QString clickAnUploadField() {
    return QCoreApplication::translate("OnboardingViews", "Click an upload field. The bar appears.");
}
inline QString seeTheResult() {
    return QCoreApplication::translate("OnboardingViews", "See the result before anything changes. Then upload.");
}
inline QString alwaysReady() { return QCoreApplication::translate("OnboardingViews", "Vandrel is always ready."); }
inline QString whereTheBarSits() {
    return QCoreApplication::translate(
        "OnboardingViews", "In your browser the bar sits inside the Open dialog. In other apps it sits just below it.");
}
inline QString originalNeverChanged() {
    return QCoreApplication::translate("OnboardingViews",
                                       "The bar shows what the site will get. Your original file is never changed.");
}
inline QString toolsWithoutUpload() {
    return QCoreApplication::translate("OnboardingViews",
                                       "Open Vandrel for tools that work on files without an upload: Fix files, "
                                       "Convert, Compress, Resize, PDF tools and ZIP.");
}
inline QString barAppearsLabel() {
    return QCoreApplication::translate(
        "OnboardingViews",
        "An upload field is clicked, and the Open dialog appears with the Vandrel bar along its bottom.");
}
inline QString barFixesLabel() {
    return QCoreApplication::translate(
        "OnboardingViews",
        "In the bar, photo.heic at 3.1 MB is shown next to the fixed photo.jpg at 48 KB, marked ready to upload. "
        "Then the Convert & Upload button is pressed.");
}

// ---- Browsers and done

inline QString addToBrowser() { return QCoreApplication::translate("OnboardingViews", "Add Vandrel to your browser"); }
inline QString connected() { return QCoreApplication::translate("OnboardingViews", "Connected"); }
inline QString noBrowser() {
    return QCoreApplication::translate("OnboardingViews", "Vandrel will work through other apps.");
}
inline QString worksThroughOtherApps() {
    return QCoreApplication::translate("OnboardingViews", "Works through other apps");
}
inline QString ready() { return QCoreApplication::translate("OnboardingViews", "Vandrel is ready"); }
inline QString appearsWhenPicking() {
    return QCoreApplication::translate("OnboardingViews", "It'll appear whenever you pick a file.");
}

// "Add to Firefox": a browser's button.
inline QString addTo(const QString& browser) {
    return QCoreApplication::translate("OnboardingViews", "Add to %1").arg(browser);
}

// ---- Try it

inline QString tryItTitle() { return QCoreApplication::translate("OnboardingViews", "Try it now"); }
inline QString tryItMessage() {
    return QCoreApplication::translate(
        "OnboardingViews",
        "This practice form wants a passport photo as a JPG under 50 KB. Press Try It, pick the sample photo, and "
        "upload it the way you would on a real site.");
}
inline QString practiceFieldLabel() {
    return QCoreApplication::translate("OnboardingViews", "Passport photo: JPG, under 50 KB");
}
inline QString noFileChosen() { return QCoreApplication::translate("OnboardingViews", "No file chosen"); }
inline QString waitingForAFile() { return QCoreApplication::translate("OnboardingViews", "Waiting for a file\u2026"); }
inline QString pickTheSample() {
    return QCoreApplication::translate("OnboardingViews", "Pick the sample photo in the dialog.");
}
inline QString accepted() { return QCoreApplication::translate("OnboardingViews", "Accepted"); }
inline QString notAccepted() { return QCoreApplication::translate("OnboardingViews", "Not accepted"); }

// "48.0 KB": the size of what the practice form got, with the number as the locale writes it.
inline QString kilobytes(const QString& number) {
    return QCoreApplication::translate("OnboardingViews", "%1 KB").arg(number);
}

// "The form got photo.jpg, 48.0 KB. That's how Vandrel works on any site."
inline QString formGot(const QString& name, const QString& size) {
    return QCoreApplication::translate("OnboardingViews", "The form got %1, %2. That's how Vandrel works on any site.")
        .arg(name, size);
}

// "It's too large. Try again, and leave Vandrel's suggestions on.": the reason first.
inline QString tryAgain(const QString& reason) {
    return QCoreApplication::translate("OnboardingViews", "%1 Try again, and leave Vandrel's suggestions on.")
        .arg(reason);
}

// "Not quite. Try again, and leave Vandrel's suggestions on.": the practice
// field's state as read out, its title alone when there is no detail.
inline QString practiceDescription(const QString& title, const QString& detail) {
    if (detail.isEmpty()) return title;
    return QCoreApplication::translate("OnboardingViews", "%1. %2").arg(title, detail);
}

// ---- The example pictures: the welcome step's files and the How it works scenes

inline QString previewLabel() {
    return QCoreApplication::translate(
        "OnboardingViews",
        "An example: report.heic, 3.1 MB, is too large. After the fix, report.jpg, 48 KB, is ready to upload.");
}
inline QString previewOriginal() { return QCoreApplication::translate("OnboardingViews", "report.heic \u00b7 3.1 MB"); }
inline QString previewFixed() { return QCoreApplication::translate("OnboardingViews", "report.jpg \u00b7 48 KB"); }
inline QString sceneOriginal() { return QCoreApplication::translate("OnboardingViews", "photo.heic \u00b7 3.1 MB"); }
inline QString sceneConverted() { return QCoreApplication::translate("OnboardingViews", "photo.jpg \u00b7 48 KB"); }
inline QString tooLarge() { return QCoreApplication::translate("OnboardingViews", "Too large"); }
inline QString readyToUpload() { return QCoreApplication::translate("OnboardingViews", "Ready to upload"); }
inline QString nothingSelected() { return QCoreApplication::translate("OnboardingViews", "Nothing selected"); }
inline QString passportPhoto() { return QCoreApplication::translate("OnboardingViews", "Passport photo"); }
inline QString chooseFile() { return QCoreApplication::translate("OnboardingViews", "Choose file"); }
inline QString cancel() { return QCoreApplication::translate("OnboardingViews", "Cancel"); }
inline QString convertAndUpload() { return QCoreApplication::translate("OnboardingViews", "Convert & Upload"); }

}  // namespace vandrel::onboardingViewTexts
