/*
 * Picks the mounted folders worth showing to a person out of the kernel's mount table.
 * `currentMounts` reads the table and `readMountInfo` turns each line it can use into a `Mount`;
 * `mountPlaces` then keeps those that `showsAsPlace` accepts. That decision goes by file system,
 * source and path first, and touches the disk only through the two functions in `PlaceViewer`, so
 * it can be made for any table and any viewer.
 */
#include "platform/file_panels/mount_places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/paths/paths.h"

namespace vandrel {
namespace {

// The kernel writes a space, a tab, a line break and a backslash in a folder's name as "\" and
// three octal digits.
std::string unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        // All three digits have to be there, or the backslash is copied as it is. For `\040` the
        // sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            text.push_back(
                static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            // Skips the digits; the loop itself steps over the backslash.
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

// The fields are views into `line` and still escaped. Splitting has to come before `unescaped`,
// because a space in a folder's name would otherwise look like the end of a field.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        // At the last field the search finds nothing, and the minimum turns that into the end of
        // the line.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// "id parent major:minor root mount-point options [optional fields…] - type source super-options"
std::optional<Mount> mountOf(std::string_view line) {
    const std::vector<std::string_view> fields = fieldsOf(line);
    constexpr std::size_t firstOptional = 6;
    // Six fixed fields, the separator, the type and the source make nine. This also keeps the
    // start of the search below inside the vector.
    if (fields.size() < firstOptional + 3) return std::nullopt;
    const auto separator = std::find(fields.begin() + firstOptional, fields.end(), "-");
    // The number of optional fields varies, so the type and the source are found by their distance
    // from the separator. In `40 1 8:17 / /media/a\040b rw shared:5 - ext4 /dev/sdb1 rw` it is
    // field 7, which makes `ext4` the type, `/dev/sdb1` the source and `/media/a b` the path.
    // Without a separator the distance is 0 and the line is refused.
    if (std::distance(separator, fields.end()) < 3 || fields[4].empty() || fields[4][0] != '/') return std::nullopt;
    return Mount{.path = unescaped(fields[4]),
                 .source = unescaped(separator[2]),
                 .fileSystem = unescaped(separator[1])};
}

bool isIn(std::string_view value, const auto& set) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// File systems only the system itself uses: its own views of the kernel and of memory, the layers
// of containers, cluster file systems.
bool isSystemFileSystem(std::string_view type) {
    static constexpr std::string_view types[] = {
        "adfs",       "afs",        "auto",      "autofs",   "autofs4", "cgroup",      "configfs", "cxfs",   "debugfs",
        "devfs",      "devpts",     "devtmpfs",  "ecryptfs", "fdescfs", "fusectl",     "gfs",      "gfs2",   "gpfs",
        "hugetlbfs",  "kernfs",     "linprocfs", "linsysfs", "lustre",  "lustre_lite", "mfs",      "mqueue", "ncpfs",
        "nfsd",       "nullfs",     "ocfs2",     "overlay",  "proc",    "procfs",      "pstore",   "ptyfs",  "rootfs",
        "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tmpfs",   "usbfs"};
    return isIn(type, types);
}

bool isSystemDevice(std::string_view source) {
    static constexpr std::string_view devices[] = {"none", "sunrpc", "devpts", "nfsd", "/dev/loop", "/dev/vn"};
    return isIn(source, devices);
}

// The system's own folders, and the folders that hold the mounts a person may see.
bool isSystemFolder(std::string_view path) {
    static constexpr std::string_view folders[] = {"/",
                                                   "/bin",
                                                   "/boot",
                                                   "/compat/linux/proc",
                                                   "/compat/linux/sys",
                                                   "/dev",
                                                   "/etc",
                                                   "/home",
                                                   "/lib",
                                                   "/lib64",
                                                   "/libexec",
                                                   "/live/cow",
                                                   "/live/image",
                                                   "/media",
                                                   "/mnt",
                                                   "/opt",
                                                   "/rescue",
                                                   "/root",
                                                   "/sbin",
                                                   "/srv",
                                                   "/tmp",
                                                   "/usr",
                                                   "/usr/X11R6",
                                                   "/usr/local",
                                                   "/usr/obj",
                                                   "/usr/ports",
                                                   "/usr/src",
                                                   "/usr/xobj",
                                                   "/var",
                                                   "/var/crash",
                                                   "/var/local",
                                                   "/var/log",
                                                   "/var/log/audit",
                                                   "/var/mail",
                                                   "/var/run",
                                                   "/var/tmp",
                                                   "/proc",
                                                   "/net",
                                                   "/sys"};
    // The list is matched by the whole path: `/media` is hidden while `/media/usb` is not. Only
    // the kernel's own trees are hidden with everything below them.
    return isIn(path, folders) || path.starts_with("/dev/") || path.starts_with("/proc/") ||
           path.starts_with("/sys/") || path.ends_with("/.gvfs");
}

std::string_view parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // A slash at the very start means the parent is the root: `/media` gives `/`, and `/media/usb`
    // gives `/media`.
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash);
}

}  // namespace

