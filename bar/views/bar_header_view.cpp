/*
 * Lays out and paints the bar's top row by hand, with no Qt layout: what is visible follows from
 * the measured widths of its pieces. A model change reaches refresh, which compares what the row
 * would show with what it last showed, updates the child widgets and then calls layOut; a resize
 * goes straight to layOut. There the verdict badge takes the right edge, fittingTagCount decides
 * how many tags the remaining width holds, and the rest fold into one capsule. Size hints and
 * paint code use the same paddings and must change together, or labels get cut off or shifted.
 */
#include "bar/views/bar_header_view.h"

#include <algorithm>
#include <numeric>

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "bar/views/bar_view_texts.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/brand_mark.h"
#include "bar/views/verdict_badge.h"
#include "design/display_preferences.h"
#include "design/tokens.h"

namespace vandrel {
namespace {

constexpr int tagHeight = 20;
constexpr int tagPadding = 7;
constexpr int tagSymbolSide = 9;
constexpr int markSize = 18;

// A corner radius of half the height makes both ends half circles. The painter ends when this
// returns, so a paint handler must call it before opening its own painter: Qt allows one active
// painter per widget.
void paintCapsule(QWidget* widget, const QColor& fill) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box(widget->rect());
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, fill);
}

// Blends channel by channel, alpha included: a share of 0 gives `from`, 1 gives `to`, and a
// channel going from 0.2 to 0.6 at share 0.25 is 0.3.
QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](float a, float b) { return static_cast<float>(a + (b - a) * share); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

// "+3": how many tags did not fit.

QString joinedLabels(const std::vector<RuleTag>& tags) {
    QStringList labels;
    for (const auto& tag : tags) labels << qstr(tag.label);
    return barViewTexts::listed(labels);
}

}  // namespace

TagLook tagLook(RuleTag::State state) {
    const DesignColor* secondary = &DesignColor::secondary();
    switch (state) {
        // An empty symbol name means no symbol: RuleTagView then hides its symbol widget and
        // reserves no width for it.
        case RuleTag::State::neutral: return {"", secondary, secondary, barViewTexts::required()};
        case RuleTag::State::pending: return {"ellipsis", secondary, secondary, barViewTexts::checking()};
        case RuleTag::State::met:
            return {"checkmark", &DesignColor::successText(), &DesignColor::success(), barViewTexts::met()};
        case RuleTag::State::unmet:
            return {"xmark", &DesignColor::warningText(), &DesignColor::warning(), barViewTexts::notMet()};
    }
    // Reached when the value matches no case above; it looks like neutral but has no word to read
    // out.
    return {"", secondary, secondary, QString()};
}

// Tries the longest row first, so the first that fits is the largest. `overflowWidths` is indexed
// by the number of hidden tags and needs one entry more than `tagWidths`; entry 0 is not read.
// With 200 available, 100 fixed, three tags of 40, chips of 25 and spacing 8, three tags need 244,
// two need 196 + 33 = 229, and one needs 148 + 33 = 181, so the result is 1.
int fittingTagCount(int available, int fixedWidth, const std::vector<int>& tagWidths,
                    const std::vector<int>& overflowWidths, int spacing) {
    const int count = static_cast<int>(tagWidths.size());
    for (int shown = count; shown >= 0; --shown) {
        int width = fixedWidth;
        for (int i = 0; i < shown; ++i) width += spacing + tagWidths[static_cast<std::size_t>(i)];
        if (shown < count) width += spacing + overflowWidths[static_cast<std::size_t>(count - shown)];
        if (width <= available) return shown;
    }
    // Even the row without tags is too wide. The caller gets the same 0 as when that row just
    // fits, and layOut shortens the header text.
    return 0;
}

// ---- RuleTagView

RuleTagView::RuleTagView(QWidget* parent) : QWidget(parent) {
    setFont(uiFont(TypeSize::tag, QFont::DemiBold));
    setFixedHeight(tagHeight);
    // The symbol's box is 11 wide for a nominal 9 and is later placed at x = 6, so it spans 6 to
    // 17, one pixel beyond the nominal 7 to 16 on each side.
    symbol_ = new SymbolView(tagSymbolSide + 2, {tagSymbolSide + 2, tagHeight}, this);
}

