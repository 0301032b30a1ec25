#pragma once

// Plain text wrapped over at most a few lines, shortened with an ellipsis where it lacks room.

#include <QLabel>
#include <QString>

namespace vandrel {

// A wrapping label of plain text (never markup) that takes at most `maxLines` lines and exactly
// the height its lines need. Where the whole text does not fit those lines at the label's width it
// is shortened with "…": first inside a name in quotation marks (“…”), which keeps its start and
// its extension, then at the end. Shortened, it shows the whole text as its tooltip; a screen
// reader always reads the whole text.
class ClampedLabel : public QLabel {
public:
    explicit ClampedLabel(int maxLines, QWidget* parent = nullptr);

    // The whole text; `text()` is what shows of it at the current width.
    void setWholeText(const QString& text);
    const QString& wholeText() const { return whole_; }
    bool isShortened() const { return text() != whole_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFitting();
    QString fitting(int width) const;
    // The room `text` takes wrapped at `width`, as the label draws it.
    QRect room(const QString& text, int width) const;
    int linesHeight(int lines) const;

    int maxLines_;
    QString whole_;
};

}  // namespace vandrel
