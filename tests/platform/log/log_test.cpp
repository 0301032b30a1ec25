/*
 * Sends records through loggers into a capturing sink and reads them back, then checks the level
 * names and the excerpts made of untrusted text. Sink and minimum level are shared by all loggers,
 * so the fixture swaps them in before each of its tests and puts them back afterwards.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel::log {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink = std::make_shared<CapturingSink>();
        // setSink hands back the sink it replaces, which TearDown needs to restore.
        previous = setSink(sink);
        setMinimumLevel(Level::debug);
    }
    void TearDown() override {
        setSink(previous);
        // The level isn't saved in SetUp; it goes back to info whatever it was before.
        setMinimumLevel(Level::info);
    }

    std::shared_ptr<CapturingSink> sink;
    std::shared_ptr<Sink> previous;
};

TEST_F(LogTest, RecordsCarryCategoryLevelAndMessage) {
    Logger bridge("browser");
    bridge.notice("bridge didn't start: no such file");
    bridge.fault("peer check failed");
    // A notice is recorded under defaultLevel, whose raw value is "default".
    EXPECT_TRUE(sink->contains("browser", Level::defaultLevel, "bridge didn't start: no such file"));
    EXPECT_TRUE(sink->contains("browser", Level::fault, "peer check failed"));
    EXPECT_EQ(sink->records().size(), 2u);
}

TEST_F(LogTest, RecordsBelowTheMinimumLevelAreDropped) {
    setMinimumLevel(Level::error);
    Logger app("app");
    app.debug("d");
    app.info("i");
    app.notice("n");
    app.error("e");
    ASSERT_EQ(sink->records().size(), 1u);
    EXPECT_EQ(sink->records()[0].message, "e");
}

TEST(LogLevels, RawValuesAreTheDesignNames) {
    EXPECT_EQ(rawValue(Level::debug), "debug");
    EXPECT_EQ(rawValue(Level::info), "info");
    EXPECT_EQ(rawValue(Level::defaultLevel), "default");
    EXPECT_EQ(rawValue(Level::error), "error");
    EXPECT_EQ(rawValue(Level::fault), "fault");
}

TEST(LogUntrusted, ExcerptsAreShortSingleLineAndCutOnCharacterBoundaries) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The limit counts bytes, and the size in brackets is that of the whole text. In the "é" case,
    // limit 3 falls between its two bytes, so the cut moves back to 2. That literal is split
    // because "\xA9" followed by "c" would be read as one longer hex escape.
    const Case cases[] = {
        {"short", 24, "short"},
        {"line\nbreak\ttab", 24, "line?break?tab"},
        {std::string(100, 'x'), 4, "xxxx\u2026 (100 bytes)"},
        // "é" is two bytes: a cut inside it backs off to the character before.
        {"ab\xC3\xA9"
         "cd",
         3, "ab\u2026 (6 bytes)"},
        {"", 4, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(untrusted(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace vandrel::log
