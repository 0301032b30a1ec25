/*
 * Shows a repair row when the browser connection needs it and, below, the list of browsers with
 * their state. The constructor makes the repair group once, while showStatus throws the list away
 * and builds a new one each time the model reports a change to its browsers. When the page appears
 * it calls the refresh function it was given, and a change this makes to the model comes back
 * through the binding. Icons are found by way of each browser's desktop entry, and a missing one
 * leaves the row with just the name.
 */
#include "app/settings/views/browsers_settings_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/widgets/secondary_text.h"
#include "design/widgets/settings_group.h"
#include "design/widgets/status_label.h"
#include "design/design_color.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/type_scale.h"
#include "platform/desktop_entry/desktop_entry.h"
#include "platform/texts/texts.h"
#include "app/settings/views/settings_view_texts.h"

namespace vandrel {
namespace {

constexpr int iconSize = 20;

// A null icon leaves the label blank at its fixed 20 by 20 size.
QLabel* iconLabel(const QIcon& icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(iconSize, iconSize);
    if (!icon.isNull()) label->setPixmap(icon.pixmap(iconSize, iconSize));
    return label;
}

// The browser's icon and name as one label.
QWidget* nameWithIcon(const QIcon& icon, const std::string& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::inlineItems);
    // Without an icon no label is added at all, so the name starts at the left edge instead of
    // after a gap.
    if (!icon.isNull()) layout->addWidget(iconLabel(icon, box));
    QLabel* label = nameLabel(name, box, 240);
    layout->addWidget(label, 1);
    // The box takes over the label's accessible name, so both give a screen reader the same words.
    box->setAccessibleName(label->accessibleName());
    return box;
}

// "No browsers found" with its symbol and description, centred.
QWidget* noBrowsersView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("noBrowsers"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(Spacing::page, Spacing::indent, Spacing::page, Spacing::indent);
    layout->setSpacing(Spacing::related);
    auto* symbol = new QLabel(view);
    // The colour is resolved when the view is made; a later list gets a new symbol with the
    // palette of that moment.
    symbol->setPixmap(symbolIcon("globe", DesignColor::secondary().resolve(parent->palette()), 36).pixmap(36, 36));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto* title = new QLabel(settingsViewTexts::noBrowsers(), view);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(typePixels(TypeSize::heading));
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    QLabel* description = secondaryLabel(QString::fromUtf8(
                                             texts::platformText(texts::PlatformText::noBrowsersDescription)),
                                         TypeSize::secondary, view);
    description->setAlignment(Qt::AlignCenter);
    layout->addWidget(description);
    return view;
}

}  // namespace

// A name that starts with "/" is loaded as a file, such as "/usr/share/pixmaps/a.png"; anything
// else, such as "web-browser", is looked up in the icon theme. An empty name gives a null icon,
// which callers can test with isNull().
QIcon iconByName(const std::string& iconName) {
    if (iconName.empty()) return {};
    const QString name = QString::fromStdString(iconName);
    if (name.startsWith(QLatin1Char('/'))) return QIcon(name);
    return QIcon::fromTheme(name);
}

// Each way to fail ends in a null icon rather than an error: an empty path, a file that cannot be
// read, or an entry without an Icon key, which becomes an empty name for iconByName.
QIcon desktopEntryIcon(const std::filesystem::path& desktopFile) {
    if (desktopFile.empty()) return {};
    const auto file = DesktopFile::read(desktopFile);
    if (!file) return {};
    return iconByName(file->string(DesktopFile::entryGroup, "Icon").value_or(""));
}

