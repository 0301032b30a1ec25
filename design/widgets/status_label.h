#pragma once

// A one-line status with a symbol in its tone's colour, for the settings pages and the welcome
// window.

#include <QWidget>

#include <string>

class QLabel;

namespace vandrel {

class SymbolIcon;

// The one-line status of the settings pages and the welcome window: a symbol in
// the tone's colour and a sentence shown verbatim, never as markup.
class StatusLabel : public QWidget {
public:
    enum class Tone { good, warning, neutral };

    StatusLabel(const QString& text, std::string systemImage, Tone tone, QWidget* parent = nullptr);

    void set(const QString& text, std::string systemImage, Tone tone);
    QString text() const;
    // One line beside other controls (a row's trailing side) instead of wrapping.
    void setWraps(bool wraps);
    // The sentence in the secondary colour, for a state that is no concern.
    void setSecondary();
    const std::string& systemImage() const { return systemImage_; }
    Tone tone() const { return tone_; }
    // The symbol's colour for the current palette.
    QColor symbolColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    std::string systemImage_;
    Tone tone_;
};

}  // namespace vandrel
