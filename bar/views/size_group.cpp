#include "bar/views/size_group.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>

#include "bar/views/bar_settings_texts.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/pickers.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/number_fields.h"
#include "bar/views/settings_rows.h"
#include "design/design_color.h"
#include "core/enum_cases.h"
#include "rules/byte_text.h"

namespace vandrel {
namespace {

constexpr std::int64_t bytesPerKB = 1000;
constexpr std::int64_t fixedLimits[] = {20000, 50000, 100000, 200000, 500000, 1000000, 2000000, 5000000, 10000000};

// Kilobytes to bytes; none for a negative entry or one past the int64 range.
std::optional<std::int64_t> kilobytesToBytes(std::int64_t kilobytes) {
    std::int64_t bytes = 0;
    if (kilobytes < 0 || __builtin_mul_overflow(kilobytes, bytesPerKB, &bytes)) return std::nullopt;
    return bytes;
}

QString compressionTitle(Recipe::PDFOptions::Compression level) {
    switch (level) {
        case Recipe::PDFOptions::Compression::small: return barSettingsTexts::compressionSmall();
        case Recipe::PDFOptions::Compression::medium: return barSettingsTexts::compressionMedium();
        case Recipe::PDFOptions::Compression::strong: return barSettingsTexts::compressionStrong();
    }
    return {};
}

}  // namespace

std::int64_t SizeGroup::fitLimit(const Recipe& recipe, const MoreActionsDraft& draft) {
    return isFitUnder(recipe.sizeTarget) ? recipe.sizeTarget->upperBound() : draft.fitLimit;
}

std::vector<std::int64_t> SizeGroup::limitChoices(std::int64_t limit) {
    std::vector<std::int64_t> choices(std::begin(fixedLimits), std::end(fixedLimits));
    if (std::find(choices.begin(), choices.end(), limit) == choices.end()) choices.push_back(limit);
    std::sort(choices.begin(), choices.end());
    return choices;
}

ClosedRange SizeGroup::betweenRange(const Recipe& recipe, const MoreActionsDraft& draft) {
    if (isBetween(recipe.sizeTarget)) return *recipe.sizeTarget;
    return *ClosedRange::make(draft.betweenMinimum, std::max(draft.betweenMinimum, draft.betweenMaximum));
}

std::optional<ClosedRange> SizeGroup::usable(std::int64_t lower, std::int64_t upper) {
    if (upper < 1) return std::nullopt;
    return ClosedRange::make(lower, upper);
}

std::optional<ClosedRange> SizeGroup::setBetween(MoreActionsDraft& draft, const Recipe& recipe,
                                                 std::optional<std::int64_t> minimumKB,
                                                 std::optional<std::int64_t> maximumKB) {
    if (minimumKB) {
        const auto bytes = kilobytesToBytes(*minimumKB);
        if (!bytes) return std::nullopt;
        draft.betweenMinimum = *bytes;
    }
    if (maximumKB) {
        const auto bytes = kilobytesToBytes(*maximumKB);
        if (!bytes) return std::nullopt;
        draft.betweenMaximum = *bytes;
    }
    if (!isBetween(recipe.sizeTarget)) return std::nullopt;
    if (draft.betweenMinimum < 2 || draft.betweenMaximum < draft.betweenMinimum) return std::nullopt;
    return usable(draft.betweenMinimum, draft.betweenMaximum);
}

SizeGroup::SizeGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent)
    : SettingsGroup(barSettingsTexts::size(), parent), model_(model), draft_(draft) {
    setObjectName(QStringLiteral("sizeGroup"));
    fitMenu_ = new MenuPicker(barSettingsTexts::fitUnder());
    fitMenu_->setObjectName(QStringLiteral("fitUnderMenu"));
    fitSwitch_ = new RowSwitch(barSettingsTexts::fitUnder());
    fitSwitch_->setObjectName(QStringLiteral("fitUnderSwitch"));
    fitUnderRow_ = new SettingsRow("arrow.down.right.and.arrow.up.left", SystemTint::orange(),
                                   barSettingsTexts::fitUnder(), QString(), controls({fitMenu_, fitSwitch_}, 8));
    fitUnderRow_->setObjectName(QStringLiteral("fitUnderRow"));
    addRow(fitUnderRow_);
    fitMenu_->setOnChosen([this](int index) {
        const std::int64_t chosen = shownLimits_.at(static_cast<std::size_t>(index));
        draft_.fitLimit = chosen;
        if (isFitUnder(model_.recipe().sizeTarget)) {
            if (const auto target = usable(1, chosen)) model_.setSizeTarget(target);
        }
        refresh();
    });
    connect(fitSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!on) model_.setSizeTarget(std::nullopt);
        else if (const auto target = usable(1, draft_.fitLimit)) model_.setSizeTarget(target);
        refresh();
    });

    betweenDivider_ = new SettingsDivider;
    addRow(betweenDivider_);
    minimumField_ = new IntField(barSettingsTexts::minimumSizeInKB(), 48);
    minimumField_->setObjectName(QStringLiteral("minimumSizeField"));
    maximumField_ = new IntField(barSettingsTexts::maximumSizeInKB(), 48);
    maximumField_->setObjectName(QStringLiteral("maximumSizeField"));
    betweenSwitch_ = new RowSwitch(barSettingsTexts::fitBetween());
    betweenSwitch_->setObjectName(QStringLiteral("fitBetweenSwitch"));
    betweenRow_ = new SettingsRow("arrow.up.and.down.text.horizontal", SystemTint::yellow(),
                                  barSettingsTexts::fitBetween(), barSettingsTexts::betweenTwoSizes(),
                                  controls({minimumField_, secondaryCaption(barSettingsTexts::rangeDash(), 12),
                                            maximumField_, secondaryCaption(barSettingsTexts::kilobytes()),
                                            betweenSwitch_},
                                           5));
    betweenRow_->setObjectName(QStringLiteral("fitBetweenRow"));
    addRow(betweenRow_);
    minimumField_->setOnCommit([this](std::optional<std::int64_t> value) { typed(value, std::nullopt); });
    maximumField_->setOnCommit([this](std::optional<std::int64_t> value) { typed(std::nullopt, value); });
    connect(betweenSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!on) model_.setSizeTarget(std::nullopt);
        else if (const auto target = usable(draft_.betweenMinimum,
                                            std::max(draft_.betweenMinimum, draft_.betweenMaximum)))
            model_.setSizeTarget(target);
        refresh();
    });

    compressDivider_ = new SettingsDivider;
    addRow(compressDivider_);
    compressionMenu_ = new MenuPicker(barSettingsTexts::compression());
    compressionMenu_->setObjectName(QStringLiteral("compressionMenu"));
    QStringList levels;
    for (const auto level : allCases<Recipe::PDFOptions::Compression>()) levels << compressionTitle(level);
    compressionMenu_->setItems(levels);
    compressSwitch_ = new RowSwitch(barSettingsTexts::compress());
    compressSwitch_->setObjectName(QStringLiteral("compressSwitch"));
    compressRow_ = new SettingsRow("rectangle.compress.vertical", SystemTint::purple(), barSettingsTexts::compress(),
                                   QString(), controls({compressionMenu_, compressSwitch_}, 8));
    compressRow_->setObjectName(QStringLiteral("compressRow"));
    addRow(compressRow_);
    compressionMenu_->setOnChosen([this](int index) {
        const auto level = allCases<Recipe::PDFOptions::Compression>()[static_cast<std::size_t>(index)];
        draft_.compression = level;
        if (model_.recipe().pdf.compression) model_.setCompression(level);
        refresh();
    });
    connect(compressSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setCompression(on ? std::optional(draft_.compression) : std::nullopt);
        refresh();
    });

    goSmallerDivider_ = new SettingsDivider;
    addRow(goSmallerDivider_);
    goSmaller_ = new QPushButton(barSettingsTexts::goSmaller());
    goSmaller_->setObjectName(QStringLiteral("goSmallerButton"));
    goSmaller_->setFont(uiFont(11));
    goSmallerRow_ = new SettingsRow("exclamationmark.triangle.fill", SystemTint::orange(),
                                    barSettingsTexts::goSmallerAnyway(), barSettingsTexts::belowTheReadableSize(),
                                    goSmaller_);
    goSmallerRow_->setObjectName(QStringLiteral("goSmallerRow"));
    addRow(goSmallerRow_);
    connect(goSmaller_, &QPushButton::clicked, this, [this] {
        moveFocusPast(goSmallerRow_);  // the row goes once the offer is taken
        model_.acceptBelowReadable();
    });
    refresh();
}

