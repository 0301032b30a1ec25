/*
 * Builds the About page once, in the constructor; after that only the diagnostics button changes,
 * and the notices sheet and removal alert come and go. Clicks are passed to the view model, and
 * its diagnosticsCopied property comes back through binding_, which has showCopied set the
 * button's title and icon. The sheet and the alert open without blocking and are tracked by
 * QPointers, so a second click while one exists does nothing. The button has to exist before the
 * binding is made and before its two titles are measured.
 */
#include "app/settings/views/about_settings_view.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/settings/views/settings_view_texts.h"
#include "design/widgets/settings_group.h"
#include "app/settings/support_links.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/brand_mark.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "design/type_scale.h"

namespace vandrel {
namespace {

constexpr int markSize = 56;
// The style leaves a title 2 or 3 pixels from its button's edge; these buttons
// stand alone on their rows and get the room a title usually has on each side.
constexpr int titlePadding = 12;

// Sets a minimum only, so a layout may still make the button wider. A size hint of 90 by 24 gives
// 90 + 2 * 12 = 114 by 24: the height is kept as it is.
void padTitle(QPushButton* button, QSize content) {
    button->setMinimumSize(content.width() + 2 * titlePadding, content.height());
}

QPushButton* linkButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
    // The link colour is copied into the button's text role here, once; the style sheet sets only
    // alignment and padding and names no colour.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    return button;
}

}  // namespace

AboutSettingsView::AboutSettingsView(SettingsViewModel& model, std::string supportDomain, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* page = new QVBoxLayout(this);
    page->setSpacing(Spacing::stack + 6);

    // settingsGroup points rows at the new group's layout. The same variable serves all three
    // groups, so a group's rows must be added before the next call moves it on.
    QVBoxLayout* rows = nullptr;
    QFrame* identity = settingsGroup(this, rows);
    identity->setObjectName(QStringLiteral("identity"));
    auto* identityRow = new QHBoxLayout;
    identityRow->setSpacing(Spacing::callout);
    auto* mark = new BrandMark(markSize, identity);
    // The mark is decoration: its accessible name is left empty, and the group around it carries
    // the name and version instead.
    mark->setAccessibleName(QString());
    identityRow->addWidget(mark);
    auto* names = new QVBoxLayout;
    names->setSpacing(Spacing::lines);
    auto* name = new QLabel(settingsViewTexts::appName(), identity);
    QFont titleFont = name->font();
    titleFont.setPixelSize(typePixels(TypeSize::appName));
    titleFont.setWeight(QFont::DemiBold);
    name->setFont(titleFont);
    version_ = new QLabel(QString::fromStdString(model_.versionText()), identity);
    version_->setObjectName(QStringLiteral("version"));
    // The text comes from the model, so plain format keeps characters such as "<" from being read
    // as markup.
    version_->setTextFormat(Qt::PlainText);
    useSecondaryColor(version_);
    names->addWidget(name);
    names->addWidget(version_);
    identityRow->addLayout(names, 1);
    rows->addLayout(identityRow);
    // Reads the version label's text, so it has to come after the label is filled.
    identity->setAccessibleName(settingsViewTexts::identityName(version_->text()));
    page->addWidget(identity);

    QFrame* linksGroup = settingsGroup(this, rows);
    const std::pair<const char*, QString> pages[] = {{"changelog", settingsViewTexts::changelog()},
                                                     {"support", settingsViewTexts::support()},
                                                     {"privacy", settingsViewTexts::privacy()}};
    for (const auto& [pageName, title] : pages) {
        const auto url = supportPageURL(supportDomain, pageName);
        // The domain is the same for each page, so either all the links appear or none do; the
        // notices button below stays in the group in both cases.
        if (!url) continue;
        auto* link = linkButton(title, linksGroup);
        link->setObjectName(QLatin1String(pageName) + QStringLiteral("Link"));
        // The lambda keeps its own copy of the address, because url ends with this turn of the
        // loop while the click comes later.
        connect(link, &QPushButton::clicked, this,
                [address = QString::fromStdString(*url)] { QDesktopServices::openUrl(QUrl(address)); });
        rows->addWidget(link);
    }
    notices_ = new QPushButton(settingsViewTexts::noticesButton(), linksGroup);
    notices_->setObjectName(QStringLiteral("notices"));
    connect(notices_, &QPushButton::clicked, this, &AboutSettingsView::showNotices);
    rows->addWidget(notices_, 0, Qt::AlignLeft);
    page->addWidget(linksGroup);

    QFrame* actions = settingsGroup(this, rows);
    padTitle(notices_, notices_->sizeHint());
    diagnostics_ = new QPushButton(settingsViewTexts::copyDiagnostics(), actions);
    diagnostics_->setObjectName(QStringLiteral("copyDiagnostics"));
    connect(diagnostics_, &QPushButton::clicked, this, [this] { model_.copyDiagnostics(); });
    remove_ = new QPushButton(settingsViewTexts::removeVandrel(), actions);
    remove_->setObjectName(QStringLiteral("removeVandrel"));
    QPalette destructive = remove_->palette();
    // The colour is resolved against the palette the page has now, and stays as it is until
    // someone sets it again.
    destructive.setColor(QPalette::ButtonText, DesignColor::failureText().resolve(palette()));
    remove_->setPalette(destructive);
    padTitle(remove_, remove_->sizeHint());
    connect(remove_, &QPushButton::clicked, this, &AboutSettingsView::confirmRemoval);
    rows->addWidget(diagnostics_, 0, Qt::AlignLeft);
    rows->addWidget(remove_, 0, Qt::AlignLeft);
    page->addWidget(actions);
    page->addStretch(1);

    binding_.emplace(model_, std::vector{SettingsViewModel::Property::diagnosticsCopied}, this,
                     [this] { showCopied(); });
    // Measuring leaves the button with its "not copied" title, whatever the model says, so
    // showCopied must follow to show the real state.
    reserveRoomForBothTitles();
    showCopied();
}

