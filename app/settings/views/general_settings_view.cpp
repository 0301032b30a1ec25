/*
 * Builds a settings page of three groups (start at login, tray and taskbar icons, updates) and
 * keeps its controls in step with the SettingsViewModel. The constructor makes the widgets first,
 * then binds two refresh methods to the model's properties, one for the login and icon controls
 * and one for the update controls. A user's change goes from control to model; the refresh methods
 * carry values the other way with signals blocked, so showing a value does not write it back.
 */
#include "app/settings/views/general_settings_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/widgets/control_colours.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/settings_group.h"
#include "design/widgets/status_label.h"
#include "design/tokens.h"
#include "platform/texts/texts.h"
#include "app/settings/views/settings_view_texts.h"

namespace vandrel {
namespace {

QString platformString(texts::PlatformText text) { return QString::fromUtf8(texts::platformText(text)); }

}  // namespace

GeneralSettingsView::GeneralSettingsView(SettingsViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* page = new QVBoxLayout(this);
    page->setSpacing(Spacing::stack + 6);

    // Set anew by each settingsGroup call, so a group's rows must be added before the next group
    // is made.
    QVBoxLayout* rows = nullptr;
    QFrame* loginGroup = settingsGroup(this, rows);
    login_ = new QCheckBox(settingsViewTexts::launchAtLogin(), loginGroup);
    login_->setObjectName(QStringLiteral("launchAtLogin"));
    frameCheckBox(*login_);
    // The click has already flipped the box when this runs, so showState puts back whatever the
    // model now holds, should it differ from what was asked. Unlike toggled, clicked is not
    // emitted by setChecked.
    connect(login_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setLaunchAtLogin(on);
        showState();
    });
    rows->addWidget(login_);
    // A widget around the label's layout, so that showState can show or hide the whole row at
    // once.
    approvalRow_ = new QWidget(loginGroup);
    approvalRow_->setObjectName(QStringLiteral("loginApproval"));
    auto* approval = new QHBoxLayout(approvalRow_);
    approval->setContentsMargins(0, 0, 0, 0);
    approval->addWidget(new StatusLabel(platformString(texts::PlatformText::loginApprovalWaiting),
                                        "exclamationmark.triangle.fill", StatusLabel::Tone::warning, approvalRow_),
                        1);
    rows->addWidget(approvalRow_);
    page->addWidget(loginGroup);

    QFrame* iconGroup = settingsGroup(this, rows);
    menuIcon_ = new QCheckBox(platformString(texts::PlatformText::menuIconSwitch), iconGroup);
    menuIcon_->setObjectName(QStringLiteral("menuIconSwitch"));
    frameCheckBox(*menuIcon_);
    // toggled also fires when code calls setChecked, which is why showState blocks this box's
    // signals while it fills it.
    connect(menuIcon_, &QCheckBox::toggled, this, [this](bool on) { model_.setShowsTrayIcon(on); });
    rows->addWidget(menuIcon_);
    auto* hint = secondaryLabel(platformString(texts::PlatformText::menuIconHint), TypeSize::secondary, iconGroup);
    hint->setContentsMargins(Spacing::indent, 0, 0, 0);
    rows->addWidget(hint);
    // Starts empty; showState gives it its text and decides whether it is seen.
    noTray_ = secondaryLabel(QString(), TypeSize::secondary, iconGroup);
    noTray_->setObjectName(QStringLiteral("noTrayNote"));
    noTray_->setContentsMargins(Spacing::indent, 0, 0, 0);
    rows->addWidget(noTray_);
    taskbar_ = new QCheckBox(platformString(texts::PlatformText::taskbarIconSwitch), iconGroup);
    taskbar_->setObjectName(QStringLiteral("taskbarSwitch"));
    frameCheckBox(*taskbar_);
    connect(taskbar_, &QCheckBox::toggled, this, [this](bool on) { model_.setShowsTaskbarEntry(on); });
    rows->addWidget(taskbar_);
    page->addWidget(iconGroup);

