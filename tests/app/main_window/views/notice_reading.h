#pragma once

// How a page's notice must read: whole in the room it has, or shortened where a person can still
// tell what it says and hear all of it.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "app/main_window/views/main_window_view.h"
#include "engines/file_failure.h"
#include "tests/support/cut_texts.h"

namespace vandrel::testing {

// The main window's least width (960) less its widest sidebar and the splitter's handle: the
// narrowest a page gets.
inline constexpr int leastPageWidth = 960 - MainWindowView::sidebarMaximum - 1;

// The long file names a notice meets: one word longer than a line, and many short words.
inline const std::vector<std::string> longNoticeNames = {
    "IMG_20240601_143210_from_the_camera_roll_of_a_very_long_summer_holiday_by_the_sea.png",
    "Holiday by the lake with the whole family, day 3 of 14, edited for the printed album.png",
};

// The notice of a page that checks `name` again, which changed after it was checked.
inline QString changedNoticeOf(const std::string& name) {
    return QString::fromStdString(checkingChangedAgainNotice("/in/" + name));
}

// `notice` lies inside `page` and shows its words in at most two lines, no line cut above, below
// or beside. It reads `whole` to a person: whole when it fits, else shortened with "…" in the
// file's name first (its start and extension kept) and the sentence after the name kept, and whole
// in its tooltip and in what a screen reader reads of `spoken`.
inline void expectNoticeReads(const QLabel& notice, const QString& whole, const QString& name, const QWidget& page,
                              const QWidget& spoken) {
    ASSERT_TRUE(notice.isVisibleTo(&page));
    const QRect place(notice.mapTo(&page, QPoint(0, 0)), notice.size());
    EXPECT_TRUE(page.rect().contains(place)) << "inside the page";
    const QRect words = wordsRoom(notice);
    EXPECT_LE(words.height(), notice.contentsRect().height()) << "no line cut above or below";
    EXPECT_LE(words.width(), notice.contentsRect().width()) << "no line cut beside";
    EXPECT_LE(words.height(), linesHeight(notice, 2)) << "at most two lines";

    const QString shown = notice.text();
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&spoken));
    ASSERT_NE(reading, nullptr);
    EXPECT_TRUE(reading->text(QAccessible::Name).contains(whole)) << reading->text(QAccessible::Name).toStdString();
    if (shown == whole) return;
    const qsizetype opening = whole.indexOf(QChar(0x201C));
    const qsizetype closing = whole.indexOf(QChar(0x201D));
    ASSERT_TRUE(opening >= 0 && closing > opening);
    const QString before = whole.left(opening + 1);
    const QString after = whole.mid(closing);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "shortened with an ellipsis";
    EXPECT_TRUE(shown.startsWith(before + name.left(2))) << "the name's start: " << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(name.right(4) + after))
        << "the name's end and the sentence after it: " << shown.toStdString();
    EXPECT_EQ(notice.toolTip(), whole);
}

}  // namespace vandrel::testing