std::vector<Mount> readMountInfo(std::string_view table) {
    std::vector<Mount> mounts;
    while (!table.empty()) {
        const std::size_t end = std::min(table.find('\n'), table.size());
        // A line that does not parse is left out and the rest still count; the order of the table
        // is kept.
        if (std::optional<Mount> mount = mountOf(table.substr(0, end))) mounts.push_back(std::move(*mount));
        // A last line without a line break has `end` equal to the size, and the minimum keeps the
        // step from going past it.
        table.remove_prefix(std::min(end + 1, table.size()));
    }
    return mounts;
}

std::vector<Mount> currentMounts() {
    std::ifstream file("/proc/self/mountinfo");
    std::ostringstream table;
    // If the table can't be opened nothing is copied, and the result is an empty list rather than
    // an error.
    table << file.rdbuf();
    return readMountInfo(table.str());
}

PlaceViewer PlaceViewer::current() {
    // Slashes at the end are removed because `showsAsPlace` adds its own: `/home/anna/` would
    // otherwise become `/home/anna//`, which no mount path starts with.
    std::string home = paths::homeFolder().string();
    while (home.size() > 1 && home.ends_with('/')) home.pop_back();
    const passwd* entry = ::getpwuid(::getuid());
    return PlaceViewer{
        .home = std::move(home),
        .userName = entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "",
        .canEnter = [](const std::string& folder) { return ::access(folder.c_str(), R_OK | X_OK) == 0; },
        .isBlockDevice =
            [](const std::string& path) {
                struct stat status {};
                // `stat` follows links, so a source given as a link to a device counts as the
                // device.
                return ::stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
            },
    };
}

bool showsAsPlace(const Mount& mount, const PlaceViewer& viewer) {
    const std::string& path = mount.path;
    // These tests only compare text, so most of the table is settled before the disk is asked.
    if (isSystemFileSystem(mount.fileSystem) || isSystemDevice(mount.source) || isSystemFolder(path)) return false;
    // Mounted inside a hidden folder: kept out of sight on purpose.
    if (path.find("/.") != std::string::npos) return false;
    const std::string runMedia = "/run/media/" + viewer.userName + "/";
    if (path.starts_with("/media/") || (!viewer.userName.empty() && path.starts_with(runMedia))) {
        // Looked at no further than this: a network mount may block whoever looks into it.
        const std::string_view parent = parentOf(path);
        // Applies to a folder per user: for `/media/anna/usb` the parent `/media/anna` has to be
        // open to the viewer, which hides the drives of others. For `/media/usb` the parent is
        // `/media` and nothing is asked.
        if (parent.starts_with("/media/") && !viewer.canEnter(std::string(parent))) return false;
        // The order of the tests matters: the mount itself is entered only once its source is
        // known to be a block device. A share such as `server:/files` fails the first test and is
        // shown without a look inside, while a local drive the viewer can't enter is hidden.
        return !(mount.source.starts_with('/') && viewer.isBlockDevice(mount.source) && !viewer.canEnter(path));
    }
    // Elsewhere only mounts below the home folder are shown, so `/srv/data` is not. The added
    // slash keeps `/home/annabel/disk` from matching the home `/home/anna`.
    return path.starts_with(viewer.home + "/");
}

// Keeps the order of `mounts` and does not merge entries, so a folder that is listed twice is
// returned twice.
std::vector<Mount> mountPlaces(const std::vector<Mount>& mounts, const PlaceViewer& viewer) {
    std::vector<Mount> places;
    std::copy_if(mounts.begin(), mounts.end(), std::back_inserter(places),
                 [&](const Mount& mount) { return showsAsPlace(mount, viewer); });
    return places;
}

}  // namespace vandrel
