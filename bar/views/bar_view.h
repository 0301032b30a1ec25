#pragma once

// The whole bar as one widget over a bar model: the header, the file card and the action row, for
// our Open panel and for the card attached to other programs' dialogs alike.

#include <functional>
#include <memory>
#include <optional>

#include <QUrl>
#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "bar/views/bar_style.h"
#include "design/display_preferences.h"
#include "design/widgets/view_binding.h"

class QLabel;
class QVariantAnimation;

namespace vandrel {

class BarActionsView;
class BarHeaderView;
class FileCardView;

// The bar: header, file card and action row over one bar model, padded and
// of a fixed width; its height follows the content (168 at the standard
// width). It keeps no state: everything comes from the model, every action
// goes to the model or to the host's callbacks.
class BarView : public QWidget {
public:
    static constexpr int standardWidth = 680;
    static constexpr int standardHeight = 168;
    // The width at the standard font; a larger desktop font widens the bar with its type, so
    // that its chips keep their whole titles.
    static int widthAtDesktopFont();

    // In the dialog style, for an Open panel that has its own confirm button.
    explicit BarView(BarViewModel& model, QWidget* parent = nullptr);
    BarView(BarViewModel& model, BarStyle style, QWidget* parent = nullptr);
    ~BarView() override;

    BarViewModel& model() const { return model_; }
    void setBarWidth(int width);
    // Called in the attached style only: confirm (while the model can) and close.
    void setOnConfirm(std::function<void()> onConfirm);
    void setOnClose(std::function<void()> onClose);
    void setDisplayPreferences(DisplayPreferences preferences);
    // Opens a notice's link; the desktop's handler by default.
    void setLinkOpener(std::function<void(const QUrl&)> opener);

    BarHeaderView* header() const { return header_; }
    FileCardView* card() const { return card_; }
    BarActionsView* actions() const { return actions_; }
    // The fade that follows a change, while it runs.
    bool isFading() const;
    bool fadeEasesInOut() const;

private:
    // Every visible change of the model fades from the bar as it was.
    void startTransition();

    BarViewModel& model_;
    BarStyle style_;
    BarHeaderView* header_;
    FileCardView* card_;
    BarActionsView* actions_;
    DisplayPreferences preferences_{};
    QLabel* snapshot_;
    QVariantAnimation* fade_;
    // Told at once, before the rows refresh, so that the picture is of the bar as it was.
    std::optional<ViewBinding<BarViewModel>> transition_;
};

// Chooses the attached card's surface: the given one, else solid under
// Reduce Transparency and glass otherwise.
BarSurface chooseSurface(std::optional<BarSurface> surface, DisplayPreferences preferences);

// The bar in the attached style on a card of its own, for the floating panel
// under another application's Open dialog. The panel draws the shadow.
class AttachedBarCard : public QWidget {
public:
    // The least width of the card, under a dialog narrower than that: at a larger desktop font it
    // widens with its type, so that the file card's lines read whole.
    static constexpr int leastStandardWidth = 600;
    static int leastWidthAtDesktopFont();

    explicit AttachedBarCard(BarViewModel& model, std::optional<BarSurface> surface = std::nullopt,
                             QWidget* parent = nullptr);

    void setSurface(std::optional<BarSurface> surface);
    BarSurface effectiveSurface() const { return chooseSurface(surface_, preferences_); }
    void setCardWidth(int width);
    void setOnConfirm(std::function<void()> onConfirm);
    void setOnClose(std::function<void()> onClose);
    void setDisplayPreferences(DisplayPreferences preferences);
    BarView* bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<BarSurface> surface_;
    DisplayPreferences preferences_{};
    BarView* bar_;
};

}  // namespace vandrel
