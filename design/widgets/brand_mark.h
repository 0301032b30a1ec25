#pragma once

// The product's mark as the bar's header and the application's windows draw it, read once from the
// program's built-in resources.

#include <QImage>
#include <QWidget>

namespace vandrel {

// The product's mark in a square of `size`; hidden from assistive technology.
class BrandMark : public QWidget {
public:
    explicit BrandMark(int size, QWidget* parent = nullptr);

    // The mark, read once from the program's resources; an empty image when
    // the resource is missing or unreadable.
    static const QImage& image();
    static QImage loadImage(const QString& resource);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vandrel
