#pragma once

// One named symbol of the design's symbol font, in a colour, cross-fading when it changes.

#include <optional>
#include <string>

#include <QColor>
#include <QSize>
#include <QWidget>

#include "design/design_color.h"

class QVariantAnimation;

namespace vandrel {

// One named symbol, centred, in a colour. Changing the symbol cross-fades and
// a pulse dims it in and out, both only while animations run.
class SymbolView : public QWidget {
public:
    SymbolView(double pixelSize, QSize box, QWidget* parent = nullptr);

    void setSymbol(const std::string& name);
    const std::string& symbol() const { return name_; }
    void setColor(const DesignColor* color);
    void setExplicitColor(std::optional<QColor> color);
    QColor color() const;
    void setPulsing(bool on);
    bool isPulsing() const { return pulsing_; }

    QSize sizeHint() const override { return box_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double pixelSize_;
    QSize box_;
    std::string name_;
    std::string previous_;
    const DesignColor* color_ = nullptr;
    std::optional<QColor> explicitColor_;
    bool pulsing_ = false;
    double fade_ = 1.0;   // share of the new symbol during a cross-fade
    double pulse_ = 1.0;  // opacity of the pulse
    QVariantAnimation* fadeAnimation_ = nullptr;
    QVariantAnimation* pulseAnimation_ = nullptr;
};

}  // namespace vandrel