void RuleTagView::display(const RuleTag& tag) {
    const int duration = animationMilliseconds(Motion::state);
    // A fade needs a real change of state on a visible tag and a duration above zero; otherwise
    // none is started.
    if (tag.state != tag_.state && duration > 0 && isVisible()) {
        // The old colours must be taken before `tag_` is replaced below, because textColor and
        // fillColor read the state from it.
        fromText_ = textColor();
        fromFill_ = fillColor();
        if (!stateAnimation_) {
            stateAnimation_ = new QVariantAnimation(this);
            stateAnimation_->setEasingCurve(QEasingCurve::OutCubic);
            connect(stateAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                share_ = value.toDouble();
                update();
            });
        }
        stateAnimation_->stop();
        stateAnimation_->setDuration(duration);
        stateAnimation_->setStartValue(0.0);
        stateAnimation_->setEndValue(1.0);
        // A repaint that comes before the animation's first step then still shows the old colours.
        share_ = 0.0;
        stateAnimation_->start();
    }
    tag_ = tag;
    const TagLook look = tagLook(tag.state);
    symbol_->setSymbol(look.symbol);
    symbol_->setColor(look.text);
    symbol_->setVisible(!look.symbol.empty());
    symbol_->move(tagPadding - 1, 0);
    symbol_->setPulsing(tag.state == RuleTag::State::pending && !preferences_.reduceMotion);
    // The empty string matters: a view is reused for other rules, and an earlier rule's tooltip
    // must not stay.
    setToolTip(tag.trust == RuleTrust::likely ? barViewTexts::detectedFromPage() : QString());
    updateAccessibleName(this, barViewTexts::labelled(qstr(tag.label), look.stateWord));
    // sizeHint measures `tag_`, so this has to follow its assignment.
    setFixedWidth(sizeHint().width());
    update();
}

void RuleTagView::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    // Applies the new motion setting to the pulse. The state is unchanged, so no fade starts.
    display(tag_);
}

bool RuleTagView::isPulsing() const { return symbol_->isPulsing(); }

QSize RuleTagView::sizeHint() const {
    const bool hasSymbol = !tagLook(tag_.state).symbol.empty();
    // Mirrors the left offset in paintEvent. A label 40 wide without a symbol gives 14 + 0 + 40 +
    // 1 = 55, the last pixel being spare.
    const int symbolWidth = hasSymbol ? tagSymbolSide + Spacing::tight : 0;
    return {2 * tagPadding + symbolWidth + fontMetrics().horizontalAdvance(qstr(tag_.label)) + 1, tagHeight};
}

void RuleTagView::paintEvent(QPaintEvent*) {
    const TagLook look = tagLook(tag_.state);
    // The share rests at 1 outside a fade, and the current state's colours are then used unmixed.
    const bool fading = share_ < 1.0;
    paintCapsule(this, fading ? mixed(fromFill_, fillColor(), share_) : fillColor());
    QPainter painter(this);
    painter.setPen(fading ? mixed(fromText_, textColor(), share_) : textColor());
    const int left = tagPadding + (look.symbol.empty() ? 0 : tagSymbolSide + Spacing::tight);
    painter.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, qstr(tag_.label));
}

// ---- TagOverflowView

TagOverflowView::TagOverflowView(QWidget* parent) : QWidget(parent) {
    setFont(uiFont(TypeSize::tag, QFont::DemiBold));
    setFixedHeight(tagHeight);
}

// Static so that layOut can measure a capsule for any count before one is displayed. The font must
// stay the one set in the constructor, or the reserved width would not match the drawn text.
int TagOverflowView::widthFor(int hiddenCount) {
    const QFontMetrics metrics(uiFont(TypeSize::tag, QFont::DemiBold));
    return 2 * tagPadding + metrics.horizontalAdvance(barViewTexts::moreTagsText(hiddenCount)) + 1;
}

