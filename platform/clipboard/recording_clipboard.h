#pragma once

// A clipboard that records, for tests.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/clipboard/clipboard.h"

namespace vandrel {

// A clipboard for tests: keeps the last write and every write in order, and
// refuses writes while `refuses` is set (the clipboard then keeps what it had).
class RecordingClipboard final : public Clipboard {
public:
    using Files = std::vector<std::filesystem::path>;
    using Contents = std::variant<std::monostate, Files, std::string>;

    bool refuses = false;
    Contents contents;
    std::vector<Contents> writes;

    bool writeFiles(const Files& files) override { return record(files); }
    bool writeText(const std::string& text) override { return record(text); }

    const Files* files() const { return std::get_if<Files>(&contents); }
    const std::string* text() const { return std::get_if<std::string>(&contents); }

private:
    bool record(Contents value) {
        writes.push_back(value);
        if (refuses) return false;
        contents = std::move(value);
        return true;
    }
};

}  // namespace vandrel
