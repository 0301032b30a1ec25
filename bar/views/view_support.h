#pragma once

// What the bar's views draw with beside the widget kit: the spinner and the press look of a chip.

#include <optional>

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vandrel {

// An indeterminate progress spinner: an arc that turns while animations run.
class Spinner : public QWidget {
public:
    Spinner(int side, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int side_;
    std::optional<QColor> color_;
    int angle_ = 90;
    QVariantAnimation* turn_ = nullptr;
};

// The pressed and disabled look of a chip: scale and opacity.
struct PressLook {
    double scale = 1.0;
    double opacity = 1.0;
    friend bool operator==(const PressLook&, const PressLook&) = default;
};
PressLook pressLook(bool enabled, bool pressed, bool reduceMotion);

}  // namespace vandrel
