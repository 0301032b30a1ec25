#pragma once

// One side of the bar's file card (a tile with the thumbnail or icon, the name and the facts
// line), used for the chosen file and for its fixed result.

#include <string>

#include <QImage>
#include <QWidget>

class QVBoxLayout;

#include "bar/model/file_face.h"

class QGraphicsOpacityEffect;

namespace vandrel {

class Spinner;
class TextLine;

// The tooltip of a face: its facts line, then each note the line does not
// already hold, one per line.
QString faceToolTip(const FileFace& face);

// A facts line that ends with the result's first note, parted into the facts before it and the
// note ("PDF · 3.34 MB", "Smallest possible is 3.34 MB"); the line whole and no note otherwise.
struct MetaAndNote {
    QString meta;
    QString note;
};
MetaAndNote metaAndNote(const FileFace& face);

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the facts line is too narrow for its end, the note there takes a line of its own: it is
    // what a person most needs to read, and the end is what a cut line loses.
    void arrangeMeta();

    FileFace face_;
    ThumbnailView* thumbnail_;
    QVBoxLayout* lines_;
    TextLine* title_;
    TextLine* meta_;
    TextLine* note_;
    QGraphicsOpacityEffect* fade_;
};

}  // namespace vandrel
