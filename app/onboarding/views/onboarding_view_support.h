#pragma once

// Small pieces the welcome window's views share: texts in their Linux wording, note labels,
// the fade from one step to the next and the swap of a part for a fresh one.

#include <string>

#include <QWidget>

#include "platform/texts/texts.h"

class QLabel;
class QLayout;

namespace vandrel {

// A user text in its Linux wording.
QString linuxText(texts::PlatformText text);

// A label with an information symbol before a wrapping line of secondary text.
class NoteLabel final : public QWidget {
public:
    NoteLabel(const QString& text, std::string symbol, QWidget* parent = nullptr);
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QLabel* label_;
};

// The old look of `target` fades out over it (shrinking towards `endScale` about its centre)
// while the new content underneath is already live, even children added after the call.
// Returns at once; nothing when animations are off.
void crossFade(QWidget* target, double seconds, double endScale = 1.0);

// Puts `fresh` in `old`'s place in `layout` (at its end when there is no old one) and shows it
// where the layout's widget shows. `old` leaves the layout and stays the caller's to delete.
void swapInLayout(QLayout& layout, QWidget* old, QWidget* fresh);

}  // namespace vandrel
