/*
 * Builds a page of preset rows in two groups and runs the rename and delete dialogs for the second
 * one. The built-in rows are made once, while the user's rows are rebuilt from the library
 * whenever a binding reports a change to them. Renaming and deleting only ask the library for the
 * change and never touch the rows themselves. Both dialogs open without blocking, so their outcome
 * arrives later through callbacks, and at most one of each exists at a time.
 */
#include "app/settings/views/presets_settings_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/preset_summary.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/settings_group.h"
#include "design/widgets/status_label.h"
#include "design/tokens.h"
#include "app/settings/views/settings_view_texts.h"

namespace vandrel {
namespace {

constexpr double calloutSize = 12;

}  // namespace

PresetRow::PresetRow(const Preset& preset, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::inlineItems);
    auto* label = new QWidget(this);
    label->setObjectName(QStringLiteral("presetLabel"));
    auto* stack = new QVBoxLayout(label);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Spacing::lines);
    QLabel* name = nameLabel(preset.name, label, 320);
    name->setObjectName(QStringLiteral("name"));
    stack->addWidget(name);
    const QString summary = QString::fromStdString(presetSummary(preset.settings));
    QLabel* summaryLabel = secondaryLabel(summary, calloutSize, label);
    summaryLabel->setObjectName(QStringLiteral("summary"));
    stack->addWidget(summaryLabel);
    // One element for assistive technology: the name, with the summary as its value.
    label->setAccessibleName(QString::fromStdString(preset.name));
    label->setAccessibleDescription(summary);
    name->setAccessibleName(QString());
    summaryLabel->setAccessibleName(QString());
    // The stretch gives the label all spare width, which pushes the actions to the trailing edge.
    row->addWidget(label, 1);
    // Made without a parent, since addLayout hands it to the row's layout. It stays empty for
    // built-in presets.
    actions_ = new QHBoxLayout;
    actions_->setSpacing(Spacing::related);
    row->addLayout(actions_);
}

PresetsSettingsView::PresetsSettingsView(PresetLibrary& presets, QWidget* parent) : QWidget(parent), presets_(presets) {
    auto* page = new QVBoxLayout(this);
    page->setSpacing(Spacing::related);

    page->addWidget(sectionHeader(settingsViewTexts::builtIn(), this));
    QVBoxLayout* rows = nullptr;
    QFrame* builtIn = settingsGroup(this, rows);
    builtIn->setObjectName(QStringLiteral("builtInPresets"));
    for (const auto& preset : PresetLibrary::builtIns()) rows->addWidget(new PresetRow(preset, builtIn));
    builtIn_ = builtIn;
    page->addWidget(builtIn_);
    page->addSpacing(Spacing::stack);

    page->addWidget(sectionHeader(settingsViewTexts::yourPresets(), this));
    // settingsGroup points rows at the new group's layout, so from here on rows means the user's
    // group.
    QFrame* user = settingsGroup(this, rows);
    user->setObjectName(QStringLiteral("userPresets"));
    // The user's rows get a container of their own, so that rebuilding them leaves the hint and
    // the error line below in place.
    userRows_ = new QWidget(user);
    userLayout_ = new QVBoxLayout(userRows_);
    userLayout_->setContentsMargins(0, 0, 0, 0);
    userLayout_->setSpacing(Spacing::rows);
    rows->addWidget(userRows_);
    empty_ = secondaryLabel(settingsViewTexts::noPresetsYet(), TypeSize::body, user);
    empty_->setObjectName(QStringLiteral("noPresetsYet"));
    rows->addWidget(empty_);
    error_ = new StatusLabel(QString(), "exclamationmark.triangle.fill", StatusLabel::Tone::warning, user);
    error_->setObjectName(QStringLiteral("presetsError"));
    rows->addWidget(error_);
    user_ = user;
    page->addWidget(user_);
    page->addStretch(1);

    userBinding_.emplace(presets_, std::vector{PresetLibrary::Property::user}, this, [this] { showUserPresets(); });
    errorBinding_.emplace(presets_, std::vector{PresetLibrary::Property::lastError}, this, [this] { showError(); });
    showUserPresets();
    showError();
}

