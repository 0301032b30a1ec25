/*
 * Maps slider positions to percentages and back, and gives assistive technology the percentage in
 * place of the raw position. The accessible object keeps no value of its own: it converts the
 * slider's current position on each request, and a value set through it is turned into a position
 * and passed to setValue. Creating the first slider installs the factory that makes these objects.
 */
#include "design/widgets/percent_slider.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

#include <cmath>

namespace vandrel {
namespace {

// Qt's own slider interface gives the position; this one gives the percentage, in numbers for the
// bridges that read numbers and in words for those that read the value's text.
class PercentSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PercentSliderAccessible(PercentSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the value interface may lie at another address
        // than this, and the caller gets only a void pointer.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return PercentSlider::percentText(slider()->percentAt(slider()->value()));
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->percentAt(slider()->value()); }
    // A percentage between two positions goes to the nearest one, and setValue keeps it within the
    // slider's range.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(slider()->positionOf(value.toDouble())); }
    QVariant maximumValue() const override { return slider()->percentAt(slider()->maximum()); }
    QVariant minimumValue() const override { return slider()->percentAt(slider()->minimum()); }
    QVariant minimumStepSize() const override { return slider()->percentAt(slider()->singleStep()); }

private:
    PercentSlider* slider() const { return static_cast<PercentSlider*>(widget()); }
};

QAccessibleInterface* percentSliderFactory(const QString&, QObject* object) {
    // PercentSlider declares no Q_OBJECT, so its meta-object is QSlider's and only a dynamic_cast
    // tells it apart. Null leaves other objects to the remaining factories.
    if (auto* slider = dynamic_cast<PercentSlider*>(object)) return new PercentSliderAccessible(slider);
    return nullptr;
}

}  // namespace

// A scale of zero or less becomes 100, which keeps percentAt from dividing by zero.
PercentSlider::PercentSlider(int fullScale, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), fullScale_(fullScale > 0 ? fullScale : 100) {
    static const bool installed = [] {
        QAccessible::installFactory(percentSliderFactory);
        return true;
    }();
    (void)installed;
}

double PercentSlider::percentAt(int position) const { return position * 100.0 / fullScale_; }

int PercentSlider::positionOf(double percent) const {
    // With a full scale of 20, 83 percent gives 16.6 and so position 17, which reads back as 85.
    return static_cast<int>(std::lround(percent * fullScale_ / 100.0));
}

QString PercentSlider::percentText(double percent) {
    // Whole percentages read without a decimal point; tenths keep theirs.
    const double rounded = std::round(percent * 10) / 10;
    // Rounding to tenths comes first, so 12.04 becomes 12 and reads "12", while 12.5 keeps its
    // decimal.
    const QString number = QString::number(rounded, 'f', rounded == std::round(rounded) ? 0 : 1);
    return QCoreApplication::translate("PercentSlider", "%1 percent").arg(number);
}

}  // namespace vandrel
