#pragma once

#include <QWidget>
#include <optional>

#include "bar/model/bar_view_model.h"

class QLabel;

namespace vandrel {

// A plain accessory that shows what the bar knows (its header, the files, the
// verdict and the progress) until the full bar view takes its place.
class StandInBar final : public QWidget {
    Q_OBJECT
public:
    explicit StandInBar(BarViewModel& model, QWidget* parent = nullptr);
    ~StandInBar() override;

private:
    void refresh();

    BarViewModel& model_;
    BarViewModel::ObserverId observer_ = 0;
    bool refreshQueued_ = false;
    QLabel* header_ = nullptr;
    QLabel* files_ = nullptr;
    QLabel* verdict_ = nullptr;
};

}  // namespace vandrel
