#pragma once

// The named symbols the views draw.

#include <optional>
#include <span>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The named symbols the views draw, as glyphs of the Material Icons font that
// is built into the program. Names are the design's own ("checkmark",
// "doc.on.doc"); one table maps each to its glyph.
namespace vandrel::Symbols {

struct Entry {
    std::string_view name;      // as the views and models name it
    std::string_view material;  // the font's own name for the glyph
    char32_t codepoint;
};

std::span<const Entry> table();

// The glyph of a name; none for a name the table lacks, logged once per name.
std::optional<char32_t> codepoint(std::string_view name);

// The embedded font, registered on first use.
QString fontFamily();
QFont font(double pixelSize);

// Draws the symbol centred in `rect` at `pixelSize`; an unknown name draws nothing.
void draw(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color, double pixelSize);

}  // namespace vandrel::Symbols
