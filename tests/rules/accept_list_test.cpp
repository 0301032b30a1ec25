/*
 * Pins down how acceptList turns a comma or space separated accept string into a set of known
 * formats plus a set of other extensions. The result has two kinds of "nothing": nullopt when the
 * text sets no usable limit, and an empty list when entries were understood but name nothing that
 * is kept. The tests also fix the limits on how much text is read, and the equality, hashing and
 * extension lookup the list relies on.
 */
#include "rules/accept_list.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/rules/printers.h"

namespace vandrel {
namespace {

using F = FileFormat;

const std::set<FileFormat> images{F::jpeg, F::png, F::heic, F::tiff, F::webp, F::gif, F::avif, F::bmp, F::otherImage};

// `count` entries, all of them 'video/*' (understood, naming nothing) but the one at
// `position` (1-based).
std::string entriesWith(int count, int position, const std::string& entry) {
    std::string accept;
    for (int i = 1; i <= count; ++i) {
        // The last entry gets a comma too; the empty piece after it does not count as an entry, as
        // the case with exactly 200 shows.
        accept += (i == position ? entry : std::string("video/*")) + ",";
    }
    return accept;
}

TEST(AcceptListTest, ReadsFormatsAndOtherExtensions) {
    struct Case {
        std::optional<std::string> accept;
        std::optional<AcceptList> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" , ,\t\n", std::nullopt},
        {"*/*", std::nullopt},
        {"image/png,*/*", std::nullopt},
        {"image/*", AcceptList{images, {}}},
        {"image/*,.pdf", AcceptList{[] {
                                        // images is const, so the lambda extends a copy.
                                        auto f = images;
                                        f.insert(F::pdf);
                                        return f;
                                    }(),
                                    {}}},
        {".JPG", AcceptList{{F::jpeg}, {}}},
        {"image/JPEG", AcceptList{{F::jpeg}, {}}},
        {".jpg,.jpeg,.jpe,.jfif", AcceptList{{F::jpeg}, {}}},
        {".heif .tif", AcceptList{{F::heic, F::tiff}, {}}},
        {".zip", AcceptList{{}, {"zip"}}},
        {"application/zip", AcceptList{{}, {"zip"}}},
        {"image/svg+xml", AcceptList{{}, {"svg"}}},
        {"image/jxl", AcceptList{{F::otherImage}, {}}},
        {".abcdefghijklm", std::nullopt},
        {".abcdefghijkl", AcceptList{{}, {"abcdefghijkl"}}},
        {".", std::nullopt},
        {"video/*", AcceptList{{}, {}}},
        {"audio/*,application/*", AcceptList{{}, {}}},
        {"jpg", std::nullopt},
        {"image/png; charset=x", AcceptList{{F::png}, {}}},
        {"image/png;q=0.8", AcceptList{{F::png}, {}}},
        {";;;", std::nullopt},
        {";image/webp", AcceptList{{F::webp}, {}}},
        {"application/pdf,application/msword,.DOCX,text/plain", AcceptList{{F::pdf}, {"doc", "docx", "txt"}}},
        {"image/x-icon\u00a0image/vnd.microsoft.icon", AcceptList{{}, {"ico"}}},
        {".P\u00c4F", AcceptList{{}, {"p\u00e4f"}}},
        {entriesWith(250, 220, ".pdf"), AcceptList{{}, {}}},
        {entriesWith(201, 201, "*/*"), AcceptList{{}, {}}},
        {entriesWith(200, 200, "*/*"), std::nullopt},
    };
    for (const Case& c : cases) {
        // Long inputs are cut to 60 bytes to keep failure messages readable.
        EXPECT_EQ(acceptList(c.accept), c.expected) << (c.accept ? c.accept->substr(0, 60) : "(absent)");
    }
}

TEST(AcceptListTest, OnlyTheFirst200EntriesAreRead) {
    // 250 entries that are not understood, of which only the 220th is '.pdf': nothing is read.
    std::string accept;
    for (int i = 1; i <= 250; ++i) {
        accept += (i == 220 ? std::string(".pdf") : std::string("jpg")) + " ";
    }
    EXPECT_EQ(acceptList(accept), std::nullopt);
}

TEST(AcceptListTest, ReadsOnlyTheFirst10000Characters) {
    // 9996 commas and the four characters of ".png" make exactly 10000. With one comma more the
    // last letter is cut off, and ".pn" is read as an unknown extension.
    EXPECT_EQ(acceptList(std::string(9996, ',') + ".png"), (AcceptList{{F::png}, {}}));
    EXPECT_EQ(acceptList(std::string(9997, ',') + ".png"), (AcceptList{{}, {"pn"}}));
    // Characters, not code units: 'e' with a combining accent is one character of two units.
    std::string accented;
    for (int i = 0; i < 9000; ++i) {
        accented += "e\u0301";
    }
    // The text has 18000 code points before the comma but only 9005 characters in total, so ".png"
    // is still within the limit.
    EXPECT_EQ(acceptList(accented + ",.png"), (AcceptList{{F::png}, {}}));
}

TEST(AcceptListTest, ListsHashAlikeWhenEqual) {
    const std::optional<AcceptList> a = acceptList(".pdf,image/png,.zip");
    const std::optional<AcceptList> b = acceptList("application/zip image/png application/pdf");
    // Stops the test before the dereferences below if either string gave no list.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // The two strings differ in order and spelling, yet equal lists must hash alike to work as
    // keys in unordered containers.
    EXPECT_EQ(std::hash<AcceptList>{}(*a), std::hash<AcceptList>{}(*b));
}

// The lookup wants lower case without a dot: "JPG" finds nothing here, although acceptList takes
// ".JPG". An extension without a format, such as "zip", ends up in the list's other extensions.
TEST(AcceptListTest, ExtensionTableIsSharedWithFileViews) {
    EXPECT_EQ(formatForExtension("jfif"), F::jpeg);
    EXPECT_EQ(formatForExtension("heif"), F::heic);
    EXPECT_EQ(formatForExtension("zip"), std::nullopt);
    EXPECT_EQ(formatForExtension("JPG"), std::nullopt);
}

}  // namespace
}  // namespace vandrel
