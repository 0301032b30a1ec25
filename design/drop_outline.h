#pragma once

// The dashed outline that marks where files can be dropped, shared by the Fix files page and the
// batch tools' screens.

#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace vandrel {

// The dashed rounded outline of a place that takes dropped files: 2 px dashes
// of 7 with gaps of 5, drawn inside the widget's bounds with a 12 px radius.
//
// `area`: a drop area that is always visible; separator-coloured and unfilled
// at rest, accent-coloured over a pale accent fill while a drag hovers over
// it, the change easing out over the hover duration (at once under reduced
// motion). `highlight`: the hover mark laid over a list, always accent over a
// paler fill; it is shown and hidden, not animated.
//
// It takes no clicks and has nothing for assistive technology.
class DropOutline : public QWidget {
public:
    enum class Style { area, highlight };

    static constexpr double radius = 12;
    static constexpr double lineWidth = 2;
    static constexpr double dash = 7;
    static constexpr double gap = 5;
    static constexpr double areaFillOpacity = 0.14;
    static constexpr double highlightFillOpacity = 0.10;

    explicit DropOutline(Style style, QWidget* parent = nullptr);

    // Where a page's highlight lies: 6 px inside the page's edges.
    static QRect highlightBounds(const QRect& page) { return page.adjusted(6, 6, -6, -6); }

    void setTargeted(bool targeted);
    bool isTargeted() const { return targeted_; }
    void setReduceMotion(bool on) { reduceMotion_ = on; }
    bool reducesMotion() const { return reduceMotion_; }
    // How far the targeted look has come: 0 at rest, 1 targeted.
    double progress() const { return progress_; }
    bool isAnimating() const;
    // Told every step of the look's change, for parts that change with it.
    void setOnProgress(std::function<void(double)> onProgress) { onProgress_ = std::move(onProgress); }

    // The colours drawn now.
    QColor strokeColor() const;
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    bool targeted_ = false;
    bool reduceMotion_ = false;
    double progress_ = 0;
    QVariantAnimation* animation_;
    std::function<void(double)> onProgress_;
};

}  // namespace vandrel
