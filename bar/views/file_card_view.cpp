#include "bar/views/file_card_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "bar/views/bar_view_texts.h"
#include "bar/views/file_face_view.h"
#include "core/overloaded.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/type_scale.h"
#include "design/widgets/widget_support.h"

namespace vandrel {
namespace {

// A rounded square with a dashed border where a file will appear.
class PlaceholderTile : public QWidget {
public:
    explicit PlaceholderTile(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(Sizes::largeIcon, Sizes::largeIcon);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = DesignColor::tertiary().resolve(palette());
        QPen pen(ink, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius::small,
                                CornerRadius::small);
        Symbols::draw(painter, rect(), "doc.badge.plus", ink, 16);
    }
};

QVBoxLayout* twoLines(TextLine* first, TextLine* second) {
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addStretch(1);
    lines->addWidget(first);
    lines->addWidget(second);
    lines->addStretch(1);
    return lines;
}

QAccessibleInterface* fileCardFactory(const QString&, QObject* object) {
    if (auto* card = dynamic_cast<FileCardView*>(object)) return new QAccessibleWidget(card, QAccessible::Grouping);
    return nullptr;
}

}  // namespace

LinkOpener desktopLinkOpener() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QString destinationLine(const Destination& destination) {
    return std::visit(Overloaded{
                          [](const Destination::Website&) { return barViewTexts::checksAgainstRules(); },
                          [](const Destination::App&) { return barViewTexts::pressTheButtonHere(); },
                          [](const Destination::Workbench&) { return barViewTexts::resultFirst(); },
                      },
                      destination.value);
}

FileCardView::FileCardView(BarViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), binding_(model, this, [this] { refresh(); }) {
    static const bool installed = [] {
        QAccessible::installFactory(fileCardFactory);
        return true;
    }();
    (void)installed;
    // A Tab stop of its own: a keyboard or screen reader reaches what the file becomes and the verdict.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("fileCard"));
    // A larger desktop font makes the card taller with its type, so that a face whose facts are too
    // long for its width still gives its last fact a line of its own.
    setFixedHeight(grownWithType(Sizes::cardHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A stacked layout gives every page its whole rectangle, so the card's
    // padding comes from a layout around it.
    auto* padding = new QVBoxLayout(this);
    padding->setContentsMargins(10, 10, 10, 10);
    padding->setSpacing(8);
    noticeLine_ = makeNoticeLine();
    noticeLine_->setObjectName(QStringLiteral("noticeLine"));
    noticeLine_->hide();
    padding->addWidget(noticeLine_);
    pages_ = new QStackedLayout;
    padding->addLayout(pages_);
    noticePage_ = makeNotice();
    facesPage_ = makeFaces();
    promptPage_ = makePrompt();
    noticePage_->setObjectName(QStringLiteral("noticePage"));
    facesPage_->setObjectName(QStringLiteral("facesPage"));
    promptPage_->setObjectName(QStringLiteral("promptPage"));
    pages_->addWidget(noticePage_);
    pages_->addWidget(facesPage_);
    pages_->addWidget(promptPage_);
    refresh();
}

QWidget* FileCardView::makeNotice() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    noticeSymbol_ = new SymbolView(22, {Sizes::largeIcon, Sizes::largeIcon});
    noticeSymbol_->setObjectName(QStringLiteral("noticeSymbol"));
    noticeSymbol_->setColor(&DesignColor::accent());
    noticeTitle_ = new TextLine(uiFont(TypeSize::body, QFont::Medium), &DesignColor::primary());
    noticeTitle_->setObjectName(QStringLiteral("noticeTitle"));
    noticeDetail_ = new TextLine(uiFont(TypeSize::caption), &DesignColor::secondary());
    noticeDetail_->setObjectName(QStringLiteral("noticeDetail"));
    row->addWidget(noticeSymbol_);
    row->addLayout(twoLines(noticeTitle_, noticeDetail_), 1);
    noticeButton_ = new QPushButton;
    noticeButton_->setObjectName(QStringLiteral("noticeButton"));
    noticeButton_->setFont(uiFont(TypeSize::caption));
    noticeButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(noticeButton_, &QPushButton::clicked, this, [this] {
        if (!noticeURL_.empty()) opener_(QUrl(qstr(noticeURL_)));
    });
    row->addWidget(noticeButton_);
    return page;
}

// The notice as the notice page shows it, on a row of its own above the faces.
QWidget* FileCardView::makeNoticeLine() {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    lineSymbol_ = new SymbolView(22, {Sizes::largeIcon, Sizes::largeIcon});
    lineSymbol_->setColor(&DesignColor::accent());
    lineTitle_ = new TextLine(uiFont(TypeSize::body, QFont::Medium), &DesignColor::primary());
    lineTitle_->setObjectName(QStringLiteral("noticeLineTitle"));
    lineDetail_ = new TextLine(uiFont(TypeSize::caption), &DesignColor::secondary());
    lineDetail_->setObjectName(QStringLiteral("noticeLineDetail"));
    row->addWidget(lineSymbol_);
    row->addLayout(twoLines(lineTitle_, lineDetail_), 1);
    return line;
}

QWidget* FileCardView::makeFaces() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    source_ = new FileFaceView;
    source_->setObjectName(QStringLiteral("sourceFace"));
    result_ = new FileFaceView;
    result_->setObjectName(QStringLiteral("resultFace"));
    arrow_ = new SymbolView(15, {16, 16});
    arrow_->setObjectName(QStringLiteral("faceArrow"));
    // The faces' stretch is their share of the row's width (arrangeFaces), so that Qt lays them
    // out at exactly those widths.
    row->addWidget(source_, 1);
    row->addWidget(arrow_);
    row->addWidget(result_, 1);
    page->installEventFilter(this);
    return page;
}

FaceWidths shareFacesWidth(int room, int sourceNeeds, int resultNeeds) {
    if (room <= 0) return {};
    if (sourceNeeds + resultNeeds <= room) {
        const int extra = room - sourceNeeds - resultNeeds;
        return {sourceNeeds + extra / 2, resultNeeds + extra - extra / 2};
    }
    const int half = room / 2;
    if (sourceNeeds <= half) return {sourceNeeds, room - sourceNeeds};
    if (resultNeeds <= half) return {room - resultNeeds, resultNeeds};
    return {half, room - half};
}

bool FileCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == facesPage_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        arrangeFaces();
    }
    return QWidget::eventFilter(watched, event);
}

