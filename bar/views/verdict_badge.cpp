#include "bar/views/verdict_badge.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "bar/views/view_support.h"
#include "core/overloaded.h"
#include "design/tokens.h"

namespace vandrel {
namespace {
constexpr double badgeTextSize = 11.5;
constexpr int badgePadding = 9;
}  // namespace

VerdictLook verdictLook(const Verdict& verdict) {
    const DesignColor* secondary = &DesignColor::secondary();
    return std::visit(
        Overloaded{
            [&](const Verdict::NothingSelected&) {
                return VerdictLook{"hourglass", secondary, secondary};
            },
            [&](const Verdict::Working&) {
                return VerdictLook{"", secondary, secondary};
            },
            [](const Verdict::Ready&) {
                return VerdictLook{"checkmark.seal.fill", &DesignColor::successText(), &DesignColor::success()};
            },
            [](const Verdict::FineAsIs&) {
                return VerdictLook{"checkmark.circle.fill", &DesignColor::successText(), &DesignColor::success()};
            },
            [](const Verdict::Failed&) {
                return VerdictLook{"xmark.octagon.fill", &DesignColor::failureText(), &DesignColor::failure()};
            },
            [](const Verdict::Rejected&) {
                return VerdictLook{"exclamationmark.triangle.fill", &DesignColor::warningText(),
                                   &DesignColor::warning()};
            },
        },
        verdict.value);
}

VerdictBadge::VerdictBadge(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(badgePadding, 0, badgePadding, 0);
    row->setSpacing(5);
    symbol_ = new SymbolView(12, {12, 12}, this);
    spinner_ = new Spinner(10, this);
    spinner_->setObjectName(QStringLiteral("verdictSpinner"));
    text_ = new TextLine(uiFont(badgeTextSize, QFont::DemiBold));
    row->addWidget(symbol_);
    row->addWidget(spinner_);
    row->addWidget(text_);
    spinner_->hide();
    setFixedHeight(Sizes::headerHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VerdictBadge::display(const Verdict& verdict, const QString& text) {
    verdict_ = verdict;
    const VerdictLook look = verdictLook(verdict);
    symbol_->setVisible(!look.symbol.empty());
    spinner_->setVisible(look.symbol.empty());
    symbol_->setSymbol(look.symbol);
    symbol_->setColor(look.text);
    spinner_->setColor(look.text->resolve(palette()));
    text_->setColor(look.text);
    text_->setText(text);
    updateAccessibleName(this, text);
    updateGeometry();
    update();
}

QString VerdictBadge::text() const { return text_->text(); }
std::string VerdictBadge::symbol() const { return verdictLook(verdict_).symbol; }
QColor VerdictBadge::textColor() const { return verdictLook(verdict_).text->resolve(palette()); }
QColor VerdictBadge::fillColor() const { return verdictLook(verdict_).fill->resolve(palette(), 0.13); }

QSize VerdictBadge::sizeHint() const {
    return {2 * badgePadding + 12 + 5 + text_->fullWidth() + 1, Sizes::headerHeight};
}

void VerdictBadge::fadeIn() {
    const int duration = animationMilliseconds(Motion::fade);
    if (duration <= 0) return;
    if (!fade_) {
        fade_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade_);
        fadeAnimation_ = new QVariantAnimation(this);
        connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { fade_->setOpacity(value.toDouble()); });
    }
    fadeAnimation_->stop();
    fadeAnimation_->setDuration(duration);
    fadeAnimation_->setStartValue(0.0);
    fadeAnimation_->setEndValue(1.0);
    fadeAnimation_->start();
}

void VerdictBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(shape, fillColor());
}

}  // namespace vandrel
