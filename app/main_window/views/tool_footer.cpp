#include "app/main_window/views/tool_footer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window/views/hand_over_row.h"
#include "app/main_window/views/page_support.h"
#include "design/widgets/clamped_label.h"
#include "design/widgets/drag_handle.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/secondary_text.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "platform/texts/texts.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

namespace {

// At most two lines of `label`'s font.
void limitToTwoLines(QLabel* label) { label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2); }

// The least width at which `label`'s text fits its two lines, so that a narrow page never cuts it.
int twoLinesWidth(const QLabel& label) {
    int narrow = 0;
    int wide = label.fontMetrics().horizontalAdvance(label.text());
    while (narrow < wide) {
        const int middle = (narrow + wide) / 2;
        if (label.heightForWidth(middle) <= label.maximumHeight()) {
            wide = middle;
        } else {
            narrow = middle + 1;
        }
    }
    return wide;
}

ToolBatch& batchOf(ToolsModel& model, Tool tool) {
    ToolBatch* batch = model.batch(tool);
    if (batch == nullptr) std::abort();  // a footer belongs to a tool screen, which Fix files does not have
    return *batch;
}

}  // namespace

ToolFooter::ToolFooter(ToolsModel& model, Tool tool, QWidget* parent) : QWidget(parent), batch_(batchOf(model, tool)) {
    setMinimumHeight(minimumHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::inlineItems);

    // Status block: read as one element.
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("status"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::lines);
    status_ = secondaryLabel(QString(), TypeSize::body, block);
    status_->setObjectName(QStringLiteral("statusLine"));
    limitToTwoLines(status_);
    column->addWidget(status_);
    noticeRow_ = new QWidget(block);
    auto* noticeLayout = new QHBoxLayout(noticeRow_);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(Spacing::tight);
    auto* info = new SymbolView(12, QSize(14, 14), noticeRow_);
    info->setSymbol("info.circle");
    info->setColor(&DesignColor::secondary());
    noticeLayout->addWidget(info, 0, Qt::AlignTop);
    // Two lines at most, shortened to them where a long file name leaves no room.
    notice_ = new ClampedLabel(2, noticeRow_);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setFont(uiFont(TypeSize::caption));
    useSecondaryColor(notice_);
    noticeLayout->addWidget(notice_, 1);
    column->addWidget(noticeRow_);
    row->addWidget(block, 1);
    row->addSpacing(Spacing::padding);

    clear_ = new QPushButton(mainWindowViewTexts::clear(), this);
    clear_->setObjectName(QStringLiteral("clear"));
    clear_->setAccessibleName(mainWindowViewTexts::clearName());
    clear_->setAutoDefault(false);
    row->addWidget(clear_);
    QObject::connect(clear_, &QPushButton::clicked, this, [this] { batch_.removeAll(); });

    handOver_ = new HandOverRow(model.handOver(), *model.handOverSource(tool), this);
    row->addWidget(handOver_);

    binding_.emplace(batch_, this, [this] { refresh(); });
    binding_->alsoFollow(model.handOver(), {HandOver::Property::isSaving});
    refresh();
}

ToolFooter::~ToolFooter() = default;

void ToolFooter::save() { handOver_->save(); }

void ToolFooter::refresh() {
    // The width search lays the text out a dozen times: only for a new line, not each step of a run.
    if (const QString line = qstr(batch_.statusLine()); line != status_->text()) {
        status_->setText(line);
        status_->setMinimumWidth(twoLinesWidth(*status_));
    }
    status_->setVisible(!status_->text().isEmpty());
    const auto& notice = batch_.notice();
    notice_->setWholeText(notice ? qstr(*notice) : QString());
    noticeRow_->setVisible(notice.has_value());
    QStringList spoken;
    for (const QString& part : {status_->text(), notice_->wholeText()}) {
        if (!part.isEmpty()) spoken << part;
    }
    updateAccessibleName(status_->parentWidget(), spoken.join(QStringLiteral(". ")));

    handOver_->refresh();
}

}  // namespace vandrel
