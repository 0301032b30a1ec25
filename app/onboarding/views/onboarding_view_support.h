#pragma once

// Small pieces the welcome window's views share: texts in their Linux wording, note labels,
// and the fade from one step to the next.

#include <string>

#include <QWidget>

#include "platform/texts/texts.h"

class QLabel;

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

}  // namespace vandrel
