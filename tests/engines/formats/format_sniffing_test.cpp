/*
 * Feeds short byte strings to the sniffing functions and checks which container, if any, they
 * report. pictureContainer() decides from the leading bytes, and hasPDFMarker() looks for a marker
 * inside a window of fixed size.
 */
#include "engines/formats/format_sniffing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vandrel {
namespace {

// Converting char to uint8_t wraps modulo 256, so "\xFF" becomes 255 even where char is signed.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(FormatSniffing, ContainerFromLeadingBytes) {
    using C = PictureContainer;
    using namespace std::string_view_literals;
    const struct {
        // The sv suffix keeps the zero bytes inside a head, where a plain C string would end at
        // the first. Some literals are split after \x18 because the f of ftyp would otherwise be
        // read as another hex digit.
        std::string_view head;
        // Empty where the bytes are no picture container, even if they start like one: an ftyp box
        // with brand isom, or XML whose root is html.
        std::optional<C> container;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0"sv, C::jpeg},
        {"\x89PNG\r\n\x1A\n"sv, C::png},
        {"GIF89a"sv, C::gif},
        {"RIFF\0\0\0\0WEBPVP8 "sv, C::webp},
        {"BM"sv, C::bmp},
        {"\0\0\0\x18"
         "ftypheic\0\0\0\0mif1heic"sv,
         C::heic},
        {"\0\0\0\x14"
         "ftypmif1\0\0\0\0mif1"sv,
         C::heic},
        {"\0\0\0\x18"
         "ftypavif\0\0\0\0avifmif1"sv,
         C::avif},
        {"\0\0\0\x18"
         "ftypcrx \0\0\0\0crx isom"sv,
         C::cameraRaw},
        {"\0\0\0\x18"
         "ftypisom\0\0\0\0isommp41"sv,
         std::nullopt},
        {"II*\0\x08\0\0\0"sv, C::tiff},
        {"MM\0*\0\0\0\x08"sv, C::tiff},
        {"II*\0\x10\0\0\0CR\x02\0"sv, C::cameraRaw},
        {"FUJIFILMCCD-RAW 0201"sv, C::cameraRaw},
        {"\xFF\x0A"sv, C::jpegXL},
        {"\0\0\0\x0CjP  \r\n\x87\n"sv, C::jpeg2000},
        {"\xFF\x4F\xFF\x51"sv, C::jpeg2000},
        {"P6\n2 2\n255\n"sv, C::pnm},
        {"P7\n"sv, std::nullopt},
        {"#?RADIANCE\n"sv, C::radiance},
        {"\x76\x2F\x31\x01"sv, C::openEXR},
        {"\xEF\xBB\xBF <svg xmlns='http://www.w3.org/2000/svg'/>"sv, C::svg},
        {"<?xml version='1.0'?><svg/>"sv, C::svg},
        {"<?xml version='1.0'?><html/>"sv, std::nullopt},
        {"%PDF-1.7"sv, std::nullopt},
        {""sv, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff::pictureContainer(bytesOf(c.head)), c.container) << testing::PrintToString(c.head);
    }
}

TEST(FormatSniffing, PdfMarkerCountsOnlyWithinItsWindow) {
    std::string head(300, ' ');
    head += "%PDF-1.7\n";
    EXPECT_TRUE(sniff::hasPDFMarker(bytesOf(head)));
    // The padding leaves room for four of the marker's five bytes, so its last one falls just
    // outside the window.
    std::string late(sniff::pdfMarkerWindow - 4, ' ');
    late += "%PDF-";
    EXPECT_FALSE(sniff::hasPDFMarker(bytesOf(late)));
    EXPECT_FALSE(sniff::hasPDFMarker({}));
}

}  // namespace
}  // namespace vandrel
