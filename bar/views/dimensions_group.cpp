/*
 * Builds the rows for exact size, print size, longest side and rotation, and keeps them in step
 * with the model's recipe. Handlers write to the shared draft, the model or both, and end with
 * refresh, which fills the controls again from the recipe, or from the draft where a resize is
 * off. The recipe has room for one resize, so switching one on replaces another, and refresh then
 * shows the other switch as off. Typing a number while its resize is off changes the draft alone;
 * the switch later builds the resize from it.
 */
#include "bar/views/dimensions_group.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "bar/views/bar_settings_texts.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/pickers.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/number_fields.h"
#include "bar/views/settings_rows.h"
#include "design/design_color.h"
#include "core/enum_cases.h"
#include "core/physical_size.h"

namespace vandrel {
namespace {

constexpr std::int64_t fixedSizes[] = {800, 1200, 1600, 2048, 4096};
// Used for a print size as it is switched on and for the row's subtitle; later edits keep the dpi
// that the recipe holds.
constexpr double printDPI = PhysicalSize::defaultDPI;

// Makes a new label at each call, since the exact and print rows each need a widget of their own.
QWidget* times() { return secondaryCaption(barSettingsTexts::timesSign(), 12); }

// Null both when there is no resize and when the resize is of another kind, so callers can use the
// result as the test for "exact size is on". The two helpers below work the same way.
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
        case Recipe::ExactFit::crop: return barSettingsTexts::cropHelp();
        case Recipe::ExactFit::fit: return barSettingsTexts::fitHelp();
        case Recipe::ExactFit::pad: return barSettingsTexts::padHelp();
    }
    // Reached only by a value outside the three cases, which then gets an empty text.
    return {};
}

// A value that is not among the fixed sizes is added and sorted into place: 1000 gives 800, 1000,
// 1200, 1600, 2048, 4096, while 1200 gives just the five fixed sizes. The value is thus in the
// result whatever it is, which refresh relies on to find its index.
std::vector<std::int64_t> DimensionsGroup::sizeMenuItems(std::int64_t value) {
    std::vector<std::int64_t> items(std::begin(fixedSizes), std::end(fixedSizes));
    if (std::find(items.begin(), items.end(), value) == items.end()) items.push_back(value);
    std::sort(items.begin(), items.end());
    return items;
}

