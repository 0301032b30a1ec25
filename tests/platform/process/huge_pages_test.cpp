/*
 * Checks how the huge-page setting is merged into an existing tunables string: unset or empty
 * gives the setting alone, other settings are kept in front of it with a colon between.
 */
#include "platform/process/huge_pages.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(HugePages, TheTunableIsAddedUnlessTheUserChoseAlready) {
    struct Case {
        std::optional<std::string_view> tunables;
        // nullopt where the string already names the setting, whatever its value, as with 0 and 2
        // below.
        std::optional<std::string> wanted;
    };
    const Case cases[] = {
        {std::nullopt, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=2", std::nullopt},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(huge_pages::tunablesAskingForThem(each.tunables), each.wanted) << each.tunables.value_or("(unset)");
    }
}

}  // namespace
}  // namespace vandrel