    QFrame* updateGroup = settingsGroup(this, rows);
    automatic_ = new QCheckBox(settingsViewTexts::checkAutomatically(), updateGroup);
    automatic_->setObjectName(QStringLiteral("checkAutomatically"));
    frameCheckBox(*automatic_);
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { model_.setAutomaticallyChecksForUpdates(on); });
    rows->addWidget(automatic_);
    auto* versionRow = new QHBoxLayout;
    // Keeps the first two words: "Version 1.2 (34)" would show as "Version 1.2", and a text
    // without spaces stays whole. It is read once, when the page is built.
    auto* version = new QLabel(QString::fromStdString(model_.versionText()).section(QLatin1Char(' '), 0, 1),
                               updateGroup);
    version->setTextFormat(Qt::PlainText);
    versionRow->addWidget(version, 1);
    check_ = new QPushButton(settingsViewTexts::checkForUpdates(), updateGroup);
    check_->setObjectName(QStringLiteral("checkForUpdates"));
    connect(check_, &QPushButton::clicked, this, [this] { model_.checkForUpdates(); });
    versionRow->addWidget(check_);
    rows->addLayout(versionRow);
    page->addWidget(updateGroup);
    page->addStretch(1);

    // The callbacks touch the widgets made above, so the bindings come after all of them.
    stateBinding_.emplace(model_,
                          std::vector{SettingsViewModel::Property::launchesAtLogin,
                                      SettingsViewModel::Property::loginNeedsApproval,
                                      SettingsViewModel::Property::showsTrayIcon,
                                      SettingsViewModel::Property::showsTaskbarEntry,
                                      SettingsViewModel::Property::desktop},
                          this, [this] { showState(); });
    updatesBinding_.emplace(model_, std::vector{SettingsViewModel::Property::updates}, this, [this] { showUpdates(); });
    // Coming back to the application sends no show event to a page that stayed open, so the
    // autostart entry is read again here. A hidden page is left out, as showEvent refreshes it
    // when it next appears.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) model_.refreshAutostartEntry();
    });
    showState();
    showUpdates();
}

GeneralSettingsView::~GeneralSettingsView() = default;

void GeneralSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refreshAutostartEntry();
}

// Copies the model's values into the login and icon controls. The blockers last until the method
// returns; without them setChecked would emit toggled and send the same values back to the model.
void GeneralSettingsView::showState() {
    const QSignalBlocker blockLogin(login_), blockMenu(menuIcon_), blockTaskbar(taskbar_);
    login_->setChecked(model_.launchesAtLogin());
    approvalRow_->setVisible(model_.loginNeedsApproval());
    menuIcon_->setChecked(model_.showsTrayIcon());
    taskbar_->setChecked(model_.showsTaskbarEntry());
    const std::optional<std::string> noTray = model_.noTrayNote();
    noTray_->setText(noTray ? QString::fromStdString(*noTray) : QString());
    noTray_->setVisible(noTray.has_value());
}

void GeneralSettingsView::showUpdates() {
    const QSignalBlocker block(automatic_);
    automatic_->setChecked(model_.automaticallyChecksForUpdates());
    automatic_->setEnabled(model_.canCheckForUpdatesAutomatically());
    check_->setEnabled(model_.canCheckForUpdates());
    const auto reason = model_.updatesUnavailableReason();
    // The length is passed along, so the text need not end in a null character. With no reason the
    // tooltip text is empty.
    const QString why = reason ? QString::fromUtf8(reason->data(), static_cast<qsizetype>(reason->size())) : QString();
    // Each control is judged by its own condition: if a manual check is possible but automatic
    // ones are not, only the check box explains why. An empty string clears an earlier tooltip.
    check_->setToolTip(!model_.canCheckForUpdates() ? why : QString());
    automatic_->setToolTip(!model_.canCheckForUpdatesAutomatically() ? why : QString());
}

}  // namespace vandrel
