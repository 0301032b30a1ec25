/*
 * Runs a tool button whose menu lists the views offered by the model's filter, and whose symbol,
 * colour and words follow the view in use. A choice goes to the model through setFileView; refresh
 * carries the model's state back into the menu and the button. The list of views last built stays
 * in the same order as the action group, so one index serves both.
 */
#include "bar/views/file_view_menu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>

#include "bar/views/bar_view_texts.h"
#include "design/symbols.h"
#include "design/widgets/widget_support.h"

namespace vandrel {

FileViewLook fileViewLook(FileView view) {
    if (view == FileView::fixable) return {"line.3.horizontal.decrease.circle", &DesignColor::secondary()};
    return {"line.3.horizontal.decrease.circle.fill", &DesignColor::accent()};
}

// The title goes mid-sentence: only its first letter is lowered, so the product's name keeps its capital.
QString fileViewToolTip(FileView view) {
    QString shown = qstr(title(view));
    // The check for an empty title comes first, since there would be no first letter to write to.
    if (!shown.isEmpty()) shown[0] = shown[0].toLower();
    return barViewTexts::fileViewTip(shown);
}

QString fileViewAccessibleName(FileView view) { return barViewTexts::fileViewName(qstr(title(view))); }

FileViewMenu::FileViewMenu(BarViewModel& model, QWidget* parent)
    : QToolButton(parent),
      model_(model),
      menu_(new QMenu(this)),
      group_(new QActionGroup(this)),
      binding_(model, this, [this] { refresh(); }) {
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    openOnItemByKey(this, menu_);
    setAutoRaise(true);
    setFixedSize(22, 22);
    group_->setExclusive(true);
    refresh();
}

QColor FileViewMenu::color() const { return fileViewLook(model_.fileView()).color->resolve(palette()); }

void FileViewMenu::refresh() {
    const std::vector<FileView> views = model_.fileViewFilter() ? model_.fileViewFilter()->views()
                                                                : std::vector<FileView>{};
    // Actions are rebuilt only when the list of views differs, so a refresh that merely follows a
    // choice does not delete the action that is being triggered. With no filter the list is empty
    // and the menu gets no entries.
    if (views != shown_) {
        shown_ = views;
        menu_->clear();
        for (QAction* action : group_->actions()) group_->removeAction(action);
        menu_->addSection(barViewTexts::show());
        for (const FileView view : views) {
            QAction* action = menu_->addAction(qstr(title(view)));
            action->setCheckable(true);
            group_->addAction(action);
            // `triggered` comes only from the user, never from a refresh.
            connect(action, &QAction::triggered, this, [this, view] { model_.setFileView(view); });
        }
    }
    // Each action is set, not just the chosen one: with three views and the second in use, the
    // loop gives false, true, false.
    const auto actions = group_->actions();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const QSignalBlocker blocker(actions[static_cast<qsizetype>(i)]);
        actions[static_cast<qsizetype>(i)]->setChecked(shown_[i] == model_.fileView());
    }
    setToolTip(fileViewToolTip(model_.fileView()));
    updateAccessibleName(this, fileViewAccessibleName(model_.fileView()));
    update();
}

void FileViewMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The base class's painting is not called, so the button shows neither a frame nor a menu
    // arrow, only the symbol.
    Symbols::draw(painter, rect(), symbol(), color(), 17);
}

}  // namespace vandrel
