/*
 * Translates Qt's drag events into calls on the page's callbacks.
 */
#include "design/drop_target.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace vandrel {

void DropTarget::enter(QDragEnterEvent* event) {
    if (!page_.isOpen() || !event->mimeData()->hasUrls()) return event->ignore();
    event->acceptProposedAction();
    page_.setTargeted(true);
}

void DropTarget::move(QDragMoveEvent* event) {
    // Asked again on each move, since the page may close to drops while a drag is over it.
    if (!page_.isOpen() || !event->mimeData()->hasUrls()) return event->ignore();
    event->acceptProposedAction();
}

void DropTarget::leave(QDragLeaveEvent* event) {
    page_.setTargeted(false);
    event->accept();
}

void DropTarget::drop(QDropEvent* event) {
    // Cleared before the URLs are offered, so the mark goes whether or not the page takes them.
    page_.setTargeted(false);
    if (page_.take(event->mimeData()->urls())) return event->acceptProposedAction();
    event->ignore();
}

}  // namespace vandrel
