#include "bar/views/dimensions_group.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "bar/views/view_support.h"
#include "design/design_color.h"
#include "core/enum_cases.h"
#include "core/physical_size.h"

namespace vandrel {
namespace {

constexpr std::int64_t fixedSizes[] = {800, 1200, 1600, 2048, 4096};
constexpr double printDPI = PhysicalSize::defaultDPI;

QWidget* times() { return secondaryText(QStringLiteral("\u00d7"), 12); }

const Recipe::Resize::Exact* exactOf(const Recipe& recipe) {
    return recipe.resize ? recipe.resize->as<Recipe::Resize::Exact>() : nullptr;
}
const Recipe::Resize::Physical* physicalOf(const Recipe& recipe) {
    return recipe.resize ? recipe.resize->as<Recipe::Resize::Physical>() : nullptr;
}
const Recipe::Resize::LongestSide* longestOf(const Recipe& recipe) {
    return recipe.resize ? recipe.resize->as<Recipe::Resize::LongestSide>() : nullptr;
}

}  // namespace

QString fitHelpText(Recipe::ExactFit fit) {
    switch (fit) {
        case Recipe::ExactFit::crop: return QStringLiteral("Crop fills the size and trims the overflow.");
        case Recipe::ExactFit::fit: return QStringLiteral("Fit stretches the picture to the size.");
        case Recipe::ExactFit::pad: return QStringLiteral("Pad keeps the whole picture and adds a border.");
    }
    return {};
}

std::vector<std::int64_t> DimensionsGroup::sizeMenuItems(std::int64_t value) {
    std::vector<std::int64_t> items(std::begin(fixedSizes), std::end(fixedSizes));
    if (std::find(items.begin(), items.end(), value) == items.end()) items.push_back(value);
    std::sort(items.begin(), items.end());
    return items;
}

DimensionsGroup::DimensionsGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent)
    : SettingsGroup(QStringLiteral("Dimensions"), parent), model_(model), draft_(draft) {
    exactWidth_ = new IntField(QStringLiteral("Width in pixels"), 48);
    exactHeight_ = new IntField(QStringLiteral("Height in pixels"), 48);
    exactSwitch_ = new RowSwitch(QStringLiteral("Exact size"));
    addRow(new SettingsRow("rectangle.dashed", SystemTint::pink(), QStringLiteral("Exact size"),
                           QStringLiteral("Width \u00d7 height in pixels"),
                           controls({exactWidth_, times(), exactHeight_, exactSwitch_}, 5)));
    exactWidth_->setOnCommit([this](std::optional<std::int64_t> value) {
        if (value) {
            draft_.exact.width = *value;
            editExact();
        }
        refresh();
    });
    exactHeight_->setOnCommit([this](std::optional<std::int64_t> value) {
        if (value) {
            draft_.exact.height = *value;
            editExact();
        }
        refresh();
    });
    connect(exactSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setResize(on ? std::optional(Recipe::Resize::exact(draft_.exact, draft_.fit)) : std::nullopt);
        refresh();
    });
    addDivider();

    printWidth_ = new DecimalField(QStringLiteral("Width"), 46);
    printHeight_ = new DecimalField(QStringLiteral("Height"), 46);
    unitMenu_ = new MenuPicker(QStringLiteral("Unit"));
    unitMenu_->setItems({QStringLiteral("cm"), QStringLiteral("in")});
    printSwitch_ = new RowSwitch(QStringLiteral("Print size"));
    addRow(new SettingsRow("printer.fill", SystemTint::teal(), QStringLiteral("Print size"),
                           QStringLiteral("At 300 dpi"),
                           controls({printWidth_, times(), printHeight_, unitMenu_, printSwitch_}, 5)));
    printWidth_->setOnCommit([this](std::optional<double> value) {
        if (value) {
            draft_.physicalWidth = *value;
            editPhysical();
        }
        refresh();
    });
    printHeight_->setOnCommit([this](std::optional<double> value) {
        if (value) {
            draft_.physicalHeight = *value;
            editPhysical();
        }
        refresh();
    });
    unitMenu_->setOnChosen([this](int index) {
        draft_.unit = allCases<Recipe::LengthUnit>()[static_cast<std::size_t>(index)];
        editPhysical();
        refresh();
    });
    connect(printSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setResize(on ? std::optional(Recipe::Resize::physical(draft_.physicalWidth, draft_.physicalHeight,
                                                                     draft_.unit, printDPI, draft_.fit))
                            : std::nullopt);
        refresh();
    });

    fitBlock_ = new QWidget;
    auto* fitLayout = new QVBoxLayout(fitBlock_);
    fitLayout->setContentsMargins(SettingsDivider::indent, 0, 0, 8);
    fitLayout->setSpacing(4);
    fitPicker_ = new SegmentedPicker({QStringLiteral("Crop"), QStringLiteral("Fit"), QStringLiteral("Pad")});
    fitPicker_->setAccessibleName(QStringLiteral("When the shape differs"));
    fitHelp_ = new TextLine(uiFont(11), &DesignColor::secondary());
    fitLayout->addWidget(fitPicker_);
    fitLayout->addWidget(fitHelp_);
    addRow(fitBlock_);
    fitPicker_->setOnChosen([this](int index) {
        const Recipe::ExactFit fit = allCases<Recipe::ExactFit>()[static_cast<std::size_t>(index)];
        draft_.fit = fit;
        const Recipe& recipe = model_.recipe();
        if (const auto* exact = exactOf(recipe)) {
            model_.setResize(Recipe::Resize::exact(exact->size, fit));
        } else if (const auto* physical = physicalOf(recipe)) {
            model_.setResize(
                Recipe::Resize::physical(physical->width, physical->height, physical->unit, physical->dpi, fit));
        }
        refresh();
    });
    addDivider();

    sizeMenu_ = new MenuPicker(QStringLiteral("Longest side"));
    longestSwitch_ = new RowSwitch(QStringLiteral("Longest side"));
    addRow(new SettingsRow("aspectratio", SystemTint::purple(), QStringLiteral("Longest side"),
                           QStringLiteral("Scales down, never up"), controls({sizeMenu_, longestSwitch_}, 8)));
    sizeMenu_->setOnChosen([this](int index) {
        draft_.longestSide = shownSizes_.at(static_cast<std::size_t>(index));
        if (longestOf(model_.recipe())) model_.setResize(Recipe::Resize::longestSide(draft_.longestSide));
        refresh();
    });
    connect(longestSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setResize(on ? std::optional(Recipe::Resize::longestSide(draft_.longestSide)) : std::nullopt);
        refresh();
    });
    addDivider();

    rotationMenu_ = new MenuPicker(QStringLiteral("Rotate"));
    rotationMenu_->setItems({QStringLiteral("Don't rotate"), QStringLiteral("90\u00b0 clockwise"),
                             QStringLiteral("180\u00b0"), QStringLiteral("90\u00b0 counterclockwise")});
    addRow(new SettingsRow("rotate.right", SystemTint::indigo(), QStringLiteral("Rotate"),
                           QStringLiteral("Applied before resizing"), rotationMenu_));
    rotationMenu_->setOnChosen([this](int index) {
        model_.setRotation(allCases<Recipe::Rotation>()[static_cast<std::size_t>(index)]);
        refresh();
    });
    refresh();
}