// Both dialogs are children of the window, so destroying the page would not delete them. The
// rename callbacks capture this page and are cleared before their sheet goes. A QPointer whose
// dialog is already gone reads as null, and deleting null does nothing.
PresetsSettingsView::~PresetsSettingsView() {
    // The sheets belong to the window, and go with the page.
    if (renameSheet_) {
        renameSheet_->onConfirm = nullptr;
        renameSheet_->onEdit = nullptr;
        delete renameSheet_.data();
    }
    delete deleteAlert_.data();
}

// Only direct children are discarded, because the labels and buttons inside a row go with it.
// Either the rows or the hint is visible, never both.
void PresetsSettingsView::showUserPresets() {
    // The rows are made again.
    for (QWidget* row : userRows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) discardLater(row);
    for (const auto& preset : presets_.user()) {
        auto* row = new PresetRow(preset, userRows_);
        const QString name = QString::fromStdString(preset.name);
        auto* rename = new QPushButton(settingsViewTexts::rename(), row);
        rename->setObjectName(QStringLiteral("rename"));
        rename->setAccessibleName(settingsViewTexts::renameName(name));
        // The lambda holds its own copy of the preset, as the loop's reference does not outlive
        // this call.
        connect(rename, &QPushButton::clicked, this, [this, preset] { startRename(preset); });
        auto* remove = new QPushButton(settingsViewTexts::deleteButton(), row);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setAccessibleName(settingsViewTexts::deleteName(name));
        connect(remove, &QPushButton::clicked, this, [this, preset] { askDelete(preset); });
        row->actions()->addWidget(rename);
        row->actions()->addWidget(remove);
        userLayout_->addWidget(row);
    }
    userRows_->setVisible(!presets_.user().empty());
    empty_->setVisible(presets_.user().empty());
}

void PresetsSettingsView::showError() {
    const auto& error = presets_.lastError();
    error_->set(error ? QString::fromStdString(*error) : QString(), "exclamationmark.triangle.fill",
                StatusLabel::Tone::warning);
    error_->setVisible(error.has_value());
}

// Ignores the request while a rename sheet still exists. The text starts as the present name, so
// confirming "Portrait" without an edit passes "Portrait" to the library.
void PresetsSettingsView::startRename(const Preset& preset) {
    if (renameSheet_) return;
    renameText_ = QString::fromStdString(preset.name);
    renaming_ = preset;
    auto* sheet = new NameSheet({.headline = settingsViewTexts::renamePreset(),
                                 .explanation = {},
                                 .confirm = settingsViewTexts::rename(),
                                 .width = 340},
                                renameText_, window());
    sheet->setObjectName(QStringLiteral("renameSheet"));
    sheet->onEdit = [this](const QString& text) { renameText_ = text; };
    // The argument is ignored because onEdit has already kept the latest text in renameText_,
    // which commitRename reads.
    sheet->onConfirm = [this, preset](const QString&) { commitRename(preset); };
    // QDialog emits finished on both accept and reject, so the rename in progress ends either way.
    connect(sheet, &QDialog::finished, this, [this] { renaming_.reset(); });
    renameSheet_ = sheet;
    sheet->open();
}

// The id picks the preset, and the text goes to the library exactly as typed.
void PresetsSettingsView::commitRename(const Preset& preset) { presets_.rename(preset.id, renameText_.toStdString()); }

void PresetsSettingsView::askDelete(const Preset& preset) {
    if (deleteAlert_) return;
    deleting_ = preset;
    const QString title = settingsViewTexts::deleteQuestion(QString::fromStdString(preset.name));
    QPushButton* remove = nullptr;
    QMessageBox* alert = confirmationAlert(title, settingsViewTexts::cannotBeUndone(),
                                           settingsViewTexts::deleteButton(), window(), remove);
    alert->setObjectName(QStringLiteral("deleteAlert"));
    // Any way of closing other than the remove button, such as Escape, counts as cancelling. With
    // this page as context, the connection ends when the page is destroyed.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (alert->clickedButton() == remove) {
            confirmDelete();
        } else {
            cancelDelete();
        }
    });
    deleteAlert_ = alert;
    alert->open();
}

// Does nothing without a pending deletion. The reset comes after the removal because the id is
// read from deleting_.
void PresetsSettingsView::confirmDelete() {
    if (deleting_) presets_.remove(deleting_->id);
    deleting_.reset();
}

void PresetsSettingsView::cancelDelete() { deleting_.reset(); }

}  // namespace vandrel
