#pragma once

// The small pickers a setting's row ends in: segments side by side, and a menu.

#include <functional>

#include <QAbstractButton>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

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

// A small menu picker; `onChosen` hears the user's choices only.
class MenuPicker : public QComboBox {
public:
    MenuPicker(const QString& title, QWidget* parent = nullptr);
    void setItems(const QStringList& items);  // quietly
    void setCurrent(int index);               // quietly
    void setOnChosen(std::function<void(int)> onChosen) { onChosen_ = std::move(onChosen); }

private:
    std::function<void(int)> onChosen_;
};

}  // namespace vandrel