DimensionsGroup::DimensionsGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent)
    : SettingsGroup(barSettingsTexts::dimensions(), parent), model_(model), draft_(draft) {
    setObjectName(QStringLiteral("dimensionsGroup"));
    exactWidth_ = new IntField(barSettingsTexts::widthInPixels(), 48);
    exactWidth_->setObjectName(QStringLiteral("exactWidthField"));
    exactHeight_ = new IntField(barSettingsTexts::heightInPixels(), 48);
    exactHeight_->setObjectName(QStringLiteral("exactHeightField"));
    exactSwitch_ = new RowSwitch(barSettingsTexts::exactSize());
    exactSwitch_->setObjectName(QStringLiteral("exactSizeSwitch"));
    addRow(new SettingsRow("rectangle.dashed", SystemTint::pink(), barSettingsTexts::exactSize(),
                           barSettingsTexts::widthByHeightInPixels(),
                           controls({exactWidth_, times(), exactHeight_, exactSwitch_}, 5)));
    exactWidth_->setOnCommit([this](std::optional<std::int64_t> value) {
        // Without a value the draft and the recipe stay as they are, and the refresh below puts
        // the last valid number back into the field.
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
        // Switching off clears the resize but leaves the draft alone, so switching on again starts
        // from the draft's numbers and fit.
        model_.setResize(on ? std::optional(Recipe::Resize::exact(draft_.exact, draft_.fit)) : std::nullopt);
        refresh();
    });
    addDivider();

    printWidth_ = new DecimalField(barSettingsTexts::width(), 46);
    printWidth_->setObjectName(QStringLiteral("printWidthField"));
    printHeight_ = new DecimalField(barSettingsTexts::height(), 46);
    printHeight_->setObjectName(QStringLiteral("printHeightField"));
    unitMenu_ = new MenuPicker(barSettingsTexts::unit());
    unitMenu_->setObjectName(QStringLiteral("printUnitMenu"));
    // The order must match allCases of LengthUnit and the enum's own numbers: the handler below
    // turns an index into a unit through the first, and refresh turns a unit into an index by a
    // cast.
    unitMenu_->setItems({barSettingsTexts::centimetres(), barSettingsTexts::inches()});
    printSwitch_ = new RowSwitch(barSettingsTexts::printSize());
    printSwitch_->setObjectName(QStringLiteral("printSizeSwitch"));
    addRow(new SettingsRow("printer.fill", SystemTint::teal(), barSettingsTexts::printSize(),
                           barSettingsTexts::atDPI(static_cast<int>(printDPI)),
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
        // Only the unit changes and the numbers are not converted: a draft of 10 by 15 centimetres
        // becomes 10 by 15 inches.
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

    // One block serves both the exact and the print row above it; refresh hides it while neither
    // is on.
    fitBlock_ = new QWidget;
    fitBlock_->setObjectName(QStringLiteral("exactFitBlock"));
    auto* fitLayout = new QVBoxLayout(fitBlock_);
    fitLayout->setContentsMargins(SettingsDivider::indent, 0, 0, 8);
    fitLayout->setSpacing(4);
    // The segments must stand in the order of ExactFit, as the index is used to look up the case
    // and the case is cast back to an index.
    fitPicker_ = new SegmentedPicker({barSettingsTexts::crop(), barSettingsTexts::fit(), barSettingsTexts::pad()});
    fitPicker_->setObjectName(QStringLiteral("exactFitPicker"));
    fitPicker_->setAccessibleName(barSettingsTexts::whenTheShapeDiffers());
    fitHelp_ = new TextLine(uiFont(11), &DesignColor::secondary());
    fitHelp_->setObjectName(QStringLiteral("exactFitHelp"));
    fitLayout->addWidget(fitPicker_);
    fitLayout->addWidget(fitHelp_);
    addRow(fitBlock_);
    fitPicker_->setOnChosen([this](int index) {
        const Recipe::ExactFit fit = allCases<Recipe::ExactFit>()[static_cast<std::size_t>(index)];
        // Kept in the draft as well, so that an exact or print size switched on later starts with
        // the same fit.
        draft_.fit = fit;
        const Recipe& recipe = model_.recipe();
        if (const auto* exact = exactOf(recipe)) {
            // Size, and below also unit and dpi, are taken from the recipe rather than the draft,
            // so choosing a fit changes nothing else about the resize.
            model_.setResize(Recipe::Resize::exact(exact->size, fit));
        } else if (const auto* physical = physicalOf(recipe)) {
            model_.setResize(
                Recipe::Resize::physical(physical->width, physical->height, physical->unit, physical->dpi, fit));
        }
        refresh();
    });
    addDivider();

    sizeMenu_ = new MenuPicker(barSettingsTexts::longestSide());
    sizeMenu_->setObjectName(QStringLiteral("longestSideMenu"));
    longestSwitch_ = new RowSwitch(barSettingsTexts::longestSide());
    longestSwitch_->setObjectName(QStringLiteral("longestSideSwitch"));
    addRow(new SettingsRow("aspectratio", SystemTint::purple(), barSettingsTexts::longestSide(),
                           barSettingsTexts::scalesDownNeverUp(), controls({sizeMenu_, longestSwitch_}, 8)));
    sizeMenu_->setOnChosen([this](int index) {
        // The index counts in the list last shown, not in fixedSizes: with 1000 in the menu, index
        // 1 means 1000, not 1200. It must be read before refresh replaces shownSizes_.
        draft_.longestSide = shownSizes_.at(static_cast<std::size_t>(index));
        // While the longest side is off the choice waits in the draft and leaves an exact or print
        // size in force.
        if (longestOf(model_.recipe())) model_.setResize(Recipe::Resize::longestSide(draft_.longestSide));
        refresh();
    });
    connect(longestSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.setResize(on ? std::optional(Recipe::Resize::longestSide(draft_.longestSide)) : std::nullopt);
        refresh();
    });
    addDivider();

    rotationMenu_ = new MenuPicker(barSettingsTexts::rotate());
    rotationMenu_->setObjectName(QStringLiteral("rotationMenu"));
    // The order must match allCases of Rotation, and refresh passes the rotation's raw value as
    // the index, so the raw values have to count from 0 in this order.
    rotationMenu_->setItems({barSettingsTexts::dontRotate(), barSettingsTexts::clockwise90(),
                             barSettingsTexts::rotate180(), barSettingsTexts::counterclockwise90()});
    addRow(new SettingsRow("rotate.right", SystemTint::indigo(), barSettingsTexts::rotate(),
                           barSettingsTexts::appliedBeforeResizing(), rotationMenu_));
    rotationMenu_->setOnChosen([this](int index) {
        model_.setRotation(allCases<Recipe::Rotation>()[static_cast<std::size_t>(index)]);
        refresh();
    });
    // Comes last because refresh touches the controls of every row, and their pointers have no
    // value until they are made above.
    refresh();
}

// Carries a new draft size into the recipe only if an exact size is on, so typing never switches
// it on. The fit comes from the recipe.
void DimensionsGroup::editExact() {
    if (const auto* exact = exactOf(model_.recipe())) {
        model_.setResize(Recipe::Resize::exact(draft_.exact, exact->fit));
    }
}

// The counterpart for print sizes, called after a change of width, height or unit; dpi and fit
// stay as the recipe has them.
void DimensionsGroup::editPhysical() {
    if (const auto* physical = physicalOf(model_.recipe())) {
        model_.setResize(Recipe::Resize::physical(draft_.physicalWidth, draft_.physicalHeight, draft_.unit,
                                                  physical->dpi, physical->fit));
    }
}

// At most one of the three pointers is set, as they look at the same resize. Each row shows the
// recipe's numbers if its pointer is set and the draft's otherwise, so a row that is off still
// shows what switching it on would apply.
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
        // Inside this branch a null exact means that physical is set, so it can be read without a
        // further test.
        const Recipe::ExactFit fit = exact ? exact->fit : physical->fit;
        fitPicker_->setCurrent(static_cast<int>(fit));
        fitHelp_->setText(fitHelpText(fit));
    }

    const std::int64_t side = longest ? longest->pixels : draft_.longestSide;
    // The list is rebuilt at each refresh around the current side, so a custom size leaves the
    // menu once another is chosen. shownSizes_ and the labels must be filled together, because the
    // menu reports only an index.
    shownSizes_ = sizeMenuItems(side);
    QStringList labels;
    for (const auto pixels : shownSizes_) labels << barSettingsTexts::pixels(pixels);
    sizeMenu_->setItems(labels);
    // The search cannot miss, as sizeMenuItems has put side in the list; 1600 among the fixed
    // sizes alone gives index 2.
    sizeMenu_->setCurrent(
        static_cast<int>(std::find(shownSizes_.begin(), shownSizes_.end(), side) - shownSizes_.begin()));
    longestSwitch_->display(longest != nullptr);

    rotationMenu_->setCurrent(rawValue(recipe.rotation));
}

}  // namespace vandrel
