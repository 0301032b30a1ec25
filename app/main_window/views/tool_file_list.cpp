/*
 * Shows a batch's files as rows with picture, name, state and remove cross, and turns keys,
 * clicks, menus and drops into calls on the batch. Edits never touch the model directly: the batch
 * changes, the binding calls refresh, and the model takes over the batch's rows, either the
 * changed ones or the whole list. Painting, row heights and hit testing share one look and one
 * geometry calculation, so what is drawn and what is clicked agree. Selection and screen reader
 * elements are tied to row ids rather than positions, which lets them outlast a model reset.
 */
#include "app/main_window/views/tool_file_list.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "design/widgets/widget_support.h"
#include "design/design_color.h"
#include "design/display_preferences.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

namespace {

constexpr int sidePadding = Spacing::page;  // the screen's margin: pictures line up with the settings above
constexpr int verticalPadding = 5;
constexpr int itemSpacing = 12;
constexpr int stateSpacing = 6;
constexpr int symbolSide = 14;
constexpr int pictureRadius = 4;

QFont nameFont() { return uiFont(TypeSize::body); }
QFont detailFont() { return uiFont(TypeSize::caption); }

// Reads the text out of the states handled here; for another state the result is empty, and
// stateSize then reserves no room for words.
QString messageOf(const ToolRow& row) {
    using State = ToolRow::State;
    if (const auto* unchanged = row.state.as<State::Unchanged>()) return qstr(unchanged->text);
    if (const auto* skipped = row.state.as<State::Skipped>()) return qstr(skipped->text);
    if (const auto* failed = row.state.as<State::Failed>()) return qstr(failed->text);
    return {};
}

// The state view's parts: one or two blocks of text, right-aligned, with an
// optional symbol after the first.
struct StateLook {
    QString first;
    QFont firstFont;
    const DesignColor* firstColor = nullptr;
    bool firstWraps = false;
    std::string symbol;
    // Set together with symbol, as secondColor is set together with second. The painter
    // dereferences each pointer only after finding its partner non-empty, so a new state must fill
    // both or neither.
    const DesignColor* symbolColor = nullptr;
    bool spinner = false;
    QString second;  // the detail line of a done row
    const DesignColor* secondColor = nullptr;
};

// Turns a row into what its state area shows, with no measuring. The order of the tests matters: a
// row being written says so whatever its state is, and the last branch takes the states that carry
// a message, which is why only that branch lets the first block wrap.
StateLook lookOf(const ToolRow& row) {
    using State = ToolRow::State;
    StateLook look;
    look.firstFont = nameFont();
    look.firstColor = &DesignColor::secondary();
    if (row.isBeingWritten) {
        look.first = mainWindowViewTexts::beingWritten();
    } else if (row.state.is<State::Waiting>()) {
        look.first = mainWindowViewTexts::waiting();
    } else if (row.state.is<State::Working>()) {
        look.first = mainWindowViewTexts::working();
        look.spinner = true;
    } else if (row.state.is<State::Done>()) {
        look.first = qstr(row.summary);
        look.firstColor = row.isMiss ? &DesignColor::warningText() : &DesignColor::primary();
        look.symbol = row.isMiss ? "exclamationmark.triangle.fill" : "checkmark.circle.fill";
        look.symbolColor = row.isMiss ? &DesignColor::warning() : &DesignColor::success();
        look.second = toolRowDetailLine(row);
        look.secondColor = row.isMiss ? &DesignColor::warningText() : &DesignColor::secondary();
    } else {
        look.first = messageOf(row);
        look.firstWraps = true;
        if (row.state.is<State::Unchanged>() && row.isMiss) look.firstColor = &DesignColor::warningText();
        if (row.state.is<State::Failed>()) {
            look.firstColor = &DesignColor::failureText();
            look.symbol = "exclamationmark.circle.fill";
            look.symbolColor = &DesignColor::failure();
        }
    }
    return look;
}

int flags(bool wraps) { return Qt::AlignRight | Qt::AlignTop | (wraps ? Qt::TextWordWrap : 0); }

// The state view's size at most `maximum` wide.
QSize stateSize(const StateLook& look, int maximum) {
    // A symbol or a spinner costs 14 + 6 = 20 pixels beside the first block. At a maximum of 200
    // the text may use 180, and the 20 are added back to the width afterwards.
    const int extra = (look.symbol.empty() && !look.spinner) ? 0 : symbolSide + stateSpacing;
    const QFontMetrics firstMetrics(look.firstFont);
    const int firstRoom = std::max(1, maximum - extra);
    // The height of 10000 only gives wrapped text space to grow downwards; the result is the box
    // the text really needs.
    const QRect first = firstMetrics.boundingRect(QRect(0, 0, firstRoom, 10000), flags(look.firstWraps), look.first);
    // Text that does not wrap can measure wider than its room, so the width is cut back to it.
    int width = std::min(first.width(), firstRoom) + extra;
    int height = std::max(first.height(), look.symbol.empty() ? 0 : symbolSide);
    if (!look.second.isEmpty()) {
        const QFontMetrics detailMetrics(detailFont());
        const QRect second = detailMetrics.boundingRect(QRect(0, 0, maximum, 10000), flags(true), look.second);
        width = std::max(width, std::min(second.width(), maximum));
        // The detail line sits 2 pixels below the first block and counts for at most two lines,
        // however long it is. The painter uses the same gap and the same limit.
        height += 2 + std::min(second.height(), 2 * detailMetrics.lineSpacing());
    }
    return {std::min(width, maximum), height};
}

// Where the parts of a row lie inside its rectangle.
struct RowGeometry {
    QRect picture;
    QRect name;
    QRect state;
    QRect remove;
};

// Places the parts from both ends inwards: picture at the left, cross at the right, the state
// against the cross, and the name in what remains. Painting, the cross's hit test and the reported
// name all come through here, so a change of spacing reaches them together.
RowGeometry geometryOf(const QRect& rect, const StateLook& look) {
    RowGeometry geometry;
    const int centreY = rect.center().y();
    // QRect::center rounds down, hence the + 1. In a row of height 40 starting at 0 the centre is
    // 19, so a picture of side 32 would start at 19 - 16 + 1 = 4 and leave 4 pixels above and
    // below.
    geometry.picture = QRect(rect.left() + sidePadding, centreY - ToolFileList::pictureSide / 2 + 1,
                             ToolFileList::pictureSide, ToolFileList::pictureSide);
    // QRect::right is the last pixel inside the rectangle, not the one after it, so the + 1 keeps
    // the right margin exactly sidePadding wide.
    geometry.remove = QRect(rect.right() - sidePadding - ToolFileList::removeAreaWidth + 1,
                            centreY - ToolFileList::removeAreaWidth / 2 + 1, ToolFileList::removeAreaWidth,
                            ToolFileList::removeAreaWidth);
    const int nameLeft = geometry.picture.right() + 1 + itemSpacing;
    const int stateRight = geometry.remove.left() - itemSpacing;
    // The name keeps at least a little room; the state gives way beyond that.
    const int room = std::max(0, stateRight - nameLeft - itemSpacing - 60);
    // With 300 pixels between nameLeft and stateRight, room is 300 - 12 - 60 = 228, and the state
    // gets the smaller of that and its fixed maximum. In a very narrow row room is 0 and the state
    // shrinks to no width.
    const QSize state = stateSize(look, std::min(ToolFileList::stateMaximumWidth, room));
    geometry.state = QRect(stateRight - state.width(), centreY - state.height() / 2 + 1, state.width(), state.height());
    // The name spans the full row height and is centred vertically when drawn, so it needs no
    // measuring of its own.
    geometry.name = QRect(nameLeft, rect.top(), std::max(0, geometry.state.left() - itemSpacing - nameLeft),
                          rect.height());
    return geometry;
}

// Used both for painting and by shownName, so the name reported is the one drawn. The cut is in
// the middle, which keeps the start and the extension readable.
QString elidedName(const ToolRow& row, const RowGeometry& geometry) {
    return QFontMetrics(nameFont()).elidedText(qstr(row.name()), Qt::ElideMiddle, geometry.name.width());
}

}  // namespace

