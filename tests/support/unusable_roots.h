#pragma once

// Output roots no engine may write into, each made under a test's folder.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"

namespace vandrel::testing {

struct UnusableRoot {
    std::string what;
    std::filesystem::path root;
};

// A symbolic link to a folder, a file, and another user's folder (only when
// the tests run as root, who alone can give a folder away). The link's
// target is `dir`/elsewhere, which must stay empty.
inline std::vector<UnusableRoot> makeUnusableRoots(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "elsewhere");
    writeFile(dir / "file", "not a folder");
    std::vector<UnusableRoot> roots = {{"a file", dir / "file"}};
    if (::geteuid() == 0) {
        // A link the person made is followed; only another user's link is refused.
        std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "link");
        if (::lchown((dir / "link").c_str(), 65534, 65534) == 0) roots.push_back({"another user's link", dir / "link"});
        const std::filesystem::path theirs = dir / "theirs";
        std::filesystem::create_directory(theirs);
        if (::chown(theirs.c_str(), 65534, 65534) == 0) roots.push_back({"another user's folder", theirs});
    }
    return roots;
}

}  // namespace vandrel::testing
