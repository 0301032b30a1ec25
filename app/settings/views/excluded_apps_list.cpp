#include "app/settings/views/excluded_apps_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>

#include "app/settings/views/browsers_settings_view.h"
#include "app/settings/views/settings_view_texts.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "design/widgets/key_holds.h"
#include "design/widgets/settings_group.h"
#include "design/widgets/widget_support.h"

namespace vandrel {

namespace {

constexpr int iconSize = 20;
constexpr QSize removeButtonSize{26, 24};
constexpr int removeIconSize = 18;

// The list reads as one group named like its section; its rows are read by their buttons.
QAccessibleInterface* excludedAppsFactory(const QString&, QObject* object) {
    if (auto* list = dynamic_cast<ExcludedAppsList*>(object)) return new QAccessibleWidget(list, QAccessible::Grouping);
    return nullptr;
}

// A name on one line, cut in the middle to the room it has; the whole name is what a screen reader
// reads, and the tooltip where it is cut.
class ElidedName final : public QLabel {
public:
    explicit ElidedName(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setName(const QString& name) {
        if (name == name_ && !text().isEmpty()) return;
        name_ = name;
        updateAccessibleName(this, name);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) elide();
    }

private:
    void elide() {
        const QString shown = fontMetrics().elidedText(name_, Qt::ElideMiddle, std::max(width(), 0));
        if (text() != shown) setText(shown);
        const QString tip = shown == name_ ? QString() : plainToolTip(name_);
        if (toolTip() != tip) setToolTip(tip);
    }

    QString name_;
};

}  // namespace

// The pictures of the rows, each drawn or looked up once however many rows show it: a list of
// thousands repeats the same few, and only the rows in sight ask.
class ExcludedAppPictures {
public:
    explicit ExcludedAppPictures(const QPalette& palette)
        : noIcon_(symbolIcon("app.dashed", DesignColor::secondary().resolve(palette), iconSize).pixmap(iconSize)),
          remove_(symbolIcon("minus.circle", DesignColor::secondary().resolve(palette), removeIconSize)) {}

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

// One row's widgets: the icon, the name and the remove button. A row widget shows one app while
// that app is in sight, then waits, hidden, to show another.
class ExcludedAppRow final : public QWidget {
public:
    explicit ExcludedAppRow(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        const int top = Spacing::related / 2;
        layout->setContentsMargins(0, top, 0, Spacing::related - top);
        layout->setSpacing(Spacing::inlineItems);
        icon_ = new QLabel(this);
        icon_->setFixedSize(iconSize, iconSize);
        layout->addWidget(icon_);
        name_ = new ElidedName(this);
        name_->setObjectName(QStringLiteral("appName"));
        layout->addWidget(name_, 1);
        // Borderless, as a tool button is: it shows where the keyboard is, which a flat push
        // button does not.
        remove_ = new QToolButton(this);
        remove_->setObjectName(QStringLiteral("removeApp"));
        remove_->setAutoRaise(true);
        remove_->setFixedSize(removeButtonSize);
        remove_->setIconSize(QSize(removeIconSize, removeIconSize));
        remove_->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(remove_);
    }

    int row() const { return row_; }
    const std::string& id() const { return id_; }
    QToolButton* removeButton() const { return remove_; }

    void present(int row, const SettingsViewModel::ExcludedApp& app, const QPixmap& icon) {
        row_ = row;
        id_ = app.id;
        const QString name = QString::fromStdString(app.name);
        name_->setName(name);
        const QString removeName = settingsViewTexts::removeAppName(name);
        updateAccessibleName(remove_, removeName);
        const QString tip = plainToolTip(removeName);
        if (remove_->toolTip() != tip) remove_->setToolTip(tip);
        if (icon_->pixmap().cacheKey() != icon.cacheKey()) icon_->setPixmap(icon);
    }

