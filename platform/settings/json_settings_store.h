#pragma once

// The settings file on disk.

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/async/serial_queue.h"
#include "platform/settings/settings_store.h"

namespace vandrel {

// The settings file: one JSON object whose members are Booleans, arrays of
// strings, dates as {"$date": <seconds since 1970>} and bytes as
// {"$data": "<base64>"}. Members of any other shape are kept as they are and
// read as absent.
//
// The file is read once, at construction. Nothing is written, and nothing on
// disk changes, until releaseWrites(): a second copy of the program builds its
// settings before it learns that another copy runs, and must leave the file as
// it was. From then on a background writer replaces the file atomically (mode
// 0600, folder 0700) after each change, one write for a burst of changes, one
// member a line. A settings file that is the person's own link to a file of
// theirs is written through, the link kept; any other link is left as it is and
// not written (logged). A file that is not a JSON object, or is nested deeper than any
// of ours, is damaged: it is moved aside on release to the first free of
// "<name>.unreadable", "<name>.unreadable.2", ... (never replacing one), logged,
// and its settings start empty. A file the user may not read is not damaged:
// it is logged and left as it is, and nothing is written over it this run.
// Members of no form of ours are written back as they were read only from a
// small, shallow file; a larger one loses them (logged). Safe to use from any
// thread.
class JsonSettingsStore final : public SettingsStore {
public:
    explicit JsonSettingsStore(std::filesystem::path file);
    ~JsonSettingsStore() override;  // finishes the writes already released
    JsonSettingsStore(const JsonSettingsStore&) = delete;
    JsonSettingsStore& operator=(const JsonSettingsStore&) = delete;

    // <config>/Vandrel/settings.json
    static std::filesystem::path defaultFile();

    std::optional<SettingsValue> stored(std::string_view key) const override;
    void set(const std::string& key, SettingsValue value) override;
    void remove(const std::string& key) override;

    void releaseWrites();
    // Waits until every change made so far is on disk (or its write failed).
    void flush();

    const std::filesystem::path& file() const { return file_; }

private:
    void changedLocked();
    void writePending();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json document_ = nlohmann::json::object();
    bool unreadable_ = false;
    bool released_ = false;
    bool changedWhileHeld_ = false;
    bool keepOff_ = false;  // the file is not ours to write this run
    bool writeQueued_ = false;
    std::size_t allowance_ = 0;  // bytes read, plus the size of every change since
    SerialQueue writer_{"vandrel.settings"};
};

}  // namespace vandrel