// Each pointer is null once its dialog has been destroyed, and deleting null does nothing, so it
// does not matter whether a dialog was ever opened or went first.
AboutSettingsView::~AboutSettingsView() {
    // The sheet and the alert belong to the window, and go with the page.
    delete noticesSheet_.data();
    delete removalAlert_.data();
}

void AboutSettingsView::showCopied() { showDiagnosticsTitle(model_.diagnosticsCopied()); }

// Title and icon change together, so measuring either state counts the room its icon takes. It
// takes the state as an argument so that reserveRoomForBothTitles can try both without touching
// the model.
void AboutSettingsView::showDiagnosticsTitle(bool copied) {
    if (copied) {
        diagnostics_->setText(settingsViewTexts::copied());
        diagnostics_->setIcon(symbolIcon("checkmark", palette().color(QPalette::ButtonText)));
    } else {
        diagnostics_->setText(settingsViewTexts::copyDiagnostics());
        diagnostics_->setIcon(QIcon());
    }
}

// The button is as large as the larger of its two titles, so that "Copied"
// changes nothing around it.
void AboutSettingsView::reserveRoomForBothTitles() {
    // Starts as an invalid size of -1 by -1, so the first hint replaces it. Width and height grow
    // separately: hints of 80 by 24 and 120 by 22 give 120 by 24, and padTitle then makes that 144
    // by 24.
    QSize room;
    for (bool copied : {true, false}) {
        showDiagnosticsTitle(copied);
        room = room.expandedTo(diagnostics_->sizeHint());
    }
    padTitle(diagnostics_, room);
}

void AboutSettingsView::showNotices() {
    if (noticesSheet_) return;
    // Must run before acknowledgements() is read below to fill the text.
    model_.loadAcknowledgements();
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("noticesSheet"));
    // Closing the sheet deletes it, which clears noticesSheet_ and lets the next click build a new
    // one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(settingsViewTexts::noticesTitle());
    sheet->setFixedSize(520, 360);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* text = new QPlainTextEdit(sheet);
    text->setReadOnly(true);
    text->setPlainText(QString::fromStdString(model_.acknowledgements()));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(typePixels(TypeSize::caption));
    text->setFont(mono);
    text->setFrameShape(QFrame::NoFrame);
    text->document()->setDocumentMargin(10);
    layout->addWidget(text, 1);
    auto* line = new QFrame(sheet);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(sheet);
    buttons->setContentsMargins(Spacing::padding, Spacing::padding, Spacing::padding, Spacing::padding);
    QPushButton* done = buttons->addButton(settingsViewTexts::done(), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    noticesSheet_ = sheet;
    // open() returns at once rather than waiting for the sheet to close, so the pointer is stored
    // before it and the focus is set right after.
    sheet->open();
    done->setFocus();
}

void AboutSettingsView::confirmRemoval() {
    if (removalAlert_) return;
    // Filled by confirmationAlert with the button that confirms. The handler captures its value
    // after that call and compares it with the clicked button, so any other answer leaves the app
    // in place.
    QPushButton* removeButton = nullptr;
    QMessageBox* alert = confirmationAlert(settingsViewTexts::removeQuestion(),
                                           QString::fromStdString(model_.removalMessage()), settingsViewTexts::remove(),
                                           window(), removeButton);
    alert->setObjectName(QStringLiteral("removalAlert"));
    connect(alert, &QMessageBox::buttonClicked, this, [this, removeButton](QAbstractButton* clicked) {
        if (clicked == removeButton) model_.removeApp();
    });
    removalAlert_ = alert;
    alert->open();
}

}  // namespace vandrel
