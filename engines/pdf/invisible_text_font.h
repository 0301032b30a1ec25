#pragma once

// The invisible text layer of pages redrawn as pictures, so their text stays
// searchable.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vandrel {

// A font that draws nothing but carries text: a Type0 font (/Identity-H)
// whose CIDFontType2 descendant embeds a glyph-less TrueType program made
// here, with a ToUnicode map giving each code its character. Text shown with
// it is found, copied and extracted like any other; every code advances half
// an em, so a horizontal scale fits a line to its box.
class InvisibleTextFont {
public:
    // Codes are given out from 1 as characters are first met; one font holds
    // at most 65535 characters, and characters past that are left out.
    explicit InvisibleTextFont(QPDF& document);

    // The 2-byte codes of a text, as the bytes of a PDF string.
    std::string encode(std::u32string_view text);

    // The font dictionary, indirect; usable in resources at once and
    // complete once finish() has run.
    QPDFObjectHandle font() const { return font_; }

    // Writes the ToUnicode map and the code-to-glyph map for every code given out.
    void finish();

    // Advance of one code, in text space units per font size.
    static constexpr double advance = 0.5;

    // The TrueType program: two empty glyphs, 1000 units per em.
    static std::string trueTypeProgram();
    // The ToUnicode CMap of codes 1..n, code i standing for characters[i-1].
    static std::string toUnicodeCMap(const std::vector<char32_t>& characters);

private:
    QPDF& document_;
    QPDFObjectHandle font_;
    QPDFObjectHandle descendant_;
    std::unordered_map<char32_t, unsigned> codes_;
    std::vector<char32_t> characters_;
};

}  // namespace vandrel
