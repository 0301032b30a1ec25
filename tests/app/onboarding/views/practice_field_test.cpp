/*
 * Puts a PracticeField into each practice state and checks what is seen and what a screen reader
 * is given. A state goes in through setState, and the results are read back from labels found by
 * object name, from the symbol name and from the accessible texts. Sizes depend on the locale, so
 * tests that compare a printed size set or pass one explicitly. The state test also saves a
 * picture of each state for people to look at, which no check depends on.
 */
#include "app/onboarding/views/practice_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>

#include "tests/support/named_child.h"

namespace vandrel {
namespace {

using testing::namedChild;
using PracticeState = OnboardingViewModel::PracticeState;
using Kind = PracticeState::Kind;

// Saves what the widget looks like now under the build folder, replacing an earlier picture of
// that name. The results of mkpath and save are ignored, so a folder that can't be written doesn't
// fail a test.
void screenshot(QWidget& widget, const QString& name) {
    // VANDREL_BINARY_DIR must be defined as a quoted string, because it is joined to the literal
    // after it at compile time.
    const QString folder = QStringLiteral(VANDREL_BINARY_DIR "/test-artifacts/onboarding");
    QDir().mkpath(folder);
    // Pending layout and paint events run first, so the picture shows the state just set.
    QApplication::processEvents();
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST(PracticeFieldTest, FiveStatesShowTheirIconTitleAndDetail) {
    struct Case {
        const char* name;
        PracticeState state;
        const char* symbol;
        const char* title;
        const char* detail;
        const char* description;  // as read out: the title, then the detail
    };
    const Case cases[] = {
        {"ready", PracticeState::of(Kind::ready), "square.and.arrow.up", "No file chosen", "", "No file chosen"},
        {"open", PracticeState::of(Kind::open), "hourglass", "Waiting for a file\u2026",
         "Pick the sample photo in the dialog.", "Waiting for a file\u2026. Pick the sample photo in the dialog."},
        {"accepted", PracticeState::accepted("sample-photo.jpg", 48'211), "checkmark.circle.fill", "Accepted",
         "The form got sample-photo.jpg, 48.2 KB. That's how Vandrel works on any site.",
         "Accepted. The form got sample-photo.jpg, 48.2 KB. That's how Vandrel works on any site."},
        {"not-accepted", PracticeState::notAccepted("The form wants a JPG, and this is a HEIC."), "xmark.circle.fill",
         "Not accepted", "The form wants a JPG, and this is a HEIC. Try again, and leave Vandrel's suggestions on.",
         "Not accepted. The form wants a JPG, and this is a HEIC. Try again, and leave Vandrel's suggestions on."},
        {"note", PracticeState::note("Finish the upload that's open in your browser first."), "square.and.arrow.up",
         "No file chosen", "", "No file chosen"},
    };
    for (const auto& c : cases) {
        // A new field for each case keeps one state's texts from carrying over into the next.
        PracticeField field;
        field.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        field.setState(c.state);
        // The height is asked for after setState, so it can take this state's detail text into
        // account.
        field.resize(480, field.sizeHint().height());
        field.show();
        EXPECT_EQ(field.symbolName().toStdString(), c.symbol) << c.name;
        EXPECT_EQ(namedChild<QLabel>(field, "practiceTitle")->text().toStdString(), c.title) << c.name;
        EXPECT_EQ(namedChild<QLabel>(field, "practiceDetail")->text().toStdString(), c.detail) << c.name;
        EXPECT_EQ(field.accessibleDescription().toStdString(), c.description) << c.name;
        EXPECT_EQ(field.accessibleName().toStdString(), "Passport photo: JPG, under 50 KB");
        screenshot(field, QStringLiteral("practice-field-") + QString::fromUtf8(c.name));
    }
}

// A kilobyte is 1000 bytes here: 48'211 / 1000 is 48.211, shown with one decimal as 48.2. The
// decimal stays when it is zero, as in 50.0, and the locale picks the point or the comma.
TEST(PracticeFieldTest, SizeFollowsTheLocale) {
    EXPECT_EQ(PracticeField::kilobytes(48'211, QLocale(QLocale::English, QLocale::UnitedStates)), "48.2 KB");
    EXPECT_EQ(PracticeField::kilobytes(48'211, QLocale(QLocale::German, QLocale::Germany)), "48,2 KB");
    EXPECT_EQ(PracticeField::kilobytes(50'000, QLocale(QLocale::English, QLocale::UnitedStates)), "50.0 KB");
}

// A file name may look like markup. text() returns the same string whether or not the label
// renders it as rich text, so the format is checked as well.
TEST(PracticeFieldTest, FileNamesShowLiterally) {
    PracticeField field;
    field.setState(PracticeState::accepted("<b>R&D<i>.jpg", 1000));
    EXPECT_NE(namedChild<QLabel>(field, "practiceDetail")->text().indexOf(QStringLiteral("<b>R&D<i>.jpg")), -1);
    // back() is the last label found, so the order of the field's labels decides which one is
    // checked.
    const auto* label = field.findChildren<QLabel*>().back();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace vandrel
