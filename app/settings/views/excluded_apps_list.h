#pragma once

// The list of the apps a person asked Vandrel to leave alone, on the Apps settings page: a row for
// each app with its icon, its name and a button that removes it, made only for the rows in sight.

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_view_model.h"

class QAbstractButton;
class QKeyEvent;
class QMouseEvent;

namespace vandrel {

class ExcludedAppRow;
class ExcludedAppPictures;

// The apps' rows: the app's icon (a dashed placeholder without one) and name, and at the row's end
// a borderless remove button read "Remove <name>". A settings file may list thousands (damaged, or
// written by a script): only the rows in sight have widgets, which go to other rows as the list
// scrolls, and the list shows a few rows at a time so the page around it stays in reach.
//
// Each remove button is a Tab stop, in reading order, the list scrolling to the one Tab reaches; Up
// and Down go to the row above or below, Page Up and Page Down a list's height, Home and End to the
// first and last rows, and Ctrl+Tab and Ctrl+Shift+Tab leave the list at once; Shift+Tab from below
// comes in at the last app. Space and Return press a button, as do Delete and Backspace, one app a
// press however long the key is held. After a removal the keyboard goes to the row that took the
// removed one's place, or the one above when the last went. The clicks of a double click remove one
// app: the second one would land on the row that slid under the pointer.
class ExcludedAppsList : public QAbstractScrollArea {
public:
    // The rows the list shows before it scrolls.
    static constexpr int shownRows = 10;

    explicit ExcludedAppsList(QWidget* parent = nullptr);
    ~ExcludedAppsList() override;

    void setApps(std::vector<SettingsViewModel::ExcludedApp> apps);
    const std::vector<SettingsViewModel::ExcludedApp>& apps() const { return apps_; }
    // Called with the app's id, on the next turn of the event loop: the row asking may go with it.
    void setOnRemove(std::function<void(const std::string&)> onRemove) { onRemove_ = std::move(onRemove); }

    // The remove button of a row in sight (or of the row the keyboard is on); null for any other.
    QAbstractButton* removeButton(int row) const;
    // Scrolls the list until the row is whole in sight.
    void scrollToRow(int row);
    // Puts the keyboard on the row's remove button, scrolled into sight.
    void focusRow(int row, Qt::FocusReason reason);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    int rowHeight() const;
    ExcludedAppRow* rowOf(const QObject* button) const;
    // The row whose remove button has the keyboard in this window; -1 when none has.
    int keyboardRow() const;
    void updateScrollRange();
    // Gives the rows in sight (and the keyboard's row) their widgets; the keyboard goes to its row's
    // button before any widget it leaves is hidden.
    void layoutRows();
    void orderTabStops(std::vector<ExcludedAppRow*> shown);
    ExcludedAppRow* makeRow();
    void remove(int row);
    bool leave(bool forward);
    bool keyOnRow(const ExcludedAppRow& widget, const QKeyEvent& key);
    // Space, Return, Delete and Backspace with no modifier: a row's button acts on their press.
    static bool removesOnPress(const QKeyEvent& key);
    // Whether a press on a remove button is a repeat of the one before: the second click of a
    // double click, or a click as quick on the same spot.
    bool repeatsLastPress(const QMouseEvent& press);

    std::vector<SettingsViewModel::ExcludedApp> apps_;
    std::vector<ExcludedAppRow*> rows_;  // every row widget made, in sight or waiting
    std::unique_ptr<ExcludedAppPictures> pictures_;
    int keyboardRow_ = -1;                                // kept while the keyboard is on it, in sight or not
    Qt::FocusReason focusReason_ = Qt::OtherFocusReason;  // how the keyboard comes to its row
    std::function<void(const std::string&)> onRemove_;
    struct Press {
        std::uint64_t time = 0;
        QPointF place;
    };
    std::optional<Press> lastPress_;
};

}  // namespace vandrel
