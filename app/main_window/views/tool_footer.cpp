#include "app/main_window/views/tool_footer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/main_window/views/page_support.h"
#include "design/widgets/drag_handle.h"
#include "bar/views/view_support.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "platform/texts/texts.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

namespace {

QLabel* secondaryLabel(double size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(uiFont(size));
    paintSecondary(label);
    return label;
}

// At most two lines of `label`'s font.
void limitToTwoLines(QLabel* label) { label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2); }

ToolBatch& batchOf(ToolsModel& model, Tool tool) {
    ToolBatch* batch = model.batch(tool);
    if (batch == nullptr) std::abort();  // a footer belongs to a tool screen, which Fix files does not have
    return *batch;
}

}  // namespace

ToolFooter::ToolFooter(ToolsModel& model, Tool tool, QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool), batch_(batchOf(model, tool)) {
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
    status_ = secondaryLabel(TypeSize::body, block);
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
    notice_ = secondaryLabel(TypeSize::caption, noticeRow_);
    notice_->setObjectName(QStringLiteral("notice"));
    limitToTwoLines(notice_);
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

    handle_ = new DragHandle(this);
    handle_->setObjectName(QStringLiteral("dragHandle"));
    handle_->setUrls([this] { return model_.dragURLs(tool_); });
    handle_->setFinished([this](bool dropped) {
        if (dropped) model_.noteDropped(tool_);
    });
    row->addWidget(handle_);

    copy_ = new QPushButton(mainWindowViewTexts::copy(), this);
    copy_->setObjectName(QStringLiteral("copy"));
    copy_->setAccessibleName(mainWindowViewTexts::copyName());
    copy_->setAccessibleDescription(qstr(texts::platformText(texts::PlatformText::copyFilesHint)));
    copy_->setAutoDefault(false);
    row->addWidget(copy_);
    QObject::connect(copy_, &QPushButton::clicked, this, [this] { model_.copy(tool_); });

    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    row->addWidget(save_);
    QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });

    // Ctrl+S anywhere in the window while this footer is shown.
    saveShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    saveShortcut_->setObjectName(QStringLiteral("saveShortcut"));
    saveShortcut_->setContext(Qt::WindowShortcut);
    QObject::connect(saveShortcut_, &QShortcut::activated, this, [this] { save(); });

    batchObserver_ = batch_.observe([this](ToolBatch::Property) { refresh(); });
    modelObserver_ = model_.observe([this](ToolsModel::Property property) {
        if (property == ToolsModel::Property::isSaving) refresh();
    });
    refresh();
}

ToolFooter::~ToolFooter() = default;

bool ToolFooter::canHandOver() const { return batch_.canDeliver() && !model_.isSaving(); }

void ToolFooter::save() {
    if (canHandOver()) model_.save(tool_);
}

void ToolFooter::refresh() {
    status_->setText(qstr(batch_.statusLine()));
    status_->setVisible(!status_->text().isEmpty());
    const auto& notice = batch_.notice();
    notice_->setText(notice ? qstr(*notice) : QString());
    noticeRow_->setVisible(notice.has_value());
    QStringList spoken;
    for (const QLabel* part : {status_, notice_}) {
        if (!part->text().isEmpty()) spoken << part->text();
    }
    status_->parentWidget()->setAccessibleName(spoken.join(QStringLiteral(". ")));

    const bool handsOver = canHandOver();
    const auto ready = static_cast<long long>(batch_.deliverableFiles().size());
    handle_->setCount(ready);
    handle_->setDragEnabled(handsOver);
    copy_->setEnabled(handsOver);
    save_->setEnabled(handsOver);
    saveShortcut_->setEnabled(handsOver);
    const bool several = ready >= 2;
    save_->setText(several ? mainWindowViewTexts::saveAll() : mainWindowViewTexts::saveOne());
    save_->setAccessibleName(several ? mainWindowViewTexts::saveAllName() : mainWindowViewTexts::saveOneName());
}

}  // namespace vandrel
