#pragma once

// What every bar view draws with: fonts in design points, Qt strings from our UTF-8 texts made
// safe for buttons and tooltips, and the text line, symbol, spinner and press look the views share.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "design/design_color.h"

class QVariantAnimation;

namespace vandrel {

// The system font at a size in design points (one logical pixel each at the
// design's desktop font size), following the desktop's font size.
QFont uiFont(double size, QFont::Weight weight = QFont::Normal);

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Text from data or the design made safe for a button or menu item: Qt takes a
// lone '&' for a shortcut marker ("Convert & Upload"), so each one is doubled.
QString mnemonicSafe(std::string_view text);

// A tooltip that shows `text` literally: Qt takes a tooltip that looks like
// markup for rich text, so such text is escaped (line breaks kept).
QString plainToolTip(const QString& text);

// The keyboard's way through a window. Widgets made after their neighbours would come last in the
// Tab order; these put them where they are read.
// The first widget inside `root` that Tab stops on; none when there is none.
QWidget* firstTabStop(QWidget* root);
// Puts `widgets`, in their order, just before `next` in its window's Tab order.
void placeInTabOrderBefore(const std::vector<QWidget*>& widgets, QWidget* next);

// One line of plain text drawn in a colour, cut with an ellipsis where it
// lacks room: at the end, or in the middle for names whose start and
// extension both matter. It asks for its whole width and accepts less; cut,
// it shows the whole text as its tooltip.
class TextLine : public QWidget {
public:
    explicit TextLine(QFont font, const DesignColor* color = nullptr, Qt::TextElideMode elide = Qt::ElideRight,
                      QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const DesignColor* color);
    void setExplicitColor(std::optional<QColor> color);
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn at the current width.
    QString displayedText() const;
    int fullWidth() const;
    // Whether the line is too narrow for its whole text.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    const DesignColor* color_;
    std::optional<QColor> explicitColor_;
    Qt::TextElideMode elide_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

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
