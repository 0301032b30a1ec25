#include "platform/announcer/qt_announcer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>

namespace vandrel {
namespace {

class QtAnnouncerTest : public ::testing::Test {
protected:
    // Runs the event loop until `done` holds or `limit` passes.
    template <class Done>
    static bool runUntil(Done done, int limit = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The label is shown for each sentence (the bridge passes the showing on) and stays shown.
    static bool shown(QLabel* label) { return label->isVisible(); }
};

TEST_F(QtAnnouncerTest, TheSentenceIsANotificationShownOnceTheWindowIsActive) {
    QWidget window;
    window.resize(200, 100);
    QtAnnouncer announcer(&window);
    window.show();
    QWidget other;
    other.show();
    runUntil([] { return false; }, 300);
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(window.isActiveWindow());

    announcer.announce("3 files ready");
    EXPECT_FALSE(runUntil([&] { return shown(announcer.label()); }, 1200)) << "shown while the window is inactive";

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(runUntil([&] { return shown(announcer.label()); })) << "never shown once the window is active";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(announcer.label());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Notification);
    EXPECT_EQ(element->text(QAccessible::Name), "3 files ready");
    EXPECT_EQ(announcer.label()->size(), QSize(0, 0)) << "nothing is painted";
}

TEST_F(QtAnnouncerTest, TheSameSentenceAgainIsShownAgainAndAnEmptyOneIsNot) {
    QWidget window;
    QtAnnouncer announcer(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    announcer.announce("Diagnostics copied");
    ASSERT_TRUE(runUntil([&] { return shown(announcer.label()); }));
    // Hidden again before it is shown with the same words: a new showing, spoken again.
    bool hidden = false;
    struct HideWatch : QObject {
        bool* hidden;
        explicit HideWatch(bool* seen) : hidden(seen) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Hide) *hidden = true;
            return false;
        }
    } watch(&hidden);
    announcer.label()->installEventFilter(&watch);
    announcer.announce("Diagnostics copied");
    EXPECT_TRUE(runUntil([&] { return hidden && shown(announcer.label()); }));
    hidden = false;
    announcer.announce("");
    runUntil([] { return false; }, 1000);
    EXPECT_FALSE(hidden) << "an empty sentence is not shown";
}

// A window that floats beside another program's and never has the keyboard says its sentence while
// it shows, active or not; a hidden one says nothing, nor later what came while it was hidden.
TEST_F(QtAnnouncerTest, AWindowWithoutTheKeyboardSpeaksWhileItShows) {
    QWidget window;
    window.resize(200, 100);
    QtAnnouncer announcer(&window, QtAnnouncer::When::windowShown);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    announcer.announce("Said while hidden");
    window.show();
    runUntil([] { return false; }, 300);
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(window.isActiveWindow());
    EXPECT_FALSE(runUntil([&] { return shown(announcer.label()); }, 1000)) << "said what came while it was hidden";

    announcer.announce("zenity takes one file. Pick one file.");
    ASSERT_TRUE(runUntil([&] { return shown(announcer.label()); })) << "never said while it shows";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(announcer.label());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Notification);
    EXPECT_EQ(element->text(QAccessible::Name), "zenity takes one file. Pick one file.");

    // Two sentences in one burst are said together, the first not cut off by the next.
    announcer.label()->hide();
    announcer.announce("The file changed.");
    announcer.announce("Checked again.");
    ASSERT_TRUE(runUntil([&] { return shown(announcer.label()); }));
    EXPECT_EQ(announcer.label()->text(), "The file changed. Checked again.");
}

// A sentence is said once, for what the window shows as it is said. The window hidden and shown again
// (the bar beside the next dialog) shows no sentence again, whose showing the screen reader would say
// as news; nor says what was still waiting to be said when it hid, alone or before the next sentence.
TEST_F(QtAnnouncerTest, AWindowShownAgainSaysNothingOfWhatCameBefore) {
    for (const QtAnnouncer::When when : {QtAnnouncer::When::windowShown, QtAnnouncer::When::windowActive}) {
        SCOPED_TRACE(when == QtAnnouncer::When::windowShown ? "shown" : "active");
        QWidget window;
        window.resize(200, 100);
        QtAnnouncer announcer(&window, when);
        window.show();
        QApplication::setActiveWindow(&window);
        announcer.announce("The file changed after Vandrel checked it.");
        ASSERT_TRUE(runUntil([&] { return shown(announcer.label()); }));

        window.hide();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_FALSE(runUntil([&] { return shown(announcer.label()); }, 2000)) << "said again with the window";
    }

    QWidget window;
    window.resize(200, 100);
    QtAnnouncer announcer(&window, QtAnnouncer::When::windowShown);
    window.show();
    announcer.announce("The file changed after Vandrel checked it.");
    window.hide();
    window.show();
    EXPECT_FALSE(runUntil([&] { return shown(announcer.label()); }, 2000)) << "said once the window showed again";
    announcer.announce("Checked again.");
    ASSERT_TRUE(runUntil([&] { return shown(announcer.label()); }));
    EXPECT_EQ(announcer.label()->text(), "Checked again.");
}

// The active window's announcer is made again for another window: nothing of the first stays
// behind in the first window to say its sentence late, or to call back the announcer that is gone.
TEST_F(QtAnnouncerTest, AnnouncingInAnotherWindowLeavesNothingInTheFirst) {
    const std::function<void(const std::string&)> announce = announceInActiveWindow();
    QWidget first;
    first.show();
    QWidget second;
    second.show();
    runUntil([] { return false; }, 300);
    QApplication::setActiveWindow(&first);
    announce("Saved");
    QApplication::setActiveWindow(&second);
    announce("3 files ready");
    EXPECT_TRUE(first.findChildren<QLabel*>().isEmpty()) << "the first window keeps its announcer's label";
    const QList<QLabel*> labels = second.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    ASSERT_TRUE(runUntil([&] { return shown(labels.front()); }));
    EXPECT_EQ(labels.front()->text(), "3 files ready");

    // Back in the first window, past the wait a sentence takes: nothing of its own is said there.
    QApplication::setActiveWindow(&first);
    runUntil([] { return false; }, 2000);
    EXPECT_TRUE(first.findChildren<QLabel*>().isEmpty());
}

}  // namespace
}  // namespace vandrel

// One application for the run, ended before the program's own statics go.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
