#pragma once

// How a page that takes dropped files answers a drag, shared by the Fix files
// page and the batch tools' screens so that both treat a drag the same way.

#include <QList>
#include <QUrl>
#include <functional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace vandrel {

// A drag that carries URLs is taken while the page is open to drops, and marks
// the page targeted until it leaves or drops; a drop hands its URLs on and is
// accepted when the page took them. Anything else is ignored, so it goes on to
// the widget below.
class DropTarget {
public:
    struct Page {
        std::function<bool()> isOpen;                       // takes drops now
        std::function<void(bool targeted)> setTargeted;     // shows or hides the drop mark
        std::function<bool(const QList<QUrl>& urls)> take;  // whether the page took the URLs
    };

    explicit DropTarget(Page page) : page_(std::move(page)) {}

    void enter(QDragEnterEvent* event);
    void move(QDragMoveEvent* event);
    void leave(QDragLeaveEvent* event);
    void drop(QDropEvent* event);

private:
    Page page_;
};

}  // namespace vandrel
