#pragma once

// Vandrel's own Open panel, for browser uploads and the practice upload.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "app/state/upload_panel.h"

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace vandrel {

class BarViewModel;
class EnableRuleProxy;

// Vandrel's own Open panel: a file browser with places, a path field that takes a
// typed path, the message above, an accessory (the bar) below and the confirm and
// cancel buttons. Entries the enable rule refuses are greyed out; folders can
// always be opened. Shown modelessly with open(); the upload panel and the
// practice panel share it.
class OpenPanel final : public QDialog, public UploadPanel {
    Q_OBJECT
public:
    explicit OpenPanel(QWidget* accessory = nullptr, QWidget* parent = nullptr);
    ~OpenPanel() override;

    // UploadPanel
    void setDelegate(Delegate delegate) override;
    void setMessage(const std::string& message) override;
    void setPrompt(const std::string& prompt) override;
    void setConfirmable(bool confirmable) override;
    void revalidate() override;
    void showDirectory(const Url& folder) override { showFolder(QString::fromStdString(folder.string())); }
    void present() override;
    void bringToFront() override;
    void cancel() override;
    std::vector<Url> urls() const override;
    bool hasKeyboard() const override { return isActiveWindow(); }

    // Shows the folder's entries.
    void showFolder(const QString& folder);
    // Whether the entry at `path` is shown enabled (loaded entries only).
    bool isShownEnabled(const QString& path) const;
    // The size shown for the file at `path` (loaded entries only).
    QString shownSize(const QString& path) const;

    void accept() override;

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPlaces();
    void selectionChanged();
    void pathEntered();
    void activated(const QModelIndex& index);
    void setSelection(std::vector<Url> urls);
    void announceCurrentRow();
    void updateConfirm();
    void fitAccessory();

    Delegate delegate_;
    QWidget* accessory_ = nullptr;
    QFileSystemModel* files_ = nullptr;
    EnableRuleProxy* proxy_ = nullptr;
    QLabel* message_ = nullptr;
    QListWidget* places_ = nullptr;
    QTreeView* view_ = nullptr;
    QLineEdit* pathField_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QString folder_;
    std::vector<Url> selected_;
    bool confirmable_ = true;
};

// The Open panel with a dialog-style bar over `bar` below, following the desktop's display preferences.
std::unique_ptr<OpenPanel> makeOpenPanelWithBar(BarViewModel& bar);

}  // namespace vandrel
