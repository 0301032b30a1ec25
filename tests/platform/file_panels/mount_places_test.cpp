/*
 * Checks how the kernel's mount table is read and which of its mounts are shown as places.
 * readMountInfo turns the text into Mount values, showsAsPlace judges one of them for a given
 * PlaceViewer, and mountPlaces applies that rule to a whole table. Most of this runs on made-up
 * lines and a made-up person, so the results don't depend on the machine. The last test compares
 * the outcome for the real mounts with GIO's own choice.
 */
#include "platform/file_panels/mount_places.h"

#include <gio/gunixmounts.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vandrel {
namespace {

// A line of the kernel's mount table for a file system of `type` from `source` on `folder`, as
// mounted with `options`.
std::string line(const std::string& folder, const std::string& type, const std::string& source,
                 const std::string& options = "rw,relatime") {
    // The options stand both before and after the dash, so a mount given as "ro" is read-only in
    // both places. `folder` and `source` are inserted as they are and must already have their
    // spaces escaped.
    return "40 27 8:17 / " + folder + " " + options + " shared:1 - " + type + " " + source + " " + options + "\n";
}

TEST(MountTable, ReadsEachMountsFolderSourceAndTypeWithItsEscapes) {
    // The number of fields before the lone dash varies, from none after the options to "shared:7
    // master:2", so type and source have to be located from the dash. The table writes special
    // characters in octal: \040 is 32, a space, and \134 is 92, a backslash.
    const std::string table =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
        "28 27 0:25 / /mnt/tools/python ro,nosuid - tmpfs tools_unavailable ro,size=4k\n"
        "90 27 8:33 / /media/ann/My\\040Disk rw shared:7 master:2 - exfat /dev/sdc1 rw\n"
        "91 27 0:50 / /home/ann/back\\134slash rw - fuse.sshfs ann@host:/a\\040b rw\n"
        "not a mount line\n"
        "92 27 8:1 / relative rw - ext4 /dev/sda1 rw\n"
        "93 27 8:1 / /short rw -\n"
        "94 27 8:2 / /no-line-end rw - ext4 /dev/sda2 rw";
    // Six of the nine lines remain. Dropped are the one that is no mount line, the one with a
    // relative folder and the one that ends after its dash. The last line counts even without a
    // line end.
    EXPECT_EQ(readMountInfo(table), (std::vector<Mount>{
                                        {"/proc", "proc", "proc"},
                                        {"/", "/dev/vda", "ext4"},
                                        {"/mnt/tools/python", "tools_unavailable", "tmpfs"},
                                        {"/media/ann/My Disk", "/dev/sdc1", "exfat"},
                                        {"/home/ann/back\\slash", "ann@host:/a b", "fuse.sshfs"},
                                        {"/no-line-end", "/dev/sda2", "ext4"},
                                    }));
    EXPECT_TRUE(readMountInfo("").empty());
}

// The desktop's rule for which mounts are places, over a table with one mount of each kind.
TEST(MountPlaces, FollowTheDesktopsRule) {
    // canEnter compares whole paths: it refuses "/media/bob" itself, but would say yes to
    // "/media/bob/USB".
    const std::set<std::string> closed = {"/media/bob", "/media/ann/Locked"};
    // A made-up viewer in place of the current user; only sources beginning with /dev/sd pass for
    // block devices.
    const PlaceViewer ann{
        .home = "/home/ann",
        .userName = "ann",
        .canEnter = [&](const std::string& folder) { return !closed.contains(folder); },
        .isBlockDevice = [](const std::string& path) { return path.starts_with("/dev/sd"); },
    };
    struct Case {
        std::string line;
        bool place;
    };
    // The lines for "annie" begin like ann's own folders, so a comparison has to stop at a whole
    // path component. The two mounts on /media/ann/Locked differ in type and source: the disk is
    // left out because the folder is closed, the network share is shown all the same.
    const std::vector<Case> cases = {
        // Where the desktop mounts a person's disks, and file systems mounted in the home folder.
        {line("/media/ann/USB", "vfat", "/dev/sdb1"), true},
        {line("/media/Backup", "ext4", "/dev/sdd1"), true},
        {line("/run/media/ann/Photos", "exfat", "/dev/sdc1"), true},
        {line("/media/ann/CD", "iso9660", "/dev/sr0", "ro,nosuid"), true},
        {line("/media/ann/Share", "nfs4", "server:/share"), true},
        {line("/home/ann/Remote", "fuse.sshfs", "ann@host:"), true},
        // Nowhere else, however it is mounted: a read-only system mount in /mnt is none.
        {line("/mnt/sandboxing/tools/python", "tmpfs", "tools_unavailable", "ro,nosuid,nodev"), false},
        {line("/mnt/backup", "ext4", "/dev/sde1"), false},
        {line("/srv/data", "xfs", "/dev/sdf1"), false},
        {line("/run/media/bob/Photos", "exfat", "/dev/sdg1"), false},
        {line("/run/media/annie/Photos", "exfat", "/dev/sdg2"), false},
        {line("/home/annie/Remote", "fuse.sshfs", "annie@host:"), false},
        {line("/home/ann", "ext4", "/dev/sdh1"), false},
        // The system's own folders and file systems.
        {line("/", "ext4", "/dev/vda"), false},
        {line("/boot", "ext4", "/dev/vda1"), false},
        {line("/home", "ext4", "/dev/vdb"), false},
        {line("/media", "tmpfs", "tmpfs"), false},
        {line("/mnt", "ext4", "/dev/sdi1"), false},
        {line("/proc", "proc", "proc"), false},
        {line("/sys/fs/cgroup/unified", "cgroup2", "cgroup2"), false},
        {line("/dev/shm", "tmpfs", "tmpfs"), false},
        {line("/home/ann/.gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"), false},
        {line("/media/ann/Scratch", "tmpfs", "tmpfs"), false},
        {line("/media/ann/Layer", "overlay", "overlay"), false},
        {line("/media/ann/Bind", "ext4", "none"), false},
        {line("/media/ann/Image", "iso9660", "/dev/loop"), false},
        // Inside a hidden folder, and where the person may not go.
        {line("/home/ann/.cache/doc", "fuse.portal", "portal"), false},
        {line("/media/ann/.snapshot", "ext4", "/dev/sdj1"), false},
        {line("/media/bob/USB", "vfat", "/dev/sdk1"), false},
        {line("/media/ann/Locked", "ext4", "/dev/sdl1"), false},
        {line("/media/ann/Locked", "nfs", "server:/locked"), true},
    };
    for (const Case& c : cases) {
        const std::vector<Mount> mounts = readMountInfo(c.line);
        // Stops here if a line was not read, since front() on an empty vector is undefined.
        ASSERT_EQ(mounts.size(), 1u) << c.line;
        EXPECT_EQ(showsAsPlace(mounts.front(), ann), c.place) << c.line;
    }

    // The same lines again as a single table: the places must keep the table's order, and the
    // lines that are no places must not disturb their neighbours.
    std::string table;
    for (const Case& c : cases) table += c.line;
    std::vector<std::string> places;
    for (const Mount& mount : mountPlaces(readMountInfo(table), ann)) places.push_back(mount.path);
    EXPECT_EQ(places,
              (std::vector<std::string>{"/media/ann/USB", "/media/Backup", "/run/media/ann/Photos", "/media/ann/CD",
                                        "/media/ann/Share", "/home/ann/Remote", "/media/ann/Locked"}));
}

// On this machine's own mounts, the places are the mounts GIO would show.
TEST(MountPlaces, AreTheMountsGioShowsOnThisMachine) {
    std::vector<std::string> gio;
    GList* entries = g_unix_mounts_get(nullptr);
    for (GList* entry = entries; entry; entry = entry->next) {
        auto* mount = static_cast<GUnixMountEntry*>(entry->data);
        // The path belongs to the entry, so it is copied into a string before the list is freed
        // below.
        if (g_unix_mount_guess_should_display(mount)) gio.emplace_back(g_unix_mount_get_mount_path(mount));
    }
    // Frees the entries along with the list; the cast is needed because g_unix_mount_free takes a
    // typed pointer.
    g_list_free_full(entries, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    const std::vector<Mount> mounts = currentMounts();
    ASSERT_FALSE(mounts.empty());
    // Shows that the real table was read. Without this, two empty lists of places would compare
    // equal and prove nothing.
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const Mount& mount) { return mount.path == "/"; }));
    std::vector<std::string> ours;
    for (const Mount& mount : mountPlaces(mounts, PlaceViewer::current())) ours.push_back(mount.path);
    // Compares the order as well as the members.
    EXPECT_EQ(ours, gio);
}

}  // namespace
}  // namespace vandrel