    // Out of sight: waits for another app, named for none meanwhile, so that nothing on the
    // accessibility bus still reads as the remove button of an app it no longer shows.
    void release() {
        row_ = -1;
        id_.clear();
        hide();
        name_->setName(QString());
        updateAccessibleName(remove_, QString());
        if (!remove_->toolTip().isEmpty()) remove_->setToolTip(QString());
    }

private:
    QLabel* icon_;
    ElidedName* name_;
    QToolButton* remove_;
    int row_ = -1;
    std::string id_;
};

namespace {

bool holdsKeyboard(const QWidget* widget) { return widget->window()->focusWidget() == widget; }

// Scrolls every scrolled page around `widget` until it is in sight.
void reveal(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(widget, 0, 0);
    }
}

}  // namespace

ExcludedAppsList::ExcludedAppsList(QWidget* parent)
    : QAbstractScrollArea(parent), pictures_(std::make_unique<ExcludedAppPictures>(palette())) {
    static const bool accessible = [] {
        QAccessible::installFactory(excludedAppsFactory);
        return true;
    }();
    (void)accessible;
    setAccessibleName(settingsViewTexts::appsToLeaveAlone());
    // The rows' buttons take the keyboard; the list itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // On the group's own colour, as the page's other rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

ExcludedAppsList::~ExcludedAppsList() = default;

void ExcludedAppsList::setApps(std::vector<SettingsViewModel::ExcludedApp> apps) {
    // The keyboard stays with its app, or goes to the row that took the removed one's place.
    const int from = keyboardRow();
    const std::string id = from >= 0 ? apps_[static_cast<std::size_t>(from)].id : std::string();
    apps_ = std::move(apps);
    keyboardRow_ = -1;
    const int count = static_cast<int>(apps_.size());
    if (from >= 0 && count > 0) {
        const auto same = std::find_if(apps_.begin(), apps_.end(), [&](const auto& app) { return app.id == id; });
        keyboardRow_ = same != apps_.end() ? static_cast<int>(same - apps_.begin()) : std::min(from, count - 1);
    }
    updateScrollRange();
    if (keyboardRow_ >= 0) scrollToRow(keyboardRow_);
    layoutRows();
    updateGeometry();
}

QAbstractButton* ExcludedAppsList::removeButton(int row) const {
    for (ExcludedAppRow* widget : rows_) {
        if (widget->row() == row && row >= 0) return widget->removeButton();
    }
    return nullptr;
}

void ExcludedAppsList::scrollToRow(int row) {
    if (row < 0 || row >= static_cast<int>(apps_.size())) return;
    const int height = rowHeight();
    const int top = row * height;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + height > bar->value() + viewport()->height()) {
        bar->setValue(top + height - viewport()->height());
    }
}

void ExcludedAppsList::focusRow(int row, Qt::FocusReason reason) {
    if (row < 0 || row >= static_cast<int>(apps_.size())) return;
    keyboardRow_ = row;
    focusReason_ = reason;
    scrollToRow(row);
    layoutRows();
    focusReason_ = Qt::OtherFocusReason;
    QAbstractButton* button = removeButton(row);
    if (!button) return;
    if (!holdsKeyboard(button)) button->setFocus(reason);
    reveal(button);
}

QSize ExcludedAppsList::sizeHint() const {
    const int rows = std::min(static_cast<int>(apps_.size()), shownRows);
    const int width = removeButtonSize.width() + iconSize + Spacing::inlineItems * 2 +
                      fontMetrics().averageCharWidth() * 24;
    return {width, rows * rowHeight() + 2 * frameWidth()};
}

QSize ExcludedAppsList::minimumSizeHint() const { return {removeButtonSize.width() * 4, sizeHint().height()}; }

bool ExcludedAppsList::focusNextPrevChild(bool next) {
    const int row = keyboardRow();
    if (row < 0) return QAbstractScrollArea::focusNextPrevChild(next);
    const int to = row + (next ? 1 : -1);
    if (to >= 0 && to < static_cast<int>(apps_.size())) {
        focusRow(to, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return leave(next) || QAbstractScrollArea::focusNextPrevChild(next);
}

bool ExcludedAppsList::eventFilter(QObject* watched, QEvent* event) {
    ExcludedAppRow* row = rowOf(watched);
    if (!row || row->row() < 0) return QAbstractScrollArea::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: return keyOnRow(*row, static_cast<const QKeyEvent&>(*event));
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (!removesOnPress(key)) return false;
            followKeyRelease(key);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto& press = static_cast<const QMouseEvent&>(*event);
            if (press.button() != Qt::LeftButton) return false;
            // Qt takes the second click of a double click for a press; here it would press the
            // button of the row that has just slid under the pointer.
            return repeatsLastPress(press) || event->type() == QEvent::MouseButtonDblClick;
        }
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<const QFocusEvent&>(*event).reason();
            const int last = static_cast<int>(apps_.size()) - 1;
            // Shift+Tab from below comes into the list at its last app, wherever it is scrolled.
            if (reason == Qt::BacktabFocusReason && keyboardRow_ < 0 && row->row() != last) {
                QMetaObject::invokeMethod(
                    this, [this, last] { focusRow(last, Qt::BacktabFocusReason); }, Qt::QueuedConnection);
            }
            keyboardRow_ = row->row();
            // A row reached by the keyboard comes whole into sight; one clicked stays where it is,
            // under the pointer.
            if (reason != Qt::MouseFocusReason) {
                scrollToRow(keyboardRow_);
                reveal(row->removeButton());
            }
            return false;
        }
        case QEvent::FocusOut:
            // Gone out of the list: coming back in, it comes as from outside.
            if (!rowOf(QApplication::focusWidget())) keyboardRow_ = -1;
            return false;
        default: return false;
    }
}

