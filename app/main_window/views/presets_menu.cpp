/*
 * Draws a tool button whose menu lists presets, and carries the user's choice to the workbench.
 * The menu is emptied and refilled on every aboutToShow, so its items and the state of the save
 * item reflect the library and the bar at that moment. Saving takes two steps: startNaming() opens
 * a sheet whose callbacks keep name_ up to date, and confirming it runs saveCurrent(). Sizing and
 * painting reserve a strip at the right for the arrow.
 */
#include "app/main_window/views/presets_menu.h"

#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "app/main_window/workbench_view_model.h"
#include "app/main_window/presets_menu_logic.h"
#include "design/tokens.h"
#include "design/widgets/settings_group.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/name_sheet.h"
#include "tools/preset_library.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

PresetsMenu::PresetsMenu(WorkbenchViewModel& workbench, std::function<void()> manage, QWidget* parent)
    : QToolButton(parent), workbench_(workbench), manage_(std::move(manage)), menu_(new QMenu(this)) {
    setText(mainWindowViewTexts::presets());
    setIcon(symbolIcon("star", palette().color(QPalette::ButtonText), 16));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(mainWindowViewTexts::presetsTip());
    setAccessibleName(mainWindowViewTexts::presets());
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    openOnItemByKey(this, menu_);
    // A section title at the very top of the menu would touch its edge.
    menu_->setContentsMargins(0, Spacing::inlineItems / 2, 0, Spacing::inlineItems / 2);
    connect(menu_, &QMenu::aboutToShow, this, &PresetsMenu::rebuild);
    rebuild();
}

PresetsMenu::~PresetsMenu() {
    // The sheet is given the window and not this button, so it can outlive the button. Its
    // callbacks hold this, so they are cleared before the sheet is deleted; the QPointer is null
    // if the sheet is already gone.
    if (sheet_) {
        sheet_->onConfirm = nullptr;
        sheet_->onEdit = nullptr;
        delete sheet_.data();
    }
}

namespace {

// The menu arrow's own room at the button's right, so that the style does not squeeze it into a
// corner over the title.
int arrowRoom(const QWidget& button) { return button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator) + 4; }

}  // namespace

QSize PresetsMenu::sizeHint() const {
    QSize size = QToolButton::sizeHint();
    // A button that would need 100 asks for 116 when the arrow's room is 16.
    size.rwidth() += arrowRoom(*this);
    return size;
}

QRect PresetsMenu::arrowRect() const {
    const int room = arrowRoom(*this);
    // With a width of 116 and a room of 16 the strip starts at 98 and ends 2 short of the right
    // edge.
    return QRect(width() - room - 2, 0, room, height());
}

void PresetsMenu::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // With this flag set the style would draw a menu arrow of its own beside the one painted
    // below. The copy for the title is taken after this and before text and icon are cleared, so
    // the first draw gives the bare button and the second the title.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    QStyleOptionToolButton label = option;
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    label.rect = rect().adjusted(0, 0, -arrowRoom(*this), 0);
    painter.drawControl(QStyle::CE_ToolButtonLabel, label);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = arrowRect().adjusted(0, 0, -4, 0);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}

void PresetsMenu::rebuild() {
    menu_->clear();
    PresetLibrary* library = workbench_.presets();
    auto addPresets = [this](const std::vector<Preset>& presets) {
        for (const auto& preset : presets) {
            // The action holds its own copy of the preset, so it does not depend on the library's
            // list staying as it is while the menu is open.
            menu_->addAction(mnemonicSafe(preset.name), this, [this, preset] { apply(preset); });
        }
    };
    menu_->addSection(mainWindowViewTexts::builtInPresets());
    addPresets(PresetLibrary::builtIns());
    if (library && !library->user().empty()) {
        menu_->addSection(mainWindowViewTexts::yourPresets());
        addPresets(library->user());
    }
    menu_->addSeparator();
    QAction* save = menu_->addAction(mainWindowViewTexts::saveAsPresetItem(), this, &PresetsMenu::startNaming);
    save->setEnabled(library && canSave());
    menu_->addAction(mainWindowViewTexts::managePresets(), this, [this] {
        if (manage_) manage_();
    });
}

void PresetsMenu::apply(const Preset& preset) {
    PresetsMenuLogic::apply(preset, workbench_.bar(), [this] { workbench_.setNotice(std::nullopt); });
}

bool PresetsMenu::canSave() const { return PresetsMenuLogic::canSave(workbench_.bar().recipe()); }

void PresetsMenu::startNaming() {
    // One sheet at a time; the guard opens again once the sheet is destroyed and the QPointer
    // turns null.
    if (sheet_ || !workbench_.presets()) return;
    name_.clear();
    auto* sheet = new NameSheet({.headline = mainWindowViewTexts::saveAsPreset(),
                                 .explanation = mainWindowViewTexts::saveAsPresetExplanation(),
                                 .confirm = mainWindowViewTexts::save(),
                                 .width = 360},
                                name_, window());
    sheet->setObjectName(QStringLiteral("saveAsPresetSheet"));
    sheet->onEdit = [this](const QString& text) { name_ = text; };
    // The confirmed text is ignored: saveCurrent() takes name_, which onEdit must have filled by
    // then.
    sheet->onConfirm = [this](const QString&) { saveCurrent(); };
    sheet_ = sheet;
    sheet->open();
}

void PresetsMenu::saveCurrent() {
    if (PresetLibrary* library = workbench_.presets()) {
        // The recipe as it is now, not as it was when the sheet opened.
        (void)library->add(name_.toStdString(), workbench_.bar().recipe());
    }
}

}  // namespace vandrel
