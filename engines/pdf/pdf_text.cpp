/*
 * Opens PDFs in poppler, counts the visible characters of a text and groups a page's words into
 * lines. Opening goes straight to the file, or through a copy rewritten in memory if qpdf has
 * warned about it. Counting and line building share one test for white space, so a character that
 * is blank for one is blank for the other.
 */
#include "engines/pdf/pdf_text.h"

#include "engines/pdf/pdf_document.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandrel {
namespace {

std::u16string toU16(const poppler::ustring& text) { return {text.begin(), text.end()}; }

bool isWhiteSpaceCodePoint(char32_t c) {
    // ICU's White_Space property leaves out the zero-width space U+200B and the byte order mark
    // U+FEFF, which show nothing either.
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == 0x200B || c == 0xFEFF;
}

// UTF-16 (possibly with lone surrogates from a hostile font) to code points.
std::u32string toU32(const std::u16string& text) {
    // This constructor borrows the characters instead of copying them, and false says that no
    // terminating zero is promised. The text must therefore outlive the ICU string.
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.data()),
                                     static_cast<int32_t>(text.size()));
    std::u32string result;
    // The index moves by code point, so a surrogate pair gives one value and a lone surrogate
    // comes through as itself.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        result.push_back(static_cast<char32_t>(unicode.char32At(i)));
    }
    return result;
}

struct Word {
    std::u32string text;
    double left, top, right, bottom;
    bool spaceAfter;
};

}  // namespace

std::unique_ptr<poppler::document> openPopplerDocument(const std::filesystem::path& file) {
    initPDFLibraries();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    std::unique_ptr<poppler::document> document;
    // Poppler opens by name; naming the descriptor we checked keeps it to
    // the very file that passed the regular-file test.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        document.reset(poppler::document::load_from_file("/proc/self/fd/" + std::to_string(fd)));
    }
    ::close(fd);
    // Closing the descriptor does not disturb the document, because opening the /proc path gave
    // poppler a descriptor of its own.
    return document;
}

std::unique_ptr<poppler::document> openPopplerDocument(const std::filesystem::path& file, QPDF& structure) {
    // Counts just the warnings met up to now. Work on the structure that could bring damage to
    // light has to come before this call, or poppler gets the unmended file.
    if (!structure.anyWarnings()) return openPopplerDocument(file);
    initPDFLibraries();
    try {
        QPDFWriter writer(structure);
        writer.setOutputMemory();
        writer.setLinearization(false);
        // Stream data is copied as it stands: nothing is decoded, so a
        // compression bomb costs no more here than in the file itself.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        if (!written || written->getSize() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
        const auto* bytes = reinterpret_cast<const char*>(written->getBuffer());
        poppler::byte_array copy(bytes, bytes + written->getSize());
        // The document takes the bytes over and keeps them while it lives.
        return std::unique_ptr<poppler::document>(poppler::document::load_from_data(&copy));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::int64_t nonWhiteSpaceCharacters(const std::u16string& text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.data()),
                                     static_cast<int32_t>(text.size()));
    // Without a cluster iterator the count falls back to code points, which can come out higher:
    // an "e" followed by a combining acute accent counts 2 here and 1 below.
    if (U_FAILURE(status) || !clusters) {
        std::int64_t count = 0;
        for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
            if (!isWhiteSpaceCodePoint(static_cast<char32_t>(unicode.char32At(i)))) ++count;
        }
        return count;
    }
    clusters->setText(unicode);
    std::int64_t count = 0;
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        // A cluster is judged by its first code point, so a letter with combining marks counts
        // once and a CR LF pair not at all.
        if (!isWhiteSpaceCodePoint(static_cast<char32_t>(unicode.char32At(start)))) ++count;
    }
    return count;
}

std::int64_t pageCharacters(const poppler::page& page) { return nonWhiteSpaceCharacters(toU16(page.text())); }

std::vector<PDFTextLine> pageTextLines(const poppler::page& page) {
    std::vector<Word> words;
    for (const poppler::text_box& box : page.text_list()) {
        const poppler::rectf bounds = box.bbox();
        words.push_back({toU32(toU16(box.text())), bounds.left(), bounds.top(), bounds.right(), bounds.bottom(),
                         box.has_space_after()});
    }
    std::vector<PDFTextLine> lines;
    std::u32string text;
    double left = 0, top = 0, right = 0, bottom = 0;
    // Ends the current line: blanks are trimmed from both ends, and a line of nothing else is
    // dropped. The text is cleared either way, which makes the next word start a new line. The box
    // still covers blank words that were trimmed off.
    auto flush = [&] {
        const auto first = std::find_if(text.begin(), text.end(), [](char32_t c) { return !isWhiteSpaceCodePoint(c); });
        const auto last = std::find_if(text.rbegin(), text.rend(),
                                       [](char32_t c) { return !isWhiteSpaceCodePoint(c); });
        // A non-blank character found from the front is also found from the back, and last.base()
        // points one past it, so the two form a valid range.
        if (first != text.end()) {
            lines.push_back({std::u32string(first, last.base()), left, top, right - left, bottom - top});
        }
        text.clear();
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        const double middle = (word.top + word.bottom) / 2;
        // Poppler gives words in reading order; a word that leaves the band
        // of the line or jumps back to the left begins a new line.
        const bool sameLine = !text.empty() && middle >= top && middle <= bottom && word.left >= right - (bottom - top);
        // The word's middle must lie within the line's height, and it may step back by at most
        // that height. With a line from 100 to 112 that ends at 200, a word with its middle at 106
        // joins from left 188 onwards, while one at 180 starts a new line.
        if (!sameLine) {
            flush();
            left = word.left, top = word.top, right = word.right, bottom = word.bottom;
        } else {
            // The box grows with each word that joins, so a tall word widens the band that later
            // words are tested against.
            left = std::min(left, word.left), top = std::min(top, word.top);
            right = std::max(right, word.right), bottom = std::max(bottom, word.bottom);
        }
        text += word.text;
        if (word.spaceAfter) text += U' ';
    }
    // No further word pushes out the last line, so it is ended here.
    flush();
    return lines;
}

}  // namespace vandrel
