/*
 * Checks the autostart entry against real files in a temporary folder: a test lets
 * setLaunchAtLogin write or remove the entry, or overwrites the file by hand, and then reads the
 * result back through status(). The entry is also parsed with the desktop entry reader, so what is
 * written is judged by its meaning and not by its exact text. During each test the log goes to a
 * capturing sink, which lets a failure be compared with the error code returned for it.
 */
#include "app/state/autostart_entry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/desktop_entry/desktop_entry.h"
#include "platform/log/log.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using Status = AutostartEntry::Status;

class AutostartEntryTest : public ::testing::Test {
protected:
    // The sink set here outlives the test body, so the previous one is kept for TearDown to put
    // back; otherwise later tests would log into this fixture's sink.
    void SetUp() override {
        fs::create_directories(executable_.parent_path());
        std::ofstream(executable_) << "#!/bin/sh\n";
        fs::permissions(executable_, fs::perms(0755));
        previousSink_ = log::setSink(sink_);
    }
    void TearDown() override { log::setSink(previousSink_); }

    testing::TempFolder folder_;
    // The spaces and the percent sign are deliberate: unquoted, a space splits the Exec value into
    // two arguments, and a bare percent sign starts a field code.
    fs::path executable_ = folder_ / "My Apps" / "100% ready" / "vandrel";
    AutostartEntry item_{folder_ / "config" / "autostart", executable_};
    std::shared_ptr<log::CapturingSink> sink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previousSink_;
};

TEST_F(AutostartEntryTest, TheEntryStartsThisExecutableInTheBackground) {
    EXPECT_EQ(item_.status(), Status::notRegistered);
    // The call returns an error code, so false means success here and below.
    ASSERT_FALSE(item_.setLaunchAtLogin(true));
    EXPECT_EQ(item_.status(), Status::enabled);

    const auto entry = DesktopFile::read(item_.entryPath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->string("Desktop Entry", "Type"), "Application");
    EXPECT_EQ(entry->string("Desktop Entry", "Name"), "Vandrel");
    EXPECT_EQ(entry->boolean("Desktop Entry", "X-GNOME-Autostart-enabled"), true);
    const auto exec = splitExec(*entry->string("Desktop Entry", "Exec"));
    ASSERT_TRUE(exec);
    // Splitting undoes the quoting and expanding undoes the percent escapes, so the path must come
    // back whole as one argument. The empty list stands for a start without files.
    EXPECT_EQ(expandFieldCodes(*exec, {}), (std::vector<std::string>{executable_.string(), "--background"}));

    ASSERT_FALSE(item_.setLaunchAtLogin(true)) << "registering twice is fine";
    ASSERT_FALSE(item_.setLaunchAtLogin(false));
    EXPECT_FALSE(fs::exists(item_.entryPath()));
    EXPECT_EQ(item_.status(), Status::notRegistered);
    EXPECT_FALSE(item_.setLaunchAtLogin(false)) << "unregistering when not registered is fine";
}

TEST_F(AutostartEntryTest, AnEntrySwitchedOffOrForAnotherProgramIsNotRegistered) {
    ASSERT_FALSE(item_.setLaunchAtLogin(true));
    const std::string written = DesktopFile::read(item_.entryPath())->text();
    std::ofstream(item_.entryPath()) << written << "Hidden=true\n";
    EXPECT_EQ(item_.status(), Status::notRegistered);
    std::string switchedOff = written;
    // 12 is the length of "enabled=true", the end of the X-GNOME-Autostart-enabled line. The text
    // must be found, as replace throws when given npos.
    switchedOff.replace(switchedOff.find("enabled=true"), 12, "enabled=false");
    std::ofstream(item_.entryPath()) << switchedOff;
    EXPECT_EQ(item_.status(), Status::notRegistered);
    // Same folder and so the same entry file, but another executable: the entry is valid and
    // enabled, yet its Exec names a different program.
    AutostartEntry other(folder_ / "config" / "autostart", folder_ / "other");
    std::ofstream(item_.entryPath()) << written;
    EXPECT_EQ(other.status(), Status::notRegistered);
    std::ofstream(item_.entryPath()) << "not a desktop entry";
    EXPECT_EQ(item_.status(), Status::notRegistered);
}

TEST_F(AutostartEntryTest, AFailureIsLoggedAndReturned) {
    fs::create_directories(folder_ / "config");
    // A regular file at the folder's path makes the change fail even for root, which a folder
    // without write permission would not.
    std::ofstream(folder_ / "config" / "autostart") << "a file where the folder belongs";
    const std::error_code error = item_.setLaunchAtLogin(true);
    EXPECT_TRUE(error);
    ASSERT_EQ(sink_->records().size(), 1u);
    EXPECT_EQ(sink_->records()[0].category, "login");
    EXPECT_EQ(sink_->records()[0].level, log::Level::error);
    EXPECT_EQ(sink_->records()[0].message, "autostart entry change failed: " + error.message());
}

}  // namespace
}  // namespace vandrel
