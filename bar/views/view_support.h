#pragma once

// What the bar's views draw with beside the widget kit: the spinner and the press look of a chip;
// and where the keyboard waits while the control that has it is out of reach for a moment.

#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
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

// Keeps the keyboard where the person put it while the control that has it goes grey or away for
// a moment, as the bar's controls do while it checks a file again. Qt hands the focus of a control
// that is disabled or hidden to the next one in the Tab chain, whatever that one does: after Apply
// & Use comes Close Vandrel, and a Space meant for Apply & Use would hide the bar. The keeper puts
// the keyboard on a holder that acts on no key instead, and gives it back to the control once that
// takes keys again, unless the person has moved it meanwhile.
class KeyboardKeeper : public QObject {
public:
    // `hold` puts the keyboard on `holder`: a plain focus unless the holder needs more.
    explicit KeyboardKeeper(QWidget* holder, std::function<void()> hold = {});
    void setHolder(QWidget* holder, std::function<void()> hold = {});

    // Called before `control` is disabled or hidden: when it has its window's focus, the holder
    // takes it, for the control. Whether it did.
    bool keepFrom(QWidget* control);
    // Puts the keyboard on the holder for `control`, which has it once it takes keys.
    void holdFor(QWidget* control);
    // While it keeps the keyboard: the control it goes back to, from now on, such as the one made in
    // place of a control gone.
    void giveBackTo(QWidget* control);
    // Gives the keyboard back once the control it is kept for takes keys again; forgets the control
    // when the person has moved the keyboard elsewhere meanwhile.
    void giveBack();
    bool isKeeping() const { return !owner_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holderHasFocus() const;

    QPointer<QWidget> holder_;
    std::function<void()> hold_;
    QPointer<QWidget> owner_;  // the control the keyboard is kept for
};

}  // namespace vandrel
