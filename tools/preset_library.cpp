/*
 * Loads, changes and saves the user's presets. The library loads once when it is built, and each
 * add, rename or remove then replaces the list in memory and writes it out whole. Loading also
 * decides whether saving is allowed: the store refuses to write while a file it could not use is
 * still in place. A failed save is logged and becomes a message in lastError, chosen by its cause.
 */
#include "tools/preset_library.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/files/atomic_write.h"
#include "platform/files/move_aside.h"
#include "platform/files/regular_file.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/texts/text_format.h"
#include "platform/uuid/uuid.h"
#include "rules/letter_case.h"
#include "tools/tool_texts.h"

namespace vandrel {
namespace {

const log::Logger logger("presets");

// A presets file larger than this is not ours to load.
constexpr off_t maxFileBytes = 16 * 1024 * 1024;

// Missing and unreadable are kept apart because a missing file may be created by the next save,
// while an unreadable one must not be overwritten.
enum class Reading { missing, read, unreadable };

Reading readWhole(const std::filesystem::path& path, std::string& bytes) {
    RegularFile file;
    const std::error_code opened = openRegularFile(path, file);
    // Nothing there, also when a folder on the way is missing or is a file.
    if (opened == std::errc::no_such_file_or_directory || opened == std::errc::not_a_directory) return Reading::missing;
    if (opened == std::errc::invalid_argument) {
        logger.error("presets file is not a regular file (a folder, a device or a pipe), left as it is");
        return Reading::unreadable;
    }
    if (opened) {
        logger.error("presets file can't be opened, left as it is: " + opened.message());
        return Reading::unreadable;
    }
    // Turns away a file that is too large before any of it is read. Exactly 16777216 bytes is
    // still accepted.
    if (file.status.st_size > maxFileBytes) {
        logger.error("presets file is over 16 MB, left as it is");
        return Reading::unreadable;
    }
    bytes.clear();
    // Asks for one byte more than the limit, so a file that grew after its size was taken shows up
    // as too long instead of being cut off unnoticed at the limit.
    if (const std::error_code read = readUpTo(file.descriptor, static_cast<std::size_t>(maxFileBytes) + 1, bytes)) {
        logger.error("presets file can't be read, left as it is: " + read.message());
        return Reading::unreadable;
    }
    if (bytes.size() > static_cast<std::size_t>(maxFileBytes)) {
        logger.error("presets file grew over 16 MB while read, left as it is");
        return Reading::unreadable;
    }
    return Reading::read;
}

// Errors that mean something of the wrong kind sits on the path, such as a file where a folder is
// needed.
bool isInTheWay(std::error_code error) {
    return error == std::errc::not_a_directory || error == std::errc::file_exists ||
           error == std::errc::is_a_directory || error == std::errc::too_many_symbolic_link_levels;
}

bool isForbidden(std::error_code error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

}  // namespace

PresetStore PresetStore::atDefaultLocation() { return PresetStore(paths::appDataFolder() / "presets.json"); }

std::vector<Preset> PresetStore::load() {
    // Each load judges the file afresh, so an earlier refusal does not outlast its cause.
    isWritable_ = true;
    std::string bytes;
    switch (readWhole(url_, bytes)) {
        case Reading::missing: return {};
        case Reading::unreadable: isWritable_ = false; return {};
        case Reading::read: break;
    }
    auto decoded = decodePresets(bytes);
    if (auto* presets = std::get_if<std::vector<Preset>>(&decoded)) return std::move(*presets);
    // Moving the damaged file away frees its name, so the store stays writable and the next save
    // starts a new file. If the move fails, writing would destroy the damaged file, so saving is
    // turned off.
    const files::MovedAside moved = files::moveAside(url_, ".bad");
    if (moved.error) {
        logger.error("presets file damaged and can't be moved aside, left as it is: " + moved.error.message());
        isWritable_ = false;
    } else {
        logger.error("presets file damaged, moved aside to " + moved.to.filename().string());
    }
    return {};
}

std::error_code PresetStore::save(const std::vector<Preset>& presets) const {
    // Checked before the folder is made, so a refused save touches nothing on disk.
    if (!isWritable_) return std::make_error_code(std::errc::operation_canceled);
    if (const std::error_code made = paths::ensurePrivateFolder(url_.parent_path())) return made;
    return files::writeAtomically(url_, encodePresets(presets), 0600);
}

// ---- The library

PresetLibrary::PresetLibrary(PresetStore store) : store_(std::move(store)) { user_ = store_.load(); }

void PresetLibrary::setUser(std::vector<Preset> presets) { assign(user_, std::move(presets), Property::user); }

void PresetLibrary::setLastError(std::optional<std::string> error) {
    assign(lastError_, std::move(error), Property::lastError);
}

std::vector<Preset> PresetLibrary::all() const {
    std::vector<Preset> presets = builtIns();
    presets.insert(presets.end(), user_.begin(), user_.end());
    return presets;
}

// Names are compared in lower case against built-in and user presets alike. With "Web" and "web 2"
// taken, " WEB " is trimmed to "WEB", "WEB 2" is taken as well, and the result is "WEB 3".
std::string PresetLibrary::uniqueName(std::string_view name, const std::optional<std::string>& leavingOut) const {
    std::string base = trimmingWhiteSpace(name);
    if (base.empty()) base = presetTexts::unnamed;
    std::set<std::string> taken;
    for (const Preset& preset : all()) {
        // A preset being renamed must not collide with itself, or saving it under its present name
        // would add a number.
        if (leavingOut && preset.id == *leavingOut) continue;
        taken.insert(letter_case::lowercased(preset.name));
    }
    if (!taken.contains(letter_case::lowercased(base))) return base;
    // Ends because the set of taken names is finite and each number gives a new candidate.
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = texts::format(presetTexts::numberedName,
                                              {{"name", base}, {"number", std::to_string(n)}});
        if (!taken.contains(letter_case::lowercased(candidate))) return candidate;
    }
}

// The preset is returned and stays in the list even when the save fails; the failure shows up in
// lastError.
Preset PresetLibrary::add(std::string_view name, const Recipe& recipe) {
    Preset preset{makeUUID(), uniqueName(name), false, PresetSettings(recipe)};
    std::vector<Preset> presets = user_;
    presets.push_back(preset);
    setUser(std::move(presets));
    save();
    return preset;
}

void PresetLibrary::rename(const std::string& id, std::string_view name) {
    // Searches the user's list alone, so the id of a built-in preset finds nothing and changes
    // nothing.
    const auto found = std::find_if(user_.begin(), user_.end(), [&](const Preset& preset) { return preset.id == id; });
    if (found == user_.end()) return;
    std::vector<Preset> presets = user_;
    // The copy has the same order as user_, so the position found there is valid here.
    presets[static_cast<std::size_t>(found - user_.begin())].name = uniqueName(name, id);
    setUser(std::move(presets));
    save();
}

void PresetLibrary::remove(const std::string& id) {
    const auto found = std::find_if(user_.begin(), user_.end(), [&](const Preset& preset) { return preset.id == id; });
    if (found == user_.end()) return;
    std::vector<Preset> presets = user_;
    presets.erase(presets.begin() + (found - user_.begin()));
    setUser(std::move(presets));
    save();
}

// Writes the list as it is in memory, so callers set it first. A success clears the message of an
// earlier failure.
void PresetLibrary::save() {
    const std::error_code error = store_.save(user_);
    if (!error) return setLastError(std::nullopt);
    logger.error("presets can't be saved: " + error.message());
    // Asked before the error itself is examined: a refused save returns operation_canceled, which
    // neither group below contains, and it would end up with the general message.
    if (!store_.isWritable()) return setLastError(std::string(unreadableFailure));
    if (isInTheWay(error)) return setLastError(std::string(inTheWayFailure));
    if (isForbidden(error)) return setLastError(std::string(forbiddenFailure));
    setLastError(std::string(saveFailure));
}

}  // namespace vandrel
