/*
 * Pins down the exact wording shown for file sizes, counts, notes and rows, and the outcome that a
 * finished render is turned into. The text tests pass fixed values and compare whole strings,
 * no-break spaces included. The row test takes one ToolRow through its states and leaves fields
 * set from step to step, so its statements depend on their order. The capture tests spawn
 * coroutines on a ManualExecutor and advance it by hand, so no test waits for real time.
 */
#include "tools/tool_texts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/manual_executor.h"
#include "tools/tool_render.h"
#include "tools/tool_row.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// Name and location are the same for every output, so tests vary just the type, the size and the
// notes.
OutputFile output(FileFormat type, std::int64_t bytes, std::vector<OutputNote> notes = {}) {
    return OutputFile{
        .name = "out", .type = type, .location = "/ready/r1/out", .bytes = bytes, .notes = std::move(notes)};
}

TEST(ToolTexts, SizeChangeLines) {
    struct Case {
        std::int64_t before;
        std::int64_t after;
        const char* text;
    };
    const Case cases[] = {
        {2400000, 480000, "2.4\u00A0MB \u2192\u00A0480\u00A0KB, \u221280%"},
        {1200000, 1500000, "1.2\u00A0MB \u2192\u00A01.5\u00A0MB, +25%"},
        {1200000, 1200000, "1.2\u00A0MB \u2192\u00A01.2\u00A0MB"},
        {500, 502, "500\u00A0B \u2192\u00A0502\u00A0B"},
        {200, 201, "200\u00A0B \u2192\u00A0201\u00A0B, +1%"},
        {200, 199, "200\u00A0B \u2192\u00A0199\u00A0B, \u22121%"},
        {0, 5000, "0\u00A0B \u2192\u00A05\u00A0KB"},
        {1, 9223372036854775807, "1\u00A0B \u2192\u00A09223372037\u00A0GB, +922337203685477580800%"},
    };
    for (const Case& c : cases) EXPECT_EQ(sizeChangeText(c.before, c.after), c.text) << c.before << " " << c.after;
}

TEST(ToolTexts, CountTexts) {
    EXPECT_EQ(countText(1, 0), "1 file ready");
    EXPECT_EQ(countText(3, 0), "3 files ready");
    EXPECT_EQ(countText(2, 1), "2 files ready, 1 couldn't be made");
    EXPECT_EQ(countText(0, 1), "1 file couldn't be made");
    EXPECT_EQ(countText(0, 4), "4 files couldn't be made");
    // With nothing made and nothing failed there is no text at all, rather than "0 files ready".
    EXPECT_EQ(countText(0, 0), std::nullopt);
    EXPECT_EQ(batchTexts::waitingForWriting(1, "IMG_2999.jpg"), "Waiting for \u201CIMG_2999.jpg\u201D to be written");
    EXPECT_EQ(batchTexts::waitingForWriting(3, "IMG_2999.jpg"), "Waiting for 3 files to be written");
}

TEST(ToolTexts, NotesRankedOnceAndWorded) {
    // The notes are given in a different order from the expected texts, so the check fails if they
    // are merely passed through.
    const OutputFile jpeg = output(FileFormat::jpeg, 52000,
                                   {OutputNote::metadataNotCarried(),
                                    OutputNote::reducedDimensions({4000, 3000}, {1600, 1200}),
                                    OutputNote::targetNotReached(52000)});
    EXPECT_EQ(noteTexts({jpeg}), (std::vector<std::string>{"Smallest possible:\u00A052\u00A0KB",
                                                           "Smaller in pixels to fit", "Metadata not carried over"}));
    // The same three notes on two files still give three texts, not six.
    EXPECT_EQ(noteTexts({jpeg, jpeg}).size(), 3u);
    const OutputFile pdf = output(FileFormat::pdf, 480000, {OutputNote::targetNotReached(480000)});
    EXPECT_EQ(noteTexts({pdf}), std::vector<std::string>{"Smallest readable:\u00A0480\u00A0KB"});
    // Without a file to look at, the wording falls back to "possible"; "readable" is for a PDF.
    EXPECT_EQ(toolText(OutputNote::targetNotReached(480000), nullptr), "Smallest possible:\u00A0480\u00A0KB");
    EXPECT_EQ(toolText(OutputNote::colorsConvertedToSRGB(), nullptr), "Colours converted to sRGB");
    // One output that missed its target is enough, even beside one that did not.
    EXPECT_TRUE(missesTarget({output(FileFormat::png, 1), pdf}));
    EXPECT_FALSE(missesTarget({jpeg.notes.empty() ? jpeg : output(FileFormat::png, 1)}));
    EXPECT_EQ(trimmingWhiteSpace("\u00a0 Trip\n"), "Trip");
}

