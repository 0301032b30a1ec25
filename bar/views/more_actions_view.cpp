/*
 * Lays out the panel's header, group area and footer once, then keeps them in step with the model
 * through refresh, which is also the function handed to the binding. Refresh reads the kind of the
 * selection, replaces the groups only when that kind has changed, lets each group update itself,
 * and then sizes the panel from the bottom up. The groups write to the model directly and share
 * the panel's one draft by reference, so the draft outlives any rebuild of them. The scroll area
 * exists only in a panel made with a limit, and the sizing code tests for it.
 */
#include "bar/views/more_actions_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/brand_mark.h"
#include "bar/views/settings_rows.h"
#include "bar/views/file_face_view.h"
#include "bar/views/clean_up_group.h"
#include "bar/views/dimensions_group.h"
#include "bar/views/format_group.h"
#include "bar/views/pages_group.h"
#include "bar/views/size_group.h"
#include "design/tokens.h"
#include "design/widgets/settings_group.h"
#include "design/type_scale.h"
#include "bar/views/bar_view_texts.h"

namespace vandrel {

QString moreActionsTitle(BarViewModel::Kind kind) {
    switch (kind) {
        case BarViewModel::Kind::none: return barViewTexts::moreActions();
        case BarViewModel::Kind::images: return barViewTexts::imageActions();
        case BarViewModel::Kind::pdfs: return barViewTexts::pdfActions();
        case BarViewModel::Kind::mixed: return barViewTexts::fileActions();
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler that checks enum switches can point out a kind added later.
    return {};
}

QString moreActionsSubtitle(BarViewModel::Kind kind) {
    return kind == BarViewModel::Kind::none ? barViewTexts::selectAFileFirst() : barViewTexts::appliedTogether();
}

int MoreActionsView::widthAtDesktopFont() { return grownWithType(standardWidth); }

MoreActionsView::MoreActionsView(BarViewModel& model, std::optional<int> scrollLimit, QWidget* parent)
    : QWidget(parent),
      model_(model),
      scrollLimit_(scrollLimit),
      draft_(MoreActionsDraft::make(model.recipe(), model.rules(), model.offeredSizeTarget())),
      binding_(model, this, [this] { refresh(); }) {
    setFixedWidth(widthAtDesktopFont());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new BrandMark(26));
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(1);
    title_ = new TextLine(uiFont(13, QFont::DemiBold), &DesignColor::primary());
    subtitle_ = new TextLine(uiFont(11), &DesignColor::secondary());
    title_->setObjectName(QStringLiteral("moreActionsTitle"));
    subtitle_->setObjectName(QStringLiteral("moreActionsSubtitle"));
    headerTexts->addWidget(title_);
    headerTexts->addWidget(subtitle_);
    header->addLayout(headerTexts, 1);
    stack->addLayout(header);

    groupsBox_ = new QWidget;
    groupsLayout_ = new QVBoxLayout(groupsBox_);
    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    groupsLayout_->setSpacing(14);
    if (scrollLimit_) {
        scroll_ = new QScrollArea;
        scroll_->setObjectName(QStringLiteral("groupsScrollArea"));
        // The groups' controls are the stops; they scroll themselves into view.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The groups' layout is already installed at this point, as QScrollArea requires before it
        // takes a widget. The scroll area owns groupsBox_ from here on.
        scroll_->setWidget(groupsBox_);
        scroll_->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, which turns the widget's background filling on; set earlier, it
        // would be undone and the groups would cover the panel's own background.
        groupsBox_->setAutoFillBackground(false);
        stack->addWidget(scroll_);
    } else {
        stack->addWidget(groupsBox_);
    }

    stack->addWidget(new SettingsDivider(nullptr, 0));

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footerSymbol_ = new SymbolView(14, {16, 16});
    footerText_ = new TextLine(uiFont(11, QFont::Medium), &DesignColor::secondary());
    reset_ = new QPushButton(barViewTexts::resetToSuggested());
    footerSymbol_->setObjectName(QStringLiteral("footerSymbol"));
    footerText_->setObjectName(QStringLiteral("footerText"));
    reset_->setObjectName(QStringLiteral("resetButton"));
    reset_->setFont(uiFont(11));
    // The click edits the model and nothing else; this handler does not refresh the panel itself.
    connect(reset_, &QPushButton::clicked, this, [this] { model_.resetToSuggested(); });
    // The result's first note wraps on a line of its own under the facts: the panel is narrow, and
    // the note is what a person most needs to read there.
    footerNote_ = secondaryLabel(QString(), 11, this);
    footerNote_->setObjectName(QStringLiteral("footerNote"));
    auto* footerTexts = new QVBoxLayout;
    footerTexts->setSpacing(1);
    footerTexts->addWidget(footerText_);
    footerTexts->addWidget(footerNote_);
    footer->addWidget(footerSymbol_);
    footer->addLayout(footerTexts, 1);
    footer->addSpacing(8);
    footer->addWidget(reset_);
    stack->addLayout(footer);
    // Must stay last: refresh writes to the header, the footer and the groups' layout, whose
    // pointers have no value until the lines above have run. It also builds the first set of
    // groups.
    refresh();
}

// Empties the layout, then makes the groups for the given kind. A removed group is still a child
// of groupsBox_ until the event loop deletes it, so it is hidden at once to keep it from showing
// behind the new ones. Deleting it later also lets a control whose own signal led here finish its
// handler. The layout item belongs to the caller after takeAt, and deleting it leaves the widget
// alone.
void MoreActionsView::rebuildGroups(BarViewModel::Kind kind) {
    while (QLayoutItem* item = groupsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Refresh takes a null pointer to mean that the group is not in the panel, so all five are
    // cleared before the new kind sets its own. One left over would point to a widget about to be
    // deleted.
    format_ = nullptr;
    size_ = nullptr;
    dimensions_ = nullptr;
    pages_ = nullptr;
    cleanUp_ = nullptr;
    // The groups that take draft_ write typed values into it, so a size typed for images is still
    // there after the selection turns to PDFs and a new SizeGroup is made. Kind none adds nothing,
    // which leaves the layout empty.
    switch (kind) {
        case BarViewModel::Kind::none: break;
        case BarViewModel::Kind::images:
            groupsLayout_->addWidget(format_ = new FormatGroup(model_));
            groupsLayout_->addWidget(size_ = new SizeGroup(model_, draft_));
            groupsLayout_->addWidget(dimensions_ = new DimensionsGroup(model_, draft_));
            groupsLayout_->addWidget(cleanUp_ = new CleanUpGroup(model_));
            break;
        case BarViewModel::Kind::pdfs:
            groupsLayout_->addWidget(size_ = new SizeGroup(model_, draft_));
            groupsLayout_->addWidget(pages_ = new PagesGroup(model_, draft_));
            groupsLayout_->addWidget(cleanUp_ = new CleanUpGroup(model_));
            break;
        case BarViewModel::Kind::mixed:
            groupsLayout_->addWidget(size_ = new SizeGroup(model_, draft_));
            groupsLayout_->addWidget(cleanUp_ = new CleanUpGroup(model_));
            break;
    }
    // Starts out empty rather than as none, so the first refresh always differs from it and comes
    // through here.
    builtFor_ = kind;
}

// The groups are made after the footer, so Tab meets its button before them; round the panel the
// order is the one read, from here.
QWidget* MoreActionsView::firstControl() const {
    QWidget* first = firstTabStop(groupsBox_);
    return first ? first : reset_;
}

// Gives the scroll area the height of its content up to the limit: with a limit of 400, content of
// 300 gets 300 and content of 520 gets 400 and scrolls. An empty layout counts as 0 and hides the
// area. The limit can be dereferenced because scroll_ is made only when there is one, and it is
// never cleared afterwards.
void MoreActionsView::fitScrollArea() {
    groupsBox_->adjustSize();
    if (!scroll_) return;
    const int content = groupsLayout_->count() == 0 ? 0 : groupsBox_->sizeHint().height();
    scroll_->setFixedHeight(std::min(content, *scrollLimit_));
    scroll_->setVisible(content > 0);
}

void MoreActionsView::setScrollLimit(int limit) {
    if (!scroll_) return;
    scrollLimit_ = limit;
    fitScrollArea();
    adjustSize();
}

// With a scroll area this reads back what fitScrollArea set, since a fixed height is also the
// maximum height. It asks isHidden and not isVisible because the latter is false for every child
// until the panel itself is on screen.
int MoreActionsView::groupsHeight() const {
    if (scroll_) return scroll_->isHidden() ? 0 : scroll_->maximumHeight();
    return groupsBox_->sizeHint().height();
}

void MoreActionsView::refresh() {
    const BarViewModel::Kind kind = model_.kind();
    title_->setText(moreActionsTitle(kind));
    subtitle_->setText(moreActionsSubtitle(kind));
    if (builtFor_ != kind) rebuildGroups(kind);
    if (format_) format_->refresh();
    if (size_) size_->refresh();
    if (dimensions_) dimensions_->refresh();
    if (pages_) pages_->refresh();
    if (cleanUp_) cleanUp_->refresh();
    // Comes after the groups' own refresh, which can show or hide rows and so change the height
    // measured here.
    fitScrollArea();

    const auto face = model_.resultFace();
    footerSymbol_->setVisible(face.has_value());
    footerText_->setVisible(face.has_value());
    // The note waits until the work is done; while it runs, the footer shows only the hourglass
    // and the preparing text.
    footerNote_->setVisible(face && !face->isWorking && !metaAndNote(*face).note.isEmpty());
    if (face) {
        footerSymbol_->setSymbol(face->isWorking ? "hourglass" : "arrow.up.circle.fill");
        footerSymbol_->setColor(face->isWorking ? &DesignColor::secondary() : &DesignColor::accent());
        const MetaAndNote parted = metaAndNote(*face);
        footerText_->setText(face->isWorking ? barViewTexts::preparing() : parted.meta);
        footerNote_->setText(parted.note);
        // The tooltip lists the facts and every note, one to a line, so notes that have no place
        // in the footer can still be read.
        QStringList lines{qstr(face->meta)};
        for (const auto& note : face->notes) lines << qstr(note);
        footerText_->setToolTip(face->isWorking ? QString() : plainToolTip(lines.join(QLatin1Char('\n'))));
    }
    adjustSize();
    // The panel has taken its new size by now, so the window around it can fit to it. A panel that
    // is its own window was handled by the line above, and a window not yet shown is left alone.
    if (QWidget* window = this->window(); window != this && window->isVisible()) window->adjustSize();
}

}  // namespace vandrel
