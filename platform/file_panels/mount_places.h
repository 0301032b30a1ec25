#pragma once

// Which mounted file systems a file panel lists among its places. The desktop's own panels (GTK's,
// the file managers) list what GIO's volume monitor shows, by GIO's rule for a mount; ours follows
// the same rule, so that a file system the desktop keeps out of sight (the system's own, a
// program's private one) is no place here either.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// One mounted file system, as the kernel's mount table gives it.
struct Mount {
    std::string path;        // where it is mounted
    std::string source;      // its device, or a name ("tmpfs", "none") for a file system without one
    std::string fileSystem;  // its type ("ext4", "fuse.sshfs")
    friend bool operator==(const Mount&, const Mount&) = default;
};

// The mounts of a table in the kernel's mountinfo form, in its order: the folders' escapes (a space
// is "\040") read back, lines that cannot be read left out.
std::vector<Mount> readMountInfo(std::string_view table);
// This process's mounts; none when the table cannot be read.
std::vector<Mount> currentMounts();

// What the rule asks beyond the mount table: who looks, and what the file system lets them do.
struct PlaceViewer {
    std::string home;                                            // the home folder, without a trailing "/"
    std::string userName;                                        // the login name
    std::function<bool(const std::string& folder)> canEnter;     // may list and go into it
    std::function<bool(const std::string& path)> isBlockDevice;  // a disk or a partition of one
    // The person this program runs as, over the real file system.
    static PlaceViewer current();
};

// Whether a file panel lists `mount` as a place. Never a file system of the system's own (proc,
// tmpfs, overlay…), one from a system device ("none", a bare loop) or on a system folder ("/",
// "/usr", "/mnt", "/media" itself, anything under /dev, /proc or /sys), nor one inside a hidden
// folder. Of the rest, the ones under /media, under /run/media/<user> and inside the home folder;
// none elsewhere ("/mnt/backup", "/srv/data", another person's /run/media). Under /media, not one
// in a folder the viewer may not enter, nor a disk's mount the viewer may not enter.
bool showsAsPlace(const Mount& mount, const PlaceViewer& viewer);

// The mounts of `mounts` a file panel lists as places, in order.
std::vector<Mount> mountPlaces(const std::vector<Mount>& mounts, const PlaceViewer& viewer);

}  // namespace vandrel
