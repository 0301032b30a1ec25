#pragma once

// Our stand-in for the platform's settings: typed values under keys.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vandrel {

// A point in calendar time, as settings keep it (to the millisecond).
using SettingsDate = std::chrono::system_clock::time_point;

// Opaque bytes kept under a key (a tool's encoded settings).
struct SettingsData {
    std::string bytes;
    friend bool operator==(const SettingsData&, const SettingsData&) = default;
};

using SettingsValue = std::variant<bool, std::vector<std::string>, SettingsDate, SettingsData>;

// The user's settings: typed values under text keys, kept across runs. Every
// assignment reaches the store. A read of a key that holds nothing of the asked
// type answers the registered default of that type, if any; a value of another
// type never converts (a string is never a date, a lone string never an array).
// Registered defaults live in memory only and are never stored.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    void registerDefaults(const std::map<std::string, SettingsValue>& defaults);

    std::optional<bool> boolean(std::string_view key) const { return read<bool>(key); }
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const {
        return read<std::vector<std::string>>(key);
    }
    std::optional<SettingsDate> date(std::string_view key) const { return read<SettingsDate>(key); }
    std::optional<SettingsData> data(std::string_view key) const { return read<SettingsData>(key); }

    // What the store holds under `key`, defaults aside; absent for nothing or for a
    // value of none of the four types.
    virtual std::optional<SettingsValue> stored(std::string_view key) const = 0;
    virtual void set(const std::string& key, SettingsValue value) = 0;
    virtual void remove(const std::string& key) = 0;

private:
    template <class T>
    std::optional<T> read(std::string_view key) const {
        if (std::optional<SettingsValue> value = stored(key)) {
            if (const T* typed = std::get_if<T>(&*value)) return *typed;
        }
        if (auto found = defaults_.find(key); found != defaults_.end()) {
            if (const T* typed = std::get_if<T>(&found->second)) return *typed;
        }
        return std::nullopt;
    }

    std::map<std::string, SettingsValue, std::less<>> defaults_;
};

}  // namespace vandrel
