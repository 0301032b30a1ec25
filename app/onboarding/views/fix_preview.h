#pragma once

// The example on the welcome window's first step: a file a site would refuse beside the fixed
// file.

#include <string>

#include <QWidget>

namespace vandrel {

// One card of the welcome step's example: a file name and a tag under it.
struct FixPreviewFile {
    enum class Tone { warning, success };
    std::string name;
    std::string tag;
    std::string systemImage;
    Tone tone;
    friend bool operator==(const FixPreviewFile&, const FixPreviewFile&) = default;
};

// The welcome step's still picture: a file a site would refuse, an arrow, and the fixed file
// ready to upload. Drawn as one piece, so assistive technology reads it as one sentence.
class FixPreview final : public QWidget {
public:
    static const FixPreviewFile& before();
    static const FixPreviewFile& after();

    explicit FixPreview(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vandrel
