/*
 * Paints one image, shared by all marks and loaded on first use, scaled to the widget's fixed
 * square.
 */
#include "design/widgets/brand_mark.h"

#include <QPainter>

// Stands outside the namespace because Q_INIT_RESOURCE declares the resource's initialiser where
// it is expanded; within vandrel the name would not link.
static void initWidgetResources() { Q_INIT_RESOURCE(widgets); }

namespace vandrel {

BrandMark::BrandMark(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

QImage BrandMark::loadImage(const QString& resource) {
    QImage mark(resource);
    return mark.isNull() ? QImage() : mark;
}

const QImage& BrandMark::image() {
    static const QImage mark = [] {
        initWidgetResources();
        return loadImage(QStringLiteral(":/widgets/BrandMark.png"));
    }();
    return mark;
}

void BrandMark::paintEvent(QPaintEvent*) {
    const QImage& mark = image();
    if (mark.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), mark);
}

}  // namespace vandrel
