#pragma once

// What a main-window page hands its results over with: the drag handle, Copy and Save (with
// Ctrl+S), and the alert that shows when a save or copy failed. The Fix files page and every
// batch tool's footer use the same ones.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "app/main_window/hand_over.h"
#include "platform/async/lifetime.h"

class QPushButton;
class QShortcut;

namespace vandrel {

class DragHandle;

// The drag handle, Copy and Save, side by side, and Ctrl+S anywhere in the
// window while the row is shown. They work only while the source has
// something ready and no save holds the page; the count on the handle and the
// Save button's title follow the files ready. The page calls `refresh` when
// its source or its hand-over changed.
//
// Return saves too, but the page decides that, since it knows whether a text
// field has the keyboard. A button that goes grey with the focus on it (Save
// while a tool's save panel is up) has the focus back once it works again.
class HandOverRow : public QWidget {
public:
    HandOverRow(HandOver& handOver, HandOverSource& source, QWidget* parent = nullptr);
    ~HandOverRow() override;

    // What the Save button and Ctrl+S do: a save when one is possible.
    void save();
    bool canHandOver() const { return handOver_.canHandOver(source_); }
    void refresh();
    // The least height of Copy and Save.
    void setButtonHeight(int height);

private:
    void enableButtons(bool enabled);

    HandOver& handOver_;
    HandOverSource& source_;
    DragHandle* handle_;
    QPushButton* copy_;
    QPushButton* save_;
    QShortcut* saveShortcut_;
    // The button that had the focus as it went grey, and where Qt passed the focus on to.
    QPointer<QWidget> focusOwner_;
    QPointer<QWidget> focusPassedTo_;
};

// Shows a page's hand-over failure as a window-modal alert while it is set;
// closing the alert clears that failure (not a newer one), which lets a save
// waiting for it go on. A page that shares its hand-over with other pages
// shows the alert only while it is shown, and calls `follow` when it appears.
class HandOverFailureAlert {
public:
    enum class When { always, whileShown };

    HandOverFailureAlert(QWidget& page, HandOver& handOver, When when);
    ~HandOverFailureAlert();
    HandOverFailureAlert(const HandOverFailureAlert&) = delete;
    HandOverFailureAlert& operator=(const HandOverFailureAlert&) = delete;

    // Opens, replaces or closes the alert after the failure.
    void follow();

private:
    QWidget& page_;
    HandOver& handOver_;
    const When when_;
    QPointer<QMessageBox> alert_;
    std::optional<std::string> shown_;
    // The alert may finish while the page's parts go, after the lifetime has ended.
    Lifetime lifetime_;
};

}  // namespace vandrel