void FileCardView::arrangeFaces() {
    auto* row = static_cast<QBoxLayout*>(facesPage_->layout());
    const int room = facesPage_->width() - arrow_->sizeHint().width() - 2 * row->spacing();
    const FaceWidths widths = shareFacesWidth(room, source_->sizeHint().width(), result_->sizeHint().width());
    if (widths.source <= 0 || widths.result <= 0) return;
    // Setting a stretch asks for a layout again: only a change is set, so this settles.
    if (row->stretch(0) == widths.source && row->stretch(2) == widths.result) return;
    row->setStretch(0, widths.source);
    row->setStretch(2, widths.result);
}

QWidget* FileCardView::makePrompt() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    prompt_ = new TextLine(uiFont(TypeSize::body, QFont::Medium), &DesignColor::primary());
    prompt_->setObjectName(QStringLiteral("promptLine"));
    destination_ = new TextLine(uiFont(TypeSize::caption), &DesignColor::secondary());
    destination_->setObjectName(QStringLiteral("destinationLine"));
    row->addWidget(new PlaceholderTile);
    row->addLayout(twoLines(prompt_, destination_), 1);
    return page;
}

void FileCardView::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    refresh();
}

void FileCardView::refresh() {
    std::optional<BarNotice> notice = model_.cardNotice();
    const auto source = model_.sourceFace();
    const auto result = model_.resultFace();

    // The notice sits above the file as it is now: taller, the card keeps both in sight.
    const bool withFaces = notice && model_.isNoticeBesideCard() && source && result;
    const int height = grownWithType(Sizes::cardHeight);
    setFixedHeight(withFaces ? height + 8 + grownWithType(Sizes::largeIcon) : height);
    noticeLine_->setVisible(withFaces);
    if (withFaces) {
        showNoticeLine(*notice);
        notice.reset();
    }

    if (notice) {
        content_ = Content::notice;
        noticeSymbol_->setSymbol(notice->symbol);
        noticeTitle_->setText(qstr(notice->title));
        noticeDetail_->setText(qstr(notice->detail));
        updateAccessibleName(noticePage_, barViewTexts::labelled(qstr(notice->title), qstr(notice->detail)));
        if (!notice->action) keepKeyboardFrom(noticeButton_);
        noticeButton_->setVisible(notice->action.has_value());
        noticeURL_ = notice->action ? notice->action->url : std::string();
        if (notice->action) {
            noticeButton_->setText(mnemonicSafe(notice->action->title));
        }
        showPage(noticePage_);
    } else if (source && result) {
        content_ = withFaces ? Content::noticeWithFaces : Content::faces;
        source_->display(*source);
        result_->display(*result);
        arrow_->setSymbol("arrow.right");
        arrow_->setColor(result->isWorking ? &DesignColor::accent() : &DesignColor::tertiary());
        arrow_->setPulsing(result->isWorking && !preferences_.reduceMotion);
        showPage(facesPage_);
    } else {
        content_ = Content::prompt;
        prompt_->setText(qstr(model_.emptyPrompt()));
        destination_->setText(destinationLine(model_.destination()));
        updateAccessibleName(promptPage_, barViewTexts::labelled(prompt_->text(), destination_->text()));
        showPage(promptPage_);
    }
    if (content_ != Content::faces && content_ != Content::noticeWithFaces) arrow_->setPulsing(false);
    describe();
}

