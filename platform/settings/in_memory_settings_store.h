#pragma once

// Settings held in memory, for tests.

#include <cstddef>
#include <map>
#include <string>

#include "platform/settings/settings_store.h"

namespace vandrel {

// Settings held in memory, for tests; counts every assignment and removal.
class InMemorySettingsStore final : public SettingsStore {
public:
    std::optional<SettingsValue> stored(std::string_view key) const override {
        auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void set(const std::string& key, SettingsValue value) override {
        ++writeCount_;
        values_.insert_or_assign(key, std::move(value));
    }
    void remove(const std::string& key) override {
        ++writeCount_;
        values_.erase(key);
    }

    bool contains(std::string_view key) const { return values_.find(key) != values_.end(); }
    std::size_t writeCount() const { return writeCount_; }

private:
    std::map<std::string, SettingsValue, std::less<>> values_;
    std::size_t writeCount_ = 0;
};

}  // namespace vandrel
