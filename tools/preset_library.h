#pragma once

// The batch tools' saved presets and their file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/recipe.h"
#include "platform/async/observer_list.h"
#include "tools/preset_texts.h"
#include "tools/presets.h"

namespace vandrel {

// The presets file. A file that cannot be decoded is moved aside, to the first
// free of "presets.json.bad", "presets.json.bad.2", ..., and nothing is ever
// deleted. A file that is there but cannot be read (too large, not a regular
// file, not permitted), or could not be moved aside, is left alone: the store
// then refuses every save (operation_canceled) rather than write over what the
// user may still need. Every such case is logged; the user hears of it only
// when a save fails.
class PresetStore {
public:
    explicit PresetStore(std::filesystem::path url) : url_(std::move(url)) {}
    // paths::appDataFolder() / "presets.json".
    static PresetStore atDefaultLocation();

    const std::filesystem::path& url() const { return url_; }

    // The presets in the file, every one a user preset; empty when there is no
    // file or it could not be used.
    std::vector<Preset> load();
    // Writes the user presets among `presets` in one atomic step (mode 0600),
    // making the folder first.
    std::error_code save(const std::vector<Preset>& presets) const;
    // False after a load that left an unusable file in place.
    bool isWritable() const { return isWritable_; }

private:
    std::filesystem::path url_;
    bool isWritable_ = true;
};

// The properties PresetLibrary announces to its observers.
enum class PresetLibraryProperty { user, lastError };

// The user's presets while the application runs, beside the built-in ones.
// Every add, rename and delete writes the whole list; a failed write keeps the
// change in memory and says so in `lastError` until a later write succeeds.
// Lives on the main executor.
class PresetLibrary : public Observable<PresetLibraryProperty> {
public:
    // What a failed save says, by its cause.
    static constexpr std::string_view saveFailure = presetTexts::saveFailure;
    static constexpr std::string_view unreadableFailure = presetTexts::unreadableFailure;
    static constexpr std::string_view inTheWayFailure = presetTexts::inTheWayFailure;
    static constexpr std::string_view forbiddenFailure = presetTexts::forbiddenFailure;

    using Property = PresetLibraryProperty;

    explicit PresetLibrary(PresetStore store);

    const std::vector<Preset>& user() const { return user_; }
    // Does not save.
    void setUser(std::vector<Preset> presets);
    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error);

    static const std::vector<Preset>& builtIns() { return BuiltInPresets::all(); }
    // The built-in presets, then the user's.
    std::vector<Preset> all() const;

    // A new user preset under a unique form of `name`, with the recipe's settings.
    Preset add(std::string_view name, const Recipe& recipe);
    // The trimmed name ("Preset" when blank), or the first of "name 2",
    // "name 3", ... that no other preset has, ignoring case.
    std::string uniqueName(std::string_view name, const std::optional<std::string>& leavingOut = std::nullopt) const;
    // Gives the user preset a unique new name; nothing for any other id.
    void rename(const std::string& id, std::string_view name);
    // Removes the user preset; nothing for any other id.
    void remove(const std::string& id);

    const PresetStore& store() const { return store_; }

private:
    void save();

    PresetStore store_;
    std::vector<Preset> user_;
    std::optional<std::string> lastError_;
};

}  // namespace vandrel
