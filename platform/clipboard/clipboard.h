#pragma once

// The desktop's clipboard, behind a small interface of ours.

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel {

// The desktop's clipboard, as the screens use it: files to paste in a file
// manager or another program, or plain text. Each write replaces what the
// clipboard held and tells whether the clipboard took it.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Absolute paths, in order.
    virtual bool writeFiles(const std::vector<std::filesystem::path>& files) = 0;
    virtual bool writeText(const std::string& text) = 0;
};

}  // namespace vandrel
