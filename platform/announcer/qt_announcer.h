#pragma once

// Announcements through Qt's accessibility bridge.

#include <functional>
#include <string>

#include "platform/announcer/announcer.h"

class QLabel;

class QTimer;
class QWidget;

namespace vandrel {

// Announces through the accessibility bridge as a notification: the text goes into a label that
// is present for assistive technology but not painted (zero size), whose role is a notification,
// and the label is shown afresh. Qt's bridge passes the showing on as a state change, and Orca
// speaks a notification that comes into view ("notification, 3 files ready") and keeps it in its
// list of notifications. (Qt 6.4's bridge passes no Alert event on, and has no announcement event.)
//
// A screen reader drops such events while a flood of others comes in, as when a window becomes
// active again after a panel closed: the sentence is shown once the host's window is active and
// has been for a moment, so it is spoken after the focus.
//
// A window that floats beside another program's and never takes the keyboard by itself (the bar
// beside an Open dialog) says its sentences while it shows instead, once the burst of its own
// changes and of the other program's that came with the news has passed: a screen reader speaks a
// notification of any program, the one in front or not.
class QtAnnouncer final : public Announcer {
public:
    enum class When { windowActive, windowShown };

    // The label becomes a child of `host` (the window whose screens announce).
    explicit QtAnnouncer(QWidget* host, When when = When::windowActive);
    ~QtAnnouncer() override;
    QtAnnouncer(const QtAnnouncer&) = delete;
    QtAnnouncer& operator=(const QtAnnouncer&) = delete;

    void announce(const std::string& text) override;

    QLabel* label() const { return label_; }

private:
    void showPending();
    void windowHidden();
    bool maySpeak() const;

    When when_;
    QLabel* label_;  // none once the host window is gone
    QTimer* settle_;
    std::string pending_;
};

// Says a sentence through the active window, its announcer made again when that window changes;
// nothing while no window of ours is active.
std::function<void(const std::string&)> announceInActiveWindow();

}  // namespace vandrel
