/*
 * Writes files and text through QtClipboard and reads them back from Qt's own clipboard, to check
 * the formats that other programs would find there.
 */
#include "platform/clipboard/qt_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vandrel {
namespace {

class QtClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication needs argc and argv for as long as it lives, so they are static like the
        // application, which must exist before the clipboard is used.
        static int argc = 1;
        static char name[] = "qt_clipboard_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
};

TEST_F(QtClipboardTest, FilesGoAsUriListGnomeCopiedFilesAndPlainPaths) {
    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.writeFiles({"/tmp/a b.jpg", "/tmp/R&D.png"}));
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->urls(), (QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/R&D.png")}));
    // The first line names the action and the URIs follow; the space becomes %20 while & stays as
    // it is.
    EXPECT_EQ(held->data("x-special/gnome-copied-files"),
              QByteArray("copy\nfile:///tmp/a%20b.jpg\nfile:///tmp/R&D.png"));
    EXPECT_EQ(held->text(), QString("/tmp/a b.jpg\n/tmp/R&D.png"));
}

TEST_F(QtClipboardTest, TextReplacesFilesAndNothingToCopyIsRefused) {
    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.writeFiles({"/tmp/a.jpg"}));
    ASSERT_TRUE(clipboard.writeText("Vandrel 1.0 (1)"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->urls().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Vandrel 1.0 (1)");
    // A refused write must leave the earlier text in place.
    EXPECT_FALSE(clipboard.writeFiles({}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Vandrel 1.0 (1)");
}

}  // namespace
}  // namespace vandrel
