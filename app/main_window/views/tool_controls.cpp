#include "app/main_window/views/tool_controls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "app/main_window/views/page_support.h"
#include "bar/views/number_fields.h"
#include "bar/views/settings_rows.h"
#include "bar/views/view_support.h"
#include "design/design_color.h"
#include "design/tokens.h"

namespace vandrel {

namespace {

constexpr double int64Limit = 9223372036854775807.0;

// x rounded half away from zero, when it is finite and fits a signed 64-bit integer.
std::optional<std::int64_t> wholeBytes(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double rounded = std::round(x);
    if (rounded >= int64Limit || rounded < -int64Limit) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// The limit in its unit with the locale's grouping and at most two decimals.
QString limitText(std::int64_t bytes, SizeLimitInput::Unit unit, const QLocale& locale) {
    const double shown = static_cast<double>(bytes) / static_cast<double>(rawValue(unit));
    QString text = locale.toString(shown, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit())) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

SizeLimitInput::Unit unitFor(std::int64_t bytes) {
    return bytes > 999999 ? SizeLimitInput::Unit::megabytes : SizeLimitInput::Unit::kilobytes;
}

QCheckBox* checkBox(const QString& title, const char* name) {
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    return box;
}

SegmentedPicker* picker(const QStringList& items, const QString& title, const char* name, int width) {
    auto* segmented = new SegmentedPicker(items);
    segmented->setObjectName(name);
    segmented->setAccessibleName(title);
    if (width > 0) segmented->setFixedWidth(width);
    return segmented;
}

// A button that opens a menu of choices. A push button leaves room for its
// menu arrow beside the text (a tool button draws the arrow over the text's end).
QPushButton* menuButton(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMenu(new QMenu(button));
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

}  // namespace

struct ToolControls::Controls {
    // The size-limit field's unit, while the field is on screen.
    std::optional<SizeLimitInput::Unit> limitUnit;
};

ToolControls::ToolControls(Tool tool, ToolBatch& batch, QWidget* parent)
    : QWidget(parent),
      tool_(tool),
      batch_(batch),
      column_(new QVBoxLayout(this)),
      controls_(std::make_unique<Controls>()) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    switch (tool) {
        case Tool::convert: buildConvert(); break;
        case Tool::compress: buildCompress(); break;
        case Tool::resize: buildResize(); break;
        case Tool::pdfTools: buildPDF(); break;
        case Tool::zip: buildZip(); break;
        case Tool::fixFiles: break;
    }
    observer_ = batch_.observe([this](ToolBatch::Property property) {
        if (property == ToolBatch::Property::job || property == ToolBatch::Property::rows) refresh();
    });
    refresh();
}

ToolControls::~ToolControls() = default;

QWidget* ToolControls::addRow(const QString& caption, const QList<QWidget*>& controls) {
    auto* row = new QWidget(this);
    row->setObjectName(caption);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(labelSpacing);
    auto* label = new QLabel(caption, row);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(labelWidth);
    label->setWordWrap(true);  // "When shapes differ" takes two lines in wide fonts
    label->setObjectName("caption");
    label->setAccessibleName(QString());
    paintSecondary(label);
    layout->addWidget(label);
    auto* group = new QHBoxLayout;
    group->setSpacing(8);
    for (QWidget* control : controls) group->addWidget(control);
    layout->addLayout(group);
    layout->addStretch(1);
    column_->addWidget(row);
    return row;
}

void ToolControls::addCleanUpRow(bool offersLocation, const QString& metadataTitle, bool offersMetadata) {
    QList<QWidget*> boxes;
    QCheckBox* location = offersLocation ? checkBox("Remove location", "removeLocation") : nullptr;
    QCheckBox* metadata = offersMetadata ? checkBox(metadataTitle, "removeMetadata") : nullptr;
    QCheckBox* safe = checkBox("Safe filenames", "safeFilenames");
    for (QCheckBox* box : {location, metadata, safe}) {
        if (box) boxes.push_back(box);
    }
    addRow("Clean up", boxes);

    auto read = [this]() -> CleanUpChoices {
        switch (tool_) {
            case Tool::convert: return batch_.convertSettings().cleanUp;
            case Tool::compress: return batch_.compressSettings().cleanUp;
            case Tool::resize: return batch_.resizeSettings().cleanUp;
            case Tool::pdfTools: return batch_.pdfSettings().cleanUp;
            case Tool::zip: return batch_.zipSettings().cleanUp;
            case Tool::fixFiles: break;
        }
        return {};
    };
    auto write = [this](CleanUpChoices choices) {
        const auto with = [&choices](auto settings) {
            settings.cleanUp = choices;
            return settings;
        };
        switch (tool_) {
            case Tool::convert: batch_.setConvertSettings(with(batch_.convertSettings())); break;
            case Tool::compress: batch_.setCompressSettings(with(batch_.compressSettings())); break;
            case Tool::resize: batch_.setResizeSettings(with(batch_.resizeSettings())); break;
            case Tool::pdfTools: batch_.setPDFSettings(with(batch_.pdfSettings())); break;
            case Tool::zip: batch_.setZipSettings(with(batch_.zipSettings())); break;
            case Tool::fixFiles: break;
        }
    };
    const std::array<std::pair<QCheckBox*, bool CleanUpChoices::*>, 3> bound{
        {{location, &CleanUpChoices::removeLocation},
         {metadata, &CleanUpChoices::removeMetadata},
         {safe, &CleanUpChoices::safeFilenames}}};
    for (const auto& [box, field] : bound) {
        if (!box) continue;
        QObject::connect(box, &QCheckBox::toggled, this, [read, write, field = field](bool on) {
            CleanUpChoices choices = read();
            choices.*field = on;
            write(choices);
        });
        refreshers_.push_back([box = box, field = field, read] {
            const QSignalBlocker quiet(box);
            box->setChecked(read().*field);
        });
    }
}

// The validation line: warning-coloured text that starts under the first
// control of the rows, and takes no room while hidden.
QWidget* ToolControls::makeProblemLine() {
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(problemIndent, 0, 0, 0);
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

// ---- Convert

void ToolControls::buildConvert() {
    auto* format = picker({"JPG", "PNG", "HEIC", "TIFF", "WebP", "PDF"}, "Format", "format", 0);
    format->setMaximumWidth(360);
    addRow("Format", {format});
    format->setOnChosen([this](int index) {
        auto settings = batch_.convertSettings();
        settings.target = CaseList<ConvertSettings::Target>::cases.at(static_cast<std::size_t>(index));
        batch_.setConvertSettings(settings);
    });

    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName("quality");
    slider->setAccessibleName("Quality");
    slider->setRange(2, 20);  // in steps of 5 percent: 10 ... 100
    slider->setFixedWidth(200);
    auto* percent = plainLabel("");
    percent->setObjectName("qualityText");
    percent->setFixedWidth(44);
    percent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QWidget* qualityRow = addRow("Quality", {slider, percent});
    QObject::connect(slider, &QSlider::valueChanged, this, [this](int steps) {
        auto settings = batch_.convertSettings();
        settings.quality = static_cast<std::int64_t>(steps) * 5;
        batch_.setConvertSettings(settings);
    });

    auto* background = picker({"White", "Black"}, "Background", "background", 140);
    background->setToolTip("Fills transparent areas, which this format can't keep");
    QWidget* backgroundRow = addRow("Background", {background});
    background->setOnChosen([this](int index) {
        auto settings = batch_.convertSettings();
        settings.background = index == 0 ? BackgroundChoice::white : BackgroundChoice::black;
        batch_.setConvertSettings(settings);
    });
    addCleanUpRow(true, "Remove all metadata", true);

    refreshers_.push_back([this, format, slider, percent, qualityRow, background, backgroundRow] {
        const ConvertSettings settings = batch_.convertSettings();
        format->setCurrent(static_cast<int>(settings.target));
        const bool lossy = settings.target == ConvertSettings::Target::jpg ||
                           settings.target == ConvertSettings::Target::heic ||
                           settings.target == ConvertSettings::Target::webp;
        qualityRow->setVisible(lossy);
        {
            const QSignalBlocker quiet(slider);
            slider->setValue(static_cast<int>(std::clamp<std::int64_t>(settings.quality, 10, 100) / 5));
        }
        slider->setAccessibleDescription(
            QCoreApplication::translate("ToolControls", "%1 percent").arg(settings.quality));
        percent->setText(QCoreApplication::translate("ToolControls", "%1%").arg(settings.quality));
        backgroundRow->setVisible(settings.needsBackground());
        background->setCurrent(settings.background == BackgroundChoice::white ? 0 : 1);
    });
}

// ---- Compress

void ToolControls::buildCompress() {
    auto* mode = picker({"Fit under", "Strength"}, "Mode", "mode", 220);
    addRow("Make smaller", {mode});
    mode->setOnChosen([this](int index) {
        auto settings = batch_.compressSettings();
        settings.mode = index == 0 ? CompressSettings::Mode::fitUnder : CompressSettings::Mode::strength;
        batch_.setCompressSettings(settings);
    });

    auto* strength = picker({"Light", "Medium", "Strong"}, "Strength", "strength", 220);
    QWidget* strengthRow = addRow("Strength", {strength});
    strength->setOnChosen([this](int index) {
        auto settings = batch_.compressSettings();
        settings.strength = CaseList<CompressSettings::Strength>::cases.at(static_cast<std::size_t>(index));
        batch_.setCompressSettings(settings);
    });

    auto* size = new QLineEdit;
    size->setObjectName("sizeLimit");
    size->setAccessibleName("Size limit");
    size->setPlaceholderText("Size");
    size->setAlignment(Qt::AlignRight);
    size->setFixedWidth(70);
    auto* unit = new MenuPicker("Unit");
    unit->setObjectName("sizeUnit");
    unit->setItems({"KB", "MB"});
    unit->setFixedWidth(70);
    QPushButton* common = menuButton("Common limits", "commonLimits");
    QMenu* menu = common->menu();
    QWidget* limitRow = addRow("Fit under", {size, unit, common});

    QWidget* problemLine = makeProblemLine();
    column_->addWidget(problemLine);
    addCleanUpRow(true, "Remove all metadata", true);

    auto setLimit = [this](std::int64_t bytes) {
        auto settings = batch_.compressSettings();
        settings.limitBytes = bytes;
        batch_.setCompressSettings(settings);
    };
    QObject::connect(size, &QLineEdit::editingFinished, this, [this, size, setLimit] {
        bool ok = false;
        const double typed = size->locale().toDouble(size->text().trimmed(), &ok);
        const SizeLimitInput::Unit current = controls_->limitUnit.value_or(SizeLimitInput::Unit::kilobytes);
        const auto bytes = ok ? wholeBytes(typed * static_cast<double>(rawValue(current))) : std::nullopt;
        if (bytes) setLimit(*bytes);
        refresh();  // unreadable or too large: the last limit shows again
    });
    unit->setOnChosen([this, setLimit](int index) {
        const SizeLimitInput::Unit chosen = index == 0 ? SizeLimitInput::Unit::kilobytes
                                                       : SizeLimitInput::Unit::megabytes;
        const SizeLimitInput::Unit current = controls_->limitUnit.value_or(chosen);
        if (chosen == current) return;
        const std::int64_t bytes = batch_.compressSettings().limitBytes;
        const auto moved = wholeBytes(static_cast<double>(bytes) / static_cast<double>(rawValue(current)) *
                                      static_cast<double>(rawValue(chosen)));
        if (moved) {
            controls_->limitUnit = chosen;
            setLimit(*moved);
        }
        refresh();
    });
    for (std::int64_t choice : CompressSettings::limitChoices) {
        menu->addAction(qstr(SizeLimitInput::text(choice)), this, [this, choice, setLimit] {
            controls_->limitUnit = unitFor(choice);
            setLimit(choice);
            refresh();
        });
    }

    refreshers_.push_back([this, mode, strength, strengthRow, limitRow, size, unit, problemLine] {
        const CompressSettings settings = batch_.compressSettings();
        const bool fitting = settings.mode == CompressSettings::Mode::fitUnder;
        mode->setCurrent(fitting ? 0 : 1);
        strength->setCurrent(static_cast<int>(settings.strength));
        strengthRow->setVisible(!fitting);
        limitRow->setVisible(fitting);
        if (!fitting) {
            controls_->limitUnit.reset();  // the field starts again from the limit when it comes back
        } else if (!controls_->limitUnit) {
            controls_->limitUnit = unitFor(settings.limitBytes);
        }
        const SizeLimitInput::Unit current = controls_->limitUnit.value_or(unitFor(settings.limitBytes));
        unit->setCurrent(current == SizeLimitInput::Unit::kilobytes ? 0 : 1);
        const QString shown = limitText(settings.limitBytes, current, size->locale());
        if (size->text() != shown) size->setText(shown);
        const bool showsProblem = fitting && settings.limitBytes < 1;
        problem_->setText(showsProblem ? "Type a size bigger than zero." : "");
        problemLine->setVisible(showsProblem);
    });
}

// ---- Resize

template <class Field, class Value>
Field* ToolControls::resizeField(Field* box, const QString& title, const char* name, Value ResizeSettings::*member) {
    box->setObjectName(name);
    box->setAccessibleName(title);
    box->setOnCommit([this, member](std::optional<Value> value) {
        if (value) {
            auto settings = batch_.resizeSettings();
            settings.*member = *value;
            batch_.setResizeSettings(settings);
        }
        refresh();
    });
    refreshers_.push_back([this, box, member] { box->setValue(batch_.resizeSettings().*member); });
    return box;
}

QWidget* ToolControls::idPhotoMenu(const char* name) {
    QPushButton* button = menuButton("ID photo sizes", name);
    QMenu* menu = button->menu();
    for (const ResizeSettings::SizePreset& preset : ResizeSettings::sizePresets()) {
        menu->addAction(qstr(preset.name), this, [this, preset] {
            auto settings = batch_.resizeSettings();
            settings.applyPreset(preset);
            batch_.setResizeSettings(settings);
        });
    }
    return button;
}

void ToolControls::buildResize() {
    auto* mode = picker({"Longest side", "Fit within", "Exact size", "Printed size"}, "Resize by", "resizeMode", 0);
    mode->setMaximumWidth(440);
    addRow("Resize by", {mode});
    mode->setOnChosen([this](int index) {
        auto settings = batch_.resizeSettings();
        settings.mode = CaseList<ResizeSettings::Mode>::cases.at(static_cast<std::size_t>(index));
        batch_.setResizeSettings(settings);
    });

    auto pixelField = [this](const QString& title, const char* name, std::int64_t ResizeSettings::*member) {
        return resizeField(new IntField(title, 70), title, name, member);
    };
    auto decimalField = [this](const QString& title, const char* name, double ResizeSettings::*member) {
        return resizeField(new DecimalField(title, 64), title, name, member);
    };

    QWidget* longestRow = addRow("Pixels",
                                 {pixelField("Longest side in pixels", "longestSide", &ResizeSettings::longestSide),
                                  plainLabel("px")});
    QWidget* fitWithinRow = addRow("Fit within",
                                   {pixelField("Width in pixels", "fitWidth", &ResizeSettings::width), plainLabel("×"),
                                    pixelField("Height in pixels", "fitHeight", &ResizeSettings::height),
                                    plainLabel("px")});
    QWidget* exactRow = addRow("Size", {pixelField("Width in pixels", "width", &ResizeSettings::width), plainLabel("×"),
                                        pixelField("Height in pixels", "height", &ResizeSettings::height),
                                        plainLabel("px"), idPhotoMenu("idPhotoExact")});
    auto* unit = new MenuPicker("Unit");
    unit->setObjectName("unit");
    unit->setItems({"cm", "in"});
    unit->setFixedWidth(64);
    unit->setOnChosen([this](int index) {
        auto settings = batch_.resizeSettings();
        settings.unit = index == 0 ? ResizeSettings::Unit::centimeters : ResizeSettings::Unit::inches;
        batch_.setResizeSettings(settings);
    });
    QWidget* printedRow = addRow("Printed size",
                                 {decimalField("Width", "printedWidth", &ResizeSettings::printedWidth), plainLabel("×"),
                                  decimalField("Height", "printedHeight", &ResizeSettings::printedHeight), unit,
                                  idPhotoMenu("idPhotoPrinted")});
    QWidget* dpiRow = addRow("DPI", {decimalField("Dots per inch", "dpi", &ResizeSettings::dpi)});

    auto* fit = picker({"Crop", "Stretch", "Fit with background"}, "When shapes differ", "fit", 320);
    QWidget* fitRow = addRow("When shapes differ", {fit});
    fit->setOnChosen([this](int index) {
        auto settings = batch_.resizeSettings();
        settings.fit = CaseList<ResizeSettings::Fit>::cases.at(static_cast<std::size_t>(index));
        batch_.setResizeSettings(settings);
    });
    auto* background = picker({"White", "Black"}, "Background", "background", 140);
    background->setToolTip("Fills transparent areas, which this format can't keep");
    QWidget* backgroundRow = addRow("Background", {background});
    background->setOnChosen([this](int index) {
        auto settings = batch_.resizeSettings();
        settings.background = index == 0 ? BackgroundChoice::white : BackgroundChoice::black;
        batch_.setResizeSettings(settings);
    });

    QWidget* problemLine = makeProblemLine();
    column_->addWidget(problemLine);
    addCleanUpRow(true, "Remove all metadata", true);

    refreshers_.push_back([=, this] {
        const ResizeSettings settings = batch_.resizeSettings();
        using Mode = ResizeSettings::Mode;
        mode->setCurrent(static_cast<int>(settings.mode));
        longestRow->setVisible(settings.mode == Mode::longestSide);
        fitWithinRow->setVisible(settings.mode == Mode::fitWithin);
        exactRow->setVisible(settings.mode == Mode::exact);
        printedRow->setVisible(settings.mode == Mode::printed);
        dpiRow->setVisible(settings.mode == Mode::printed);
        const bool fits = settings.mode == Mode::exact || settings.mode == Mode::printed;
        fitRow->setVisible(fits);
        fit->setCurrent(static_cast<int>(settings.fit));
        backgroundRow->setVisible(fits && settings.fit == ResizeSettings::Fit::pad);
        background->setCurrent(settings.background == BackgroundChoice::white ? 0 : 1);
        unit->setCurrent(settings.unit == ResizeSettings::Unit::centimeters ? 0 : 1);
        const auto problem = settings.problem();
        problem_->setText(problem ? qstr(*problem) : QString());
        problemLine->setVisible(problem.has_value());
    });
}

// ---- PDF

void ToolControls::buildPDF() {
    auto* job = picker({"Merge", "Extract pages", "Split", "Images to PDF"}, "Job", "job", 0);
    job->setMaximumWidth(460);
    addRow("Job", {job});
    job->setOnChosen([this](int index) {
        auto settings = batch_.pdfSettings();
        settings.job = CaseList<PDFSettings::Job>::cases.at(static_cast<std::size_t>(index));
        batch_.setPDFSettings(settings);
    });

    auto pageSizeRow = [this](const char* name) {
        auto* sizes = picker({"Match picture", "A4", "Letter"}, "Page size", name, 300);
        sizes->setOnChosen([this](int index) {
            auto settings = batch_.pdfSettings();
            settings.pageSize = CaseList<PDFSettings::PageSize>::cases.at(static_cast<std::size_t>(index));
            batch_.setPDFSettings(settings);
        });
        refreshers_.push_back([this, sizes] { sizes->setCurrent(static_cast<int>(batch_.pdfSettings().pageSize)); });
        return addRow("Page size", {sizes, secondaryText("for pictures")});
    };
    auto pagesField = [this](const char* name, const QString& accessible, std::string PDFSettings::*field) {
        auto* text = new QLineEdit;
        text->setObjectName(name);
        text->setAccessibleName(accessible);
        text->setPlaceholderText("1-3, 5");
        text->setFixedWidth(200);
        QObject::connect(text, &QLineEdit::textEdited, this, [this, field](const QString& typed) {
            auto settings = batch_.pdfSettings();
            settings.*field = typed.toStdString();
            batch_.setPDFSettings(settings);
        });
        refreshers_.push_back([this, text, field] {
            const QString stored = qstr(batch_.pdfSettings().*field);
            if (text->text() != stored) text->setText(stored);
        });
        return text;
    };

    QWidget* mergeRow = pageSizeRow("pageSize");
    QWidget* extractRow = addRow("Pages", {pagesField("pagesText", "Pages to keep", &PDFSettings::pagesText)});
    auto* split = picker({"Every page", "Page ranges"}, "Split", "splitMode", 240);
    split->setOnChosen([this](int index) {
        auto settings = batch_.pdfSettings();
        settings.splitMode = index == 0 ? PDFSettings::SplitMode::everyPage : PDFSettings::SplitMode::ranges;
        batch_.setPDFSettings(settings);
    });
    QWidget* splitRow = addRow("Split", {split});
    QWidget* rangesRow = addRow("Pages ", {pagesField("splitText", "Page ranges", &PDFSettings::splitText)});
    rangesRow->findChild<QLabel*>("caption")->setText("Pages");
    auto* make = picker({"One PDF for all", "One PDF each"}, "Make", "oneForAll", 260);
    make->setOnChosen([this](int index) {
        auto settings = batch_.pdfSettings();
        settings.oneForAll = index == 0;
        batch_.setPDFSettings(settings);
    });
    QWidget* makeRow = addRow("Make", {make});
    QWidget* imagesSizeRow = pageSizeRow("imagesPageSize");

    QWidget* problemLine = makeProblemLine();
    // Under the page field of Extract pages or of Split by ranges.
    column_->insertWidget(column_->indexOf(rangesRow) + 1, problemLine);
    addCleanUpRow(false, "Remove metadata", true);

    refreshers_.push_back([=, this] {
        const PDFSettings settings = batch_.pdfSettings();
        using Job = PDFSettings::Job;
        job->setCurrent(static_cast<int>(settings.job));
        mergeRow->setVisible(settings.job == Job::merge);
        extractRow->setVisible(settings.job == Job::extract);
        splitRow->setVisible(settings.job == Job::split);
        split->setCurrent(settings.splitMode == PDFSettings::SplitMode::everyPage ? 0 : 1);
        rangesRow->setVisible(settings.job == Job::split && settings.splitMode == PDFSettings::SplitMode::ranges);
        makeRow->setVisible(settings.job == Job::imagesToPDF);
        make->setCurrent(settings.oneForAll ? 0 : 1);
        imagesSizeRow->setVisible(settings.job == Job::imagesToPDF);
        const auto problem = batch_.job().problem();
        // The problem line sits under the ranges row; Extract pages shows it there too.
        column_->removeWidget(problemLine);
        column_->insertWidget(column_->indexOf(settings.job == Job::extract ? extractRow : rangesRow) + 1, problemLine);
        problem_->setText(problem ? qstr(*problem) : QString());
        problemLine->setVisible(problem.has_value());
    });
}

// ---- ZIP

void ToolControls::buildZip() {
    auto* name = new QLineEdit;
    name->setObjectName("zipName");
    name->setAccessibleName("ZIP name");
    name->setFixedWidth(260);
    addRow("Name", {name});
    QObject::connect(name, &QLineEdit::textEdited, this, [this](const QString& typed) {
        auto settings = batch_.zipSettings();
        settings.name = typed.toStdString();
        batch_.setZipSettings(settings);
    });
    QCheckBox* safe = checkBox("Safe filenames", "safeFilenames");
    addRow("Clean up", {safe});
    QObject::connect(safe, &QCheckBox::toggled, this, [this](bool on) {
        auto settings = batch_.zipSettings();
        settings.cleanUp.safeFilenames = on;
        batch_.setZipSettings(settings);
    });
    refreshers_.push_back([this, name, safe] {
        const ZipSettings settings = batch_.zipSettings();
        const QString stored = qstr(settings.name);
        if (name->text() != stored) name->setText(stored);
        name->setPlaceholderText(qstr(batch_.suggestedZipName()));
        const QSignalBlocker quiet(safe);
        safe->setChecked(settings.cleanUp.safeFilenames);
    });
}

// ---- Showing the batch

void ToolControls::refresh() {
    for (const auto& refresher : refreshers_) refresher();
}

QStringList ToolControls::visibleRows() const {
    QStringList rows;
    for (int index = 0; index < column_->count(); ++index) {
        QWidget* row = column_->itemAt(index)->widget();
        if (row == nullptr || row->isHidden()) continue;
        if (auto* caption = row->findChild<QLabel*>("caption")) rows.push_back(caption->text());
    }
    return rows;
}

QString ToolControls::problemText() const {
    return problem_ != nullptr && !problem_->parentWidget()->isHidden() ? problem_->text() : QString();
}

}  // namespace vandrel
