/*
 * Turns a left press followed by a move into one drag of files, whose paths are asked for through
 * urls_ only at that moment. The press stores a point, the move measures from it and clears it,
 * and the outcome of startDrag_ or runDrag goes to finished_. The count and the enabled state both
 * feed refreshLook, which keeps name, opacity and cursor in step with them. sizeHint and
 * paintEvent walk the same row of icon, title and count.
 */
#include "design/widgets/drag_handle.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "design/design_color.h"
#include "design/symbols.h"
#include "design/widgets/widget_texts.h"
#include "platform/texts/text_format.h"
#include "platform/texts/texts.h"

namespace vandrel {

namespace {

constexpr int iconSide = 32;

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

DragHandle::DragHandle(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(fromView(texts::platformText(texts::PlatformText::dragResultHelp)).toHtmlEscaped());
    setAccessibleDescription(fromView(texts::platformText(texts::PlatformText::dragResultHint)));
    // refreshLook casts the graphics effect without checking for null, so the effect must be set
    // before its first call. The widget owns it.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    refreshLook();
}

// Index 2 gives 8, while 4 and 9 both give 16, which bounds the size of the drag picture.
int DragHandle::iconOffset(std::size_t index) { return static_cast<int>(std::min<std::size_t>(index, 4)) * 4; }

// A page sets both after each of its results: the handle is drawn again only when they change.
void DragHandle::setCount(long long count) {
    if (count == count_) return;
    count_ = count;
    refreshLook();
    // The digits are part of sizeHint and the size policy is fixed, so the layout has to ask
    // again.
    updateGeometry();
}

void DragHandle::setDragEnabled(bool enabled) {
    // Disabling drops a pending press, so that enabling again before the next move cannot start a
    // drag from it.
    if (!enabled) pressPoint_.reset();
    if (enabled == enabled_) return;
    enabled_ = enabled;
    refreshLook();
}

QString DragHandle::accessibleLabel() const {
    return widgetTexts::dragResultName(QString::fromStdString(texts::fileCount(count_)));
}

void DragHandle::refreshLook() {
    setAccessibleName(accessibleLabel());
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(enabled_ ? 1.0 : 0.5);
    if (enabled_) {
        setCursor(Qt::OpenHandCursor);
    } else {
        unsetCursor();
    }
    update();
}

QSize DragHandle::sizeHint() const {
    QFont small = font();
    small.setPointSizeF(11 * 0.75);
    // Left padding, icon, gap, title and right padding: paintEvent steps x through the same
    // distances, so change both together.
    int width = 10 + 16 + 8 + fontMetrics().horizontalAdvance(widgetTexts::dragResult()) + 10;
    if (count_ >= 1) width += 8 + QFontMetrics(small).horizontalAdvance(QString::number(count_));
    return {width, 28};
}

void DragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path; the half-pixel inset keeps the whole outline inside
    // the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, DesignColor::quaternary().resolve(palette(), 0.6));
    painter.setPen(QPen(DesignColor::separator().resolve(palette()), 1));
    painter.drawPath(path);

    int x = 10;
    Symbols::draw(painter, QRectF(x, (height() - 16) / 2.0, 16, 16), "doc.fill",
                  DesignColor::secondary().resolve(palette()), 16);
    x += 16 + 8;
    painter.setPen(palette().color(QPalette::WindowText));
    const QString title = widgetTexts::dragResult();
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += fontMetrics().horizontalAdvance(title) + 8;
    if (count_ >= 1) {
        QFont digits = font();
        // pointSizeF() is -1 for a font set in pixels; the lower bound keeps the size above zero,
        // as Qt requires.
        digits.setPointSizeF(std::max(1.0, font().pointSizeF() * 11.0 / 13.0));
        digits.setStyleHint(QFont::Monospace);
        painter.setFont(digits);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(count_));
    }
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressPoint_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
    pressPoint_.reset();
    QWidget::mouseReleaseEvent(event);
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!enabled_ || !pressPoint_) return;
    const QPointF moved = event->position() - QPointF(*pressPoint_);
    // The distance is the straight line: 3 across and 2 down (3.6) is still a click, 3 and 3 (4.2)
    // starts the drag.
    if (std::hypot(moved.x(), moved.y()) < dragDistance) return;
    pressPoint_.reset();  // one press starts at most one drag
    const std::vector<std::filesystem::path> files = urls_();
    // An empty list uses up the press too, and finished_ is not called.
    if (files.empty()) return;
    const bool dropped = startDrag_ ? startDrag_(files) : runDrag(files);
    finished_(dropped);
}

// Blocks until the drag ends. `files` must not be empty, since size() - 1 would wrap round;
// mouseMoveEvent sees to that.
bool DragHandle::runDrag(const std::vector<std::filesystem::path>& files) {
    QList<QUrl> urls;
    for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    auto* data = new QMimeData;
    data->setUrls(urls);

    // The files' icons, stacked diagonally.
    const int spread = iconOffset(files.size() - 1);
    QPixmap stack(iconSide + spread, iconSide + spread);
    stack.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&stack);
        QFileIconProvider icons;
        // Goes from last to first so that the first file's icon ends on top. Three files have a
        // spread of 8 and are drawn at (8, 0), (4, 4) and (0, 8).
        for (std::size_t i = files.size(); i-- > 0;) {
            const int h = iconOffset(i);
            const QIcon icon = icons.icon(QFileInfo(QString::fromStdString(files[i].string())));
            painter.drawPixmap(h, spread - h, icon.pixmap(iconSide, iconSide));
        }
    }
    // The drag takes ownership of the mime data, and Qt disposes of the drag object itself after
    // exec().
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(stack);
    // The pointer holds the first file's icon by its centre, at the lower left of the stack.
    drag->setHotSpot(QPoint(iconSide / 2, spread + iconSide / 2));
    // Copy is the only action offered, so a target is never invited to move the files away;
    // IgnoreAction means nothing took them.
    return drag->exec(Qt::CopyAction, Qt::CopyAction) != Qt::IgnoreAction;
}

}  // namespace vandrel
