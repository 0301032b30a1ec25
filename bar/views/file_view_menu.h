#pragma once

// The menu on our Open panel's bar that chooses which files the panel lists, with the symbol,
// colour and words of each choice.

#include <string>

#include <QToolButton>

#include "bar/model/bar_view_model.h"
#include "design/design_color.h"
#include "design/widgets/view_binding.h"
#include "rules/file_view.h"

class QActionGroup;
class QMenu;

namespace vandrel {

// The symbol and colour of the file-view menu while a view is chosen.
struct FileViewLook {
    std::string symbol;
    const DesignColor* color;
};
FileViewLook fileViewLook(FileView view);
QString fileViewToolTip(FileView view);
QString fileViewAccessibleName(FileView view);

// Chooses which files the Open panel lists: a symbol that opens a menu of the
// views the model's filter offers. Choosing one sets the model's file view.
class FileViewMenu : public QToolButton {
public:
    explicit FileViewMenu(BarViewModel& model, QWidget* parent = nullptr);

    void refresh();
    std::string symbol() const { return fileViewLook(model_.fileView()).symbol; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BarViewModel& model_;
    QMenu* menu_;
    QActionGroup* group_;
    std::vector<FileView> shown_;
    ViewBinding<BarViewModel> binding_;
};

}  // namespace vandrel
