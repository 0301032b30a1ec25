#include "browser/manifests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/browser/bridge_test_support.h"

namespace vandrel {
namespace {

using Result = BrowserConnections::Result;
using Link = BrowserConnections::Link;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void overwrite(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

timespec modificationTime(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtim;
}

// A config folder where only Chromium and Brave are installed, and a helper.
class Manifests : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(config() / "chromium");
        std::filesystem::create_directories(config() / "BraveSoftware/Brave-Browser");
        std::filesystem::create_directories(folder_.path() / "app");
        overwrite(helper(), "#!/bin/true\n");
        connections_ = BrowserConnections{config(), helper(), {"kpbhjgmfcoiadlnehbpfkmgjdcoanlpe"}};
    }

    std::filesystem::path config() const { return folder_.path() / "config"; }
    std::filesystem::path helper() const { return folder_.path() / "app" / "vandrel-browser-helper"; }
    std::filesystem::path manifest(BrowserKind kind) const { return connections_.manifestPath(kind); }

    testing::TempFolder folder_;
    BrowserConnections connections_;
};

TEST_F(Manifests, InstallWritesOnlyForPresentBrowsersAndCreatesNoBrowserFolder) {
    std::map<BrowserKind, Result> results = connections_.installAll();
    std::map<BrowserKind, Result> expected = {
        {BrowserKind::chrome, Result::browserNotFound},  {BrowserKind::edge, Result::browserNotFound},
        {BrowserKind::brave, Result::written},           {BrowserKind::arc, Result::browserNotFound},
        {BrowserKind::vivaldi, Result::browserNotFound}, {BrowserKind::chromium, Result::written},
    };
    EXPECT_EQ(results, expected);
    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(config())) top.insert(entry.path().filename());
    EXPECT_EQ(top, (std::set<std::string>{"BraveSoftware", "chromium"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(config() / "chromium/NativeMessagingHosts/app.vandrel.browser.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(
        config() / "BraveSoftware/Brave-Browser/NativeMessagingHosts/app.vandrel.browser.json"));
}

TEST_F(Manifests, ManifestIsPrettySortedWithSlashesAsTheyAre) {
    connections_.installAll();
    std::string expected =
        "{\n"
        "  \"allowed_origins\": [\n"
        "    \"chrome-extension://kpbhjgmfcoiadlnehbpfkmgjdcoanlpe/\"\n"
        "  ],\n"
        "  \"description\": \"Vandrel\",\n"
        "  \"name\": \"app.vandrel.browser\",\n"
        "  \"path\": \"" +
        helper().string() +
        "\",\n"
        "  \"type\": \"stdio\"\n"
        "}";
    EXPECT_EQ(contents(manifest(BrowserKind::chromium)), expected);
    struct stat status {};
    ASSERT_EQ(::stat(manifest(BrowserKind::chromium).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(Manifests, SecondInstallLeavesTheFileUntouched) {
    connections_.installAll();
    timespec before = modificationTime(manifest(BrowserKind::chromium));
    std::map<BrowserKind, Result> again = connections_.installAll();
    EXPECT_EQ(again[BrowserKind::chromium], Result::unchanged);
    EXPECT_EQ(again[BrowserKind::brave], Result::unchanged);
    timespec after = modificationTime(manifest(BrowserKind::chromium));
    EXPECT_EQ(before.tv_sec, after.tv_sec);
    EXPECT_EQ(before.tv_nsec, after.tv_nsec);
}

TEST_F(Manifests, AnyDifferingByteNeedsRepairAndIsRewritten) {
    connections_.installAll();
    const std::string good = contents(manifest(BrowserKind::chromium));
    auto escapedSlashes = [](std::string text) {
        for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2))
            text.insert(at, "\\");
        return text;
    };
    const std::string variants[] = {good + "\n", escapedSlashes(good), good.substr(0, good.size() - 1), ""};
    for (const std::string& variant : variants) {
        overwrite(manifest(BrowserKind::chromium), variant);
        EXPECT_EQ(connections_.link(BrowserKind::chromium), Link::needsRepair) << variant;
        EXPECT_EQ(connections_.link(BrowserKind::brave), Link::current);
        EXPECT_EQ(connections_.installAll()[BrowserKind::chromium], Result::written);
        EXPECT_EQ(contents(manifest(BrowserKind::chromium)), good);
        EXPECT_EQ(connections_.link(BrowserKind::chromium), Link::current);
    }
}

TEST_F(Manifests, LinkTellsEachBrowsersState) {
    EXPECT_EQ(connections_.link(BrowserKind::chromium), Link::needsRepair) << "no manifest yet";
    connections_.installAll();
    EXPECT_EQ(connections_.link(BrowserKind::chromium), Link::current);
    EXPECT_EQ(connections_.link(BrowserKind::chrome), Link::browserNotFound);
    EXPECT_EQ(connections_.link(BrowserKind::arc), Link::browserNotFound);
}

TEST_F(Manifests, MovingTheHelperMakesEveryManifestNeedRepair) {
    connections_.installAll();
    std::filesystem::create_directories(folder_.path() / "moved");
    std::filesystem::path moved = folder_.path() / "moved" / "vandrel-browser-helper";
    std::filesystem::rename(helper(), moved);
    BrowserConnections afterMove{config(), moved, connections_.extensionIDs};
    EXPECT_EQ(afterMove.link(BrowserKind::chromium), Link::needsRepair);
    EXPECT_EQ(afterMove.link(BrowserKind::brave), Link::needsRepair);
    afterMove.installAll();
    EXPECT_EQ(afterMove.link(BrowserKind::brave), Link::current);
}

TEST_F(Manifests, HelperPathMustBeAbsoluteAndExist) {
    for (std::filesystem::path path :
         {std::filesystem::path("vandrel-browser-helper"), folder_.path() / "app" / "missing-helper"}) {
        BrowserConnections bad{config(), path, connections_.extensionIDs};
        EXPECT_EQ(bad.manifestData(), std::nullopt) << path;
        EXPECT_EQ(bad.installAll()[BrowserKind::chromium], Result::failed) << path;
        EXPECT_EQ(bad.link(BrowserKind::chromium), Link::needsRepair) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(config() / "chromium/NativeMessagingHosts"));
}

TEST_F(Manifests, HostsFolderThatIsAFileFailsOnlyThatBrowser) {
    overwrite(config() / "chromium/NativeMessagingHosts", "not a folder");
    std::map<BrowserKind, Result> results = connections_.installAll();
    EXPECT_EQ(results[BrowserKind::chromium], Result::failed);
    EXPECT_EQ(results[BrowserKind::brave], Result::written);
    EXPECT_EQ(contents(config() / "chromium/NativeMessagingHosts"), "not a folder");
}

TEST_F(Manifests, RemoveAllRemovesOnlyOurFile) {
    connections_.installAll();
    std::filesystem::path other = config() / "chromium/NativeMessagingHosts/com.example.other.json";
    overwrite(other, "{}");
    connections_.removeAll();
    EXPECT_FALSE(std::filesystem::exists(manifest(BrowserKind::chromium)));
    EXPECT_FALSE(std::filesystem::exists(manifest(BrowserKind::brave)));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::is_directory(config() / "BraveSoftware/Brave-Browser/NativeMessagingHosts"));
    connections_.removeAll();  // nothing left to remove is fine
}

TEST(ExtensionIDs, AreThirtyTwoLettersFromAToP) {
    ASSERT_FALSE(ExtensionIDs::allowed().empty());
    for (const std::string& id : ExtensionIDs::allowed()) {
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnop"), std::string::npos) << id;
    }
}

}  // namespace
}  // namespace vandrel
