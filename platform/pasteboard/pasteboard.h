#pragma once

// Our stand-in for the platform's pasteboard: the desktop's clipboard.

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel {

// The desktop's clipboard, as the screens use it: files to paste in a file
// manager or another program, or plain text. Each write replaces what the
// clipboard held and tells whether the clipboard took it.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Absolute paths, in order.
    virtual bool writeFiles(const std::vector<std::filesystem::path>& files) = 0;
    virtual bool writeText(const std::string& text) = 0;
};

}  // namespace vandrel
