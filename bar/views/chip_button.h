#pragma once

// The capsule button of the bar's action row. It is drawn by hand so that its on and off looks,
// badge, spinner and pressed scale follow the design rather than the desktop's style.

#include <optional>
#include <string>

#include <QAbstractButton>

#include "design/display_preferences.h"

class QVariantAnimation;

namespace vandrel {

class Spinner;

// A button drawn as a chip of the action row: a capsule that is on (accent
// fill, white label) or off (faint fill, hairline border that darkens under
// the pointer). The caller decides what is on. The whole capsule takes clicks.
// A checkable chip is a switch: its checked state follows what the caller
// sets as on, never a click by itself, so assistive tools read the real state
// (Qt presents a checkable button as a check box).
class ChipButton : public QAbstractButton {
public:
    ChipButton(bool isOn, int horizontalPadding, QWidget* parent = nullptr);

    void setOn(bool isOn);
    bool isOn() const { return isOn_; }
    // Drawn before the title; empty draws none.
    void setSymbol(const std::string& name, double pixelSize = 13);
    const std::string& symbol() const { return symbol_; }
    void setTitle(const QString& title);
    QString title() const { return text(); }
    void setSemibold(bool on);
    // A count in an accent circle after the title; 0 hides it.
    void setBadge(int count);
    int badge() const { return badge_; }
    // A spinner in place of the symbol.
    void setSpinning(bool on);
    void setDisplayPreferences(DisplayPreferences preferences) { preferences_ = preferences; }
    // The scale and opacity drawn now.
    double drawnScale() const;
    double drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isSpinning() const { return spinner_ != nullptr; }
    QFont labelFont() const;
    int contentWidth() const;
    int badgeWidth() const;
    double squeezedPadding() const;
    double contentLeft() const;
    void placeSpinner();
    void animateTo(double& value, double target, QVariantAnimation*& animation, double seconds);

    bool isOn_;
    int padding_;
    std::string symbol_;
    double symbolSize_ = 13;
    bool semibold_ = false;
    int badge_ = 0;
    Spinner* spinner_ = nullptr;
    DisplayPreferences preferences_{};
    bool hovering_ = false;
    double onShare_;         // 0 off ... 1 on, follows isOn_
    double hoverShare_ = 0;  // 0 outside ... 1 under the pointer
    QVariantAnimation* onAnimation_ = nullptr;
    QVariantAnimation* hoverAnimation_ = nullptr;
};

}  // namespace vandrel
