#pragma once

// Opening Vandrel at login, through the desktop's autostart entries.

#include <filesystem>
#include <system_error>

namespace vandrel {

// Opening Vandrel at login, through an XDG autostart entry that starts this
// program with "--background".
class AutostartEntry {
public:
    // `requiresApproval` is never the answer here: no system asks the user to approve
    // an autostart entry. Screens still tell it apart.
    enum class Status { notRegistered, enabled, requiresApproval };

    AutostartEntry(std::filesystem::path autostartFolder, std::filesystem::path executable);
    // <config>/autostart and the real path of the running executable.
    static AutostartEntry forThisProgram();

    // Writes the entry atomically (true) or removes it (false). A failure is logged
    // ("autostart entry change failed: ...", category "login") and returned.
    std::error_code setLaunchAtLogin(bool on) const;
    // Enabled when the entry parses, is neither hidden nor switched off, and starts
    // this executable.
    Status status() const;

    std::filesystem::path entryPath() const { return autostartFolder_ / "vandrel.desktop"; }

private:
    std::filesystem::path autostartFolder_;
    std::filesystem::path executable_;
};

}  // namespace vandrel
