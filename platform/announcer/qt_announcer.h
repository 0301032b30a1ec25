#pragma once

// Announcements through Qt's accessibility bridge.

#include "platform/announcer/announcer.h"

class QLabel;
class QWidget;

namespace vandrel {

// Announces through the accessibility bridge: the text goes into a label that
// is present for assistive technology but not painted (zero size, no visible
// text area), which then raises an Alert event, so Orca reads it out once.
class QtAnnouncer final : public Announcer {
public:
    // The label becomes a child of `host` (the window whose screens announce).
    explicit QtAnnouncer(QWidget* host);

    void announce(const std::string& text) override;

    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

}  // namespace vandrel
