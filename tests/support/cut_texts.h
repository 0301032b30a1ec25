#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "design/widgets/text_line.h"

namespace vandrel::testing {

// Whether `widget` lies partly outside `root`.
inline bool liesOutside(const QWidget& root, const QWidget& widget) {
    const QRect place(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    return !root.rect().contains(place);
}

// The room `label`'s words take at its width, laid out as it draws them: wrapped at word
// boundaries when it wraps, with a word longer than the line standing out past it.
inline QRect wordsRoom(const QLabel& label) {
    const int flags = label.wordWrap() ? Qt::TextWordWrap : 0;
    return label.fontMetrics().boundingRect(QRect(0, 0, label.contentsRect().width(), 1 << 20), flags, label.text());
}

// The height of `lines` lines of `label`'s font, laid out together.
inline int linesHeight(const QLabel& label, int lines) {
    QStringList sample;
    for (int line = 0; line < lines; ++line) sample << QStringLiteral("x");
    return label.fontMetrics()
        .boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextWordWrap, sample.join('\n'))
        .height();
}

// The texts under `root` that a person cannot read whole: a shown label or button narrower than
// its words (a wrapping label: shorter than its lines), or lying partly outside `root`. Rich text
// is left out, as its width is not that of its characters.
inline std::vector<std::string> cutTexts(const QWidget& root) {
    std::vector<std::string> cut;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(&root) || Qt::mightBeRichText(text)) continue;
        const QRect room = label->contentsRect();
        const bool narrow = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                              : label->fontMetrics().size(0, text).width() > room.width();
        if (narrow || liesOutside(root, *label)) cut.push_back(text.toStdString());
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(&root)) continue;
        if (button->sizeHint().width() > button->width() || liesOutside(root, *button)) {
            cut.push_back(button->text().toStdString());
        }
    }
    return cut;
}

// The one-line texts under `root` (file names, facts lines, notices) that a person cannot read
// whole: shown and narrower than their words, or lying partly outside `root`.
inline std::vector<std::string> cutTextLines(const QWidget& root) {
    std::vector<std::string> cut;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // A text line has no meta-object of its own.
        const auto* line = dynamic_cast<const TextLine*>(widget);
        if (!line || line->text().isEmpty() || !line->isVisibleTo(&root)) continue;
        if (line->isCut() || liesOutside(root, *line)) cut.push_back(line->text().toStdString());
    }
    return cut;
}

}  // namespace vandrel::testing