void SizeGroup::typed(std::optional<std::int64_t> minimumKB, std::optional<std::int64_t> maximumKB) {
    if (minimumKB || maximumKB) {
        if (const auto target = setBetween(draft_, model_.recipe(), minimumKB, maximumKB)) {
            model_.setSizeTarget(target);
        }
    }
    refresh();
}

void SizeGroup::refresh() {
    const Recipe& recipe = model_.recipe();
    const BarViewModel::Kind kind = model_.kind();
    const bool images = kind == BarViewModel::Kind::images;
    const bool pdfs = kind == BarViewModel::Kind::pdfs;

    fitUnderRow_->setSubtitle(images ? barSettingsTexts::lowersQualityFirst() : barSettingsTexts::triesToGetUnder());
    const std::int64_t limit = fitLimit(recipe, draft_);
    shownLimits_ = limitChoices(limit);
    QStringList labels;
    for (const auto bytes : shownLimits_) labels << qstr(ByteText::format(bytes));
    fitMenu_->setItems(labels);
    fitMenu_->setCurrent(
        static_cast<int>(std::find(shownLimits_.begin(), shownLimits_.end(), limit) - shownLimits_.begin()));
    fitSwitch_->display(isFitUnder(recipe.sizeTarget));

    betweenDivider_->setVisible(images);
    betweenRow_->setVisible(images);
    const ClosedRange range = betweenRange(recipe, draft_);
    minimumField_->setValue(range.lowerBound() / bytesPerKB);
    maximumField_->setValue(range.upperBound() / bytesPerKB);
    betweenSwitch_->display(isBetween(recipe.sizeTarget));

    compressDivider_->setVisible(pdfs);
    compressRow_->setVisible(pdfs);
    compressRow_->setSubtitle(recipe.pdf.compression && recipe.sizeTarget
                                  ? barSettingsTexts::fitUnderPicksTheLevel()
                                  : barSettingsTexts::smallerFileSofterPictures());
    const auto level = recipe.pdf.compression.value_or(draft_.compression);
    compressionMenu_->setCurrent(static_cast<int>(level));
    compressSwitch_->display(recipe.pdf.compression.has_value());

    const bool offersBelow = pdfs && model_.offersBelowReadable();
    goSmallerDivider_->setVisible(offersBelow);
    goSmallerRow_->setVisible(offersBelow);
}

}  // namespace vandrel
