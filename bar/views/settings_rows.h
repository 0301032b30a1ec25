#pragma once

// The pieces the More-actions panel's groups are built from: the titled card, the row with its
// icon, texts and trailing control, and the switch that sits at a row's end (the pickers are the
// widget kit's).

#include <optional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

class QVBoxLayout;

namespace vandrel {

class TextLine;

// A titled card of rows; the title shows upper-cased.
class SettingsGroup : public QWidget {
public:
    explicit SettingsGroup(const QString& title, QWidget* parent = nullptr);

    QString shownTitle() const;
    void addRow(QWidget* row);
    void addDivider();
    // Removes every row and divider.
    void clear();

private:
    TextLine* title_;
    QWidget* card_;
    QVBoxLayout* rows_;
};

// One row of a group: a tinted icon tile, a title with an optional subtitle,
// and a control at the end that keeps its own size while the texts give way.
class SettingsRow : public QWidget {
public:
    SettingsRow(const std::string& symbol, const QColor& tint, const QString& title,
                const std::optional<QString>& subtitle = std::nullopt, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);

    void setSubtitle(const std::optional<QString>& subtitle);

    static constexpr int minimumHeight = 38;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void describeControls();

    TextLine* title_;
    TextLine* subtitle_;
    QWidget* trailing_;
};

// The hairline between two rows, indented to start under the row titles.
class SettingsDivider : public QWidget {
public:
    explicit SettingsDivider(QWidget* parent = nullptr, int indent = SettingsDivider::indent);
    static constexpr int indent = 34;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int indent_;
};

// A compact on/off switch; its title is read out, never shown. It tells of a
// change only through `clicked`, so setting it from the model edits nothing.
class RowSwitch : public QAbstractButton {
public:
    explicit RowSwitch(const QString& title, QWidget* parent = nullptr);
    // Shows a state without telling anyone.
    void display(bool on);
    QSize sizeHint() const override { return {28, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vandrel
