/*
 * Shows two welcome steps: the list of browsers with their connect buttons, and the closing page
 * with its message and notes. Both views read the model directly and are bound to it, so a model
 * change runs rebuild or refresh, and each constructor ends with the same call to fill the view
 * the first time. The browser step also asks the model for a new look at the browsers whenever it
 * is shown, and the result comes back through that binding. The closing page keeps its widgets and
 * changes only their text and visibility.
 */
#include "app/onboarding/views/browser_step_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/views/onboarding_step_header.h"
#include "design/widgets/status_label.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"
#include "platform/desktop_entry/desktop_entry.h"
#include "design/tokens.h"
#include "app/onboarding/views/onboarding_view_texts.h"

namespace vandrel {

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a browser name containing
// something like "<b>" would be shown as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(uiFont(TypeSize::body));
    return label;
}

}  // namespace

// Reads the Icon entry of the browser's desktop file: a value such as "/opt/browser/icon.png" is
// loaded as a file, one such as "web-browser" is looked up in the icon theme. A missing file or
// entry gives a null icon, which paintEvent skips while the row keeps the space.
QIcon BrowserRowView::iconOf(const BrowserStatus::Row& row) {
    const auto file = DesktopFile::read(row.appURL);
    if (!file) return {};
    const std::string name = file->string(DesktopFile::entryGroup, "Icon").value_or("");
    if (name.empty()) return {};
    const QString icon = QString::fromStdString(name);
    if (icon.startsWith(QLatin1Char('/'))) return QIcon(icon);
    return QIcon::fromTheme(icon);
}

// A connected browser gets a status label and no button, so `add` is then never called. An empty
// `add` makes the button do nothing.
BrowserRowView::BrowserRowView(const BrowserStatus::Row& row, std::function<void()> add, QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(32);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Spacing::listRow);
    icon_ = iconOf(row);
    // Room for the icon painted at the leading edge and the row's spacing after
    // it: a layout adds no spacing beside a spacer.
    line->addSpacing(Spacing::indent + line->spacing());
    const QString name = QString::fromStdString(row.name);
    line->addWidget(plainLabel(name, this));
    line->addStretch(1);
    if (row.isConnected) {
        auto* connected = new StatusLabel(onboardingViewTexts::connected(), "checkmark.circle.fill",
                                          StatusLabel::Tone::good, this);
        connected->setObjectName("connected");
        line->addWidget(connected);
    } else {
        auto* addButton = new QPushButton(onboardingViewTexts::addTo(name), this);
        addButton->setObjectName("addTo");
        addButton->setMinimumHeight(28);
        addButton->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 14px; }"));
        connect(addButton, &QPushButton::clicked, this, [add = std::move(add)] {
            if (add) add();
        });
        line->addWidget(addButton);
    }
}

void BrowserRowView::paintEvent(QPaintEvent*) {
    if (icon_.isNull()) return;
    QPainter painter(this);
    // Centres the 24 pixel icon vertically: at the minimum height of 32 it starts at (32 - 24) / 2
    // = 4. The x of 0 falls in the space the constructor reserved before the name.
    icon_.paint(&painter, QRect(0, (height() - 24) / 2, 24, 24));
}

BrowserStepView::BrowserStepView(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { rebuild(); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::section);
    column->addWidget(new OnboardingStepHeader(onboardingViewTexts::addToBrowser(),
                                               linuxText(texts::PlatformText::browserStepMessage), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the browsers' buttons, which scroll themselves into view; the area is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    list_ = new QWidget(scroll);
    list_->setObjectName("browserList");
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(Spacing::rows);
    scroll->setWidget(list_);
    scroll->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Comes last because rebuild fills listLayout_, which must exist by then.
    rebuild();
}

BrowserStepView::~BrowserStepView() = default;

void BrowserStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show made by the program itself refreshes the browsers.
    if (event->spontaneous()) return;
    ++refreshes_;
    context_.model.refreshBrowsers();
}

// Replaces all rows, but only when the browsers differ from those last shown. Other model changes
// arrive here too, and rebuilding for them would destroy the buttons and take the keyboard focus
// with them.
void BrowserStepView::rebuild() {
    const OnboardingViewModel& model = context_.model;
    auto showing = std::make_pair(model.browserRows(), model.otherBrowsers());
    if (shown_ == showing) return;
    shown_ = std::move(showing);
    // Taking an item from the layout does not delete its widget, which belongs to list_, so both
    // are deleted here. The closing stretch has no widget, and deleting its null pointer does
    // nothing.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Looks at the supported rows alone: with none of them and two other browsers, the list shows
    // this note followed by two lines.
    if (model.browserRows().empty()) {
        QLabel* none = secondaryLabel(onboardingViewTexts::noBrowser(), TypeSize::body, list_);
        none->setObjectName("noBrowser");
        listLayout_->addWidget(none);
    }
    for (const BrowserStatus::Row& row : model.browserRows()) {
        OnboardingViewModel* onboarding = &context_.model;
        // The row is captured by value, since the model's list may change while the button exists.
        // The model is held by pointer and must outlive the button.
        listLayout_->addWidget(new BrowserRowView(
            row, [onboarding, row] { onboarding->openExtensionPage(row); }, list_));
    }
    for (const std::string& name : model.otherBrowsers()) {
        auto* line = new QWidget(list_);
        line->setMinimumHeight(28);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(plainLabel(QString::fromStdString(name), line));
        row->addStretch(1);
        QLabel* works = secondaryLabel(onboardingViewTexts::worksThroughOtherApps(), TypeSize::body, line);
        works->setWordWrap(false);
        row->addWidget(works);
        listLayout_->addWidget(line);
    }
    // Takes up the spare height so that the rows stay together at the top; the next rebuild
    // removes it with them.
    listLayout_->addStretch(1);
}

DoneStepView::DoneStepView(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { refresh(); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::section);
    header_ = new OnboardingStepHeader(onboardingViewTexts::ready(), {}, this);
    column->addWidget(header_);
    note_ = new NoteLabel({}, "info.circle", this);
    note_->setObjectName("finishNote");
    column->addWidget(note_);
    routeNote_ = new NoteLabel({}, "info.circle", this);
    routeNote_->setObjectName("routeUnavailable");
    column->addWidget(routeNote_);
    column->addStretch(1);
    refresh();
}

DoneStepView::~DoneStepView() = default;

// Picks one of three messages. The tray message wins whenever the switch function answers true; an
// unset function counts as false. Otherwise the missing tray host decides, and because the model
// reports a host until it is given a session, the default is the message about appearing when
// picking.
void DoneStepView::refresh() {
    const bool tray = context_.showsTrayIcon && context_.showsTrayIcon();
    // With no tray on this desktop nothing would show Vandrel after Done: the message says how to come back.
    const QString message = tray                            ? linuxText(texts::PlatformText::doneTrayMessage)
                            : !context_.model.hasTrayHost() ? linuxText(texts::PlatformText::doneNoTrayMessage)
                                                            : onboardingViewTexts::appearsWhenPicking();
    header_->set(onboardingViewTexts::ready(), message);
    const std::optional<std::string> unavailable = context_.model.routeUnavailableNote();
    routeNote_->setText(unavailable ? QString::fromStdString(*unavailable) : QString());
    // A hidden label takes no room in the column, so an absent note leaves no gap. Text and
    // visibility are set on each refresh, so an old note does not linger.
    routeNote_->setVisible(unavailable.has_value());
    const std::optional<std::string> note = context_.model.finishNote();
    note_->setText(note ? QString::fromStdString(*note) : QString());
    note_->setVisible(note.has_value());
}

}  // namespace vandrel
