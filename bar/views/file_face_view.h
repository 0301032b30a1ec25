#pragma once

// One side of the bar's file card (a tile with the thumbnail or icon, the name and the facts
// line), used for the chosen file and for its fixed result.

#include <string>

#include <QImage>
#include <QWidget>

#include "bar/model/file_face.h"

class QGraphicsOpacityEffect;

namespace vandrel {

class Spinner;
class TextLine;

// The tooltip of a face: its facts line, then each note the line does not
// already hold, one per line.
QString faceToolTip(const FileFace& face);

QImage toQImage(const Image& image);

// The 44 × 44 tile of a face: the thumbnail, else the file's icon, else a
// symbol; blurred with a spinner on it while the result is being made.
class ThumbnailView : public QWidget {
public:
    enum class Picture { thumbnail, icon, symbol };
    static constexpr int iconInset = 4;

    explicit ThumbnailView(QWidget* parent = nullptr);

    void display(const FileFace& face);
    Picture picture() const;
    std::string symbol() const { return face_.isWorking ? "doc" : "exclamationmark.triangle"; }
    bool isBlurred() const { return face_.isWorking; }
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage pictureLayer() const;

    FileFace face_;
    QImage thumbnail_;
    Spinner* spinner_;
};

// One side of a fix: the tile, the name (cut in the middle so the extension
// stays) and the facts line; faded while it shows an earlier result.
class FileFaceView : public QWidget {
public:
    explicit FileFaceView(QWidget* parent = nullptr);

    void display(const FileFace& face);
    double opacity() const;

private:
    FileFace face_;
    ThumbnailView* thumbnail_;
    TextLine* title_;
    TextLine* meta_;
    QGraphicsOpacityEffect* fade_;
};

}  // namespace vandrel
