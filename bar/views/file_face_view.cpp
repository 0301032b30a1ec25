/*
 * Shows one face of the file card: a square tile with a picture, and two or three lines of text
 * beside it. A face enters through FileFaceView::display, which keeps a copy, hands the face on to
 * the tile and fits its facts line to the width; a resize fits the kept copy again. The tile
 * paints in two steps: the thumbnail, icon or symbol goes into a transparent layer, blurred while
 * the face is being worked on, and that layer is then drawn inside rounded corners with a thin
 * edge over it.
 */
#include "bar/views/file_face_view.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include "bar/views/bar_view_texts.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "bar/views/view_support.h"
#include "design/symbols.h"
#include "design/tokens.h"

namespace vandrel {
namespace {

// In logical pixels: pictureLayer multiplies it by the screen's ratio, so the blur looks equally
// strong on every display.
constexpr double blurRadius = 3;
constexpr int lineSpacing = 3;

// A soft blur of about `radius` pixels: down-scale, then smooth up-scale.
QImage blurred(const QImage& image, double radius) {
    // With radius 3 a side of 44 pixels shrinks to 44 / 4.5, cut to 9, and grows back to 44. The
    // floor of 1 matters for tiny images, as scaling to an empty size would give a null image.
    const QSize small(std::max(1, static_cast<int>(image.width() / (radius * 1.5))),
                      std::max(1, static_cast<int>(image.height() / (radius * 1.5))));
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// A note counts as already shown when its text stands anywhere in the facts line, not only at the
// end.
QString faceToolTip(const FileFace& face) {
    QStringList lines{qstr(face.meta)};
    for (const auto& note : face.notes) {
        if (face.meta.find(note) == std::string::npos) lines << qstr(note);
    }
    return lines.join(QLatin1Char('\n'));
}

MetaAndNote metaAndNote(const FileFace& face) {
    const QString meta = qstr(face.meta);
    if (face.notes.empty()) return {meta, {}};
    const QString note = qstr(face.notes.front());
    // The separator belongs to the ending, so neither part keeps it: "PDF · 3.34 MB · Too big"
    // with the note "Too big" gives "PDF · 3.34 MB" and "Too big". Only the first note is tried.
    const QString ending = QStringLiteral(" \u00b7 ") + note;
    if (note.isEmpty() || !meta.endsWith(ending)) return {meta, {}};
    return {meta.chopped(ending.size()), note};
}

// ---- ThumbnailView

ThumbnailView::ThumbnailView(QWidget* parent) : QWidget(parent) {
    setFixedSize(Sizes::largeIcon, Sizes::largeIcon);
    setAccessibleName(QString());
    spinner_ = new Spinner(16, this);
    // Centred by hand, since no layout holds it: in a tile of 44 it sits 14 from the left and top.
    // As a child widget it is drawn over the blurred picture and stays sharp.
    spinner_->move((Sizes::largeIcon - 16) / 2, (Sizes::largeIcon - 16) / 2);
    spinner_->hide();
}

void ThumbnailView::display(const FileFace& face) {
    // Told again after every change of the bar, as each of thousands of files is read: drawn again
    // only when what it shows changed.
    if (face == face_) return;
    // Compared before face_ is overwritten, or the two would always be equal. The conversion to a
    // QImage then runs only for a new thumbnail, not when just a title or a flag changed.
    const bool newThumbnail = face.thumbnail != face_.thumbnail;
    face_ = face;
    if (newThumbnail) thumbnail_ = face.thumbnail ? toQImage(*face.thumbnail) : QImage();
    spinner_->setVisible(face.isWorking);
    update();
}

// Asks for the spinner's own hidden flag: isVisible would also be false whenever a parent is not
// on screen.
bool ThumbnailView::showsSpinner() const { return !spinner_->isHidden(); }

ThumbnailView::Picture ThumbnailView::picture() const {
    if (face_.thumbnail) return Picture::thumbnail;
    if (face_.iconURL) return Picture::icon;
    return Picture::symbol;
}

QImage ThumbnailView::pictureLayer() const {
    // The layer is sized in device pixels but painted in logical ones: at ratio 2 a tile of 44
    // gets 88 pixels a side, while the box below still measures 44.
    const qreal ratio = devicePixelRatioF();
    QImage layer(QSize(width(), height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    switch (picture()) {
        case Picture::thumbnail: {
            // Fill the tile keeping the aspect ratio; the clip trims the rest.
            const QSizeF scaled = QSizeF(thumbnail_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A 400 × 200 thumbnail becomes 88 × 44 in a tile of 44 and starts at x = 22 - 44 =
            // -22, so equal parts fall off left and right.
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            painter.drawImage(target, thumbnail_);
            break;
        }
        case Picture::icon: {
            QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(face_.iconURL->string())));
            if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            const QRectF inset = box.adjusted(iconInset, iconInset, -iconInset, -iconInset);
            icon.paint(&painter, inset.toRect());
            break;
        }
        case Picture::symbol:
            Symbols::draw(painter, box, symbol(), DesignColor::tertiary().resolve(palette()), 16);
            break;
    }
    // Ended before the layer is read, so that no painter is still active on the image while it is
    // scaled or returned.
    painter.end();
    return face_.isWorking ? blurred(layer, blurRadius * ratio) : layer;
}

void ThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath tile;
    tile.addRoundedRect(box, CornerRadius::small, CornerRadius::small);
    painter.setClipPath(tile);
    painter.fillPath(tile, DesignColor::windowBackground().resolve(palette()));
    painter.drawImage(box, pictureLayer());
    // The edge is stroked without the clip, which would otherwise roughen its outer side. Its path
    // is inset by 0.25, half the pen's width, so the stroke ends exactly at the tile's bounds.
    painter.setClipping(false);
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), CornerRadius::small, CornerRadius::small);
    painter.setPen(QPen(DesignColor::separator().resolve(palette()), 0.5));
    painter.drawPath(edge);
}

// ---- FileFaceView

FileFaceView::FileFaceView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    thumbnail_ = new ThumbnailView;
    thumbnail_->setObjectName(QStringLiteral("thumbnail"));
    row->addWidget(thumbnail_);
    lines_ = new QVBoxLayout;
    lines_->setSpacing(lineSpacing);
    title_ = new TextLine(uiFont(TypeSize::body, QFont::Medium), &DesignColor::primary(), Qt::ElideMiddle);
    title_->setObjectName(QStringLiteral("faceTitle"));
    meta_ = new TextLine(uiFont(TypeSize::caption), &DesignColor::secondary(), Qt::ElideRight);
    meta_->setObjectName(QStringLiteral("faceMeta"));
    note_ = new TextLine(uiFont(TypeSize::caption), &DesignColor::secondary(), Qt::ElideRight);
    note_->setObjectName(QStringLiteral("faceNote"));
    note_->hide();
    // Equal stretches above and below keep the lines centred in height, whether two or three are
    // shown.
    lines_->addStretch(1);
    lines_->addWidget(title_);
    lines_->addWidget(meta_);
    lines_->addWidget(note_);
    lines_->addStretch(1);
    row->addLayout(lines_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1.0);
    setGraphicsEffect(fade_);
}

