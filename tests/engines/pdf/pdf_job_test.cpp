/*
 * Checks the planning steps of a PDF page job with plain values, so no document is ever opened.
 * One-based page ranges go in, and what comes out is either zero-based page indices with a name
 * suffix for each output, or a StageFailure in the other half of the variant. The naming tests
 * then follow how a base name and such a suffix are joined into a file name, including blank
 * bases, the safe-name form and the byte limit.
 */
#include "engines/pdf/pdf_job.h"

#include <gtest/gtest.h>

#include <limits>

namespace vandrel {
namespace {

using PageJob = Recipe::PDFOptions::PageJob;
using Split = Recipe::PDFOptions::Split;

// Dereferences the result of make without a check, so the bounds passed here must be ones that
// make accepts.
ClosedRange range(std::int64_t first, std::int64_t last) { return *ClosedRange::make(first, last); }

TEST(PDFJob, RangeSuffixNamesPagesAndGivesUpOnLongLists) {
    // A range adds its first and last page, and a single page adds one number, so 1-3 with 5 gives
    // 1-3-5. Different lists can share a suffix: pages 1 and 3 give the same text as the range 1
    // to 3 would. The six-range list would need 26 characters of numbers and hyphens, past the 24
    // that still count as a list, so it falls back to the fixed words.
    const struct {
        std::vector<ClosedRange> ranges;
        std::string suffix;
    } cases[] = {
        {{range(1, 3), range(5, 5)}, "pages-1-3-5"},
        {{range(4, 4)}, "page-4"},
        {{range(1, 1), range(3, 3)}, "pages-1-3"},
        {{range(2, 9)}, "pages-2-9"},
        {{range(1, 2), range(4, 5), range(7, 8), range(10, 11), range(13, 14), range(16, 16)}, "selected-pages"},
        {{range(1, 2), range(4, 5), range(7, 8), range(10, 11), range(13, 14)}, "pages-1-2-4-5-7-8-10-11-13-14"},
        // 24 characters exactly still count as a list.
        {{range(100, 101), range(102, 103), range(104, 1050)}, "pages-100-101-102-103-104-1050"},
    };
    for (const auto& each : cases) EXPECT_EQ(PDFJob::rangeSuffix(each.ranges), each.suffix);
}

TEST(PDFJob, SelectionsOfEachPageJob) {
    // Ranges keep the order they were given in and are neither sorted nor merged. Page 2 is asked
    // for twice, so index 1 appears twice in the one output.
    auto extract = PDFJob::selections(PageJob::extract({range(1, 3), range(5, 5), range(2, 2)}), 5);
    ASSERT_TRUE(std::holds_alternative<std::vector<PDFJob::Selection>>(extract));
    EXPECT_EQ(std::get<0>(extract), (std::vector<PDFJob::Selection>{{{0, 1, 2, 4, 1}, "pages-1-3-5-2"}}));

    auto every = PDFJob::selections(PageJob::split(Split::everyPage()), 3);
    EXPECT_EQ(std::get<0>(every), (std::vector<PDFJob::Selection>{{{0}, "page-1"}, {{1}, "page-2"}, {{2}, "page-3"}}));

    auto ranges = PDFJob::selections(PageJob::split(Split::ranges({range(2, 3), range(1, 1)})), 3);
    EXPECT_EQ(std::get<0>(ranges), (std::vector<PDFJob::Selection>{{{1, 2}, "pages-2-3"}, {{0}, "page-1"}}));

    // An empty list of ranges is no failure; it plans no outputs.
    auto none = PDFJob::selections(PageJob::split(Split::ranges({})), 3);
    EXPECT_TRUE(std::get<0>(none).empty());
}

TEST(PDFJob, RangesAreCheckedAgainstThePageCountBeforeAnythingIsComputed) {
    // With bounds this large, expanding a range or computing its length could not work: the length
    // of the range from the minimum to the maximum does not fit in 64 bits. That same range is
    // also past the last page, yet a first page below 1 wins and gives invalidRecipe.
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::vector<ClosedRange> ranges;
        FileFailureReason reason;
    } cases[] = {
        {{range(2, 9)}, FileFailureReason::pageOutOfRange()},
        {{range(1, huge)}, FileFailureReason::pageOutOfRange()},
        {{range(huge, huge)}, FileFailureReason::pageOutOfRange()},
        {{range(0, 2)}, FileFailureReason::invalidRecipe()},
        {{range(std::numeric_limits<std::int64_t>::min(), huge)}, FileFailureReason::invalidRecipe()},
        {{range(1, 2), range(3, 6)}, FileFailureReason::pageOutOfRange()},
    };
    // The document has 5 pages. In the last case the range 1-2 fits, but 6 is past the end, so the
    // whole list fails rather than yielding part of it.
    for (const auto& each : cases) {
        auto indices = PDFJob::pageIndices(each.ranges, 5);
        ASSERT_TRUE(std::holds_alternative<StageFailure>(indices));
        EXPECT_EQ(std::get<StageFailure>(indices).reason, each.reason);
    }
    // A later range out of range fails a split before any output is planned.
    auto split = PDFJob::selections(PageJob::split(Split::ranges({range(1, 1), range(4, huge)})), 5);
    EXPECT_EQ(std::get<StageFailure>(split).reason, FileFailureReason::pageOutOfRange());
}

TEST(PDFJob, RepeatedRangesCannotGrowAnOutputWithoutBound) {
    // Integer division rounds down, so one more range than maximumSelectedPages / 5 always selects
    // more pages than the maximum. Each range fits the document on its own; only the total breaks
    // the limit.
    std::vector<ClosedRange> ranges(PDFJob::maximumSelectedPages / 5 + 1, range(1, 5));
    auto indices = PDFJob::pageIndices(ranges, 5);
    ASSERT_TRUE(std::holds_alternative<StageFailure>(indices));
    EXPECT_EQ(std::get<StageFailure>(indices).reason, FileFailureReason::invalidRecipe());

    // With one range fewer the total is at most the maximum, and all repeated pages are kept.
    ranges.pop_back();
    EXPECT_EQ(std::get<std::vector<int>>(PDFJob::pageIndices(ranges, 5)).size(),
              static_cast<std::size_t>(PDFJob::maximumSelectedPages / 5 * 5));
}

TEST(PDFJob, BaseNameDropsOnlyPDFAndPictureExtensions) {
    // The caller decides what counts as a picture extension and gets it without the dot. Only the
    // last extension is dropped, so v1.2.png keeps its inner dot.
    const auto namesImage = [](std::string_view extension) { return extension == "jpg" || extension == "png"; };
    const struct {
        const char* file;
        const char* base;
    } cases[] = {
        {"/in/Report.pdf", "Report"},   {"/in/Report.PDF", "Report"}, {"/in/b.jpg", "b"},
        {"/in/notes.txt", "notes.txt"}, {"/in/archive", "archive"},   {"/in/v1.2.png", "v1.2"},
    };
    for (const auto& each : cases) EXPECT_EQ(PDFJob::baseName(each.file, namesImage), each.base) << each.file;
}

TEST(PDFJob, OutputNamesWithAndWithoutSafeNames) {
    EXPECT_EQ(PDFJob::outputName("Report", "pages-1-3-5", false), "Report-pages-1-3-5.pdf");
    EXPECT_EQ(PDFJob::outputName("Report", "page-4", false), "Report-page-4.pdf");
    EXPECT_EQ(PDFJob::outputName("a", "merged", false), "a-merged.pdf");
    // A blank base leaves the suffix alone as the name. With no suffix either, a fixed word stands
    // in, and it differs between the plain and the safe form.
    EXPECT_EQ(PDFJob::outputName("  ", "merged", false), "merged.pdf");
    EXPECT_EQ(PDFJob::outputName("", std::nullopt, false), "document.pdf");
    EXPECT_EQ(PDFJob::outputName("", std::nullopt, true), "file.pdf");
    EXPECT_EQ(PDFJob::outputName("Résumé Final", std::nullopt, true), "resume-final.pdf");

    // The safe form limits base and suffix together to 80 characters, not counting the extension:
    // 73 letters plus the 7 of "-merged".
    const std::string eighty(80, 'a');
    EXPECT_EQ(PDFJob::outputName(eighty, "merged", true), std::string(73, 'a') + "-merged.pdf");
    // A cut that ends on a hyphen drops it.
    EXPECT_EQ(PDFJob::outputName(std::string(72, 'a') + " b", "merged", true), std::string(72, 'a') + "-merged.pdf");
}

TEST(PDFJob, ABaseOfUnicodeWhiteSpaceIsBlank) {
    EXPECT_EQ(PDFJob::outputName("\u00A0", std::nullopt, false), "document.pdf");
    EXPECT_EQ(PDFJob::outputName("\u3000 \u00A0\t", std::nullopt, false), "document.pdf");
    EXPECT_EQ(PDFJob::outputName("\u3000", "merged", false), "merged.pdf");
    // Only a base that is blank throughout is replaced. White space after a letter stays, and so
    // does a byte that is not valid UTF-8.
    EXPECT_EQ(PDFJob::outputName("a\u00A0", std::nullopt, false), "a\u00A0.pdf");
    EXPECT_EQ(PDFJob::outputName("\xFF", std::nullopt, false), "\xFF.pdf");
}

TEST(PDFJob, OutputNamesNeverPassTwoHundredFiftyFiveBytes) {
    std::string base;
    for (int i = 0; i < 100; ++i) base += "é";  // two bytes each
    base += std::string(100, 'x');
    // The base is 300 bytes and the suffix with its extension takes 16, which leaves at most 239
    // for the base. The suffix must survive whole, so the base is what gets shortened.
    const std::string name = PDFJob::outputName(base, "pages-1-3-5", false);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with("-pages-1-3-5.pdf"));
    // Cut at a whole character.
    const std::string stem = name.substr(0, name.size() - std::string("-pages-1-3-5.pdf").size());
    EXPECT_EQ(base.substr(0, stem.size()), stem);
    EXPECT_LE(PDFJob::outputName(std::string(300, 'z'), std::nullopt, false).size(), 255u);
}

}  // namespace
}  // namespace vandrel
