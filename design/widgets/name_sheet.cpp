/*
 * Builds a window-modal dialog around one text field and reports through two callbacks: each edit
 * goes to onEdit, a confirmed name to onConfirm. Both the button's enabled state and submit ask
 * isBlank, so they agree on what counts as a name. The dialog deletes itself once closed, so a
 * pointer to it must not be kept past that.
 */
#include "design/widgets/name_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/tokens.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/widget_texts.h"

namespace vandrel {

NameSheet::NameSheet(const Texts& texts, const QString& name, QWidget* parent)
    : QDialog(parent),
      field_(new QLineEdit(this)),
      confirm_(new QPushButton(texts.confirm, this)),
      cancel_(new QPushButton(widgetTexts::cancel(), this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(texts.headline);
    setFixedWidth(texts.width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    layout->setSpacing(Spacing::stack);
    auto* headline = new QLabel(texts.headline, this);
    headline->setTextFormat(Qt::PlainText);
    QFont font = headline->font();
    font.setWeight(QFont::DemiBold);
    headline->setFont(font);
    layout->addWidget(headline);
    if (!texts.explanation.isEmpty()) layout->addWidget(secondaryLabel(texts.explanation, TypeSize::secondary, this));
    field_->setObjectName(QStringLiteral("nameField"));
    field_->setPlaceholderText(widgetTexts::name());
    field_->setAccessibleName(widgetTexts::name());
    // Set before textChanged is connected, so the starting name is not reported through onEdit;
    // the button's state is therefore set by hand at the end.
    field_->setText(name);
    layout->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take Return
    // from the confirming button.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    confirm_->setObjectName(QStringLiteral("confirm"));
    confirm_->setDefault(true);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &NameSheet::submit);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        confirm_->setEnabled(!isBlank());
        if (onEdit) onEdit(text);
    });
    confirm_->setEnabled(!isBlank());
    field_->setFocus();
}

bool NameSheet::isBlank() const { return field_->text().trimmed().isEmpty(); }

void NameSheet::submit() {
    // The result doubles as a "already confirmed" mark: it is set before the callback runs, so a
    // second submit arriving during the callback returns here and the name goes out once.
    if (isBlank() || result() == QDialog::Accepted) return;
    setResult(QDialog::Accepted);
    if (onConfirm) onConfirm(field_->text());
    accept();
}

}  // namespace vandrel
