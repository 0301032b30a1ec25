/*
 * Lays out two groups, the switch for the bar in other apps with the permission it needs and the
 * list of excluded apps, and keeps them in step with the model. Four bindings each watch their own
 * properties and call one show method, which reads the model afresh. What the user does goes to
 * the model. The constructor creates the widgets first, then the bindings, then calls each show
 * method once for the first state. When the page appears, the installed apps are read again and
 * the list is redrawn.
 */
#include "app/settings/views/apps_settings_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "other_dialogs/app_exclusions.h"
#include "app/settings/views/excluded_apps_list.h"
#include "design/widgets/control_colours.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/settings_group.h"
#include "design/widgets/status_label.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "platform/texts/texts.h"
#include "app/settings/views/settings_view_texts.h"

namespace vandrel {

AppsSettingsView::AppsSettingsView(SettingsViewModel& model, std::function<void()> reindexApps, QWidget* parent)
    : QWidget(parent), model_(model), reindexApps_(std::move(reindexApps)) {
    auto* page = new QVBoxLayout(this);
    page->setSpacing(Spacing::related);

    // settingsGroup points this at the new group's layout; the second call below moves it on to
    // the apps group, so the first group's rows must be complete by then.
    QVBoxLayout* rows = nullptr;
    QFrame* routeGroup = settingsGroup(this, rows);
    auto* title = new QLabel(settingsViewTexts::accessibility(), routeGroup);
    QHBoxLayout* accessRow = labelledRow(rows, title);
    checking_ = secondaryLabel(settingsViewTexts::checking(), TypeSize::body, routeGroup);
    checking_->setObjectName(QStringLiteral("accessibilityChecking"));
    checking_->setWordWrap(false);
    accessRow->addWidget(checking_);
    status_ = new StatusLabel(settingsViewTexts::off(), "exclamationmark.triangle.fill", StatusLabel::Tone::warning,
                              routeGroup);
    status_->setObjectName(QStringLiteral("accessibilityStatus"));
    status_->setWraps(false);
    accessRow->addWidget(status_);
    turnOn_ = new QPushButton(settingsViewTexts::turnOn(), routeGroup);
    turnOn_->setObjectName(QStringLiteral("turnOnAccessibility"));
    connect(turnOn_, &QPushButton::clicked, this, [this] { model_.requestAccessibility(); });
    accessRow->addWidget(turnOn_);
    hint_ = secondaryLabel(QString::fromUtf8(texts::platformText(texts::PlatformText::appsAccessibilityHint)),
                           TypeSize::secondary, routeGroup);
    hint_->setObjectName(QStringLiteral("accessibilityHint"));
    rows->addWidget(hint_);
    scope_ = secondaryLabel(QString::fromStdString(model_.accessibilityScopeNote()), TypeSize::secondary, routeGroup);
    scope_->setObjectName(QStringLiteral("accessibilityScope"));
    rows->addWidget(scope_);
    // Starts empty; showAccess fills it with the model's reason, or hides it when there is none.
    unavailable_ = secondaryLabel(QString(), TypeSize::secondary, routeGroup);
    unavailable_->setObjectName(QStringLiteral("routeUnavailable"));
    rows->addWidget(unavailable_);
    route_ = new QCheckBox(settingsViewTexts::showInOtherApps(), routeGroup);
    route_->setObjectName(QStringLiteral("routeSwitch"));
    frameCheckBox(*route_);
    // toggled also fires when code changes the box, not only on a click, which is why showRoute
    // blocks signals while it sets the state.
    connect(route_, &QCheckBox::toggled, this, [this](bool on) { model_.setOtherAppsRouteOn(on); });
    rows->addWidget(route_);
    page->addWidget(routeGroup);
    page->addSpacing(Spacing::stack);

    page->addWidget(sectionHeader(settingsViewTexts::appsToLeaveAlone(), this));
    QFrame* appsGroup = settingsGroup(this, rows);
    count_ = new QLabel(appsGroup);
    count_->setObjectName(QStringLiteral("standardExclusions"));
    count_->setTextFormat(Qt::PlainText);
    count_->setWordWrap(true);
    // Counted once, here: the standard list is not part of the model's properties and no binding
    // updates this label.
    count_->setText(settingsViewTexts::standardExclusions(AppExclusions::standard().bundleIDs.size()));
    rows->addWidget(count_);
    appRows_ = new ExcludedAppsList(appsGroup);
    appRows_->setObjectName(QStringLiteral("excludedApps"));
    appRows_->setOnRemove([this](const std::string& id) { model_.removeExcludedApp(id); });
    rows->addWidget(appRows_);
    add_ = new QPushButton(settingsViewTexts::addApp(), appsGroup);
    add_->setObjectName(QStringLiteral("addApp"));
    connect(add_, &QPushButton::clicked, this, [this] { model_.addExcludedApp(); });
    rows->addWidget(add_, 0, Qt::AlignLeft);
    notice_ = secondaryLabel(QString(), TypeSize::secondary, appsGroup);
    notice_->setObjectName(QStringLiteral("exclusionNotice"));
    rows->addWidget(notice_);
    page->addWidget(appsGroup);
    page->addStretch(1);

    accessBinding_.emplace(model_,
                           std::vector{SettingsViewModel::Property::desktop,
                                       SettingsViewModel::Property::accessibility},
                           this, [this] { showAccess(); });
    routeBinding_.emplace(model_, std::vector{SettingsViewModel::Property::otherAppsRouteOn}, this,
                          [this] { showRoute(); });
    appsBinding_.emplace(model_, std::vector{SettingsViewModel::Property::excludedApps}, this, [this] { showApps(); });
    noticeBinding_.emplace(model_, std::vector{SettingsViewModel::Property::exclusionNotice}, this,
                           [this] { showNotice(); });
    // The first state is drawn by hand here, so the page does not depend on a later change to show
    // the right rows.
    showAccess();
    showRoute();
    showApps();
    showNotice();
}

AppsSettingsView::~AppsSettingsView() = default;

void AppsSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An empty function would throw when called, hence the test. The apps are read before
    // showApps, so the rows are drawn from the new entries; it is called directly because a fresh
    // read of the entries is not a property this page is bound to.
    if (reindexApps_) reindexApps_();
    showApps();
}