// Joins the pixel text and the first note where both exist, and otherwise gives whichever there
// is. Notes after the first are not shown here.
QString toolRowDetailLine(const ToolRow& row) {
    if (row.pixels && !row.notes.empty())
        return mainWindowViewTexts::detailLine(qstr(*row.pixels), qstr(row.notes.front()));
    if (row.pixels) return qstr(*row.pixels);
    if (!row.notes.empty()) return qstr(row.notes.front());
    return {};
}

// ---- The model

void ToolRowsModel::setRows(const std::vector<ToolRow>& rows) {
    // The same ids in the same order mean that only contents changed, so dataChanged is enough and
    // the view keeps its selection and current row. Anything else, a mere reordering included,
    // goes through a reset, which clears the selection; ToolFileList::refresh puts it back.
    const bool sameIds = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const ToolRow& a, const ToolRow& b) { return a.id == b.id; });
    // The new pictures are gathered while pictures_ still holds the old ones, so unchanged
    // thumbnails are carried over. Entries of removed rows vanish when the map is replaced.
    std::map<std::string, std::pair<Image, QImage>> pictures;
    for (const ToolRow& row : rows) keepPicture(row, pictures);
    if (sameIds) {
        rows_ = rows;
        pictures_ = std::move(pictures);
        // An empty list has no first or last index to announce.
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    pictures_ = std::move(pictures);
    endResetModel();
}

