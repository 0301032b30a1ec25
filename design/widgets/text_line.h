#pragma once

// One line of plain text in a colour of the design, cut with an ellipsis where it lacks room.

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "design/design_color.h"

namespace vandrel {

// One line of plain text drawn in a colour, cut with an ellipsis where it
// lacks room: at the end, or in the middle for names whose start and
// extension both matter. It asks for its whole width and accepts less; cut,
// it shows the whole text as its tooltip.
class TextLine : public QWidget {
public:
    explicit TextLine(QFont font, const DesignColor* color = nullptr, Qt::TextElideMode elide = Qt::ElideRight,
                      QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const DesignColor* color);
    void setExplicitColor(std::optional<QColor> color);
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn at the current width.
    QString displayedText() const;
    int fullWidth() const;
    // Whether the line is too narrow for its whole text.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    const DesignColor* color_;
    std::optional<QColor> explicitColor_;
    Qt::TextElideMode elide_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace vandrel
