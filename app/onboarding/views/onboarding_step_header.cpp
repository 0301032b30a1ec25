/*
 * Builds the title and message that head a step and has the title announced as a heading. Both
 * rest on the title label's object name: the accessibility factory knows the label by it, and
 * titleOf finds it by the same name within a step. A label that is renamed loses both.
 */
#include "app/onboarding/views/onboarding_step_header.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVBoxLayout>

#include "app/onboarding/views/onboarding_view_support.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"
#include "design/tokens.h"

namespace vandrel {

namespace {

constexpr const char* headingName = "onboardingHeading";

// A step's title, announced as a heading.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text kind) const override {
        // Read from the label on each request, so the name follows the text.
        if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Returning null leaves the object to Qt's other factories, so ordinary labels keep their usual
// interface.
QAccessibleInterface* headingFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QLabel") && object && object->objectName() == QLatin1String(headingName)) {
        return new HeadingAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

OnboardingStepHeader::OnboardingStepHeader(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent) {
    // A static local is initialised once, so the factory is installed with the first header and
    // not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::rows);
    title_ = new QLabel(this);
    // Named before anything asks for the label's accessible interface, because Qt keeps the
    // interface it first creates.
    title_->setObjectName(headingName);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(uiFont(TypeSize::title, QFont::DemiBold));
    title_->setFocusPolicy(Qt::ClickFocus);
    message_ = secondaryLabel({}, TypeSize::body, this);
    message_->setObjectName("message");
    column->addWidget(title_);
    column->addWidget(message_);
    set(title, message);
}

QLabel* OnboardingStepHeader::titleOf(QWidget* step) { return step->findChild<QLabel*>(QLatin1String(headingName)); }

void OnboardingStepHeader::set(const QString& title, const QString& message) {
    title_->setText(title);
    updateAccessibleName(title_, title);
    message_->setText(message);
}

}  // namespace vandrel
