#pragma once

// The small pickers a setting's row ends in: segments side by side, and a menu.

#include <functional>

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QLabel;

namespace vandrel {

// A segmented picker: exclusive buttons of which one is chosen.
class SegmentedPicker : public QWidget {
public:
    explicit SegmentedPicker(const QStringList& items, QWidget* parent = nullptr);

    void setCurrent(int index);  // quietly
    int current() const;
    QAbstractButton* button(int index) const;
    // Called with the index the user chose.
    void setOnChosen(std::function<void(int)> onChosen) { onChosen_ = std::move(onChosen); }

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();

    QButtonGroup* group_;
    std::function<void(int)> onChosen_;
};

// A small menu picker; `onChosen` hears the user's choices only. Screen readers hear its title
// with its choice ("Unit, MB"). Escape in its open list closes the list only, not also the popup
// the menu may sit in.
class MenuPicker : public QComboBox {
public:
    MenuPicker(const QString& title, QWidget* parent = nullptr);
    ~MenuPicker() override;
    void setItems(const QStringList& items);  // quietly
    void setCurrent(int index);               // quietly
    void setOnChosen(std::function<void(int)> onChosen) { onChosen_ = std::move(onChosen); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeReading();

    std::function<void(int)> onChosen_;
    // Escape closed the open list before it was delivered as a key press.
    bool escapeClosedList_ = false;
    QPointer<QLabel> reading_;  // beside the menu, once it has a parent
};

}  // namespace vandrel
