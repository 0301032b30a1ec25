#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/main_window/views/page_support.h"
#include "app/main_window/views/tool_control_column.h"
#include "bar/views/settings_rows.h"
#include "bar/views/view_support.h"

namespace vandrel {

void buildPDFControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* job = picker({"Merge", "Extract pages", "Split", "Images to PDF"}, "Job", "job", 0);
    job->setMaximumWidth(460);
    column.addRow("Job", {job});
    job->setOnChosen([&batch](int index) {
        auto settings = batch.pdfSettings();
        settings.job = CaseList<PDFSettings::Job>::cases.at(static_cast<std::size_t>(index));
        batch.setPDFSettings(settings);
    });

    auto pageSizeRow = [&column, &batch](const char* name) {
        auto* sizes = picker({"Match picture", "A4", "Letter"}, "Page size", name, 300);
        sizes->setOnChosen([&batch](int index) {
            auto settings = batch.pdfSettings();
            settings.pageSize = CaseList<PDFSettings::PageSize>::cases.at(static_cast<std::size_t>(index));
            batch.setPDFSettings(settings);
        });
        column.onRefresh([&batch, sizes] { sizes->setCurrent(static_cast<int>(batch.pdfSettings().pageSize)); });
        return column.addRow("Page size", {sizes, secondaryText("for pictures")});
    };
    auto pagesField = [&column, &batch, owner](const char* name, const QString& accessible,
                                               std::string PDFSettings::*field) {
        auto* text = new QLineEdit;
        text->setObjectName(name);
        text->setAccessibleName(accessible);
        text->setPlaceholderText("1-3, 5");
        text->setFixedWidth(200);
        QObject::connect(text, &QLineEdit::textEdited, owner, [&batch, field](const QString& typed) {
            auto settings = batch.pdfSettings();
            settings.*field = typed.toStdString();
            batch.setPDFSettings(settings);
        });
        column.onRefresh([&batch, text, field] {
            const QString stored = qstr(batch.pdfSettings().*field);
            if (text->text() != stored) text->setText(stored);
        });
        return text;
    };

    QWidget* mergeRow = pageSizeRow("pageSize");
    QWidget* extractRow = column.addRow("Pages", {pagesField("pagesText", "Pages to keep", &PDFSettings::pagesText)});
    auto* split = picker({"Every page", "Page ranges"}, "Split", "splitMode", 240);
    split->setOnChosen([&batch](int index) {
        auto settings = batch.pdfSettings();
        settings.splitMode = index == 0 ? PDFSettings::SplitMode::everyPage : PDFSettings::SplitMode::ranges;
        batch.setPDFSettings(settings);
    });
    QWidget* splitRow = column.addRow("Split", {split});
    QWidget* rangesRow = column.addRow("Pages ", {pagesField("splitText", "Page ranges", &PDFSettings::splitText)});
    rangesRow->findChild<QLabel*>("caption")->setText("Pages");
    auto* make = picker({"One PDF for all", "One PDF each"}, "Make", "oneForAll", 260);
    make->setOnChosen([&batch](int index) {
        auto settings = batch.pdfSettings();
        settings.oneForAll = index == 0;
        batch.setPDFSettings(settings);
    });
    QWidget* makeRow = column.addRow("Make", {make});
    QWidget* imagesSizeRow = pageSizeRow("imagesPageSize");

    QWidget* problemLine = column.makeProblemLine();
    QVBoxLayout* rows = column.layout();
    // Under the page field of Extract pages or of Split by ranges.
    rows->insertWidget(rows->indexOf(rangesRow) + 1, problemLine);
    addCleanUpRow(column, Tool::pdfTools, batch, false, "Remove metadata", true);

    QLabel* problem = column.problem();
    column.onRefresh([=, &batch] {
        const PDFSettings settings = batch.pdfSettings();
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
        const auto problemText = batch.job().problem();
        // The problem line sits under the ranges row; Extract pages shows it there too.
        rows->removeWidget(problemLine);
        rows->insertWidget(rows->indexOf(settings.job == Job::extract ? extractRow : rangesRow) + 1, problemLine);
        problem->setText(problemText ? qstr(*problemText) : QString());
        problemLine->setVisible(problemText.has_value());
    });
}

}  // namespace vandrel