TEST(ToolRow, StatusTexts) {
    ToolRow row{.id = "1", .url = "/in/photo.heic"};
    EXPECT_EQ(row.statusText(), "photo.heic, waiting");
    row.state = ToolRow::State::working();
    EXPECT_EQ(row.statusText(), "photo.heic, working");
    EXPECT_FALSE(row.isSettled());
    row.state = ToolRow::State::skipped("Resize works on pictures. Use Compress for PDFs.");
    EXPECT_EQ(row.statusText(), "photo.heic, skipped. Resize works on pictures. Use Compress for PDFs.");
    row.state = ToolRow::State::unchanged("Already smaller, kept as it is");
    // The reason stands in place of a state word here, whereas a skipped row has both.
    EXPECT_EQ(row.statusText(), "photo.heic, Already smaller, kept as it is");
    row.state = ToolRow::State::failed("Couldn't prepare photo.heic.");
    // The failure message already names the file, so the row does not put the name in front again.
    EXPECT_EQ(row.statusText(), "Couldn't prepare photo.heic.");

    row.state = ToolRow::State::done();
    row.facts = FileFacts::sizeOnly(2400000);
    row.outputs = {output(FileFormat::jpeg, 480000)};
    row.summary = "2.4 MB \u2192 480 KB, \u221280%";
    row.notes = {"Smaller in pixels to fit", "Metadata not carried over"};
    // The spoken size is built from the byte counts in facts and outputs, not from the summary
    // with its arrow, and just the first of the two notes is spoken.
    EXPECT_EQ(row.statusText(), "photo.heic, done, 2.4 megabytes to 480 kilobytes, Smaller in pixels to fit");
    row.facts = FileFacts::sizeOnly(1);
    row.outputs = {output(FileFormat::jpeg, 1)};
    EXPECT_EQ(row.spokenSize(), "1 bytes to 1 bytes");
    // With several outputs there is no single size to compare with, so the summary is spoken as it
    // stands. The same holds below when there are no outputs.
    row.outputs = {output(FileFormat::pdf, 1), output(FileFormat::pdf, 2), output(FileFormat::pdf, 3)};
    row.summary = "3 files, 1.2 MB";
    EXPECT_EQ(row.spokenSize(), "3 files, 1.2 MB");
    row.outputs.clear();
    row.summary = "2.4 MB, in the PDF";
    row.notes.clear();
    EXPECT_EQ(row.statusText(), "photo.heic, done, 2.4 MB, in the PDF");
    // A reset drops the result but keeps the facts, which describe the input file.
    row.reset();
    EXPECT_EQ(row.state, ToolRow::State::waiting());
    EXPECT_TRUE(row.summary.empty());
    EXPECT_EQ(row.facts, FileFacts::sizeOnly(1));
}

// ---- The render outcome

using Operation = Task<RenderResult<std::vector<OutputFile>>>;

// The sleep makes the operation suspend first, which leaves a moment in which a test can cancel
// it.
Operation returning(RenderResult<std::vector<OutputFile>> result) {
    co_await sleepFor(10ms);
    co_return result;
}

Operation throwing() {
    co_await sleepFor(10ms);
    throw std::runtime_error("disk on fire");
}

// The result is written through a reference, so the caller's optional must outlive the spawned
// coroutine.
Task<void> captureInto(std::vector<std::filesystem::path> urls, Operation operation, std::optional<ToolRender>& into) {
    into = co_await ToolRender::capture(std::move(urls), std::move(operation));
}

TEST(ToolRender, CapturesEveryOutcome) {
    ManualExecutor executor;
    const std::vector<std::filesystem::path> urls{"/in/a.pdf", "/in/b.pdf"};
    const OutputFile made = output(FileFormat::pdf, 10);
    // Advancing by 1s goes well past the 10ms sleep, so the capture has finished writing to the
    // local result before it is returned. A capture that never finished would leave it empty.
    const auto run = [&](Operation operation, std::vector<std::filesystem::path> names) {
        std::optional<ToolRender> result;
        spawn(executor, captureInto(std::move(names), std::move(operation), result));
        executor.advance(1s);
        return result;
    };
    // The failures list b.pdf before a.pdf, the reverse of the input order, so the expected
    // message and path show that the first failure counts and not the first input.
    const RenderFailure twoFailures{{made},
                                    {FileFailure{"/in/b.pdf", FileFailureReason::passwordRequired()},
                                     FileFailure{"/in/a.pdf", FileFailureReason::unreadable()}}};
    struct Case {
        const char* what;
        std::optional<ToolRender> result;
        ToolRender expected;
    };
    // Outputs made before a failure are kept in the outcome. When no failure names a file, the
    // message uses the first input, a.pdf, and with no inputs it says "the file". The text of a
    // thrown error is not shown to the user.
    const Case cases[] = {
        {"outputs", run(returning(std::vector<OutputFile>{made}), urls), ToolRender{ToolRender::Outputs{{made}}}},
        {"no outputs", run(returning(std::vector<OutputFile>{}), urls), ToolRender{ToolRender::Outputs{}}},
        {"two failures", run(returning(twoFailures), urls),
         ToolRender{ToolRender::Failed{twoFailures.failures[0].message(), "/in/b.pdf", {made}}}},
        {"a failure naming no file", run(returning(RenderFailure{{made}, {}}), urls),
         ToolRender{ToolRender::Failed{"Couldn't prepare a.pdf.", std::nullopt, {made}}}},
        {"another error", run(throwing(), {}),
         ToolRender{ToolRender::Failed{"Couldn't prepare the file.", std::nullopt, {}}}},
        {"a cancelled result", run(returning(Cancelled{}), urls), ToolRender{ToolRender::Cancelled{}}},
    };
    for (const Case& c : cases) {
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(c.result) << c.what;
        EXPECT_EQ(*c.result, c.expected) << c.what;
    }
}

Task<void> settledCapture(Operation operation, std::optional<ToolRender>& into) {
    std::vector<std::filesystem::path> urls{"/in/a.pdf"};
    Task<ToolRender> capturing = ToolRender::capture(std::move(urls), std::move(operation));
    into = co_await settle(std::move(capturing));
}

TEST(ToolRender, ACancelledCallerIsACancellationNeverAFailure) {
    ManualExecutor executor;
    std::optional<ToolRender> result;
    std::stop_source stop;
    spawn(executor, settledCapture(returning(std::vector<OutputFile>{}), result), stop);
    // 1ms is less than the operation's 10ms sleep, so the stop arrives while it is still running.
    // Left alone it would have returned an empty list of outputs.
    executor.advance(1ms);
    stop.request_stop();
    executor.advance(1s);
    EXPECT_EQ(result, ToolRender{ToolRender::Cancelled{}});
}

}  // namespace
}  // namespace vandrel
