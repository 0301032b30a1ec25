/*
 * Draws the practice form field and turns a practice state into its icon, texts, colours and
 * accessible description. setState is the single path for this: it stores the state, picks the
 * symbol and wording, fills the two labels and asks the box to repaint. The box keeps no state of
 * its own and reads the field's state and symbol whenever it paints. Locale and palette changes
 * run the stored state through setState again.
 */
#include "app/onboarding/views/practice_field.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/onboarding/views/onboarding_view_texts.h"
#include "design/widgets/widget_support.h"
#include "design/design_color.h"
#include "design/symbols.h"
#include "design/tokens.h"

namespace vandrel {

using Kind = OnboardingViewModel::PracticeState::Kind;

namespace {
constexpr int boxPadding = Spacing::callout;  // around the icon and the texts
constexpr int iconSide = 24;
}  // namespace

// The rounded file box: fill, border (solid when accepted, dashed otherwise) and the icon.
class PracticeField::Box final : public QWidget {
public:
    // The field is both parent and data source, so the reference stays valid for as long as the
    // box lives.
    explicit Box(PracticeField& field) : QWidget(&field), field_(field) { setMinimumHeight(64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        const bool accepted = field_.state().kind == Kind::accepted;
        // A pen 1 wide is centred on its path, so the half pixel inset keeps the whole border
        // inside the widget instead of clipping its outer half.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(frame, CornerRadius::medium, CornerRadius::medium);
        const DesignColor& tint = accepted ? DesignColor::success() : DesignColor::secondary();
        painter.fillPath(shape, tint.resolve(colours, accepted ? 0.12 : 0.06));
        QPen border(tint.resolve(colours, accepted ? 0.6 : 0.3), 1);
        if (!accepted) {
            // Dash lengths count in pen widths, here 5 drawn and 4 blank. The flat cap keeps them
            // so; Qt's default square cap would lengthen each dash to 6 and narrow the gap to 3.
            border.setDashPattern({5, 4});
            border.setCapStyle(Qt::FlatCap);
            border.setJoinStyle(Qt::MiterJoin);
        }
        painter.setPen(border);
        painter.drawPath(shape);
        // Three outcomes here against two for the border: a refused file changes the icon's colour
        // but keeps the dashed neutral frame.
        const DesignColor& iconColour = accepted                                   ? DesignColor::success()
                                        : field_.state().kind == Kind::notAccepted ? DesignColor::warning()
                                                                                   : DesignColor::secondary();
        // Centred vertically: in a box 64 high the icon's square starts at 20.
        Symbols::draw(painter, QRectF(boxPadding, (height() - iconSide) / 2.0, iconSide, iconSide), field_.symbol_,
                      iconColour.resolve(colours), 18);
    }

private:
    PracticeField& field_;
};

PracticeField::PracticeField(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::section, Spacing::section, Spacing::section, Spacing::section);
    column->setSpacing(Spacing::listRow);
    auto* label = new QLabel(onboardingViewTexts::practiceFieldLabel(), this);
    label->setFont(uiFont(TypeSize::body, QFont::DemiBold));
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);

    box_ = new Box(*this);
    auto* row = new QHBoxLayout(box_);
    // The left margin leaves room for the icon, which the box paints itself and the layout knows
    // nothing about.
    row->setContentsMargins(boxPadding + iconSide + Spacing::listRow, boxPadding, boxPadding, boxPadding);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::lines);
    title_ = new QLabel(box_);
    title_->setObjectName("practiceTitle");
    title_->setTextFormat(Qt::PlainText);
    detail_ = new QLabel(box_);
    detail_->setObjectName("practiceDetail");
    // The detail can contain a file name or a reason from the state, so plain text keeps any
    // markup characters in it literal.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setFont(uiFont(TypeSize::caption));
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    column->addWidget(box_);

    setAccessibleName(onboardingViewTexts::practiceFieldLabel());
    // Fills the labels and the symbol for the initial state. It has to come last, as setState uses
    // box_, title_ and detail_ without checking them.
    setState(state_);
}

QString PracticeField::kilobytes(std::int64_t bytes, const QLocale& locale) {
    // A kilobyte is 1000 bytes here, not 1024: 48213 bytes become 48.2, with the decimal separator
    // of the given locale.
    return onboardingViewTexts::kilobytes(locale.toString(static_cast<double>(bytes) / 1000.0, 'f', 1));
}

void PracticeField::setState(const OnboardingViewModel::PracticeState& state) {
    // The argument may be state_ itself, as in the constructor and changeEvent, which just
    // rebuilds the display from the stored state.
    state_ = state;
    QString title = onboardingViewTexts::noFileChosen();
    QString detail;
    bool strong = false;
    symbol_ = "square.and.arrow.up";
    // Starts from the field's own palette on every call, so the accepted colour does not linger
    // when a later state replaces it.
    QPalette titleColours = palette();
    switch (state.kind) {
        case Kind::ready:
        // A note looks like the ready state here, since TryItStepView shows its text in a separate
        // label below the field.
        case Kind::note: break;
        case Kind::open:
            symbol_ = "hourglass";
            title = onboardingViewTexts::waitingForAFile();
            detail = onboardingViewTexts::pickTheSample();
            break;
        case Kind::accepted:
            symbol_ = "checkmark.circle.fill";
            title = onboardingViewTexts::accepted();
            strong = true;
            detail = onboardingViewTexts::formGot(QString::fromStdString(state.name), kilobytes(state.bytes, locale()));
            titleColours.setColor(QPalette::WindowText, DesignColor::successText().resolve(palette()));
            break;
        case Kind::notAccepted:
            symbol_ = "xmark.circle.fill";
            title = onboardingViewTexts::notAccepted();
            detail = onboardingViewTexts::tryAgain(QString::fromStdString(state.text));
            break;
    }
    title_->setText(title);
    title_->setFont(uiFont(TypeSize::body, strong ? QFont::DemiBold : QFont::Normal));
    title_->setPalette(titleColours);
    detail_->setText(detail);
    // An empty detail is hidden so that it takes no room in the layout and the title stands alone.
    detail_->setVisible(!detail.isEmpty());
    QPalette detailColours = palette();
    detailColours.setColor(QPalette::WindowText, DesignColor::secondary().resolve(palette()));
    detail_->setPalette(detailColours);
    setAccessibleDescription(onboardingViewTexts::practiceDescription(title, detail));
    // The labels repaint themselves when changed, but the box draws its frame and icon from state_
    // and symbol_ and needs to be told.
    box_->update();
}

void PracticeField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, DesignColor::quinaryFill().resolve(palette(), 0.4));
}

void PracticeField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The size is written in the user's locale, and the colours follow the palette.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::PaletteChange) setState(state_);
}

}  // namespace vandrel
