/*
 * Checks a field that shows a size limit as a number with a unit, over a ToolBatch that holds the
 * limit in bytes. The field reads and writes the batch's compress settings, so the tests change
 * the limit either through the field or behind its back through the batch. The unit is not part of
 * those settings: it is taken from the limit when the field comes into view, which the compress
 * mode decides, and then stays until a unit or a common limit is chosen or the field is shown
 * again.
 */
#include "app/main_window/size_limit_field.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Unit = SizeLimitInput::Unit;

class SizeLimitFieldTest : public ::testing::Test {
protected:
    // Builds a new batch and field on each call, so the unit is taken afresh from limitBytes.
    // References from an earlier call are dead afterwards.
    SizeLimitField& make(std::int64_t limitBytes) {
        CompressSettings settings;
        settings.limitBytes = limitBytes;
        batch = std::make_unique<ToolBatch>(executor, ToolJob::compress(settings), renderer, 300ms);
        field = std::make_unique<SizeLimitField>(*batch);
        return *field;
    }

    // Starts from the settings in force, so the limit survives a change of mode.
    void setMode(CompressSettings::Mode mode) {
        auto settings = batch->compressSettings();
        settings.mode = mode;
        batch->setCompressSettings(settings);
    }

    void setLimit(std::int64_t bytes) {
        auto settings = batch->compressSettings();
        settings.limitBytes = bytes;
        batch->setCompressSettings(settings);
    }

    std::int64_t limit() const { return batch->compressSettings().limitBytes; }

    ManualExecutor executor;
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    // Declared before the field that is built on it, so it is destroyed after the field.
    std::unique_ptr<ToolBatch> batch;
    std::unique_ptr<SizeLimitField> field;
};

TEST_F(SizeLimitFieldTest, TheUnitComesFromTheLimitWhenTheFieldShows) {
    struct Case {
        std::int64_t bytes;
        Unit unit;
        double value;
    };
    // The units are decimal and one million bytes is where MB begins: 999999 bytes still reads as
    // 999.999 KB.
    for (const Case& c :
         {Case{1000000, Unit::megabytes, 1}, Case{1500000, Unit::megabytes, 1.5},
          Case{999999, Unit::kilobytes, 999.999}, Case{500000, Unit::kilobytes, 500}, Case{0, Unit::kilobytes, 0}}) {
        const SizeLimitField& shown = make(c.bytes);
        EXPECT_TRUE(shown.isShown());
        EXPECT_EQ(shown.unit(), c.unit) << c.bytes;
        EXPECT_EQ(shown.value(), c.value) << c.bytes;
    }
}

// The decimals that show the limit in force whole: a limit of 100 bytes never rounds to 0 MB.
TEST_F(SizeLimitFieldTest, TheValueShowsEveryByteOfTheLimitInItsUnit) {
    struct Case {
        std::int64_t bytes;
        std::optional<Unit> unit;  // none: the unit the limit brings
        int decimals;
    };
    // In MB, 100 bytes is 0.0001 and needs four decimals, while 4000 bytes is 0.004 and needs
    // three. In KB, the same 100 bytes is 0.1 and needs one. The sign adds none: -1500 bytes is
    // -0.0015 MB, four decimals.
    for (const Case& c : {Case{100, Unit::megabytes, 4}, Case{4000, Unit::megabytes, 3}, Case{1, Unit::megabytes, 6},
                          Case{1500000, std::nullopt, 1}, Case{2000000, std::nullopt, 0}, Case{999999, std::nullopt, 3},
                          Case{100, std::nullopt, 1}, Case{500000, std::nullopt, 0}, Case{-1500, Unit::megabytes, 4}}) {
        make(1000000);
        if (c.unit) field->chooseUnit(*c.unit);
        setLimit(c.bytes);
        if (!c.unit) {
            // Hiding the field and showing it again makes it take the unit from the new limit.
            // Without this, 999999 bytes would stay in the MB that make() began with and need six
            // decimals, not three.
            setMode(CompressSettings::Mode::strength);
            setMode(CompressSettings::Mode::fitUnder);
        }
        EXPECT_EQ(field->decimals(), c.decimals) << c.bytes;
    }
}

