#pragma once

// The sheet that asks for a preset's name, when saving a preset and when renaming one.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace vandrel {

// The small window-modal sheet that asks for a preset's name: a headline, an
// optional explanation, a "Name" field and Cancel beside the confirming button.
// Escape cancels; Return confirms unless the trimmed name is blank, and so does
// the button, which is disabled meanwhile. The name goes out as typed.
class NameSheet : public QDialog {
public:
    struct Texts {
        QString headline;
        QString explanation;  // none when empty
        QString confirm;      // "Save", "Rename"
        int width = 360;
    };

    NameSheet(const Texts& texts, const QString& name, QWidget* parent);

    bool isBlank() const;
    // Runs the confirm callback with the typed name, then closes; nothing while blank.
    void submit();

    std::function<void(const QString&)> onConfirm;
    // Every edit of the field, so the page can keep what was typed.
    std::function<void(const QString&)> onEdit;

private:
    QLineEdit* field_;
    QPushButton* confirm_;
    QPushButton* cancel_;
};

}  // namespace vandrel