void ExcludedAppsList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void ExcludedAppsList::scrollContentsBy(int, int) { layoutRows(); }

void ExcludedAppsList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        pictures_ = std::make_unique<ExcludedAppPictures>(palette());
        for (ExcludedAppRow* row : rows_) row->removeButton()->setIcon(pictures_->remove());
        layoutRows();
    }
    if (event->type() == QEvent::FontChange) {
        updateScrollRange();
        layoutRows();
        updateGeometry();
    }
}

int ExcludedAppsList::rowHeight() const {
    return std::max({removeButtonSize.height(), iconSize, fontMetrics().height()}) + Spacing::related;
}

ExcludedAppRow* ExcludedAppsList::rowOf(const QObject* button) const {
    for (ExcludedAppRow* row : rows_) {
        if (row->removeButton() == button) return row;
    }
    return nullptr;
}

int ExcludedAppsList::keyboardRow() const {
    for (ExcludedAppRow* row : rows_) {
        if (row->row() >= 0 && holdsKeyboard(row->removeButton())) return row->row();
    }
    return -1;
}

void ExcludedAppsList::updateScrollRange() {
    const int height = rowHeight();
    const int content = static_cast<int>(std::min<std::size_t>(apps_.size(), INT_MAX / height)) * height;
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(height);
    bar->setPageStep(std::max(viewport()->height(), height));
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

void ExcludedAppsList::layoutRows() {
    const int count = static_cast<int>(apps_.size());
    const int height = rowHeight();
    const int top = verticalScrollBar()->value();
    const bool keyboardInList = keyboardRow() >= 0;
    const int kept = keyboardInList && keyboardRow_ < count ? keyboardRow_ : -1;
    std::vector<int> wanted;
    if (count > 0) {
        const int first = std::min(top / height, count - 1);
        const int last = std::min(count - 1, (top + std::max(viewport()->height(), 1) - 1) / height);
        for (int row = first; row <= last; ++row) wanted.push_back(row);
        if (kept >= 0 && (kept < first || kept > last)) wanted.push_back(kept);
    }

    // A widget stays with its app while the app is in sight, so that what moves on the screen
    // moves for a screen reader too, and the keyboard goes from widget to widget.
    std::vector<ExcludedAppRow*> chosen(wanted.size(), nullptr);
    std::vector<bool> taken(rows_.size(), false);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const std::string& id = apps_[static_cast<std::size_t>(wanted[i])].id;
        for (std::size_t j = 0; j < rows_.size(); ++j) {
            if (!taken[j] && rows_[j]->row() >= 0 && rows_[j]->id() == id) {
                chosen[i] = rows_[j];
                taken[j] = true;
                break;
            }
        }
    }
    // The widget that has the keyboard is the last to show another app: the keyboard moves off it
    // first.
    std::vector<ExcludedAppRow*> spare;
    for (std::size_t j = 0; j < rows_.size(); ++j) {
        if (!taken[j]) spare.push_back(rows_[j]);
    }
    std::stable_partition(spare.begin(), spare.end(),
                          [](ExcludedAppRow* row) { return !holdsKeyboard(row->removeButton()); });
    // Nor does it ever: a screen reader follows the focus from widget to widget, and a keyboard
    // jump (End, Home, Page Down) that left it on its widget, now another app's, would be silent.
    auto nextSpare = spare.begin();
    for (ExcludedAppRow*& row : chosen) {
        if (row) continue;
        const bool free = nextSpare != spare.end() && !holdsKeyboard((*nextSpare)->removeButton());
        row = free ? *nextSpare++ : makeRow();
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto& app = apps_[static_cast<std::size_t>(wanted[i])];
        chosen[i]->present(wanted[i], app, pictures_->iconOf(app.iconName));
        chosen[i]->setGeometry(0, wanted[i] * height - top, viewport()->width(), height);
        chosen[i]->show();
    }
    if (kept >= 0) {
        const auto at = std::find(wanted.begin(), wanted.end(), kept) - wanted.begin();
        QAbstractButton* button = chosen[static_cast<std::size_t>(at)]->removeButton();
        if (!holdsKeyboard(button)) button->setFocus(focusReason_);
    }
    for (; nextSpare != spare.end(); ++nextSpare) (*nextSpare)->release();
    orderTabStops(chosen);
}

