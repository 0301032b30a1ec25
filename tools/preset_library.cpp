#include "tools/preset_library.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/files/atomic_write.h"
#include "platform/files/regular_file.h"
#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"
#include "rules/letter_case.h"
#include "tools/tool_texts.h"

namespace vandrel {
namespace {

// A presets file larger than this is not ours to load.
constexpr off_t maxFileBytes = 16 * 1024 * 1024;

enum class Reading { missing, read, unreadable };

Reading readWhole(const std::filesystem::path& path, std::string& bytes) {
    RegularFile file;
    const std::error_code opened = openRegularFile(path, file);
    // Nothing there, also when a folder on the way is missing or is a file.
    if (opened == std::errc::no_such_file_or_directory || opened == std::errc::not_a_directory) return Reading::missing;
    if (opened || file.status.st_size > maxFileBytes) return Reading::unreadable;
    bytes.clear();
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(file.descriptor.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return Reading::unreadable;
        if (count == 0) return Reading::read;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > static_cast<std::size_t>(maxFileBytes)) return Reading::unreadable;
    }
}

// Moves the file to the first free backup name, never replacing anything.
bool moveAside(const std::filesystem::path& path) {
    for (int n = 1; n <= 1000; ++n) {
        std::filesystem::path backup = path;
        backup += n == 1 ? ".bad" : ".bad." + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

PresetStore PresetStore::atDefaultLocation() { return PresetStore(paths::appDataFolder() / "presets.json"); }

std::vector<Preset> PresetStore::load() {
    isWritable_ = true;
    std::string bytes;
    switch (readWhole(url_, bytes)) {
        case Reading::missing: return {};
        case Reading::unreadable: isWritable_ = false; return {};
        case Reading::read: break;
    }
    auto decoded = decodePresets(bytes);
    if (auto* presets = std::get_if<std::vector<Preset>>(&decoded)) return std::move(*presets);
    if (!moveAside(url_)) isWritable_ = false;
    return {};
}

std::error_code PresetStore::save(const std::vector<Preset>& presets) const {
    if (!isWritable_) return std::make_error_code(std::errc::file_exists);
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

std::string PresetLibrary::uniqueName(std::string_view name, const std::optional<std::string>& leavingOut) const {
    std::string base = trimmingWhiteSpace(name);
    if (base.empty()) base = "Preset";
    std::set<std::string> taken;
    for (const Preset& preset : all()) {
        if (leavingOut && preset.id == *leavingOut) continue;
        taken.insert(letter_case::lowercased(preset.name));
    }
    if (!taken.contains(letter_case::lowercased(base))) return base;
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!taken.contains(letter_case::lowercased(candidate))) return candidate;
    }
}

Preset PresetLibrary::add(std::string_view name, const Recipe& recipe) {
    Preset preset{makeUUID(), uniqueName(name), false, PresetSettings(recipe)};
    std::vector<Preset> presets = user_;
    presets.push_back(preset);
    setUser(std::move(presets));
    save();
    return preset;
}

void PresetLibrary::rename(const std::string& id, std::string_view name) {
    const auto found = std::find_if(user_.begin(), user_.end(), [&](const Preset& preset) { return preset.id == id; });
    if (found == user_.end()) return;
    std::vector<Preset> presets = user_;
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

void PresetLibrary::save() {
    if (store_.save(user_)) {
        setLastError(std::string(saveFailure));
    } else {
        setLastError(std::nullopt);
    }
}

}  // namespace vandrel
