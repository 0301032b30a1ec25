#pragma once

// The More-actions panel: every fix the bar offers, in groups chosen by what the selected files
// are, each control editing the bar's recipe at once.

#include <optional>

#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "bar/views/more_actions_draft.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/view_binding.h"

class QLabel;

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vandrel {

class FormatGroup;
class SizeGroup;
class DimensionsGroup;
class PagesGroup;
class CleanUpGroup;

// Titles of the panel for what is selected.
QString moreActionsTitle(BarViewModel::Kind kind);
QString moreActionsSubtitle(BarViewModel::Kind kind);

// Every fix of the bar as grouped switches and values, chosen by what the
// selected files are; each control edits the recipe at once. The panel owns
// one draft, made when the panel is made, for the values of options that are off.
class MoreActionsView : public QWidget {
public:
    MoreActionsView(BarViewModel& model, std::optional<int> scrollLimit, QWidget* parent = nullptr);

    void refresh();
    // The groups scroll past `limit` in height (only in a panel made with a limit), so that the
    // panel fits a screen shorter than it.
    void setScrollLimit(int limit);
    // The height the groups take now, scrolling or not.
    int groupsHeight() const;
    // The control the focus starts on as the panel opens: the first of its groups.
    QWidget* firstControl() const;

    // The width at the standard font; a larger desktop font widens the panel with its type.
    static constexpr int standardWidth = 400;
    static int widthAtDesktopFont();

    const MoreActionsDraft& draft() const { return draft_; }

private:
    void rebuildGroups(BarViewModel::Kind kind);
    void fitScrollArea();

    BarViewModel& model_;
    std::optional<int> scrollLimit_;
    MoreActionsDraft draft_;
    std::optional<BarViewModel::Kind> builtFor_;
    TextLine* title_;
    TextLine* subtitle_;
    QWidget* groupsBox_;
    QVBoxLayout* groupsLayout_;
    QScrollArea* scroll_ = nullptr;
    SymbolView* footerSymbol_;
    TextLine* footerText_;
    QLabel* footerNote_;
    QPushButton* reset_;
    FormatGroup* format_ = nullptr;
    SizeGroup* size_ = nullptr;
    DimensionsGroup* dimensions_ = nullptr;
    PagesGroup* pages_ = nullptr;
    CleanUpGroup* cleanUp_ = nullptr;
    ViewBinding<BarViewModel> binding_;
};

}  // namespace vandrel