BrowsersSettingsView::BrowsersSettingsView(SettingsViewModel& model, std::function<void()> refresh, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(std::move(refresh)) {
    // Kept as a member because showStatus inserts a new list into it on every rebuild.
    page_ = new QVBoxLayout(this);
    page_->setSpacing(Spacing::stack + 6);

    QVBoxLayout* rows = nullptr;
    QFrame* repair = settingsGroup(this, rows);
    repair->setObjectName(QStringLiteral("repairSection"));
    auto* status = new StatusLabel(settingsViewTexts::needsRepair(), "exclamationmark.triangle.fill",
                                   StatusLabel::Tone::warning, repair);
    status->setWraps(false);
    QHBoxLayout* row = labelledRow(rows, status);
    auto* repairButton = new QPushButton(settingsViewTexts::repair(), repair);
    repairButton->setObjectName(QStringLiteral("repair"));
    connect(repairButton, &QPushButton::clicked, this, [this] { model_.repairBrowserConnection(); });
    row->addWidget(repairButton);
    repair_ = repair;
    page_->addWidget(repair_);
    // The layout now holds the repair group at index 0 and the stretch at 1. showStatus inserts
    // the list at 1, which pushes the stretch down and keeps the rows at the top.
    page_->addStretch(1);

    binding_.emplace(model_, std::vector{SettingsViewModel::Property::browsers}, this, [this] { showStatus(); });
    showStatus();
}

BrowsersSettingsView::~BrowsersSettingsView() = default;

void BrowsersSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list is not redrawn here: if the refresh changes the browsers, the binding calls
    // showStatus. An empty function is skipped, as calling it would throw.
    if (refresh_) refresh_();
}

QWidget* BrowsersSettingsView::browserRow(const BrowserStatus::Row& row, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::inlineItems);
    layout->addWidget(nameWithIcon(desktopEntryIcon(row.appURL), row.name, host), 1);
    // A connected browser needs no action, so its row ends with the status and returns before the
    // Install button is made.
    if (row.isConnected) {
        auto* connected = new StatusLabel(settingsViewTexts::connected(), "checkmark.circle.fill",
                                          StatusLabel::Tone::good, host);
        connected->setWraps(false);
        layout->addWidget(connected);
        return host;
    }
    auto* status = new StatusLabel(settingsViewTexts::notConnected(), "minus.circle", StatusLabel::Tone::neutral, host);
    status->setWraps(false);
    status->setSecondary();
    layout->addWidget(status);
    auto* install = new QPushButton(settingsViewTexts::install(), host);
    install->setObjectName(QStringLiteral("install"));
    // The visible title is the same in each row, so the accessible name adds the browser's name to
    // tell the buttons apart.
    install->setAccessibleName(settingsViewTexts::installName(QString::fromStdString(row.name)));
    // row is captured by copy: the click comes long after this call, when the reference into the
    // model's rows may no longer be valid. The result is dropped on purpose.
    connect(install, &QPushButton::clicked, this, [this, row] { (void)model_.openExtensionPage(row); });
    layout->addWidget(install);
    return host;
}

void BrowsersSettingsView::showStatus() {
    repair_->setVisible(model_.browserConnectionNeedsRepair());
    // list_ is still null on the first call, from the constructor, when there is nothing to
    // discard.
    if (list_) discardLater(list_);
    QVBoxLayout* rows = nullptr;
    QFrame* list = settingsGroup(this, rows);
    list->setObjectName(QStringLiteral("browserSection"));
    // The placeholder needs both lists to be empty: with no rows but one other browser, that
    // browser is listed instead.
    if (model_.browserRows().empty() && model_.otherBrowsers().empty()) {
        rows->addWidget(noBrowsersView(list));
    } else {
        for (const auto& row : model_.browserRows()) rows->addWidget(browserRow(row, list));
        // These browsers come as names alone, so they get a null icon and no Install button, only
        // a note on how they work.
        for (const auto& name : model_.otherBrowsers()) {
            auto* host = new QWidget(list);
            auto* layout = new QHBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(nameWithIcon(QIcon(), name, host), 1);
            auto* status = new StatusLabel(settingsViewTexts::worksThroughOtherApps(), "macwindow",
                                           StatusLabel::Tone::neutral, host);
            status->setWraps(false);
            status->setSecondary();
            layout->addWidget(status);
            rows->addWidget(host);
        }
    }
    list_ = list;
    // Index 1 is the place right after the repair group, which keeps its index even while hidden;
    // appending instead would put the list below the stretch.
    page_->insertWidget(1, list_);
}

}  // namespace vandrel