// Replaces one row in place. If the index is out of range or now belongs to another id, nothing
// happens, so a stale position cannot overwrite a different file's row.
void ToolRowsModel::updateRow(int index, const ToolRow& row) {
    if (index < 0 || index >= rowCount() || rows_[static_cast<std::size_t>(index)].id != row.id) return;
    rows_[static_cast<std::size_t>(index)] = row;
    std::map<std::string, std::pair<Image, QImage>> kept;
    keepPicture(row, kept);
    // The erase must come before the merge, since std::map::merge leaves keys that already exist
    // untouched and the old picture would stay. It also drops the picture of a row that no longer
    // has a thumbnail.
    pictures_.erase(row.id);
    pictures_.merge(kept);
    Q_EMIT dataChanged(this->index(index), this->index(index));
}

// Adds the row's picture to the given map, reusing the scaled image when the thumbnail equals the
// one it was made from. Conversion and smooth scaling are thus repeated only for a thumbnail that
// is new or different. A row without a thumbnail gets no entry.
void ToolRowsModel::keepPicture(const ToolRow& row, std::map<std::string, std::pair<Image, QImage>>& pictures) const {
    if (!row.thumbnail) return;
    const auto found = pictures_.find(row.id);
    if (found != pictures_.end() && found->second.first == *row.thumbnail) {
        pictures.emplace(row.id, found->second);
    } else {
        pictures.emplace(row.id, std::pair{*row.thumbnail, shownPicture(*row.thumbnail)});
    }
}

// Shrinks a thumbnail to the device pixels the square needs. If the square's side were 32, a ratio
// of 1.5 would give 48, and a 400 by 200 thumbnail would become 96 by 48. The ceiling keeps a
// fractional ratio from leaving the picture a pixel short.
QImage ToolRowsModel::shownPicture(const Image& thumbnail) {
    const QImage whole = toQImage(thumbnail);
    const auto ratio = static_cast<qreal>(qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0);
    // It fills the square of the picture, so its shorter side is the one that must keep its pixels.
    const int side = static_cast<int>(std::ceil(ToolFileList::pictureSide * std::max<qreal>(1.0, ratio)));
    // A thumbnail whose shorter side is already small enough is kept as it is, never enlarged
    // here.
    if (std::min(whole.width(), whole.height()) <= side) return whole;
    return whole.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// A null image means that the row has no thumbnail; the painter then draws the file's icon.
QImage ToolRowsModel::picture(int index) const {
    const auto found = pictures_.find(row(index).id);
    return found == pictures_.end() ? QImage() : found->second.second;
}

// The list is flat: a valid parent is a row, and rows have no children.
int ToolRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ToolRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ToolRow& shown = row(index.row());
    switch (role) {
        case Qt::DisplayRole: return qstr(shown.name());
        case Qt::AccessibleTextRole: return qstr(shown.statusText());
        case Qt::ToolTipRole: return plainToolTip(qstr(shown.name()));
        default: return {};
    }
}

