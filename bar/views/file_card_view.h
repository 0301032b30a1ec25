#pragma once

// The bar's middle row: the chosen file beside what will be handed over, or a notice or a prompt
// when there is nothing to show; and how a notice's link is opened.

#include <functional>

#include <QUrl>
#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/view_binding.h"
#include "design/display_preferences.h"

class QPushButton;
class QStackedLayout;

namespace vandrel {

class FileFaceView;

// Opens a notice's link; the desktop's handler unless a host gives another.
using LinkOpener = std::function<void(const QUrl&)>;
LinkOpener desktopLinkOpener();

// The line under the prompt that says what happens at this destination.
QString destinationLine(const Destination& destination);

// The widths of the two faces in `room`: what each face's lines need, the room left over shared
// alike; where the room is short, a face that needs no more than half keeps what it needs and the
// other takes the rest, else each takes half. So a short result line never cuts a long source
// line, and a very long name never squeezes the other face out.
struct FaceWidths {
    int source = 0;
    int result = 0;
    bool operator==(const FaceWidths&) const = default;
};
FaceWidths shareFacesWidth(int room, int sourceNeeds, int resultNeeds);

// The bar's middle row: a notice, the selection beside what will be handed
// over, or a prompt to select a file; a notice that asks the person to look at
// what the bar shows sits above the selection and its result instead. Nothing in
// it writes to the model.
class FileCardView : public QWidget {
public:
    enum class Content { notice, faces, prompt, noticeWithFaces };

    explicit FileCardView(BarViewModel& model, QWidget* parent = nullptr);

    void refresh();
    void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }
    void setDisplayPreferences(DisplayPreferences preferences);
    // Holds the keyboard for a control of the bar that is out of reach for a moment, marked as the
    // keyboard's place, and keeps it as its window comes back.
    void holdKeyboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void describe();
    void arrangeFaces();
    QWidget* makeNotice();
    QWidget* makeNoticeLine();
    QWidget* makeFaces();
    void showNoticeLine(const BarNotice& notice);
    void showPage(QWidget* page);
    void keepKeyboardFrom(QWidget* leaving);
    QWidget* makePrompt();

    BarViewModel& model_;
    LinkOpener opener_ = desktopLinkOpener();
    DisplayPreferences preferences_{};
    Content content_ = Content::prompt;
    // Whether the focus came by Tab or Shift+Tab, and whether it is being passed on.
    bool fromKeyboard_ = false;
    bool passingOn_ = false;
    bool holding_ = false;
    QStackedLayout* pages_;
    QWidget* noticePage_;
    QWidget* facesPage_;
    QWidget* promptPage_;
    SymbolView* noticeSymbol_ = nullptr;
    TextLine* noticeTitle_ = nullptr;
    TextLine* noticeDetail_ = nullptr;
    QPushButton* noticeButton_ = nullptr;
    QWidget* noticeLine_ = nullptr;  // the notice above the faces
    SymbolView* lineSymbol_ = nullptr;
    TextLine* lineTitle_ = nullptr;
    TextLine* lineDetail_ = nullptr;
    std::string noticeURL_;
    FileFaceView* source_ = nullptr;
    FileFaceView* result_ = nullptr;
    SymbolView* arrow_ = nullptr;
    TextLine* prompt_ = nullptr;
    TextLine* destination_ = nullptr;
    ViewBinding<BarViewModel> binding_;
};

}  // namespace vandrel
