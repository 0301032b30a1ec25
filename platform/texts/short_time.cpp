/*
 * Turns a wall-clock time into text through ICU, making a new formatter on each call from the
 * default locale and time zone.
 */
#include "platform/texts/short_time.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

namespace vandrel::texts {

std::string shortTime(WallTime time) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!format) return {};
    // UDate counts milliseconds since the epoch, so finer parts are cut off.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds.count()), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace vandrel::texts
