#pragma once

// The bar's top row: the product mark, the destination's upload rules as tags that give way when
// the row runs short, and the verdict badge; with how each rule state is drawn and read out to
// assistive technology.

#include <string>
#include <vector>

#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/view_binding.h"
#include "design/display_preferences.h"
#include "rules/verdict_checker.h"

class QVariantAnimation;

namespace vandrel {

class BrandMark;
class VerdictBadge;

// How a rule tag is drawn in a state, and the word read out for it.
struct TagLook {
    std::string symbol;  // empty: none
    const DesignColor* text;
    const DesignColor* fill;
    QString stateWord;
};
TagLook tagLook(RuleTag::State state);

// How many of the tags fit in `available` beside the fixed part of the row:
// the largest k whose row (fixed part, k tags, and a chip for the rest when
// k < n, `spacing` between items) fits; 0 when none does.
int fittingTagCount(int available, int fixedWidth, const std::vector<int>& tagWidths,
                    const std::vector<int>& overflowWidths, int spacing);

// One detected upload rule with its state, as a small capsule.
class RuleTagView : public QWidget {
public:
    explicit RuleTagView(QWidget* parent = nullptr);

    void display(const RuleTag& tag);
    void setDisplayPreferences(DisplayPreferences preferences);
    std::string symbol() const { return tagLook(tag_.state).symbol; }
    bool isPulsing() const;
    QColor textColor() const { return tagLook(tag_.state).text->resolve(palette()); }
    QColor fillColor() const { return tagLook(tag_.state).fill->resolve(palette(), 0.13); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RuleTag tag_;
    DisplayPreferences preferences_{};
    class SymbolView* symbol_;
    // A change of state cross-fades from the colours the tag had.
    QColor fromText_;
    QColor fromFill_;
    double share_ = 1.0;
    QVariantAnimation* stateAnimation_ = nullptr;
};

// The tags that did not fit, folded into one "+N" capsule.
class TagOverflowView : public QWidget {
public:
    explicit TagOverflowView(QWidget* parent = nullptr);

    void display(const std::vector<RuleTag>& hidden);
    QString text() const { return text_; }
    static int widthFor(int hiddenCount);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The bar's first row: the mark, the product name, where the files go, the
// rule tags that fit and, at the right, the verdict badge. Nothing in it is
// clickable.
class BarHeaderView : public QWidget {
public:
    explicit BarHeaderView(BarViewModel& model, QWidget* parent = nullptr);

    void refresh();
    void setDisplayPreferences(DisplayPreferences preferences);

    static constexpr int headerTextLimit = 220;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();
    int fittingWidth() const;

    BarViewModel& model_;
    DisplayPreferences preferences_{};
    BrandMark* mark_;
    TextLine* name_;
    QWidget* divider_;
    TextLine* headerText_;
    std::vector<RuleTag> ruleTags_;
    // What the row shows besides the tags: the header text, and the verdict with its line.
    struct Shown {
        std::string headerText;
        std::optional<std::string> line;
        std::optional<Verdict> verdict;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
    std::vector<RuleTagView*> tags_;
    TagOverflowView* overflow_;
    VerdictBadge* badge_;
    int shownTags_ = 0;
    bool badgeWasShown_ = false;
    ViewBinding<BarViewModel> binding_;
};

}  // namespace vandrel
