#pragma once

// The pages group of the More-actions panel for PDFs: merge the files, keep only the pages typed,
// or split every page into a file of its own.

#include <QLineEdit>

#include "bar/model/bar_view_model.h"
#include "bar/views/more_actions_draft.h"
#include "bar/views/settings_rows.h"

namespace vandrel {

// The page field of the extract row, outlined in the warning colour while
// the last text applied could not be read.
class PageField : public QLineEdit {
public:
    explicit PageField(QWidget* parent = nullptr);
    void setInvalid(bool invalid);
    double outlineWidth() const { return invalid_ ? 1.5 : 0.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool invalid_ = false;
};

// What happens to the pages of the selected PDFs: merge several files into
// one, keep only the pages typed, or split every page into a file. One page
// job at a time; switching one on replaces the other.
class PagesGroup : public SettingsGroup {
public:
    PagesGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent = nullptr);

    void refresh();

private:
    void applyPageText();

    BarViewModel& model_;
    MoreActionsDraft& draft_;
    bool pageTextIsInvalid_ = false;
    SettingsRow* mergeRow_;
    QWidget* mergeDivider_;
    RowSwitch* mergeSwitch_;
    SettingsRow* extractRow_;
    PageField* pageField_;
    RowSwitch* extractSwitch_;
    RowSwitch* splitSwitch_;
};

}  // namespace vandrel