void TagOverflowView::display(const std::vector<RuleTag>& hidden) {
    const int count = static_cast<int>(hidden.size());
    text_ = barViewTexts::moreTagsText(count);
    const QString labels = joinedLabels(hidden);
    setToolTip(plainToolTip(labels));
    updateAccessibleName(this, barViewTexts::moreRulesName(count, labels));
    setFixedWidth(widthFor(count));
    update();
}

QSize TagOverflowView::sizeHint() const {
    return {2 * tagPadding + fontMetrics().horizontalAdvance(text_) + 1, tagHeight};
}

void TagOverflowView::paintEvent(QPaintEvent*) {
    paintCapsule(this, DesignColor::secondary().resolve(palette(), 0.13));
    QPainter painter(this);
    painter.setPen(DesignColor::secondary().resolve(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- BarHeaderView

BarHeaderView::BarHeaderView(BarViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), binding_(model, this, [this] { refresh(); }) {
    setFixedHeight(Sizes::headerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mark_ = new BrandMark(markSize, this);
    name_ = new TextLine(uiFont(TypeSize::barTitle, QFont::DemiBold), &DesignColor::primary(), Qt::ElideNone, this);
    name_->setText(QStringLiteral("Vandrel"));
    // The divider is a bare widget that only holds a position and a hidden flag; the header's own
    // paintEvent draws the line in its place.
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("headerDivider"));
    divider_->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerText_ = new TextLine(uiFont(TypeSize::secondary), &DesignColor::secondary(), Qt::ElideMiddle, this);
    headerText_->setObjectName(QStringLiteral("headerText"));
    overflow_ = new TagOverflowView(this);
    overflow_->setObjectName(QStringLiteral("tagOverflow"));
    badge_ = new VerdictBadge(this);
    badge_->setObjectName(QStringLiteral("verdictBadge"));
    // Comes last because refresh and the layOut it calls use all the children created above.
    refresh();
}

void BarHeaderView::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    badge_->setDisplayPreferences(preferences);
    // Tags created later get the stored preferences in refresh.
    for (RuleTagView* tag : tags_) tag->setDisplayPreferences(preferences);
}

void BarHeaderView::refresh() {
    std::vector<RuleTag> ruleTags = model_.ruleTags();
    const std::optional<std::string> line = model_.verdictLine();
    // The verdict is recorded only along with a line, so a change of verdict without one causes no
    // new layout.
    Shown shown{model_.headerText(), line, line ? std::optional(model_.verdict()) : std::nullopt};
    // Told after every change of the bar, as each of thousands of files is read: the row is laid out
    // and drawn again only when what it shows changed.
    if (shown_ == shown && ruleTags == ruleTags_) return;
    // Copied, not moved, as `shown` is still read below. `shown_` starts empty, so the first
    // refresh always gets past the comparison.
    shown_ = shown;
    ruleTags_ = std::move(ruleTags);
    // Deleting a view also takes it off its Qt parent; the pointer has to leave the list with it.
    while (tags_.size() > ruleTags_.size()) {
        delete tags_.back();
        tags_.pop_back();
    }
    while (tags_.size() < ruleTags_.size()) {
        auto* tag = new RuleTagView(this);
        tag->setObjectName(QStringLiteral("ruleTag"));
        tag->setDisplayPreferences(preferences_);
        tags_.push_back(tag);
    }
    // Views are matched to tags by position, so one may now receive a different rule.
    for (std::size_t i = 0; i < ruleTags_.size(); ++i) tags_[i]->display(ruleTags_[i]);

    const QString text = qstr(shown.headerText);
    headerText_->setText(text);
    headerText_->setToolTip(QString());
    divider_->setHidden(text.isEmpty());
    headerText_->setHidden(text.isEmpty());

    if (line) {
        badge_->display(*shown.verdict, qstr(*line));
        // Fades in only when a line appears after none; a later change of text or verdict updates
        // the badge in place.
        if (!badgeWasShown_) badge_->fadeIn();
    }
    // Set before layOut, which reserves room for the badge by its hidden flag.
    badge_->setVisible(line.has_value());
    badgeWasShown_ = line.has_value();
    layOut();
    update();
}

void BarHeaderView::resizeEvent(QResizeEvent*) { layOut(); }

void BarHeaderView::layOut() {
    const int gap = Spacing::inlineItems;
    const int rowHeight = height();
    const auto centre = [rowHeight](QWidget* widget, int x, int width, int h) {
        widget->setGeometry(x, (rowHeight - h) / 2, width, h);
    };

    int available = width();
    // isHidden asks about the widget itself, while isVisible would also be false whenever the bar
    // is not on screen.
    if (!badge_->isHidden()) {
        const int badgeWidth = badge_->sizeHint().width();
        centre(badge_, width() - badgeWidth, badgeWidth, Sizes::headerHeight);
        available -= badgeWidth + gap;
    }

    const bool hasText = !headerText_->isHidden();
    const int nameWidth = name_->fullWidth() + 1;
    // The tags compete with at most 220 of header text: a text 300 wide counts as 220 and is
    // elided in the middle.
    const int cappedText = std::min(headerText_->fullWidth() + 1, headerTextLimit);
    const int fixedWidth = markSize + gap + nameWidth + (hasText ? gap + 1 + gap + cappedText : 0);

    std::vector<int> tagWidths;
    for (RuleTagView* tag : tags_) tagWidths.push_back(tag->sizeHint().width());
    std::vector<int> overflowWidths;
    for (std::size_t hidden = 0; hidden <= tags_.size(); ++hidden)
        overflowWidths.push_back(TagOverflowView::widthFor(static_cast<int>(hidden)));
    const int count = static_cast<int>(tags_.size());
    shownTags_ = fittingTagCount(available, fixedWidth, tagWidths, overflowWidths, gap);

    // Adds up the same terms as fittingTagCount, so that the room left for the text agrees with
    // the count chosen.
    int tagsWidth = 0;
    for (int i = 0; i < shownTags_; ++i) tagsWidth += gap + tagWidths[static_cast<std::size_t>(i)];
    if (shownTags_ < count) tagsWidth += gap + overflowWidths[static_cast<std::size_t>(count - shownTags_)];

    int x = 0;
    centre(mark_, x, markSize, markSize);
    x += markSize + gap;
    centre(name_, x, nameWidth, name_->sizeHint().height());
    x += nameWidth;
    if (hasText) {
        x += gap;
        centre(divider_, x, 1, 14);
        x += 1 + gap;
        // With no room even for the row without tags the site text gives way.
        const int room = available - x - tagsWidth;
        // `x` is now the text's left edge. When the chosen row fits, the room is at least the
        // capped width. Otherwise, with 300 available, `x` at 120 and 33 for the capsule, a text
        // of 220 shrinks to 147; the lower bound of 0 prevents a negative width.
        const int textWidth = std::clamp(room, 0, cappedText);
        centre(headerText_, x, textWidth, headerText_->sizeHint().height());
        x += textWidth;
    }
    for (int i = 0; i < count; ++i) {
        RuleTagView* tag = tags_[static_cast<std::size_t>(i)];
        tag->setVisible(i < shownTags_);
        if (i >= shownTags_) continue;
        x += gap;
        centre(tag, x, tagWidths[static_cast<std::size_t>(i)], 20);
        x += tagWidths[static_cast<std::size_t>(i)];
    }
    overflow_->setVisible(shownTags_ < count);
    if (shownTags_ < count) {
        // Relies on `ruleTags_` and `tags_` having the same order and length, which refresh
        // ensures. display also fixes the capsule's width, so it must run before that width is
        // read below.
        overflow_->display(std::vector<RuleTag>(ruleTags_.begin() + shownTags_, ruleTags_.end()));
        x += gap;
        centre(overflow_, x, overflow_->width(), 20);
    }
}

void BarHeaderView::paintEvent(QPaintEvent*) {
    if (divider_->isHidden()) return;
    QPainter painter(this);
    // The colour is resolved at each paint, so it follows the current palette.
    painter.fillRect(divider_->geometry(), DesignColor::separator().resolve(palette()));
}

}  // namespace vandrel
