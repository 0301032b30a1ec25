/*
 * Checks which file views are offered for a site's upload rules and which file extensions each
 * view lets through. A helper turns a format rule and a set of extra extensions into a filter, and
 * the filter is then asked about one extension at a time. Extensions it does not know itself are
 * looked up in a content type table. The large test passes a fixed table so that its results do
 * not depend on the machine, while the last test leaves the choice to the default.
 */
#include "rules/file_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/content_types/fixed_content_types.h"

namespace vandrel {
namespace {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The last value of a row marks a usable picture: psd has an image type but false here, and the
// cases below expect that it cannot be converted.
const FixedContentTypes& testTypes() {
    static const FixedContentTypes types({
        {"jxl", "image/jxl", true},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false},
        {"psd", "image/vnd.adobe.photoshop", false},
    });
    return types;
}

FileViewFilter filter(FormatRule formats, std::set<std::string> otherExtensions = {}) {
    UploadRules rules;
    rules.formats = std::move(formats);
    rules.otherExtensions = std::move(otherExtensions);
    return FileViewFilter{rules};
}

TEST(FileView, RawValuesTitlesAndHash) {
    EXPECT_EQ(fromRaw<FileView>("fixable"), FileView::fixable);
    EXPECT_EQ(fromRaw<FileView>("Fixable"), std::nullopt);
    EXPECT_EQ(title(FileView::accepted), "Files this site accepts");
    EXPECT_EQ(title(FileView::fixable), "Files Vandrel can fit");
    EXPECT_EQ(title(FileView::all), "All files");
    // The hash must equal that of the raw string, not merely differ from view to view.
    for (FileView view : allCases<FileView>()) {
        EXPECT_EQ(std::hash<FileView>{}(view), std::hash<std::string_view>{}(rawValue(view)));
    }
}

// Extra extensions alone do not bring up the views while the format rule is open. A closed rule
// does, even with an empty format set, and the order of the views is part of the check.
TEST(FileViewFilter, OffersViewsOnlyWhenFormatsAreNamed) {
    EXPECT_TRUE(filter(FormatRule::any(), {"zip"}).views().empty());
    const std::vector<FileView> all{FileView::accepted, FileView::fixable, FileView::all};
    EXPECT_EQ(filter(FormatRule::only({FileFormat::jpeg})).views(), all);
    EXPECT_EQ(filter(FormatRule::only({}), {"doc"}).views(), all);
}

TEST(FileViewFilter, DecidesWhatEachViewShows) {
    struct Case {
        FileViewFilter filter;
        const char* extension;
        bool accepted;
        bool fixable;
    };
    // The two flags are the expected answers for the accepted and the fixable view. With zip among
    // the extra extensions, docx and even a missing extension become fixable, though neither is
    // accepted. HEIC and JPG in capitals show that known formats ignore case as well.
    const Case cases[] = {
        // Any format: everything everywhere.
        {filter(FormatRule::any()), "docx", true, true},
        {filter(FormatRule::any()), "", true, true},
        // A picture can be converted into an accepted format.
        {filter(FormatRule::only({FileFormat::jpeg})), "HEIC", false, true},
        {filter(FormatRule::only({FileFormat::jpeg})), "JPG", true, true},
        {filter(FormatRule::only({FileFormat::jpeg})), "docx", false, false},
        {filter(FormatRule::only({FileFormat::jpeg}), {"zip"}), "docx", false, true},
        // Pictures can become a PDF; gif is neither a convert target nor pdf.
        {filter(FormatRule::only({FileFormat::pdf})), "png", false, true},
        {filter(FormatRule::only({FileFormat::gif})), "png", false, false},
        // Other extensions are compared in lower case.
        {filter(FormatRule::only({}), {"doc"}), "doc", true, true},
        {filter(FormatRule::only({}), {"doc"}), "DOC", true, true},
        {filter(FormatRule::only({}), {"d\u00f6c"}), "D\u00d6C", true, true},
        // Extensions the table does not know: the content types decide.
        {filter(FormatRule::only({FileFormat::otherImage})), "jxl", true, true},
        {filter(FormatRule::only({FileFormat::jpeg})), "JXL", false, true},
        {filter(FormatRule::only({FileFormat::jpeg})), "psd", false, false},
        // No extension at all.
        {filter(FormatRule::only({FileFormat::jpeg})), "", false, false},
        {filter(FormatRule::only({FileFormat::jpeg}), {"zip"}), "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(c.filter.allows(c.extension, FileView::accepted, testTypes()), c.accepted);
        EXPECT_EQ(c.filter.allows(c.extension, FileView::fixable, testTypes()), c.fixable);
        // This view has no column in the table because it must show the file in every row.
        EXPECT_TRUE(c.filter.allows(c.extension, FileView::all, testTypes()));
    }
}

// Leaving out the third argument selects the default content types, which must know jxl as a
// picture for this to pass.
TEST(FileViewFilter, UsesThisSystemsContentTypesByDefault) {
    auto jpegOnly = filter(FormatRule::only({FileFormat::jpeg}));
    EXPECT_TRUE(jpegOnly.allows("jxl", FileView::fixable));
    EXPECT_FALSE(jpegOnly.allows("docx", FileView::fixable));
}

}  // namespace
}  // namespace vandrel
