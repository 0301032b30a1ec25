#pragma once

// A slider over a percentage, which a screen reader reads in percent.

#include <QSlider>

namespace vandrel {

// A horizontal slider whose positions stand for percentages: `fullScale` is the position of 100
// percent (20 for steps of 5 percent, 1000 for tenths). Its accessible value is the percentage
// (85, not the position 17) and its value text says so ("85 percent").
class PercentSlider : public QSlider {
public:
    explicit PercentSlider(int fullScale, QWidget* parent = nullptr);

    int fullScale() const { return fullScale_; }
    double percentAt(int position) const;
    int positionOf(double percent) const;
    // "85 percent".
    static QString percentText(double percent);

private:
    int fullScale_;
};

}  // namespace vandrel
