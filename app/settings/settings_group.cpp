/*
 * Builds an empty framed panel and hands back both the frame, owned by `parent`, and the layout
 * for its rows, owned by the frame.
 */
#include "app/settings/settings_group.h"

#include <QPalette>

#include "design/tokens.h"

namespace vandrel {

QFrame* settingsGroup(QWidget* parent, QVBoxLayout*& rows) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    // A widget fills itself with its background role only when this is on.
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    rows = new QVBoxLayout(frame);
    rows->setContentsMargins(Spacing::cardHorizontal - 6, 10, Spacing::cardHorizontal - 6, 10);
    rows->setSpacing(8);
    return frame;
}

}  // namespace vandrel