void DimensionsGroup::editExact() {
    if (const auto* exact = exactOf(model_.recipe())) {
        model_.setResize(Recipe::Resize::exact(draft_.exact, exact->fit));
    }
}

void DimensionsGroup::editPhysical() {
    if (const auto* physical = physicalOf(model_.recipe())) {
        model_.setResize(Recipe::Resize::physical(draft_.physicalWidth, draft_.physicalHeight, draft_.unit,
                                                  physical->dpi, physical->fit));
    }
}

void DimensionsGroup::refresh() {
    const Recipe& recipe = model_.recipe();
    const auto* exact = exactOf(recipe);
    const auto* physical = physicalOf(recipe);
    const auto* longest = longestOf(recipe);

    const PixelSize exactSize = exact ? exact->size : draft_.exact;
    exactWidth_->setValue(exactSize.width);
    exactHeight_->setValue(exactSize.height);
    exactSwitch_->display(exact != nullptr);

    printWidth_->setValue(physical ? physical->width : draft_.physicalWidth);
    printHeight_->setValue(physical ? physical->height : draft_.physicalHeight);
    unitMenu_->setCurrent(static_cast<int>(physical ? physical->unit : draft_.unit));
    printSwitch_->display(physical != nullptr);

    fitBlock_->setVisible(exact || physical);
    if (exact || physical) {
        const Recipe::ExactFit fit = exact ? exact->fit : physical->fit;
        fitPicker_->setCurrent(static_cast<int>(fit));
        fitHelp_->setText(fitHelpText(fit));
    }

    const std::int64_t side = longest ? longest->pixels : draft_.longestSide;
    shownSizes_ = sizeMenuItems(side);
    QStringList labels;
    for (const auto pixels : shownSizes_) labels << QCoreApplication::translate("DimensionsGroup", "%1 px").arg(pixels);
    sizeMenu_->setItems(labels);
    sizeMenu_->setCurrent(
        static_cast<int>(std::find(shownSizes_.begin(), shownSizes_.end(), side) - shownSizes_.begin()));
    longestSwitch_->display(longest != nullptr);

    rotationMenu_->setCurrent(rawValue(recipe.rotation));
}

}  // namespace vandrel
