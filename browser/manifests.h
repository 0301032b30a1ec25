#pragma once

// The native-messaging manifest "app.vandrel.browser.json" that lets each installed
// browser start the helper as host "app.vandrel.browser" for our extension: written,
// checked, repaired and removed.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_kind.h"

namespace vandrel {

namespace ExtensionIDs {
// The extension's identifiers allowed to talk to the host; the first is the store's.
const std::vector<std::string>& allowed();
}  // namespace ExtensionIDs

struct BrowserConnections {
    inline static constexpr std::string_view hostName = "app.vandrel.browser";
    inline static constexpr std::string_view manifestFileName = "app.vandrel.browser.json";

    enum class Result { written, unchanged, browserNotFound, failed };
    enum class Link { current, needsRepair, browserNotFound };

    std::filesystem::path configFolder;  // the folder the browsers' data folders lie in
    std::filesystem::path helperPath;    // absolute path of the helper executable
    std::vector<std::string> extensionIDs;

    // Writes every present browser's manifest whose bytes differ from the current
    // ones. Only a missing NativeMessagingHosts folder is created, never a browser's
    // own folder. Blocking file work.
    std::map<BrowserKind, Result> installAll() const;

    Link link(BrowserKind kind) const;

    // Removes our manifest file from every browser; folders and other files stay.
    void removeAll() const;

    bool hasBrowser(BrowserKind kind) const;

    // The manifest's bytes; absent when the helper path is not absolute or does not exist.
    std::optional<std::string> manifestData() const;

    std::filesystem::path manifestPath(BrowserKind kind) const;
};

}  // namespace vandrel
