/*
 * Lays out captioned rows of controls under one owner widget and runs the refreshers that copy
 * stored settings to those controls. Tool builders add rows and register refreshers with
 * onRefresh(); refresh() then calls them in turn. The problem line's indent follows the width of
 * the captions, so fitCaptions() belongs after the rows and the problem line are made. The free
 * functions below make the controls with their object names; addCleanUpRow() builds a row that
 * several tools can share and binds it to the settings of the tool it is given.
 */
#include "app/main_window/views/tool_control_column.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/page_support.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/pickers.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/wrapping_row.h"
#include "design/design_color.h"
#include "design/widgets/control_colours.h"
#include "design/tokens.h"

namespace vandrel {

ToolControlColumn::ToolControlColumn(QWidget* owner) : owner_(owner), layout_(new QVBoxLayout(owner)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(Spacing::rows);
}

QWidget* ToolControlColumn::addRow(const QString& caption, const QList<QWidget*>& controls) {
    auto* group = new QHBoxLayout;
    group->setSpacing(Spacing::rows);
    return addRowWith(caption, controls, group, false);
}

QWidget* ToolControlColumn::addWrappingRow(const QString& caption, const QList<QWidget*>& controls) {
    return addRowWith(caption, controls, new WrappingRowLayout(Spacing::rows, Spacing::rows), true);
}

// Puts the caption at a fixed width and the controls in the given group beside it. Controls made
// without a parent become children of the row once the group joins its layout, so they are deleted
// with it.
QWidget* ToolControlColumn::addRowWith(const QString& caption, const QList<QWidget*>& controls, QLayout* group,
                                       bool wraps) {
    auto* row = new QWidget(owner_);
    // Rows with the same caption get the same object name; a caller that has to tell them apart
    // renames one.
    row->setObjectName(caption);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(labelSpacing);
    auto* label = new QLabel(caption, row);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(labelWidth);
    label->setObjectName("caption");
    label->setAccessibleName(QString());
    useSecondaryColor(label);
    captions_.push_back(label);
    int lineHeight = 0;
    for (QWidget* control : controls) {
        useRowFont(control);
        group->addWidget(control);
        // Measured after useRowFont(), since the font can change the size hint. In a wrapping row,
        // controls 22 and 30 high give the caption a minimum height of 30.
        lineHeight = std::max(lineHeight, control->sizeHint().height());
    }
    if (wraps) {
        // The caption stays beside the first line.
        label->setMinimumHeight(lineHeight);
        layout->addWidget(label, 0, Qt::AlignTop);
    } else {
        layout->addWidget(label);
    }
    // A wrapping group takes the spare width, which decides where its lines break; a plain one
    // leaves that width to the stretch after it, which keeps the controls at the left.
    layout->addLayout(group, wraps ? 1 : 0);
    if (!wraps) layout->addStretch(1);
    layout_->addWidget(row);
    return row;
}

QWidget* ToolControlColumn::makeProblemLine() {
    auto* line = new QWidget(owner_);
    auto* layout = new QHBoxLayout(line);
    // The indent puts the message under the controls, not under the captions.
    layout->setContentsMargins(labelWidth + labelSpacing, 0, 0, 0);
    problemLayout_ = layout;
    problem_ = new QLabel(line);
    problem_->setObjectName("problem");
    problem_->setTextFormat(Qt::PlainText);
    problem_->setFont(uiFont(TypeSize::caption));
    QPalette palette = problem_->palette();
    palette.setColor(QPalette::WindowText, DesignColor::warningText().resolve(palette));
    problem_->setPalette(palette);
    layout->addWidget(problem_);
    layout->addStretch(1);
    line->hide();
    return line;
}

void ToolControlColumn::fitCaptions() {
    // Starting from labelWidth keeps captions from getting narrower than that. With a labelWidth
    // of 90 and a longest text of 104, they get 105. A row added later starts at labelWidth again.
    int width = labelWidth;
    for (const QLabel* caption : captions_) {
        width = std::max(width, caption->fontMetrics().horizontalAdvance(caption->text()) + 1);
    }
    for (QLabel* caption : captions_) caption->setFixedWidth(width);
    if (problemLayout_) problemLayout_->setContentsMargins(width + labelSpacing, 0, 0, 0);
}

int ToolControlColumn::captionWidth() const { return captions_.empty() ? labelWidth : captions_.front()->width(); }

// The controls of a row read at the size of its caption, the desktop's font,
// though the bar's panel makes some of them smaller; a width limit never holds
// a picker narrower than its segments' titles need.
void ToolControlColumn::useRowFont(QWidget* control) {
    const QFont font = uiFont(TypeSize::body);
    if (auto* segmented = dynamic_cast<SegmentedPicker*>(control)) {
        for (int index = 0; QAbstractButton* segment = segmented->button(index); ++index) segment->setFont(font);
        // A limit of 460 with a size hint of 500 becomes 500; a hint of 430 leaves it at 460. The
        // fonts are set first, as they can change the hint.
        segmented->setMaximumWidth(std::max(segmented->maximumWidth(), segmented->sizeHint().width()));
    } else if (!qobject_cast<QLabel*>(control)) {
        control->setFont(font);
    }
}

void ToolControlColumn::refresh() {
    for (const auto& refresher : refreshers_) refresher();
}

void addCleanUpRow(ToolControlColumn& column, Tool tool, ToolBatch& batch, bool offersLocation,
                   const QString& metadataTitle, bool offersMetadata) {
    QList<QWidget*> boxes;
    QCheckBox* location = offersLocation ? checkBox(mainWindowViewTexts::removeLocation(), "removeLocation") : nullptr;
    QCheckBox* metadata = offersMetadata ? checkBox(metadataTitle, "removeMetadata") : nullptr;
    QCheckBox* safe = checkBox(mainWindowViewTexts::safeFilenames(), "safeFilenames");
    for (QCheckBox* box : {location, metadata, safe}) {
        if (box) boxes.push_back(box);
    }
    column.addWrappingRow(mainWindowViewTexts::cleanUp(), boxes);

    // Returns a copy of the tool's choices as they are at the time of the call; fixFiles has no
    // case of its own here and gets default ones.
    auto read = [tool, &batch]() -> CleanUpChoices {
        switch (tool) {
            case Tool::convert: return batch.convertSettings().cleanUp;
            case Tool::compress: return batch.compressSettings().cleanUp;
            case Tool::resize: return batch.resizeSettings().cleanUp;
            case Tool::pdfTools: return batch.pdfSettings().cleanUp;
            case Tool::zip: return batch.zipSettings().cleanUp;
            case Tool::fixFiles: break;
        }
        return {};
    };
    auto write = [tool, &batch](CleanUpChoices choices) {
        // A generic lambda serves the different settings types: it takes a full copy, replaces
        // cleanUp and leaves the other fields alone.
        const auto with = [&choices](auto settings) {
            settings.cleanUp = choices;
            return settings;
        };
        switch (tool) {
            case Tool::convert: batch.setConvertSettings(with(batch.convertSettings())); break;
            case Tool::compress: batch.setCompressSettings(with(batch.compressSettings())); break;
            case Tool::resize: batch.setResizeSettings(with(batch.resizeSettings())); break;
            case Tool::pdfTools: batch.setPDFSettings(with(batch.pdfSettings())); break;
            case Tool::zip: batch.setZipSettings(with(batch.zipSettings())); break;
            case Tool::fixFiles: break;
        }
    };
    const std::array<std::pair<QCheckBox*, bool CleanUpChoices::*>, 3> bound{
        {{location, &CleanUpChoices::removeLocation},
         {metadata, &CleanUpChoices::removeMetadata},
         {safe, &CleanUpChoices::safeFilenames}}};
    for (const auto& [box, field] : bound) {
        // A box that was not offered is null and gets no binding, so its stored choice is left as
        // it is.
        if (!box) continue;
        // The choices are read again at each toggle, so the other two survive: with removeMetadata
        // on, ticking safeFilenames stores both as true.
        QObject::connect(box, &QCheckBox::toggled, column.owner(), [read, write, field = field](bool on) {
            CleanUpChoices choices = read();
            choices.*field = on;
            write(choices);
        });
        column.onRefresh([box = box, field = field, read] {
            // Without the blocker setChecked() would emit toggled on a change and write the value
            // straight back to the batch.
            const QSignalBlocker quiet(box);
            box->setChecked(read().*field);
        });
    }
}

QCheckBox* checkBox(const QString& title, const char* name) {
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    frameCheckBox(*box);
    return box;
}

SegmentedPicker* picker(const QStringList& items, const QString& title, const char* name, int width) {
    auto* segmented = new SegmentedPicker(items);
    segmented->setObjectName(name);
    segmented->setAccessibleName(title);
    // A width of 0 sets no minimum.
    if (width > 0) segmented->setMinimumWidth(width);
    return segmented;
}

// A push button leaves room for its menu arrow beside the text (a tool button
// draws the arrow over the text's end).
QPushButton* menuButton(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // In a dialog, an auto-default button could be pressed by a Return meant for a field.
    button->setAutoDefault(false);
    // setMenu() does not take ownership, so the menu gets the button as its parent.
    button->setMenu(new QMenu(button));
    openOnItemByKey(button, button->menu());
    // The style centres the text in what the arrow leaves; a little more width
    // keeps the two apart.
    button->setMinimumWidth(button->sizeHint().width() + 12);
    return button;
}

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace vandrel
