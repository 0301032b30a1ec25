/*
 * Measures and places items on as many lines as the width needs. The height reported for a width
 * and the final placement both come from arrange(), so they agree on where lines break. Items that
 * report themselves empty, as hidden widgets do, take neither room nor spacing.
 */
#include "design/widgets/wrapping_row.h"

#include <QWidget>
#include <algorithm>

namespace vandrel {

WrappingRowLayout::WrappingRowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    // arrange() fills the whole rectangle it is given and reads no margins, so they are set to
    // zero.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() giving null once the list is empty ends the loop.
WrappingRowLayout::~WrappingRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingRowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrappingRowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int WrappingRowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The size with everything on one line: widths 40 and 60 with a spacing of 8 give 108.
QSize WrappingRowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? horizontalSpacing_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    return {width, height};
}

QSize WrappingRowLayout::minimumSize() const {
    QSize least;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) least = least.expandedTo(item->sizeHint());
    }
    return least;
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRowLayout::arrange(const QRect& rect, bool place) const {
    int top = rect.top();
    int index = 0;
    while (index < items_.size()) {
        // One line: as many items as fit whole, at least one.
        QList<QLayoutItem*> line;
        int lineWidth = 0;
        int lineHeight = 0;
        for (; index < items_.size(); ++index) {
            QLayoutItem* item = items_[index];
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            const int wanted = lineWidth + (line.isEmpty() ? 0 : horizontalSpacing_) + hint.width();
            // In a width of 100 with a spacing of 10, items 40, 40 and 30 wide reach 40, 90 and
            // 130: the third breaks off, and index stays on it to open the next line.
            if (!line.isEmpty() && wanted > rect.width()) break;
            line.append(item);
            lineWidth = wanted;
            lineHeight = std::max(lineHeight, hint.height());
        }
        // Nothing but empty items was left, so no further line is counted.
        if (line.isEmpty()) break;
        if (place) {
            int left = rect.left();
            for (QLayoutItem* item : line) {
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(left, top + (lineHeight - hint.height()) / 2), hint));
                left += hint.width() + horizontalSpacing_;
            }
        }
        top += lineHeight + verticalSpacing_;
    }
    // Spacing was added after the last line too and comes off here; without any line the result is
    // held at 0.
    return std::max(0, top - rect.top() - verticalSpacing_);
}

}  // namespace vandrel
