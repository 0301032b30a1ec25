#pragma once

// The verdict badge at the right of the bar's header: what the destination will make of the files,
// as a coloured capsule with a symbol, or a spinner while the bar works.

#include <string>

#include <QWidget>

#include "design/design_color.h"
#include "design/display_preferences.h"
#include "rules/verdict_checker.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vandrel {

class Spinner;
class SymbolView;
class TextLine;

// How a verdict is drawn: its symbol (none for the spinner of `working`), its
// text colour and its tint.
struct VerdictLook {
    std::string symbol;
    const DesignColor* text;
    const DesignColor* fill;
};
VerdictLook verdictLook(const Verdict& verdict);

// The capsule at the right of the header that says what the destination
// will make of the files. It never gives up width.
class VerdictBadge : public QWidget {
public:
    explicit VerdictBadge(QWidget* parent = nullptr);

    void display(const Verdict& verdict, const QString& text);
    const Verdict& verdict() const { return verdict_; }
    QString text() const;
    std::string symbol() const;
    QColor textColor() const;
    QColor fillColor() const;
    void setDisplayPreferences(DisplayPreferences preferences) { preferences_ = preferences; }
    // Fades in from nothing when it appears.
    void fadeIn();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Verdict verdict_ = Verdict::nothingSelected();
    SymbolView* symbol_;
    Spinner* spinner_;
    TextLine* text_;
    DisplayPreferences preferences_{};
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation* fadeAnimation_ = nullptr;
};

}  // namespace vandrel