void FileCardView::showPage(QWidget* page) {
    if (pages_->currentWidget() != page) keepKeyboardFrom(pages_->currentWidget());
    pages_->setCurrentWidget(page);
}

// A part that goes while it has the keyboard would hand it on to the next control of the bar, which
// may close it: the card keeps it.
void FileCardView::keepKeyboardFrom(QWidget* leaving) {
    const QWidget* focus = window()->focusWidget();
    if (focus && (focus == leaving || leaving->isAncestorOf(focus))) holdKeyboard();
}

void FileCardView::showNoticeLine(const BarNotice& notice) {
    lineSymbol_->setSymbol(notice.symbol);
    lineTitle_->setText(qstr(notice.title));
    lineDetail_->setText(qstr(notice.detail));
}

// What the card shows as its name, and the verdict as its description.
void FileCardView::describe() {
    QString shown = content_ == Content::faces || content_ == Content::noticeWithFaces
                        ? barViewTexts::becomes(source_->accessibleName(), result_->accessibleName())
                        : pages_->currentWidget()->accessibleName();
    if (content_ == Content::noticeWithFaces) {
        shown = barViewTexts::labelled(barViewTexts::labelled(lineTitle_->text(), lineDetail_->text()), shown);
    }
    updateAccessibleName(this, shown);
    const auto verdict = model_.verdictLine();
    const QString description = verdict ? qstr(*verdict) : QString();
    updateAccessibleDescription(this, description);
}

void FileCardView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The card is a stop for Tab and Shift+Tab only, never the first stop of a window that opens or
    // of a page that replaces another; a window or popup that gives back a focus it took keeps it.
    const Qt::FocusReason reason = event->reason();
    const bool givenBack = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    fromKeyboard_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || holding_ ||
                    (givenBack && fromKeyboard_);
    if (!fromKeyboard_ && !passingOn_) {
        // Not reached by the keyboard: the focus goes on at once to where it went before the card
        // was a stop; with nowhere else to go, the card holds it unmarked.
        passingOn_ = true;
        focusNextPrevChild(true);
        passingOn_ = false;
    }
    update();
}

void FileCardView::holdKeyboard() {
    // Set ahead for a window that is not active: the focus comes in as the window does.
    fromKeyboard_ = true;
    holding_ = true;
    setFocus(Qt::OtherFocusReason);
    holding_ = false;
    update();
}

void FileCardView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Taken away for a while by another window or a popup, the focus comes back as it left.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        fromKeyboard_ = false;
    update();
}

void FileCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath card;
    card.addRoundedRect(box, CornerRadius::medium, CornerRadius::medium);
    painter.fillPath(card, DesignColor::quinaryFill().resolve(palette()));
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), CornerRadius::medium, CornerRadius::medium);
    painter.setPen(QPen(DesignColor::separator().resolve(palette()), 0.5));
    painter.drawPath(edge);
    if (hasFocus() && fromKeyboard_) {
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(1, 1, -1, -1), CornerRadius::medium - 1, CornerRadius::medium - 1);
        painter.setPen(QPen(DesignColor::accent().resolve(palette()), 2));
        painter.drawPath(ring);
    }
}

}  // namespace vandrel
