#pragma once

// The words the Fix files page and the batch tools show when saving or copying their results fails
// or a result has expired, in one place so that both say the same.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/file_facts.h"
#include "platform/texts/text_format.h"
#include "results/result_exporter.h"
#include "rules/core_texts.h"
#include "tools/tool_texts.h"

namespace vandrel::handOverTexts {

inline constexpr std::string_view saveFailedTitle = "Couldn't save the files";
inline constexpr std::string_view saveFailedMessage =
    "Check that the folder has room and that you can write to it, then try Save again or choose another place.";
inline constexpr std::string_view originalRefusedMessage =
    "That file is one of the originals being fixed, and Vandrel never writes over an original. Choose another name "
    "or place.";
inline constexpr std::string_view sourceChangedMessage =
    "The file changed while it was being saved, so the copy was not kept. Wait until the program changing it has "
    "finished, then try Save again.";
// Originals that were written, truncated or replaced after they were checked: nothing of them
// went out, and they are checked again so that the page shows what they are now.
inline constexpr std::string_view oneChangedMessage =
    "\u201C{name}\u201D changed after Vandrel checked it. Vandrel has checked it again: look at what it shows "
    "now, then try again.";
inline constexpr std::string_view severalChangedMessage =
    "{names} changed after Vandrel checked them. Vandrel has checked them again: look at what it shows now, then "
    "try again.";
inline constexpr std::string_view noRoomMessage =
    "The disk is full. Make room, then try Save again or choose another place.";
inline constexpr std::string_view notAllowedMessage =
    "You can't write to that folder. Choose another place, then try Save again.";
// The sentence for the file of this name that could not be read, with this source error: the file
// is named and why, as every page says it, never the destination blamed.
inline std::string cantReadMessageFor(std::string_view name, std::error_code error) {
    return cantReadText(name, unreadableFor(error.value()));
}

// The sentences for the files that could not be read, one after the other.
inline std::string cantReadMessageFor(const std::vector<ResultExporter::ExportFailure>& unreadable) {
    std::string message;
    for (const ResultExporter::ExportFailure& file : unreadable) {
        if (!message.empty()) message += ' ';
        message += cantReadMessageFor(file.name, file.error);
    }
    return message;
}

// The alert's sentences for the originals of these names, which changed after they were checked.
inline std::string changedMessageFor(const std::vector<std::string>& names) {
    if (names.size() == 1) return texts::format(oneChangedMessage, {{"name", names.front()}});
    std::vector<std::string> quoted;
    for (const std::string& name : names) quoted.push_back("\u201C" + name + "\u201D");
    return texts::format(severalChangedMessage,
                         {{"names", texts::list(quoted, "{list}, {item}", "{list} and {item}")}});
}

// The alert's message for a save that failed for `cause`, after `saved` of `total` files were saved.
inline std::string saveFailedMessageFor(std::string_view cause, std::size_t saved, std::size_t total) {
    if (saved == 0) return std::string(cause);
    return texts::format("Saved {saved} of {total} files. {cause}",
                         {{"saved", std::to_string(saved)}, {"total", std::to_string(total)}, {"cause", cause}});
}

// The alert's message for a save of the file `name` that failed with `error`,
// after `saved` of `total` files were saved: the cause where it is known, else
// the general advice.
inline std::string saveFailedMessageFor(std::error_code error, std::string_view name, std::size_t saved = 0,
                                        std::size_t total = 1) {
    if (error.category() == ResultExporter::sourceErrors()) {
        return saveFailedMessageFor(cantReadMessageFor(name, error), saved, total);
    }
    std::string_view cause = saveFailedMessage;
    if (error == ResultExporter::originalRefused()) {
        cause = originalRefusedMessage;
    } else if (error == ResultExporter::sourceChanged()) {
        cause = sourceChangedMessage;
    } else if (error == std::errc::no_space_on_device || error.value() == EDQUOT) {
        cause = noRoomMessage;
    } else if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
               error == std::errc::read_only_file_system) {
        cause = notAllowedMessage;
    }
    return saveFailedMessageFor(cause, saved, total);
}

// The Save button's title and spoken name, for one file and for several.
inline constexpr std::string_view saveOne = "Save\u2026";
inline constexpr std::string_view saveAll = "Save All\u2026";
inline constexpr std::string_view saveOneSpoken = "Save file";
inline constexpr std::string_view saveAllSpoken = "Save all files";

inline constexpr std::string_view copyFailedTitle = "Couldn't copy the files";
inline constexpr std::string_view copyFailedMessage = "Try Copy again. If it still fails, use Save… instead.";
inline constexpr std::string_view dragFailedTitle = "Couldn't drag the files";
inline constexpr std::string_view expiredNotice = toolTexts::expiredNotice;

}  // namespace vandrel::handOverTexts
