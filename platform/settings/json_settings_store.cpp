#include "platform/settings/json_settings_store.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base64/base64.h"
#include "platform/files/atomic_write.h"
#include "platform/files/regular_file.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

namespace vandrel {
namespace {

using nlohmann::json;

const log::Logger logger("settings");

// Far more than any settings file holds; a larger file is damaged.
constexpr off_t largestFile = 8 * 1024 * 1024;
// Dates beyond the clock's range (about 2262) are damaged values.
constexpr double latestSeconds = 9.0e9;

constexpr std::string_view dateKey = "$date";
constexpr std::string_view dataKey = "$data";

enum class ReadOutcome { read, missing, unreadable, failed };

ReadOutcome readFile(const std::filesystem::path& path, std::string& bytes) {
    RegularFile file;
    if (std::error_code error = openRegularFile(path, file)) {
        if (error == std::errc::no_such_file_or_directory) return ReadOutcome::missing;
        logger.error("settings file can't be opened: " + error.message());
        return ReadOutcome::failed;
    }
    if (file.status.st_size > largestFile) return ReadOutcome::unreadable;
    if (std::error_code error = readUpTo(file.descriptor, static_cast<std::size_t>(file.status.st_size), bytes)) {
        logger.error("settings file can't be read: " + error.message());
        return ReadOutcome::failed;
    }
    return ReadOutcome::read;
}

std::optional<SettingsValue> decode(const json& value) {
    if (value.is_boolean()) return SettingsValue(value.get<bool>());
    if (value.is_array()) {
        std::vector<std::string> strings;
        for (const json& element : value) {
            if (!element.is_string()) return std::nullopt;
            strings.push_back(element.get<std::string>());
        }
        return SettingsValue(std::move(strings));
    }
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    if (auto date = value.find(dateKey); date != value.end() && date->is_number()) {
        const double seconds = date->get<double>();
        if (!std::isfinite(seconds) || std::fabs(seconds) > latestSeconds) return std::nullopt;
        return SettingsValue(SettingsDate(std::chrono::milliseconds(std::llround(seconds * 1000.0))));
    }
    if (auto data = value.find(dataKey); data != value.end() && data->is_string()) {
        std::optional<std::string> bytes = decodeBase64(data->get_ref<const std::string&>());
        if (!bytes) return std::nullopt;
        return SettingsValue(SettingsData{std::move(*bytes)});
    }
    return std::nullopt;
}

json encode(const SettingsValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* strings = std::get_if<std::vector<std::string>>(&value)) return *strings;
    if (const SettingsDate* date = std::get_if<SettingsDate>(&value)) {
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch());
        return json{{dateKey, static_cast<double>(milliseconds.count()) / 1000.0}};
    }
    const std::string& bytes = std::get<SettingsData>(value).bytes;
    std::string text;
    encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text);
    return json{{dataKey, std::move(text)}};
}

}  // namespace

JsonSettingsStore::JsonSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    std::string bytes;
    switch (readFile(file_, bytes)) {
        case ReadOutcome::read: {
            json parsed = json::parse(bytes, nullptr, false);
            if (parsed.is_object()) {
                document_ = std::move(parsed);
            } else {
                unreadable_ = true;
            }
            break;
        }
        case ReadOutcome::unreadable:
        case ReadOutcome::failed: unreadable_ = true; break;
        case ReadOutcome::missing: break;
    }
}

JsonSettingsStore::~JsonSettingsStore() { writer_.stop(); }

std::filesystem::path JsonSettingsStore::defaultFile() { return paths::configFolder() / "Vandrel" / "settings.json"; }

std::optional<SettingsValue> JsonSettingsStore::stored(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = document_.find(key);
    if (found == document_.end()) return std::nullopt;
    return decode(*found);
}

void JsonSettingsStore::set(const std::string& key, SettingsValue value) {
    std::lock_guard lock(mutex_);
    document_[key] = encode(value);
    changedLocked();
}

void JsonSettingsStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    document_.erase(key);
    changedLocked();
}

void JsonSettingsStore::releaseWrites() {
    std::lock_guard lock(mutex_);
    if (released_) return;
    released_ = true;
    if (unreadable_) {
        std::filesystem::path aside = file_;
        aside += ".unreadable";
        if (::rename(file_.c_str(), aside.c_str()) == 0) {
            logger.error("settings file unreadable, moved aside to " + aside.filename().string());
        } else {
            logger.error(std::string("settings file unreadable and can't be moved aside: ") + std::strerror(errno));
        }
    }
    if (changedWhileHeld_) changedLocked();
}

void JsonSettingsStore::flush() {
    writer_.sync([] {});
}

void JsonSettingsStore::changedLocked() {
    if (!released_) {
        changedWhileHeld_ = true;
        return;
    }
    const bool writeQueued = pending_.has_value();
    pending_ = document_.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    if (!writeQueued) writer_.post([this] { writePending(); });
}

void JsonSettingsStore::writePending() {
    std::string bytes;
    {
        std::lock_guard lock(mutex_);
        if (!pending_) return;
        bytes = std::move(*pending_);
        pending_.reset();
    }
    if (std::error_code error = paths::ensurePrivateFolder(file_.parent_path())) {
        logger.error("settings folder can't be made: " + error.message());
        return;
    }
    if (std::error_code error = files::writeAtomically(file_, bytes, 0600)) {
        logger.error("settings can't be written: " + error.message());
    }
}

}  // namespace vandrel
