#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include "bar/model/bar_view_model.h"
#include "design/widgets/text_line.h"
#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/sample_facts.h"
#include "tests/support/dark_palette.h"
#include "tests/support/named_child.h"

// Readable failures for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vandrel::testing {

using namespace std::chrono_literals;

// The title and subtitle lines of a settings row.
inline TextLine* rowTitle(const QWidget& row) { return namedChild<TextLine>(row, "rowTitle"); }
inline TextLine* rowSubtitle(const QWidget& row) { return namedChild<TextLine>(row, "rowSubtitle"); }

inline UploadRules jpgOrPngUpTo(std::int64_t maximum) {
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png});
    rules.sizeRange = ClosedRange::make(1, maximum);
    rules.source = RuleSource::markup;
    return rules;
}

// A real bar model on the test executor with the fake renderer.
class BarViewTest : public ::testing::Test {
protected:
    BarViewTest() {
        bar = std::make_unique<BarViewModel>(executor, renderer, SuggestionDefaults{.removeLocation = true}, 120ms, 1s,
                                             ProtectedFolders{}, "/home/user");
    }

    // Runs the model's work to its end, then the views' refreshes.
    void finish() {
        executor.advance(10s);
        processEvents();
    }

    static void processEvents() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Shows `window` and makes it the active one, as a click into it does.
    [[nodiscard]] static bool showActive(QWidget& window) {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // A HEIC photo with location for a site taking JPG or PNG up to 500 KB:
    // convert, fit and remove-location chips.
    void selectPhotoForSite(const std::filesystem::path& file = "/pics/photo.heic") {
        renderer->factsOf[file] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
        bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
        bar->select({file});
        finish();
    }

    // A PDF that stays at 3.34 MB under "Fit under 500 KB" on the workbench.
    void selectPDFAboveItsTarget() {
        const std::filesystem::path document = "/docs/report.pdf";
        renderer->factsOf[document] = pdfFacts(3400000, 12);
        renderer->onRender = [](const FakeRenderer::Files&, const Recipe&,
                                int run) -> RenderResult<std::vector<OutputFile>> {
            OutputFile output = FakeRenderer::output(run, "report.pdf", FileFormat::pdf, 3340000);
            output.notes.push_back(OutputNote::metadataNotCarried());
            output.notes.push_back(OutputNote::targetNotReached(3340000));
            return std::vector<OutputFile>{output};
        };
        bar->begin(Destination::workbench(), UploadRules{});
        bar->select({document});
        finish();
        bar->setSizeTarget(ClosedRange::make(1, 500000));
        finish();
    }

    void selectPDFs(std::vector<std::filesystem::path> files) {
        for (const auto& file : files) renderer->factsOf[file] = pdfFacts(2400000, 12);
        bar->begin(Destination::website("forms.example.org"), UploadRules{});
        bar->select(files);
        finish();
    }

    // Saves the widget as drawn under test-artifacts/bar-views/, light, and
    // dark when asked; gives the light picture's path.
    static std::string screenshot(QWidget& widget, const std::string& name, bool dark = true) {
        const QString folder = QStringLiteral(VANDREL_BINARY_DIR "/test-artifacts/bar-views");
        QDir().mkpath(folder);
        const QString light = folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
        processEvents();
        widget.grab().save(light);
        if (dark) {
            const QPalette original = widget.palette();
            widget.setPalette(darkPalette());
            processEvents();
            widget.grab().save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral("-dark.png"));
            widget.setPalette(original);
            processEvents();
        }
        return light.toStdString();
    }

    ManualExecutor executor;
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
    std::unique_ptr<BarViewModel> bar;
};

}  // namespace vandrel::testing
