#include "app/settings/views/excluded_apps_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "app/settings/views/browsers_settings_view.h"
#include "app/settings/views/settings_view_texts.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "design/widgets/settings_group.h"

namespace vandrel {
namespace {

constexpr int iconSize = 20;
constexpr QSize removeButton{26, 24};
constexpr int idRole = Qt::UserRole;

int rowHeightFor(const QFontMetrics& metrics) {
    return std::max({removeButton.height(), iconSize, metrics.height()}) + Spacing::related;
}

// A row's own part, without the gap to the next row.
QRect contentRect(const QRect& row) {
    const int top = Spacing::related / 2;
    return row.adjusted(0, top, 0, -(Spacing::related - top));
}

QRect removeRect(const QRect& row) {
    const QRect content = contentRect(row);
    return QRect(QPoint(content.right() + 1 - removeButton.width(),
                        content.top() + (content.height() - removeButton.height()) / 2),
                 removeButton);
}

// The pictures of the rows, each drawn or looked up once however many rows show it: a list of
// thousands repeats the same few, and only the rows in sight ask.
class RowPictures {
public:
    explicit RowPictures(const QPalette& palette)
        : noIcon_(symbolIcon("app.dashed", DesignColor::secondary().resolve(palette), iconSize).pixmap(iconSize)),
          remove_(symbolIcon("minus.circle", DesignColor::secondary().resolve(palette), 16)) {}

    const QPixmap& iconOf(const std::optional<std::string>& iconName) {
        if (!iconName) return noIcon_;
        auto [found, isNew] = icons_.try_emplace(*iconName);
        if (isNew) {
            const QIcon image = iconByName(*iconName);
            found->second = image.isNull() || image.availableSizes().isEmpty() ? noIcon_
                                                                               : image.pixmap(iconSize, iconSize);
        }
        return found->second;
    }
    const QIcon& remove() const { return remove_; }

private:
    QPixmap noIcon_;
    QIcon remove_;
    std::unordered_map<std::string, QPixmap> icons_;
};

}  // namespace

class ExcludedAppsModel : public QAbstractListModel {
public:
    explicit ExcludedAppsModel(const QPalette& palette, QObject* parent)
        : QAbstractListModel(parent), pictures_(palette) {}

    void setApps(std::vector<SettingsViewModel::ExcludedApp> apps) {
        beginResetModel();
        apps_ = std::move(apps);
        endResetModel();
    }

    // The pictures follow the palette (light or dark).
    void setPalette(const QPalette& palette) {
        pictures_ = RowPictures(palette);
        if (!apps_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
    }

    const QIcon& removeIcon() const { return pictures_.remove(); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(apps_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const SettingsViewModel::ExcludedApp& app = apps_[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return QString::fromStdString(app.name);
            case Qt::DecorationRole: return pictures_.iconOf(app.iconName);
            case Qt::AccessibleDescriptionRole: return settingsViewTexts::deleteRemovesTheApp();
            case idRole: return QString::fromStdString(app.id);
            default: return {};
        }
    }

private:
    std::vector<SettingsViewModel::ExcludedApp> apps_;
    mutable RowPictures pictures_;
};

namespace {

// Paints a row (icon, name cut in the middle when long, the remove button at its end) and takes
// the remove button's clicks and tooltip.
class AppRowDelegate : public QStyledItemDelegate {
public:
    AppRowDelegate(const ExcludedAppsModel& model, std::function<void(const QModelIndex&)> remove, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), remove_(std::move(remove)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {removeButton.width() + iconSize, rowHeightFor(option.fontMetrics)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.rect = nameRect(option.rect);
        item.decorationSize = QSize(iconSize, iconSize);
        item.textElideMode = Qt::ElideMiddle;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        model_.removeIcon().paint(painter, removeRect(option.rect));
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton || !removeRect(option.rect).contains(click->position().toPoint())) {
            return false;
        }
        remove_(index);
        return true;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString name = index.data(Qt::DisplayRole).toString();
        QString tip;
        if (removeRect(option.rect).contains(event->pos())) {
            tip = settingsViewTexts::removeAppName(name);
        } else if (option.fontMetrics.horizontalAdvance(name) > nameRect(option.rect).width() - iconSize * 2) {
            tip = name;  // cut in the row
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(event->globalPos(), tip, view, option.rect);
        }
        return true;
    }

private:
    static QRect nameRect(const QRect& row) {
        return contentRect(row).adjusted(0, 0, -(removeButton.width() + Spacing::inlineItems), 0);
    }

    const ExcludedAppsModel& model_;
    std::function<void(const QModelIndex&)> remove_;
};

}  // namespace

ExcludedAppsList::ExcludedAppsList(QWidget* parent)
    : QListView(parent), model_(new ExcludedAppsModel(palette(), this)) {
    setModel(model_);
    setItemDelegate(new AppRowDelegate(
        *model_, [this](const QModelIndex& index) { remove(index); }, this));
    setAccessibleName(settingsViewTexts::appsToLeaveAlone());
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // On the group's own colour, as the page's other rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

ExcludedAppsList::~ExcludedAppsList() = default;

void ExcludedAppsList::setApps(std::vector<SettingsViewModel::ExcludedApp> apps) {
    // The keyboard stays on the row that took the removed one's place.
    const int current = hasFocus() ? currentIndex().row() : -1;
    model_->setApps(std::move(apps));
    const int count = model_->rowCount();
    if (current >= 0 && count > 0) setCurrentIndex(model_->index(std::min(current, count - 1)));
    updateGeometry();
}

QRect ExcludedAppsList::removeButtonRect(int row) const {
    const QRect rect = visualRect(model_->index(row));
    if (rect.isEmpty() || !viewport()->rect().intersects(rect)) return {};
    return removeRect(rect);
}

QSize ExcludedAppsList::sizeHint() const {
    const int rows = std::min(model_->rowCount(), shownRows);
    return {QListView::sizeHint().width(), rows * rowHeight() + 2 * frameWidth()};
}

QSize ExcludedAppsList::minimumSizeHint() const { return {removeButton.width() * 4, sizeHint().height()}; }

void ExcludedAppsList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && currentIndex().isValid()) {
        remove(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void ExcludedAppsList::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) model_->setPalette(palette());
    if (event->type() == QEvent::FontChange) updateGeometry();
}

void ExcludedAppsList::remove(const QModelIndex& index) {
    const std::string id = index.data(idRole).toString().toStdString();
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (onRemove_) onRemove_(id);
        },
        Qt::QueuedConnection);
}

int ExcludedAppsList::rowHeight() const { return rowHeightFor(fontMetrics()); }

}  // namespace vandrel
