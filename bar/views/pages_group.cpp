/*
 * Edits the one optional page job of the recipe through three switches and a page field. A switch
 * turned on replaces the job and one turned off clears it; refresh then reads the recipe back into
 * all three, which is how the other switches go off. Typed page text goes first to the draft and
 * reaches the recipe only when Return is pressed or the extract switch is turned on, by way of
 * applyPageText.
 */
#include "bar/views/pages_group.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "bar/views/bar_settings_texts.h"
#include "design/widgets/widget_support.h"
#include "bar/views/settings_rows.h"
#include "design/design_color.h"
#include "rules/page_ranges.h"

namespace vandrel {
namespace {

using PageJob = Recipe::PDFOptions::PageJob;

// Null both when the recipe has no page job and when its job is of another kind.
const PageJob::Extract* extractOf(const Recipe& recipe) {
    return recipe.pdf.pages ? recipe.pdf.pages->as<PageJob::Extract>() : nullptr;
}

// Only a split into every page counts; a recipe with another kind of split leaves the switch off.
bool splitsEveryPage(const Recipe& recipe) {
    if (!recipe.pdf.pages) return false;
    const auto* split = recipe.pdf.pages->as<Recipe::PDFOptions::Split>();
    return split && split->is<Recipe::PDFOptions::Split::EveryPage>();
}

}  // namespace

// ---- PageField

PageField::PageField(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(barSettingsTexts::pages());
    setAccessibleName(barSettingsTexts::pagesToKeep());
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(uiFont(11));
    setFixedWidth(84);
}

void PageField::setInvalid(bool invalid) {
    invalid_ = invalid;
    update();
}

// The base class paints first so that the outline lies on top of the field. A valid field has to
// return early: its outline width is 0, and Qt draws a pen of width 0 as a one-pixel line, not as
// nothing. The path is inset by half the pen, 0.75 for a width of 1.5, so the stroke stays inside
// the widget.
void PageField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!invalid_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = outlineWidth() / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5, 5);
    painter.setPen(QPen(DesignColor::warning().resolve(palette()), outlineWidth()));
    painter.drawPath(outline);
}

// ---- PagesGroup

PagesGroup::PagesGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent)
    : SettingsGroup(barSettingsTexts::pages(), parent), model_(model), draft_(draft) {
    setObjectName(QStringLiteral("pagesGroup"));
    mergeSwitch_ = new RowSwitch(barSettingsTexts::mergeIntoOnePDF());
    mergeSwitch_->setObjectName(QStringLiteral("mergeSwitch"));
    mergeRow_ = new SettingsRow("arrow.triangle.merge", SystemTint::blue(), barSettingsTexts::mergeIntoOnePDF(),
                                barSettingsTexts::inTheOrderListed(), mergeSwitch_);
    mergeRow_->setObjectName(QStringLiteral("mergeRow"));
    addRow(mergeRow_);
    // Made by hand instead of through addDivider, which returns no pointer: refresh has to hide
    // this divider together with the merge row.
    mergeDivider_ = new SettingsDivider;
    addRow(mergeDivider_);
    connect(mergeSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setPages(on ? std::optional(PageJob::merge()) : std::nullopt);
        refresh();
    });

    pageField_ = new PageField;
    pageField_->setObjectName(QStringLiteral("pageField"));
    extractSwitch_ = new RowSwitch(barSettingsTexts::extractPages());
    extractSwitch_->setObjectName(QStringLiteral("extractSwitch"));
    auto* extractControls = new QWidget;
    auto* controls = new QHBoxLayout(extractControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addWidget(pageField_);
    controls->addWidget(extractSwitch_);
    extractRow_ = new SettingsRow("doc.on.doc.fill", SystemTint::teal(), barSettingsTexts::extractPages(),
                                  barSettingsTexts::keepsJustThese(), extractControls);
    extractRow_->setObjectName(QStringLiteral("extractRow"));
    addRow(extractRow_);
    // textEdited comes only from the user's typing, not from setText, so the formatted ranges that
    // refresh puts in the field never overwrite the draft.
    connect(pageField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.pageText = text.toStdString(); });
    connect(pageField_, &QLineEdit::returnPressed, this, [this] { applyPageText(); });
    // The button has already changed its state when this runs. If the page text cannot be parsed
    // the recipe gets no extract job, and refresh puts the switch back to what the recipe says.
    connect(extractSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (on) applyPageText();
        else model_.setPages(std::nullopt);
        refresh();
    });
    addDivider();

    splitSwitch_ = new RowSwitch(barSettingsTexts::splitIntoSinglePages());
    splitSwitch_->setObjectName(QStringLiteral("splitSwitch"));
    addRow(new SettingsRow("scissors", SystemTint::orange(), barSettingsTexts::splitIntoSinglePages(),
                           barSettingsTexts::oneFileForEveryPage(), splitSwitch_));
    connect(splitSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setPages(on ? std::optional(PageJob::split(Recipe::PDFOptions::Split::everyPage())) : std::nullopt);
        refresh();
    });
    refresh();
}

// Text that does not parse marks the field and leaves the recipe's job as it was. The mark changes
// only here, so it stays through further typing until the next attempt. The modified flag is
// cleared before refresh because refresh leaves a focused, modified field alone; without that,
// Return would not bring up the formatted ranges.
void PagesGroup::applyPageText() {
    const auto ranges = PageRanges::parse(draft_.pageText);
    pageTextIsInvalid_ = !ranges;
    if (ranges) model_.setPages(PageJob::extract(*ranges));
    pageField_->setModified(false);
    refresh();
}

void PagesGroup::refresh() {
    const Recipe& recipe = model_.recipe();
    // Merging needs at least two files, so for a single one the row and its divider are hidden.
    const bool several = model_.selection().size() >= 2;
    mergeRow_->setVisible(several);
    mergeDivider_->setVisible(several);
    mergeSwitch_->display(recipe.pdf.pages && recipe.pdf.pages->is<PageJob::Merge>());

    const auto* extract = extractOf(recipe);
    extractSwitch_->display(extract != nullptr);
    extractRow_->setSubtitle(pageTextIsInvalid_ ? barSettingsTexts::usePageNumbersLike()
                                                : barSettingsTexts::keepsJustThese());
    pageField_->setInvalid(pageTextIsInvalid_);
    // The user's typing stays until it is applied.
    if (!(pageField_->hasFocus() && pageField_->isModified())) {
        const QString shown = qstr(extract ? PageRanges::format(extract->ranges) : draft_.pageText);
        // setText moves the cursor to the end and drops the undo history, so it is called only
        // when the text really differs.
        if (shown != pageField_->text()) pageField_->setText(shown);
        pageField_->setModified(false);
    }
    splitSwitch_->display(splitsEveryPage(recipe));
}

}  // namespace vandrel
