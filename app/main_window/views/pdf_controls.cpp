/*
 * Builds the settings rows of the PDF tool and ties them to the batch in both directions. Widget
 * handlers copy the batch's PDF settings, change one field and set the whole copy back; refreshers
 * registered on the column carry stored values to the widgets. The last refresher also decides
 * which rows the chosen job shows and where the problem line sits. The batch is captured by
 * reference, so it has to outlive these callbacks.
 */
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/page_support.h"
#include "app/main_window/views/tool_control_column.h"
#include "design/widgets/pickers.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"

namespace vandrel {

namespace t = mainWindowViewTexts;

void buildPDFControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* job = picker({t::merge(), t::extractPages(), t::split(), t::imagesToPDF()}, t::job(), "job", 0);
    // The limit has to be set before addRow(), which raises it when the segment titles need more
    // room.
    job->setMaximumWidth(460);
    column.addRow(t::job(), {job});
    job->setOnChosen([&batch](int index) {
        auto settings = batch.pdfSettings();
        // The segment index is used as a position in the case list, so the titles above must stand
        // in the order of the cases. An index past the end makes at() throw.
        settings.job = CaseList<PDFSettings::Job>::cases.at(static_cast<std::size_t>(index));
        batch.setPDFSettings(settings);
    });

    // Called for both merge and images to PDF. The two rows edit the same pageSize, so a choice
    // made in one shows in the other after a refresh.
    auto pageSizeRow = [&column, &batch](const char* name) {
        auto* sizes = picker({t::matchPicture(), t::a4(), t::letter()}, t::pageSize(), name, 300);
        sizes->setOnChosen([&batch](int index) {
            auto settings = batch.pdfSettings();
            settings.pageSize = CaseList<PDFSettings::PageSize>::cases.at(static_cast<std::size_t>(index));
            batch.setPDFSettings(settings);
        });
        column.onRefresh([&batch, sizes] { sizes->setCurrent(static_cast<int>(batch.pdfSettings().pageSize)); });
        return column.addRow(t::pageSize(), {sizes, secondaryCaption(t::forPictures())});
    };
    auto pagesField = [&column, &batch, owner](const char* name, const QString& accessible,
                                               std::string PDFSettings::*field) {
        auto* text = new QLineEdit;
        text->setObjectName(name);
        text->setAccessibleName(accessible);
        text->setPlaceholderText(t::pagesExample());
        text->setFixedWidth(200);
        // textEdited comes from typing and not from setText(), so the refresher below does not
        // write back what it has just read.
        QObject::connect(text, &QLineEdit::textEdited, owner, [&batch, field](const QString& typed) {
            auto settings = batch.pdfSettings();
            settings.*field = typed.toStdString();
            batch.setPDFSettings(settings);
        });
        column.onRefresh([&batch, text, field] {
            const QString stored = qstr(batch.pdfSettings().*field);
            // setText() moves the cursor to the end, so it is skipped while the field already
            // holds the stored text; otherwise a refresh during typing in the middle would move
            // the cursor away.
            if (text->text() != stored) text->setText(stored);
        });
        return text;
    };

    QWidget* mergeRow = pageSizeRow("pageSize");
    QWidget* extractRow = column.addRow(t::pages(),
                                        {pagesField("pagesText", t::pagesToKeep(), &PDFSettings::pagesText)});
    auto* split = picker({t::everyPage(), t::pageRanges()}, t::split(), "splitMode", 240);
    split->setOnChosen([&batch](int index) {
        auto settings = batch.pdfSettings();
        settings.splitMode = index == 0 ? PDFSettings::SplitMode::everyPage : PDFSettings::SplitMode::ranges;
        batch.setPDFSettings(settings);
    });
    QWidget* splitRow = column.addRow(t::split(), {split});
    QWidget* rangesRow = column.addRow(t::pages(), {pagesField("splitText", t::pageRanges(), &PDFSettings::splitText)});
    // Named apart from the Extract pages row, which has the same caption.
    rangesRow->setObjectName(QStringLiteral("Pages "));
    auto* make = picker({t::onePDFForAll(), t::onePDFEach()}, t::make(), "oneForAll", 260);
    make->setOnChosen([&batch](int index) {
        auto settings = batch.pdfSettings();
        settings.oneForAll = index == 0;
        batch.setPDFSettings(settings);
    });
    QWidget* makeRow = column.addRow(t::make(), {make});
    QWidget* imagesSizeRow = pageSizeRow("imagesPageSize");

    QWidget* problemLine = column.makeProblemLine();
    QVBoxLayout* rows = column.layout();
    // Under the page field of Extract pages or of Split by ranges.
    rows->insertWidget(rows->indexOf(rangesRow) + 1, problemLine);
    addCleanUpRow(column, Tool::pdfTools, batch, false, t::removeMetadata(), true);

    QLabel* problem = column.problem();
    column.onRefresh([=, &batch] {
        const PDFSettings settings = batch.pdfSettings();
        using Job = PDFSettings::Job;
        job->setCurrent(static_cast<int>(settings.job));
        mergeRow->setVisible(settings.job == Job::merge);
        extractRow->setVisible(settings.job == Job::extract);
        splitRow->setVisible(settings.job == Job::split);
        split->setCurrent(settings.splitMode == PDFSettings::SplitMode::everyPage ? 0 : 1);
        // With split chosen and everyPage set, the split row shows but this one stays hidden;
        // choosing ranges brings it in.
        rangesRow->setVisible(settings.job == Job::split && settings.splitMode == PDFSettings::SplitMode::ranges);
        makeRow->setVisible(settings.job == Job::imagesToPDF);
        make->setCurrent(settings.oneForAll ? 0 : 1);
        imagesSizeRow->setVisible(settings.job == Job::imagesToPDF);
        const auto problemText = batch.job().problem();
        // The problem line sits under the ranges row; Extract pages shows it there too.
        rows->removeWidget(problemLine);
        // Taking the line out first keeps the index right. Counting the job row as 0, extractRow
        // is 2 and rangesRow 4, so the line goes in at 3 or 5. Were it still at 3, rangesRow would
        // count as 5 and the line would land one row too low.
        rows->insertWidget(rows->indexOf(settings.job == Job::extract ? extractRow : rangesRow) + 1, problemLine);
        problem->setText(problemText ? qstr(*problemText) : QString());
        problemLine->setVisible(problemText.has_value());
    });
}

}  // namespace vandrel