void AppsSettingsView::showAccess() {
    // Has three states: no value while the answer is not known, then true or false. Without a
    // value the "checking" label shows, with one the status label does, and both stay hidden when
    // the model says not to show the state.
    const std::optional<bool> granted = model_.accessibilityGranted();
    const bool shows = model_.showsAccessibilityState();
    checking_->setVisible(shows && !granted);
    status_->setVisible(shows && granted.has_value());
    // Without a value the status label keeps its last text, which does not matter because it is
    // hidden then.
    if (granted) {
        if (*granted) {
            status_->set(settingsViewTexts::on(), "checkmark.circle.fill", StatusLabel::Tone::good);
        } else {
            status_->set(settingsViewTexts::off(), "exclamationmark.triangle.fill", StatusLabel::Tone::warning);
        }
    }
    // Where the route cannot run, turning accessibility on would change nothing for it: say why instead.
    const std::optional<std::string> unavailable = model_.routeUnavailableReason();
    // True only when the optional holds false. It is not the same as !granted, which is also true
    // while there is no value: the button and its hints would then show during the check.
    const bool offers = granted == false && !unavailable;
    turnOn_->setVisible(offers);
    hint_->setVisible(offers);
    scope_->setVisible(offers);
    // Empty when the route can run, so an earlier reason is also cleared from the label, the
    // tooltip and the accessible description.
    const QString reason = unavailable ? QString::fromStdString(*unavailable) : QString();
    unavailable_->setText(reason);
    unavailable_->setVisible(unavailable.has_value());
    // Nor can the switch bring the bar there: it keeps the stored choice for a session where it
    // can, and gives the same line as its reason.
    route_->setEnabled(!unavailable);
    route_->setToolTip(reason);
    route_->setAccessibleDescription(reason);
}

void AppsSettingsView::showRoute() {
    // Without the blocker, setChecked would emit toggled on a change and send the model's own
    // value back to it as if the user had chosen it.
    const QSignalBlocker block(route_);
    route_->setChecked(model_.otherAppsRouteOn());
}

void AppsSettingsView::showApps() {
    // A local list, so that it can be moved into setApps at the end; the tests for emptiness have
    // to come before that move.
    auto apps = model_.excludedApps();
    // The last app removed from the list: the keyboard goes on to the button under it.
    if (apps.empty() && appRows_->isAncestorOf(window()->focusWidget())) add_->setFocus(Qt::OtherFocusReason);
    // Comes after the focus test, because hiding the list would make Qt take the focus away from a
    // row in it, and the test could no longer tell where the keyboard had been.
    appRows_->setVisible(!apps.empty());
    appRows_->setApps(std::move(apps));
}

void AppsSettingsView::showNotice() {
    const auto& notice = model_.exclusionNotice();
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    // Hidden rather than left blank, so that an absent notice takes no room under the button.
    notice_->setVisible(notice.has_value());
}

}  // namespace vandrel
