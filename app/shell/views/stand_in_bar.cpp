/*
 * Shows a bar model as three text labels: the header with its rule tags, the selected file names,
 * and a status line. refresh() rewrites all three from the model; the constructor calls it once,
 * and later revision notices queue further calls. The widget observes the model from construction
 * to destruction, so the model must outlive it.
 */
#include "app/shell/views/stand_in_bar.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vandrel {

namespace {

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // File names and model texts can contain "<" or "&" and must appear as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString stageText(const BarViewModel& model) {
    const BarViewModel::Stage& stage = model.stage();
    if (const auto* failed = stage.as<BarViewModel::Stage::Failed>()) return QString::fromStdString(failed->text);
    if (stage.is<BarViewModel::Stage::Working>()) return "Working…";
    if (stage.is<BarViewModel::Stage::Idle>()) return QString::fromStdString(model.emptyPrompt());
    // Any other stage shows the verdict, or an empty line when there is none.
    return QString::fromStdString(model.verdictLine().value_or(""));
}

}  // namespace

StandInBar::StandInBar(BarViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("bar");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#bar { background: palette(alternate-base); border: 1px solid palette(mid); border-radius: 10px; }");
    header_ = plainLabel(this);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    files_ = plainLabel(this);
    verdict_ = plainLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(header_);
    layout->addWidget(files_);
    layout->addStretch(1);
    layout->addWidget(verdict_);

    QPointer<StandInBar> self(this);
    observer_ = model_.observe([self](BarViewModel::Property property) {
        // Five revisions in one turn lead to one refresh, which reads the model's latest state.
        if (!self || property != BarViewModel::Property::revision || self->refreshQueued_) return;
        self->refreshQueued_ = true;  // one refresh per event-loop turn
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            // Reset before refresh(), so that a revision raised during it queues another.
            self->refreshQueued_ = false;
            self->refresh();
        });
    });
    refresh();
}

StandInBar::~StandInBar() { model_.stopObserving(observer_); }

void StandInBar::refresh() {
    QStringList tags;
    for (const RuleTag& tag : model_.ruleTags()) tags << QString::fromStdString(tag.label);
    // The tags "PNG" and "Square" after the header "Photo" read "Photo  PNG · Square".
    header_->setText(QString::fromStdString(model_.headerText()) + (tags.isEmpty() ? "" : "  " + tags.join(" · ")));
    QStringList names;
    for (const auto& url : model_.selection()) names << QString::fromStdString(url.filename().string());
    if (std::optional<FileFace> result = model_.resultFace()) {
        files_->setText(names.join(", ") + "  →  " + QString::fromStdString(result->title));
    } else {
        files_->setText(names.join(", "));
    }
    verdict_->setText(stageText(model_));
}

}  // namespace vandrel
