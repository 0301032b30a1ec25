#pragma once

// The list of the apps a person asked Vandrel to leave alone, on the Apps settings page: one view
// over a model, each row painted only while it is in sight.

#include <QListView>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/settings_view_model.h"

namespace vandrel {

class ExcludedAppsModel;

// The apps' rows: the app's icon (a dashed placeholder without one) and name, and a remove button
// at the row's end; Delete or Backspace removes the current row. A settings file may list
// thousands (damaged, or written by a script): a row costs no widget of its own, and the list
// shows a few rows at a time and scrolls the rest, so the page around it stays in reach.
class ExcludedAppsList : public QListView {
public:
    // The rows the list shows before it scrolls.
    static constexpr int shownRows = 10;

    explicit ExcludedAppsList(QWidget* parent = nullptr);
    ~ExcludedAppsList() override;

    void setApps(std::vector<SettingsViewModel::ExcludedApp> apps);
    // Called with the app's id, on the next turn of the event loop: the row asking may go with it.
    void setOnRemove(std::function<void(const std::string&)> onRemove) { onRemove_ = std::move(onRemove); }

    // The remove button of a row, in the viewport's coordinates; empty for a row out of sight.
    QRect removeButtonRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void remove(const QModelIndex& index);
    int rowHeight() const;

    ExcludedAppsModel* model_;
    std::function<void(const std::string&)> onRemove_;
};

}  // namespace vandrel
