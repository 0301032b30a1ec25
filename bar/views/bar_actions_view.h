#pragma once

// The bar's bottom row of actions and the popover that holds the More-actions panel. The row only
// calls the model and the host's callbacks; what is offered comes from the model.

#include <functional>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "bar/views/bar_style.h"
#include "bar/views/more_actions_view.h"
#include "design/widgets/view_binding.h"
#include "design/display_preferences.h"

class QHBoxLayout;

namespace vandrel {

class ChipButton;
class FileViewMenu;
class KeyboardKeeper;

// The More-actions popover: a popup frame under its button that closes on a
// click elsewhere or Escape and tells its owner when it hides, and whether Escape hid it.
class MorePopup : public QFrame {
public:
    using Closing = BarViewModel::MoreActionsClosing;
    explicit MorePopup(QWidget* parent);
    void setOnHidden(std::function<void(Closing)> onHidden) { onHidden_ = std::move(onHidden); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void(Closing)> onHidden_;
    bool closingByEscape_ = false;
};

// The bar's bottom row: the suggestion chips, the file-view menu (dialog
// style), More actions and, in the attached style, confirm and close. Each
// control calls the model or one of the host's callbacks.
// Where More actions goes, in global coordinates, for its button at `button` on a screen whose free
// area is `area`: under the button where the panel fits there, else over it; where it fits on
// neither side, on the roomier one, only as high as the room there. It keeps to the screen's width.
QRect morePanelPlace(const QRect& area, const QRect& button, const QSize& panel);

class BarActionsView : public QWidget {
public:
    BarActionsView(BarViewModel& model, BarStyle style, QWidget* parent = nullptr);
    ~BarActionsView() override;

    void refresh();
    // Lays the controls out for a row that wide: on one line, or on two where they need more room.
    void arrangeLines(int width);
    void setOnConfirm(std::function<void()> onConfirm) { onConfirm_ = std::move(onConfirm); }
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    void setDisplayPreferences(DisplayPreferences preferences);
    void setLinkOpener(std::function<void(const QUrl&)> opener);
    // Where the keyboard waits while the control that has it goes grey or away for a moment (the row
    // itself unless a host gives another), and how that holder takes it.
    void setKeyboardHolder(QWidget* holder, std::function<void()> hold = {});
    // Whether `control` hides the bar: the keyboard is never put there for the person.
    bool closesTheBar(const QWidget* control) const;
    // Puts the keyboard on the holder until the confirm (or else More actions) is offered, when it goes
    // there: for a keyboard brought into the bar while nothing in its row acts but Close.
    void holdKeyboardUntilOffered();

    MorePopup* morePopup() const { return popup_; }

    static constexpr int moreScrollLimit = 560;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildChips(const std::vector<BarChip>& chips);
    void placeChipsInTabOrder();
    // The shortcut: only while the bar offers a confirm.
    void confirm();
    // The button, pressed while it was offered: its click can come a moment later (an accessible
    // press is a click shown for a while), when the bar may no longer offer it. The surface then
    // refuses it and says so, rather than the press doing nothing.
    void confirmPressed();
    void openPopup();
    int oneLineWidth() const;
    // Enables or disables a control, the keyboard kept off the next control while it is disabled.
    void offer(QWidget* control, bool offered);

    BarViewModel& model_;
    BarStyle style_;
    std::function<void()> onConfirm_;
    std::function<void()> onClose_;
    DisplayPreferences preferences_{};
    QHBoxLayout* row_;
    QHBoxLayout* secondLine_;
    // The controls after the chips, in their order: they move to the second line together.
    std::vector<QWidget*> trailing_;
    std::vector<BarOption> chipIds_;
    std::vector<ChipButton*> chips_;
    FileViewMenu* fileViewMenu_ = nullptr;
    ChipButton* more_;
    ChipButton* confirm_ = nullptr;
    ChipButton* close_ = nullptr;
    MorePopup* popup_;
    QPointer<MoreActionsView> panel_;
    KeyboardKeeper* keeper_ = nullptr;
    ViewBinding<BarViewModel> binding_;
};

}  // namespace vandrel
