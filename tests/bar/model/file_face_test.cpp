/*
 * Checks FileFace equality field by field, with thumbnails compared by identity and not by pixels.
 */
#include "bar/model/file_face.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

Image onePixel() { return *Image::make(1, 1, {255, 255, 255, 255}); }

FileFace face() {
    return {"photo.heic", "HEIC · 1.23 MB · 4032×3024", std::nullopt, "/home/ann/photo.heic", false, false, {"a", "b"}};
}

TEST(FileFaceTest, DiffersInAnySingleField) {
    const FileFace base = face();
    EXPECT_EQ(base, face());
    // Each entry changes one field of a fresh face(), so a field left out of the comparison shows
    // up under its index. The notes entry only swaps "a" and "b", because their order counts too.
    const std::vector<void (*)(FileFace&)> changes{
        [](FileFace& f) { f.title = "other"; },        [](FileFace& f) { f.meta = "other"; },
        [](FileFace& f) { f.thumbnail = onePixel(); }, [](FileFace& f) { f.iconURL.reset(); },
        [](FileFace& f) { f.isStale = true; },         [](FileFace& f) { f.isWorking = true; },
        [](FileFace& f) { f.notes = {"b", "a"}; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        FileFace changed = face();
        changes[i](changed);
        EXPECT_NE(base, changed) << "change " << i;
    }
}

TEST(FileFaceTest, ThumbnailsCompareAsTheSamePictureObject) {
    const Image picture = onePixel();
    FileFace a = face();
    FileFace b = face();
    a.thumbnail = picture;
    // Both faces hold copies of one Image, so copying has to keep the identity that a second
    // onePixel() does not share.
    b.thumbnail = picture;
    EXPECT_EQ(a, b);
    b.thumbnail = onePixel();  // same pixels, another picture
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vandrel
