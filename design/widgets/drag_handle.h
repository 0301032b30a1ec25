#pragma once

// The handle that drags finished files out of Vandrel into other programs.

#include <QPoint>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vandrel {

// "Drag result": a capsule the user drags the finished files out of, as copies,
// into a file manager or a browser. A press followed by a move of at least 4
// pixels starts one drag; `finished` says whether something took the files.
class DragHandle final : public QWidget {
    Q_OBJECT
public:
    using Urls = std::function<std::vector<std::filesystem::path>()>;
    using Finished = std::function<void(bool dropped)>;
    // Runs the drag and tells whether it was dropped; QDrag unless replaced (tests).
    using StartDrag = std::function<bool(const std::vector<std::filesystem::path>&)>;

    static constexpr int dragDistance = 4;

    explicit DragHandle(QWidget* parent = nullptr);

    void setCount(long long count);
    void setDragEnabled(bool enabled);
    void setUrls(Urls urls) { urls_ = std::move(urls); }
    void setFinished(Finished finished) { finished_ = std::move(finished); }
    void setStartDrag(StartDrag start) { startDrag_ = std::move(start); }

    long long count() const { return count_; }
    bool isDragEnabled() const { return enabled_; }
    QString accessibleLabel() const;

    // Where the icon of file `index` lies, relative to the first: 4 px apart
    // diagonally, the fifth and later ones on top of each other.
    static int iconOffset(std::size_t index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool runDrag(const std::vector<std::filesystem::path>& files);
    void refreshLook();

    long long count_ = 0;
    bool enabled_ = false;
    Urls urls_ = [] { return std::vector<std::filesystem::path>(); };
    Finished finished_ = [](bool) {};
    StartDrag startDrag_;
    std::optional<QPoint> pressPoint_;
};

}  // namespace vandrel