TEST_F(SizeLimitFieldTest, TypedNumbersCountInTheShownUnitAndBadOnesChangeNothing) {
    make(1000000);
    struct Case {
        std::optional<double> typed;
        std::int64_t bytes;  // the limit afterwards
    };
    // The rows run in order on one field, so those that change nothing expect the 2000000 left by
    // the third row. 99999999999999 MB would be about 1e20 bytes, past the 9.22e18 or so that a
    // 64-bit count can hold.
    const Case cases[] = {
        {1.5, 1500000},
        {0.0015, 1500},  // the unit stays MB
        {2, 2000000},
        {std::nullopt, 2000000},    // unreadable text
        {1e300, 2000000},           // too many bytes to count
        {99999999999999, 2000000},  // the same in MB
        {std::numeric_limits<double>::infinity(), 2000000},
        {-3, -3000000},  // kept, and shown as a problem
    };
    for (const Case& c : cases) {
        field->type(c.typed);
        EXPECT_EQ(limit(), c.bytes) << c.typed.value_or(-1);
        EXPECT_EQ(field->unit(), Unit::megabytes);
    }
}

TEST_F(SizeLimitFieldTest, AChosenUnitKeepsTheNumberAndACommonLimitBringsItsOwn) {
    make(1000000);
    field->chooseLimit(500000);
    EXPECT_EQ(field->unit(), Unit::kilobytes);
    EXPECT_EQ(field->value(), 500);

    // The number 500 stays and the bytes follow the unit, from 500000 to 500000000.
    field->chooseUnit(Unit::megabytes);
    EXPECT_EQ(limit(), 500000000);
    EXPECT_EQ(field->unit(), Unit::megabytes);
    EXPECT_EQ(field->value(), 500);

    field->chooseUnit(Unit::megabytes);  // the unit shown already
    EXPECT_EQ(limit(), 500000000);

    field->chooseLimit(2000000);
    EXPECT_EQ(field->unit(), Unit::megabytes);
    EXPECT_EQ(field->value(), 2);

    // A limit whose number would not fit in bytes in the other unit keeps its unit.
    make(1000);
    // 9.2e15 KB is 9.2e18 bytes, just within 64 bits. The same number in MB would be 9.2e21 bytes,
    // so the change of unit is turned down whole.
    field->type(9.2e15);
    ASSERT_EQ(limit(), 9200000000000000000);
    field->chooseUnit(Unit::megabytes);
    EXPECT_EQ(limit(), 9200000000000000000);
    EXPECT_EQ(field->unit(), Unit::kilobytes);
}

TEST_F(SizeLimitFieldTest, TheUnitStaysWhileTheFieldShowsAndIsTakenAgainWhenItComesBack) {
    make(1000);
    field->type(5000);  // 5000 KB stays 5000 KB, not 5 MB
    EXPECT_EQ(limit(), 5000000);
    EXPECT_EQ(field->unit(), Unit::kilobytes);
    setLimit(7000000);  // from elsewhere
    EXPECT_EQ(field->unit(), Unit::kilobytes);
    EXPECT_EQ(field->value(), 7000);

    setMode(CompressSettings::Mode::strength);
    EXPECT_FALSE(field->isShown());
    setMode(CompressSettings::Mode::fitUnder);
    EXPECT_EQ(field->unit(), Unit::megabytes);
    EXPECT_EQ(field->value(), 7);
}

TEST_F(SizeLimitFieldTest, AProblemForALimitBelowOneByteWhileTheFieldShows) {
    struct Case {
        CompressSettings::Mode mode;
        std::int64_t bytes;
        std::optional<std::string> problem;
    };
    const std::optional<std::string> problem = "Type a size bigger than zero.";
    // In strength mode a limit of 0 is no problem, since the field is not shown there.
    for (const Case& c :
         {Case{CompressSettings::Mode::fitUnder, 0, problem}, Case{CompressSettings::Mode::fitUnder, -1000, problem},
          Case{CompressSettings::Mode::fitUnder, 1, std::nullopt},
          Case{CompressSettings::Mode::strength, 0, std::nullopt}}) {
        make(c.bytes);
        setMode(c.mode);
        EXPECT_EQ(field->problem(), c.problem) << c.bytes;
    }
}

}  // namespace
}  // namespace vandrel
