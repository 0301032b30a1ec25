#include "platform/settings/json_settings_store.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/base64/base64.h"
#include "platform/files/atomic_write.h"
#include "platform/files/move_aside.h"
#include "platform/files/regular_file.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/settings/bounded_json.h"

namespace vandrel {
namespace {

using nlohmann::json;

const log::Logger logger("settings");

// Far more than any settings file holds; a larger or deeper file is damaged.
constexpr off_t largestFile = 8 * 1024 * 1024;
// Members of no form of ours are written back only from a file this small and
// shallow; from a larger or deeper one they are dropped.
constexpr std::size_t largestCopiedThrough = 64 * 1024;
constexpr int deepestCopiedThrough = 32;
// Dates beyond the clock's range (about 2262) are damaged values.
constexpr double latestSeconds = 9.0e9;

constexpr std::string_view dateKey = "$date";
constexpr std::string_view dataKey = "$data";

enum class ReadOutcome { read, missing, forbidden, unreadable, failed };

ReadOutcome readFile(const std::filesystem::path& path, std::string& bytes) {
    RegularFile file;
    if (std::error_code error = openRegularFile(path, file)) {
        if (error == std::errc::no_such_file_or_directory) return ReadOutcome::missing;
        if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
            return ReadOutcome::forbidden;
        }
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

std::optional<SettingsValue> decode(const json& value);

// The settings object of the file, or nothing for a damaged one. Members of no
// form of ours are dropped from a large or deep file, with a log line.
std::optional<json> parseDocument(const std::string& bytes) {
    std::optional<bounded_json::Parsed> parsed = bounded_json::parse(bytes);
    if (!parsed || !parsed->document.is_object()) return std::nullopt;
    json& document = parsed->document;
    if (bytes.size() <= largestCopiedThrough && parsed->deepest <= deepestCopiedThrough) return document;
    std::size_t dropped = 0;
    for (auto member = document.begin(); member != document.end();) {
        if (decode(*member)) {
            ++member;
        } else {
            member = document.erase(member);
            ++dropped;
        }
    }
    if (dropped > 0) {
        logger.error("settings file large or deeply nested, dropped " + std::to_string(dropped) +
                     " members of unknown form");
    }
    return document;
}

// One member a line, each value without line breaks: what is written grows
// with what was read, never with the square of its depth.
std::string render(const json& document) {
    if (document.empty()) return "{}\n";
    std::string text = "{\n";
    bool first = true;
    for (const auto& [name, value] : document.items()) {
        if (!first) text += ",\n";
        first = false;
        text += "  ";
        text += json(name).dump(-1, ' ', false, json::error_handler_t::replace);
        text += ": ";
        text += value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    text += "\n}\n";
    return text;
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
            if (std::optional<json> parsed = parseDocument(bytes)) {
                document_ = std::move(*parsed);
                allowance_ = bytes.size();
            } else {
                unreadable_ = true;
            }
            break;
        }
        case ReadOutcome::forbidden:
            // Not damaged: the user may mean to keep it from us, or will set its
            // permissions right. It stays as it is and nothing is written over it.
            logger.error("settings file can't be read (permission denied), left as it is; running on defaults");
            keepOff_ = true;
            break;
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
    json encoded = encode(value);
    // The member's line: indent, quotes, ": ", ",\n".
    allowance_ += key.size() + encoded.dump(-1, ' ', false, json::error_handler_t::replace).size() + 8;
    document_[key] = std::move(encoded);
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
        const files::MovedAside moved = files::moveAside(file_, ".unreadable");
        if (!moved.error) {
            logger.error("settings file unreadable, moved aside to " + moved.to.filename().string());
        } else if (moved.error != std::errc::no_such_file_or_directory) {
            // Written over, it would be lost.
            logger.error("settings file unreadable and can't be moved aside, left as it is: " + moved.error.message());
            keepOff_ = true;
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
    if (keepOff_) return;
    // The text is made by the writer, off the caller's thread.
    if (!writeQueued_) writer_.post([this] { writePending(); });
    writeQueued_ = true;
}

void JsonSettingsStore::writePending() {
    std::string bytes;
    {
        std::lock_guard lock(mutex_);
        if (!writeQueued_) return;
        writeQueued_ = false;
        bytes = render(document_);
        // Never more than was read plus what changed: a file read in its most
        // compact form is written back so.
        if (bytes.size() > allowance_ + 4)
            bytes = document_.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    if (std::error_code error = paths::ensurePrivateFolder(file_.parent_path())) {
        logger.error("settings folder can't be made: " + error.message());
        return;
    }
    std::filesystem::path target;
    if (std::error_code error = paths::fileToWrite(file_, target)) {
        logger.error("settings file is a link that is not followed, left as it is: " + error.message());
        return;
    }
    if (std::error_code error = files::writeAtomically(target, bytes, 0600)) {
        logger.error("settings can't be written: " + error.message());
    }
}

}  // namespace vandrel