void ExcludedAppsList::orderTabStops(std::vector<ExcludedAppRow*> shown) {
    std::sort(shown.begin(), shown.end(), [](ExcludedAppRow* a, ExcludedAppRow* b) { return a->row() < b->row(); });
    // Tab comes into the list at its first row in sight (Shift+Tab at its last): the buttons follow
    // the stop before the list in the window's order, top to bottom.
    QWidget* previous = previousInFocusChain();
    while (previous != this && (isAncestorOf(previous) || previous->focusPolicy() == Qt::NoFocus)) {
        previous = previous->previousInFocusChain();
    }
    for (ExcludedAppRow* row : shown) {
        if (previous != this) QWidget::setTabOrder(previous, row->removeButton());
        previous = row->removeButton();
    }
}

ExcludedAppRow* ExcludedAppsList::makeRow() {
    auto* row = new ExcludedAppRow(viewport());
    row->removeButton()->setIcon(pictures_->remove());
    row->removeButton()->installEventFilter(this);
    connect(row->removeButton(), &QToolButton::clicked, this, [this, row] {
        if (row->row() >= 0) remove(row->row());
    });
    rows_.push_back(row);
    return row;
}

void ExcludedAppsList::remove(int row) {
    const std::string id = apps_[static_cast<std::size_t>(row)].id;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (onRemove_) onRemove_(id);
        },
        Qt::QueuedConnection);
}

bool ExcludedAppsList::leave(bool forward) {
    // The first stop outside the list, in the window's order: the buttons of the rows out of sight
    // are not waited for.
    for (QWidget* widget = forward ? nextInFocusChain() : previousInFocusChain(); widget != this;
         widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (isAncestorOf(widget) || widget->window() != window()) continue;
        if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !widget->isEnabled() ||
            !widget->isVisibleTo(window()))
            continue;
        keyboardRow_ = -1;
        widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        reveal(widget);
        layoutRows();
        return true;
    }
    return false;
}

bool ExcludedAppsList::keyOnRow(const ExcludedAppRow& widget, const QKeyEvent& key) {
    const int row = widget.row();
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const int last = static_cast<int>(apps_.size()) - 1;
    if ((key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
        const bool back = key.key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        leave(!back);
        return true;
    }
    if (modifiers != Qt::NoModifier) return false;
    const int page = std::max(1, viewport()->height() / rowHeight() - 1);
    std::optional<int> to;
    switch (key.key()) {
        case Qt::Key_Up: to = std::max(row - 1, 0); break;
        case Qt::Key_Down: to = std::min(row + 1, last); break;
        case Qt::Key_PageUp: to = std::max(row - page, 0); break;
        case Qt::Key_PageDown: to = std::min(row + page, last); break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = last; break;
        default:
            if (!removesOnPress(key)) return false;
            // One press removes one app: a held key does not go on down the list, row after row as
            // the keyboard comes to each.
            if (firstPressActs(key, widget.removeButton())) remove(row);
            return true;
    }
    if (*to != row) focusRow(*to, *to < row ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

bool ExcludedAppsList::removesOnPress(const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key.key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Backspace: return true;
        default: return false;
    }
}

bool ExcludedAppsList::repeatsLastPress(const QMouseEvent& press) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const Press now{press.timestamp(), press.globalPosition()};
    const bool repeats = lastPress_ && now.time >= lastPress_->time &&
                         now.time - lastPress_->time < static_cast<std::uint64_t>(hints->mouseDoubleClickInterval()) &&
                         (now.place - lastPress_->place).manhattanLength() <= hints->mouseDoubleClickDistance();
    lastPress_ = now;
    return repeats;
}

}  // namespace vandrel
