/*
 * Turns starting at login on and off by writing or removing a desktop entry in the autostart
 * folder, and reads it back to tell the state. Nothing is remembered here: status reads the file
 * on each call, so changes made by other programs count too. The entry counts as on if it isn't
 * switched off and its command leads to this executable.
 */
#include "app/state/autostart_entry.h"

#include <unistd.h>

#include <cerrno>

#include "platform/desktop_entry/desktop_entry.h"
#include "platform/files/atomic_write.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

namespace vandrel {
namespace {

const log::Logger logger("login");

constexpr std::string_view group = DesktopFile::entryGroup;

std::error_code writeEntry(const std::filesystem::path& folder, const std::filesystem::path& path,
                           const std::filesystem::path& executable) {
    std::error_code error;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) return error;
    // Starts from an empty entry, so a "Hidden" key left in the old file is gone once this one
    // replaces it.
    DesktopFile entry;
    entry.setString(group, "Type", "Application");
    entry.setString(group, "Name", "Vandrel");
    entry.setString(group, "Exec", joinExec({executable.string(), "--background"}));
    entry.setString(group, "X-GNOME-Autostart-enabled", "true");
    // The file is replaced as a whole, so a reader doesn't meet a half-written entry.
    return files::writeAtomically(path, entry.text(), 0644);
}

std::error_code removeEntry(const std::filesystem::path& path) {
    // A file that isn't there is already the wanted result, so turning it off twice succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {errno, std::generic_category()};
    return {};
}

std::filesystem::path realPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    // A path that can't be resolved, such as that of a removed program, is returned unchanged and
    // can still be compared.
    return error ? path : real;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path autostartFolder, std::filesystem::path executable)
    : autostartFolder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

AutostartEntry AutostartEntry::forThisProgram() {
    // The link is resolved now, because /proc/self/exe written into the entry would mean whichever
    // process reads it.
    return AutostartEntry(paths::configFolder() / "autostart", realPath("/proc/self/exe"));
}

std::error_code AutostartEntry::setLaunchAtLogin(bool on) const {
    std::error_code error = on ? writeEntry(autostartFolder_, entryPath(), executable_) : removeEntry(entryPath());
    if (error) logger.error("autostart entry change failed: " + error.message());
    return error;
}

AutostartEntry::Status AutostartEntry::status() const {
    const std::optional<DesktopFile> entry = DesktopFile::read(entryPath());
    // A missing key gives an empty optional, which equals neither true nor false. So an entry
    // without these keys counts as on, and just an explicit Hidden=true or enabled=false turns it
    // off.
    if (!entry || entry->boolean(group, "Hidden") == true ||
        entry->boolean(group, "X-GNOME-Autostart-enabled") == false) {
        return Status::notRegistered;
    }
    const std::optional<std::string> exec = entry->string(group, "Exec");
    const auto arguments = exec ? splitExec(*exec) : std::nullopt;
    // Covers a missing Exec as well as one that can't be split.
    if (!arguments) return Status::notRegistered;
    const std::vector<std::string> command = expandFieldCodes(*arguments, {});
    // Both sides are resolved, so an entry that names a link to this program matches, while one
    // for a copy elsewhere doesn't.
    if (command.empty() || realPath(command.front()) != realPath(executable_)) return Status::notRegistered;
    return Status::enabled;
}

}  // namespace vandrel