Qt::ItemFlags ToolRowsModel::flags(const QModelIndex& index) const {
    // Rows are dropped between rows, never on one; the list decides whether
    // dragging is on at all.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

// ---- The rows' look

namespace {

// Draws and measures rows from the same lookOf and geometryOf results. It reads ToolRow through
// the model directly rather than through roles, so its indexes must come from a ToolRowsModel;
// both casts below rely on that.
class ToolRowDelegate : public QStyledItemDelegate {
public:
    ToolRowDelegate(ToolFileList* list, std::function<int()> spinAngle)
        : QStyledItemDelegate(list), list_(list), spinAngle_(std::move(spinAngle)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& model = static_cast<const ToolRowsModel&>(*index.model());
        // refreshRows passes a default option whose rectangle is empty, so the viewport's width
        // stands in. The width matters because it decides how the state text wraps.
        const int width = option.rect.width() > 0 ? option.rect.width() : list_->viewport()->width();
        // The height of this trial rectangle does not affect the state's size, which depends on
        // the width alone. The row then grows to fit the state plus 5 pixels above and below, but
        // never goes under the minimum.
        const RowGeometry geometry = geometryOf(QRect(0, 0, width, ToolFileList::minimumRowHeight),
                                                lookOf(model.row(index.row())));
        return {width, std::max(ToolFileList::minimumRowHeight, geometry.state.height() + 2 * verticalPadding)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& model = static_cast<const ToolRowsModel&>(*index.model());
        const ToolRow& row = model.row(index.row());
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        // The style draws only the panel behind the row; text and icon are emptied because they
        // are drawn by hand below.
        panel.text.clear();
        panel.icon = QIcon();
        QStyle* style = list_->style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, list_);

        const QPalette& palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        // On a selected row the two neutral colours give way to the palette's highlighted text,
        // while warning and failure colours stay as they are. Tokens are compared by address, so
        // callers must pass the shared objects and not copies.
        auto colour = [&](const DesignColor* token) {
            if (selected && (token == &DesignColor::primary() || token == &DesignColor::secondary())) {
                return palette.color(QPalette::HighlightedText);
            }
            return token->resolve(palette);
        };
        const StateLook look = lookOf(row);
        const RowGeometry geometry = geometryOf(option.rect, look);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);

        // Picture: the thumbnail filling the square, or the file's icon inside it.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(geometry.picture), pictureRadius, pictureRadius);
        const QImage picture = model.picture(index.row());
        if (!picture.isNull()) {
            painter->save();
            painter->setClipPath(clip);
            // Expanding makes the shorter side match the square and lets the longer one run over,
            // where the clip cuts it off. A 96 by 48 picture in a square of 32 is drawn 64 by 32,
            // with about 16 pixels lost at each side.
            const QSizeF filled = QSizeF(picture.size())
                                      .scaled(QSizeF(geometry.picture.size()), Qt::KeepAspectRatioByExpanding);
            const QRectF target(QPointF(geometry.picture.center()) - QPointF(filled.width(), filled.height()) / 2 +
                                    QPointF(0.5, 0.5),
                                filled);
            painter->drawImage(target, picture);
            painter->restore();
        } else {
            const QIcon icon = iconFor(row.url);
            icon.paint(painter, geometry.picture, Qt::AlignCenter);
        }

        // Name, cut in the middle.
        painter->setFont(nameFont());
        painter->setPen(colour(&DesignColor::primary()));
        const QString name = elidedName(row, geometry);
        painter->drawText(geometry.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

        // State.
        QRect state = geometry.state;
        const bool hasMark = !look.symbol.empty() || look.spinner;
        // This must reserve the same 20 pixels as stateSize, otherwise the text would wrap
        // differently from how the row was measured. A symbol takes them on the right, a spinner
        // on the left.
        QRect firstArea = state.adjusted(0, 0, hasMark ? -(symbolSide + stateSpacing) : 0, 0);
        if (look.spinner) {
            // The spinner comes first, the text after it.
            firstArea = state.adjusted(symbolSide + stateSpacing, 0, 0, 0);
            const QRectF arc(state.left() + 1.5, state.top() + (QFontMetrics(nameFont()).height() - 12) / 2.0 + 0.5, 11,
                             11);
            painter->setPen(QPen(colour(&DesignColor::secondary()), 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a
            // circle starting at the spinner's present angle.
            painter->drawArc(arc, spinAngle_() * 16, 270 * 16);
        }
        painter->setFont(look.firstFont);
        painter->setPen(colour(look.firstColor));
        // Measured again at the width really used, because the detail line starts right below this
        // block and its position depends on how many lines the first one took.
        const int firstHeight = QFontMetrics(look.firstFont)
                                    .boundingRect(QRect(0, 0, std::max(1, firstArea.width()), 10000),
                                                  flags(look.firstWraps), look.first)
                                    .height();
        painter->drawText(QRect(firstArea.left(), firstArea.top(), firstArea.width(), firstHeight),
                          flags(look.firstWraps), look.first);
        if (!look.symbol.empty()) {
            // The symbol is centred on the first line of text, not on the whole block, so it stays
            // at the top when a message wraps.
            const QRect mark(state.right() - symbolSide + 1,
                             state.top() + (QFontMetrics(look.firstFont).height() - symbolSide) / 2, symbolSide,
                             symbolSide);
            Symbols::draw(*painter, mark, look.symbol, look.symbolColor->resolve(palette), symbolSide);
        }
        if (!look.second.isEmpty()) {
            painter->setFont(detailFont());
            painter->setPen(colour(look.secondColor));
            const QFontMetrics metrics(detailFont());
            // The detail gets the height left in the state area, two lines at most. With the area
            // from 10 to 49 and a first block of 18, it starts at 30 and has 49 - 30 + 1 = 20
            // pixels.
            const QRect detail(state.left(), state.top() + firstHeight + 2, state.width(),
                               std::min(state.bottom() - (state.top() + firstHeight + 2) + 1,
                                        2 * metrics.lineSpacing()));
            painter->drawText(detail, flags(true), look.second);
        }

        // The remove cross, while the pointer is over the row.
        if (list_->hoveredRow() == index.row()) {
            Symbols::draw(*painter, geometry.remove, "xmark.circle.fill", colour(&DesignColor::secondary()), 16);
        }
        painter->restore();
    }

    // Static, so that the list can find the cross without a delegate at hand. The rectangle exists
    // for every row, hovered or not.
    static QRect removeRect(const QRect& rect, const ToolRow& row) { return geometryOf(rect, lookOf(row)).remove; }

private:
    // Asks the platform for the file's icon through one provider kept for the life of the process,
    // and falls back to the style's plain file icon when the answer has nothing to draw.
    static QIcon iconFor(const std::filesystem::path& file) {
        static QFileIconProvider provider;
        QIcon icon = provider.icon(QFileInfo(QString::fromStdString(file.string())));
        if (icon.isNull() || icon.availableSizes().isEmpty()) {
            icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        }
        return icon;
    }

    ToolFileList* list_;
    std::function<int()> spinAngle_;
};

}  // namespace

// ---- What assistive technology reads

namespace {

// The action's name as assistive technology asks for it; it reads the localised title.
const QString removeActionName = QStringLiteral("Remove from the list");

// A row as a screen reader meets it: one element, read as the row's spoken line, that can be
// selected and removed. It finds its row again by id on every read, so it stays with its file while
// rows come and go around it.
class ToolRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ToolRowAccessible(ToolFileList* list, std::string id) : list_(list), id_(std::move(id)) {}

    // The row's place in the list now, -1 once it is gone.
    int row() const {
        // The QPointer turns null when the list is destroyed, while a screen reader may still hold
        // this element. Every read that needs the list passes this test or one like it.
        if (!list_) return -1;
        const std::vector<ToolRow>& rows = list_->rows().all();
        const auto found = std::find_if(rows.begin(), rows.end(), [this](const ToolRow& row) { return row.id == id_; });
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    }

    bool isValid() const override { return row() >= 0; }
    // A row is no QObject, so Qt cannot find its interface from an object;
    // ToolListAccessible::child registers it by hand for that reason.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return {};
        return list_->rows().data(index(), Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // visualRect is in viewport coordinates, while accessibility wants screen coordinates, so
        // the corner is mapped and the size kept.
        const QRect shown = list_->visualRect(index());
        return {list_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex shown = index();
        state.selectable = true;
        state.focusable = true;
        state.selected = list_->selectionModel()->isSelected(shown);
        state.focused = list_->hasFocus() && list_->currentIndex() == shown;
        // A row scrolled out of the viewport counts as invisible although it still exists and can
        // be acted on.
        state.invisible = !list_->isVisible() || !list_->viewport()->rect().intersects(list_->visualRect(shown));
        return state;
    }

    // The cast matters: the action interface is a second base at a different address, and a plain
    // this passed through the void pointer would be read as the wrong type.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // Selecting stays first, as on any list's rows: a reader's default action must not remove.
    QStringList actionNames() const override { return {toggleAction(), removeActionName}; }
    // The action is recognised by its fixed internal name and only the title shown is translated,
    // so doAction works the same in every language.
    QString localizedActionName(const QString& name) const override {
        return name == removeActionName ? mainWindowViewTexts::removeFromList()
                                        : QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override {
        return name == removeActionName ? mainWindowViewTexts::removeFromList()
                                        : QAccessibleActionInterface::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == toggleAction()) {
            // Toggles this row alone and leaves the rest of the selection as it was.
            list_->selectionModel()->select(index(), QItemSelectionModel::Toggle);
        } else if (name == removeActionName) {
            list_->removeRow(id_);  // last: the row is gone after it
        }
    }

private:
    // Valid only while the row exists, so the methods that use it check isValid first.
    QModelIndex index() const { return list_->rows().index(row()); }

    QPointer<ToolFileList> list_;
    std::string id_;
};

// The list with its rows as children, in list order, and the current row as the focus while the
// list has it.
class ToolListAccessible final : public QAccessibleWidget {
public:
    explicit ToolListAccessible(ToolFileList* list) : QAccessibleWidget(list, QAccessible::List) {
        // Rows come and go only with a reset of the list's model.
        reset_ = QObject::connect(&list->rows(), &QAbstractItemModel::modelReset, list, [this] { forgetGoneRows(); });
    }
    ~ToolListAccessible() override {
        // The connection's context is the list, not this object, so it would outlive this object
        // and call forgetGoneRows on freed memory if it were not cut here.
        QObject::disconnect(reset_);
        for (const auto& [id, element] : elements_) QAccessible::deleteAccessibleInterface(element);
    }

    int childCount() const override { return list()->rows().rowCount(); }
    // Makes a row's element when it is first asked for and keeps its registration under the row's
    // id. Later calls give the same element for the same file even after rows have moved, so a
    // reader keeps its place.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        const std::string& id = list()->rows().row(index).id;
        auto found = elements_.find(id);
        if (found == elements_.end()) {
            const QAccessible::Id element = QAccessible::registerAccessibleInterface(new ToolRowAccessible(list(), id));
            found = elements_.emplace(id, element).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    // Elements of another list also pass the cast, so the parent is compared too before the row's
    // number is given.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const ToolRowAccessible*>(child);
        return row != nullptr && row->parent() == this ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    // The current row is reported as the focus because the rows are not widgets and cannot hold
    // keyboard focus themselves.
    QAccessibleInterface* focusChild() const override {
        if (list()->hasFocus() && list()->currentIndex().isValid()) return child(list()->currentIndex().row());
        return QAccessibleWidget::focusChild();
    }

private:
    ToolFileList* list() const { return static_cast<ToolFileList*>(widget()); }

    // The elements of removed rows go once the event that removed them is over: the bridge may be
    // in the middle of a call on one.
    void forgetGoneRows() {
        std::set<std::string> present;
        for (const ToolRow& row : list()->rows().all()) present.insert(row.id);
        std::vector<QAccessible::Id> gone;
        for (auto at = elements_.begin(); at != elements_.end();) {
            if (present.contains(at->first)) {
                ++at;
                continue;
            }
            // The id leaves elements_ at once, so the destructor cannot delete the same element a
            // second time if it runs before the queued call. The call holds its own copy of the
            // ids and does not use this object.
            gone.push_back(at->second);
            at = elements_.erase(at);
        }
        if (gone.empty()) return;
        QMetaObject::invokeMethod(
            list(),
            [gone] {
                for (const QAccessible::Id element : gone) QAccessible::deleteAccessibleInterface(element);
            },
            Qt::QueuedConnection);
    }

    // Mutable because child is const yet fills it on demand.
    mutable std::map<std::string, QAccessible::Id> elements_;
    QMetaObject::Connection reset_;
};

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* toolListFactory(const QString&, QObject* object) {
    if (auto* list = dynamic_cast<ToolFileList*>(object)) return new ToolListAccessible(list);
    return nullptr;
}

}  // namespace

// ---- The list

ToolFileList::ToolFileList(ToolBatch& batch, Tool tool, QWidget* parent)
    : QListView(parent), batch_(batch), tool_(tool), model_(new ToolRowsModel(this)), spin_(new QTimer(this)) {
    // The factory is global to the application, so the static initialiser installs it once however
    // many lists are made.
    static const bool installed = [] {
        QAccessible::installFactory(toolListFactory);
        return true;
    }();
    (void)installed;
    setModel(model_);
    // Shared by the timer, which turns it, and the delegate, which reads it while painting. It
    // starts at 90 degrees, the top of the circle.
    auto angle = std::make_shared<int>(90);
    setItemDelegate(new ToolRowDelegate(this, [angle] { return *angle; }));
    QObject::connect(spin_, &QTimer::timeout, this, [this, angle] {
        *angle = (*angle + 330) % 360;
        viewport()->update();
    });
    spin_->setInterval(80);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and the cross would not
    // appear on hover.
    setMouseTracking(true);
    // Lays the rows out again when the list is resized, as a new width can wrap the state text
    // differently and change heights.
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(mainWindowViewTexts::files());
    setObjectName(QStringLiteral("files"));

    binding_.emplace(batch_, std::vector{ToolBatch::Property::rows, ToolBatch::Property::job}, this,
                     [this] { refresh(); });
    refresh();
}

ToolFileList::~ToolFileList() = default;

bool ToolFileList::reorders() const { return batch_.makesOneFile(); }

// Narrower than reorders: other tools that make one file let rows be dragged but have no move keys
// or menu entries.
bool ToolFileList::movesByKeyboard() const { return tool_ == Tool::pdfTools && batch_.makesOneFile(); }

void ToolFileList::refresh() {
    // The first call has no mark to compare with, so it takes the full path. Later calls also take
    // it when the batch gives no list of changed rows.
    const auto changed = seenAny_ ? batch_.rowsChangedSince(seenRows_) : std::nullopt;
    // The mark is renewed on both paths, so the next refresh asks only for what changed after this
    // one.
    seenRows_ = batch_.rowsMark();
    seenAny_ = true;
    if (changed) {
        refreshRows(*changed);
    } else {
        // Taken by id before setRows, because a reset empties the selection and positions may mean
        // other files afterwards.
        const std::set<std::string> kept = selection();
        const int before = model_->rowCount();
        model_->setRows(batch_.rows());
        // Left alone when nothing was lost, so a change of contents alone does not touch the
        // selection.
        if (model_->rowCount() != before || selection() != kept) setSelection(kept);
        doItemsLayout();
    }

    // Whether rows may be dragged follows the batch's settings, which can change while the list is
    // shown, so it is set anew on each refresh.
    const bool dragging = reorders();
    setDragEnabled(dragging);
    setDragDropMode(dragging ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(dragging ? Qt::MoveAction : Qt::IgnoreAction);
    setDropIndicatorShown(dragging);
    // Files dragged in from outside go to the screen, which the viewport
    // passes them to; it stays a drop target either way.
    viewport()->setAcceptDrops(true);

    const bool working = std::any_of(batch_.rows().begin(), batch_.rows().end(),
                                     [](const ToolRow& row) { return row.state.is<ToolRow::State::Working>(); });
    // The timer runs only while a row is working and animations are on; otherwise it is stopped,
    // so an idle list is not repainted. A working row still shows its arc, standing still.
    if (working && animationsEnabled()) {
        if (!spin_->isActive()) spin_->start();
    } else {
        spin_->stop();
    }
    // The list may have become shorter than the hovered position.
    if (hovered_ >= model_->rowCount()) setHovered(-1);
}

// The cheap path: updates just the named rows and leaves the rest of the model alone. An id the
// batch no longer has is passed over.
void ToolFileList::refreshRows(const std::vector<std::string>& ids) {
    bool resized = false;
    for (const std::string& id : ids) {
        const auto index = batch_.rowIndex(id);
        if (!index) continue;
        const QModelIndex shown = model_->index(static_cast<int>(*index));
        const QStyleOptionViewItem option;
        // The old height has to be read before updateRow replaces the row. The whole list is laid
        // out again only if some height differs, so frequent progress changes stay cheap.
        const int before = itemDelegate()->sizeHint(option, shown).height();
        model_->updateRow(shown.row(), batch_.rows()[*index]);
        resized = resized || itemDelegate()->sizeHint(option, shown).height() != before;
    }
    if (resized) doItemsLayout();
}

std::set<std::string> ToolFileList::selection() const {
    std::set<std::string> ids;
    if (selectionModel() == nullptr) return ids;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        // Indexes are checked against the present count, since a selected index past the end has
        // no row to take an id from.
        if (index.row() < model_->rowCount()) ids.insert(model_->row(index.row()).id);
    }
    return ids;
}

// Ids that have left the list are dropped silently. All rows go into one select call, so the view
// sees a single change rather than one per row.
void ToolFileList::setSelection(const std::set<std::string>& ids) {
    QItemSelection chosen;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (ids.contains(model_->row(row).id)) chosen.select(model_->index(row), model_->index(row));
    }
    selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

void ToolFileList::removeSelection() {
    // The ids are copied before the selection is cleared, since clearing it would leave nothing to
    // remove.
    const std::set<std::string> ids = selection();
    selectionModel()->clearSelection();
    if (!ids.empty()) batch_.remove(ids);
}

void ToolFileList::removeRow(const std::string& id) { batch_.remove({id}); }

void ToolFileList::moveSelection(bool up) {
    if (!movesByKeyboard()) return;
    const std::set<std::string> ids = selection();
    if (!ids.empty()) batch_.moveRow(ids, up);
}

// The destination is a gap between rows, 0 to the row count, counted as the rows lie before the
// move. The set gives each selected row once and in order.
void ToolFileList::dropSelection(int destination) {
    if (!reorders()) return;
    std::set<std::size_t> offsets;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        offsets.insert(static_cast<std::size_t>(index.row()));
    if (offsets.empty()) return;
    batch_.move(offsets, static_cast<std::size_t>(std::clamp(destination, 0, model_->rowCount())));
}

// Makes new actions on each call, enabled by the selection at that moment. They do not follow
// later changes, so they are meant to be asked for when a menu is about to open.
QList<QAction*> ToolFileList::rowActions() {
    QList<QAction*> actions;
    auto* remove = new QAction(mainWindowViewTexts::removeFromList(), this);
    remove->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    remove->setEnabled(!selection().empty());
    QObject::connect(remove, &QAction::triggered, this, [this] { removeSelection(); });
    actions << remove;
    if (movesByKeyboard()) {
        auto* up = new QAction(mainWindowViewTexts::moveUp(), this);
        up->setShortcut(moveUpKeys);
        up->setShortcutVisibleInContextMenu(true);
        QObject::connect(up, &QAction::triggered, this, [this] { moveSelection(true); });
        auto* down = new QAction(mainWindowViewTexts::moveDown(), this);
        down->setShortcut(moveDownKeys);
        down->setShortcutVisibleInContextMenu(true);
        QObject::connect(down, &QAction::triggered, this, [this] { moveSelection(false); });
        up->setEnabled(!selection().empty());
        down->setEnabled(!selection().empty());
        actions << up << down;
    }
    return actions;
}

// In viewport coordinates, like the mouse positions it is compared with. A row out of range gives
// an empty rectangle, which contains no point.
QRect ToolFileList::removeButtonRect(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    return ToolRowDelegate::removeRect(visualRect(model_->index(row)), model_->row(row));
}

QString ToolFileList::shownName(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    const ToolRow& shown = model_->row(row);
    return elidedName(shown, geometryOf(visualRect(model_->index(row)), lookOf(shown)));
}

void ToolFileList::setHovered(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    viewport()->update();
}

void ToolFileList::keyPressEvent(QKeyEvent* event) {
    // Qt marks keys of the numeric pad with an extra modifier; dropping it makes the pad's Delete
    // and arrows work like the others.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && modifiers == Qt::NoModifier) {
        removeSelection();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        moveSelection(event->key() == Qt::Key_Up);  // does nothing where rows keep their order
        // Accepted even when nothing moved, so the base class does not take these keys as a change
        // of the selection.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ToolFileList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        removeButtonRect(index.row()).contains(event->position().toPoint())) {
        // Copied, because removing the row changes the batch, and the refresh that follows
        // replaces the model's row this id lives in. The base class is not called, so the click
        // neither selects a row nor starts a drag.
        const std::string id = model_->row(index.row()).id;
        event->accept();
        removeRow(id);
        return;
    }
    QListView::mousePressEvent(event);
}

void ToolFileList::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setHovered(index.isValid() ? index.row() : -1);
    QListView::mouseMoveEvent(event);
}

void ToolFileList::leaveEvent(QEvent* event) {
    setHovered(-1);
    QListView::leaveEvent(event);
}

void ToolFileList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // A right click on a row outside the selection selects just that row; one inside keeps the
    // selection, so the menu acts on all of it.
    if (index.isValid() && !selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    QMenu menu(this);
    menu.addActions(rowActions());
    menu.exec(event->globalPos());
    // The actions belong to the list, not to the menu, and would pile up with every menu opened.
    // exec has returned by now, so the chosen action has already run.
    qDeleteAll(menu.actions());
}

// Over a row's cross the help names what it does; elsewhere the row's name shows.
bool ToolFileList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && removeButtonRect(index.row()).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), mainWindowViewTexts::removeFromList(), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

// Goes past QListView's own override, which schedules a layout of all rows on each change. refresh
// and refreshRows lay the list out themselves, the latter only when a height changed.
void ToolFileList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);  // NOLINT(bugprone-parent-virtual-call)
}

void ToolFileList::dropEvent(QDropEvent* event) {
    // A drop from elsewhere is left unaccepted here, as this list only reorders its own rows.
    if (event->source() != this || !reorders()) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    int destination = model_->rowCount();
    if (index.isValid()) {
        const QRect rect = visualRect(index);
        // The lower half of a row means after it. For row 2 spanning 80 to 119 the centre is 99,
        // so a drop at 110 goes to gap 3 and one at 90 to gap 2. Below the last row the
        // destination stays at the end.
        destination = point.y() > rect.center().y() ? index.row() + 1 : index.row();
    }
    dropSelection(destination);
    // The batch has moved the rows; the model's own removal after a move
    // finds nothing to remove.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The base class's dropEvent is not called, so ending the auto-scroll and the dragging state
    // and clearing the drop indicator has to be done here.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

}  // namespace vandrel