void FileFaceView::display(const FileFace& face) {
    // Kept before arrangeMeta runs, because that reads face_ and not the argument; later resizes
    // rely on the same copy.
    face_ = face;
    thumbnail_->display(face);
    title_->setText(qstr(face.title));
    arrangeMeta();
    fade_->setOpacity(face.isStale ? Motion::staleOpacity : 1.0);
    // The tooltip and the accessible name take the whole facts line, so what is cut on screen can
    // still be read there.
    setToolTip(plainToolTip(faceToolTip(face)));
    updateAccessibleName(this, barViewTexts::labelled(qstr(face.title), qstr(face.meta)));
}

double FileFaceView::opacity() const { return fade_->opacity(); }

void FileFaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeMeta();
}

void FileFaceView::arrangeMeta() {
    const MetaAndNote parted = metaAndNote(face_);
    const QString whole = qstr(face_.meta);
    // The lines' width follows the face's, never the number of lines, so this settles at once.
    const bool roomForThree = title_->minimumSizeHint().height() + meta_->minimumSizeHint().height() * 2 <= height();
    // Measures the whole line, never the text now shown, so the choice does not depend on the last
    // one and a widened face goes back to two lines. The height test counts no gaps because three
    // lines are set without spacing: a title of 17 and two captions of 13 need 43.
    const bool wholeIsCut = meta_->fontMetrics().horizontalAdvance(whole) > meta_->width();
    const bool apart = !parted.note.isEmpty() && meta_->width() > 0 && wholeIsCut && roomForThree;
    meta_->setText(apart ? parted.meta : whole);
    note_->setText(apart ? parted.note : QString());
    note_->setVisible(apart);
    // Three lines share the height two have otherwise.
    lines_->setSpacing(apart ? 0 : lineSpacing);
}

}  // namespace vandrel
