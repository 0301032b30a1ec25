/*
 * Draws named symbols as single glyphs of an icon font held in the application's resources. A name
 * is looked up in a constant table, the font is made at the wanted size, and the character is
 * painted centred in a rectangle. The font is registered on the first request for its family, and
 * the outcome is kept from then on.
 */
#include "design/symbols.h"

#include <array>
#include <mutex>
#include <set>
#include <string>

#include <QFontDatabase>
#include <QPainter>

#include "platform/log/log.h"

// Outside any namespace, as Qt's resource initialisation requires.
static void initSymbolResources() { Q_INIT_RESOURCE(design_symbols); }

namespace vandrel::Symbols {
namespace {

// Codepoints from the font package's scss variables file.
constexpr std::array entries{
    // header, badge and file-view menu
    Entry{"ellipsis", "more_horiz", 0xe5d3},
    Entry{"checkmark", "check", 0xe5ca},
    Entry{"xmark", "close", 0xe5cd},
    Entry{"hourglass", "hourglass_empty", 0xe88b},
    Entry{"checkmark.seal.fill", "verified", 0xef76},
    Entry{"checkmark.circle.fill", "check_circle", 0xe86c},
    Entry{"xmark.circle.fill", "cancel", 0xe5c9},
    Entry{"square.and.arrow.up", "file_upload", 0xe2c6},
    Entry{"info.circle", "info_outline", 0xe88f},
    Entry{"xmark.octagon.fill", "dangerous", 0xe99a},
    Entry{"exclamationmark.triangle.fill", "warning", 0xe002},
    Entry{"line.3.horizontal.decrease.circle.fill", "filter_alt", 0xef4f},
    Entry{"line.3.horizontal.decrease.circle", "filter_list", 0xe152},
    // action row, file card and faces
    Entry{"slider.horizontal.3", "tune", 0xe429},
    Entry{"arrow.right", "arrow_forward", 0xe5c8},
    Entry{"doc.badge.plus", "note_add", 0xe89c},
    Entry{"doc", "description", 0xe873},
    Entry{"doc.fill", "insert_drive_file", 0xe24d},
    Entry{"exclamationmark.triangle", "warning_amber", 0xf083},
    Entry{"arrow.up.circle.fill", "arrow_circle_up", 0xf182},
    // notices
    Entry{"hand.raised", "back_hand", 0xe764},
    Entry{"hand.raised.slash", "do_not_touch", 0xf1b0},
    Entry{"questionmark.circle", "help_outline", 0xe8fd},
    Entry{"exclamationmark.circle", "error_outline", 0xe001},
    Entry{"cursorarrow.click", "ads_click", 0xe762},
    // chips
    Entry{"arrow.triangle.2.circlepath", "sync", 0xe627},
    Entry{"arrow.down.right.and.arrow.up.left", "close_fullscreen", 0xf1cf},
    Entry{"aspectratio", "aspect_ratio", 0xe85b},
    Entry{"location.slash", "location_off", 0xe0c7},
    Entry{"eye.slash", "visibility_off", 0xe8f5},
    Entry{"textformat", "text_fields", 0xe262},
    Entry{"square.2.layers.3d", "layers", 0xe53b},
    Entry{"paintpalette", "palette", 0xe40a},
    Entry{"doc.on.doc", "content_copy", 0xe14d},
    Entry{"doc.zipper", "folder_zip", 0xeb2c},
    // main window: sidebar, toolbar and the Fix files page
    Entry{"wand.and.sparkles", "auto_fix_high", 0xe663},
    Entry{"gearshape", "settings", 0xe8b8},
    Entry{"globe", "public", 0xe80b},
    Entry{"macwindow", "web_asset", 0xe069},
    Entry{"star", "star_border", 0xe83a},
    Entry{"plus", "add", 0xe145},
    Entry{"square.and.arrow.down", "file_download", 0xe2c4},
    Entry{"clock.arrow.circlepath", "history", 0xe889},
    // More-actions rows
    Entry{"photo.on.rectangle.angled", "photo_library", 0xe413},
    Entry{"dial.medium", "speed", 0xe9e4},
    Entry{"arrow.up.and.down.text.horizontal", "height", 0xea16},
    Entry{"rectangle.compress.vertical", "compress", 0xe94d},
    Entry{"arrow.triangle.merge", "call_merge", 0xe0b3},
    Entry{"doc.on.doc.fill", "file_copy", 0xe173},
    Entry{"scissors", "content_cut", 0xe14e},
    Entry{"rectangle.dashed", "crop_free", 0xe3c2},
    Entry{"printer.fill", "print", 0xe8ad},
    Entry{"rotate.right", "rotate_right", 0xe41a},
    Entry{"location.slash.fill", "location_off", 0xe0c7},
    Entry{"eye.slash.fill", "visibility_off", 0xe8f5},
    Entry{"textformat.abc", "abc", 0xeb94},
    Entry{"square.on.square", "filter_none", 0xe3e0},
    Entry{"paintpalette.fill", "palette", 0xe40a},
    // the welcome window's pictures
    Entry{"photo", "photo", 0xe410},
    Entry{"wifi", "wifi", 0xe63e},
    Entry{"battery.100percent", "battery_full", 0xe1a4},
    // tool screens
    Entry{"arrow.up.left.and.down.right.and.arrow.up.right.and.down.left", "open_in_full", 0xf1ce},
    Entry{"exclamationmark.circle.fill", "error", 0xe000},
    // settings pages (with globe, macwindow and star above)
    Entry{"minus.circle", "remove_circle_outline", 0xe15d},
    Entry{"app.dashed", "select_all", 0xe162},
};

const log::Logger logger("design");

}  // namespace

// The table is a compile-time constant, so the span stays valid for the whole run.
std::span<const Entry> table() { return entries; }

// Scans the table for an exact match. Names must be unique, as the first match wins, but
// codepoints need not be: location.slash and location.slash.fill both give 0xe0c7.
std::optional<char32_t> codepoint(std::string_view name) {
    for (const auto& entry : entries) {
        if (entry.name == name) return entry.codepoint;
    }
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    // Guards only the set of reported names. Known names return before this point and take no
    // lock, as the table never changes.
    const std::lock_guard lock(mutex);
    // The insertion succeeds only the first time a name is seen. Without this, a widget drawing an
    // unknown symbol would log an error at every repaint.
    if (reported.insert(std::string(name)).second) logger.error("no symbol named " + log::untrusted(name, 48));
    return std::nullopt;
}

QString fontFamily() {
    // Runs once, and a failure is kept as well: the empty name is returned from then on, with no
    // second attempt and no second log line. Qt's font database needs the application object, so
    // the first call must come after that is made.
    static const QString family = [] {
        // Registers the resources the font path below points into, so it has to run before the
        // font is loaded.
        initSymbolResources();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/design/MaterialIcons-Regular.ttf"));
        // A failed load gives the id -1, which has no families, so the one check below covers that
        // case too.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            logger.error("the symbol font could not be loaded");
            return QString();
        }
        return families.first();
    }();
    return family;
}

QFont font(double pixelSize) {
    QFont result(fontFamily());
    // Adding a half before truncating rounds to the nearest pixel: 13.4 gives 13 and 13.5 gives
    // 14. The lower limit of 1 is there because Qt refuses a pixel size of zero or less.
    result.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
    // Without this Qt would look in other fonts for a glyph this one lacks, and an unrelated
    // character could appear in place of the symbol.
    result.setStyleStrategy(QFont::NoFontMerging);
    return result;
}

void draw(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color, double pixelSize) {
    const auto glyph = codepoint(name);
    // An unknown name paints nothing and leaves the painter as it was; the lookup has already seen
    // to the logging.
    if (!glyph) return;
    // Paired with the restore below so that the symbol's font and pen do not leak into what the
    // caller paints next.
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    const char32_t text[] = {*glyph};
    // The length of 1 is needed because the array has no terminator. The rectangle only places the
    // glyph; its size comes from `pixelSize`, so nothing is scaled to fit.
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(text, 1));
    painter.restore();
}

}  // namespace vandrel::Symbols
