/*
 * Checks the record of which result files were last tracked and whether they have been delivered.
 * Tracking stores the files' locations in order, marking sets the delivered state, and tracking a
 * different list clears it again. Marking therefore has an effect only after a list with files in
 * it was tracked. The last test covers equality and hashing of the file entries themselves.
 */
#include "results/delivery_ledger.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

// The third entry has the original flag set and lies outside the ready folder, so the tests see
// both kinds of file.
const std::vector<ReadyFile> threeFiles{
    {"a.jpg", "/ready/A/a.jpg", false},
    {"b.jpg", "/ready/B/b.jpg", false},
    {"c.png", "/home/ann/c.png", true},
};

TEST(DeliveryLedgerTest, StartsEmptyAndUndelivered) {
    const DeliveryLedger ledger;
    EXPECT_TRUE(ledger.locations().empty());
    EXPECT_FALSE(ledger.isDelivered());
}

TEST(DeliveryLedgerTest, TrackRecordsEveryLocationOriginalsIncluded) {
    DeliveryLedger ledger;
    ledger.track(threeFiles);
    EXPECT_EQ(ledger.locations(),
              (std::vector<std::filesystem::path>{"/ready/A/a.jpg", "/ready/B/b.jpg", "/home/ann/c.png"}));
    EXPECT_FALSE(ledger.isDelivered());
}

TEST(DeliveryLedgerTest, TrackingTheSameListAgainKeepsItDelivered) {
    DeliveryLedger ledger;
    ledger.track(threeFiles);
    ledger.markDelivered();
    ASSERT_TRUE(ledger.isDelivered());

    // Names and the original flag play no part: only the locations count.
    auto renamed = threeFiles;
    renamed[0].name = "other.jpg";
    ledger.track(renamed);
    EXPECT_TRUE(ledger.isDelivered());
}

TEST(DeliveryLedgerTest, AnotherOrderOrOneMoreFileStartsUndelivered) {
    auto reordered = threeFiles;
    std::swap(reordered[0], reordered[1]);
    auto longer = threeFiles;
    longer.push_back({"d.jpg", "/ready/D/d.jpg", false});
    auto shorter = threeFiles;
    shorter.pop_back();

    // Each list differs from the tracked one in a single way: order, one file more, one file
    // fewer, or no files at all.
    for (const auto& next : {reordered, longer, shorter, std::vector<ReadyFile>{}}) {
        DeliveryLedger ledger;
        ledger.track(threeFiles);
        ledger.markDelivered();
        ledger.track(next);
        EXPECT_FALSE(ledger.isDelivered()) << next.size();
        // The new list replaces the old one: after the shorter list there are 2 locations, not 5.
        EXPECT_EQ(ledger.locations().size(), next.size());
    }
}

TEST(DeliveryLedgerTest, MarkDeliveredNeedsARecordedResult) {
    DeliveryLedger ledger;
    ledger.markDelivered();
    EXPECT_FALSE(ledger.isDelivered());
    // An empty list counts as no result, so marking it has no effect, just as before the first
    // track.
    ledger.track({});
    ledger.markDelivered();
    EXPECT_FALSE(ledger.isDelivered());
}

TEST(DeliveryLedgerTest, ResetGoesBackToEmpty) {
    DeliveryLedger ledger;
    ledger.track(threeFiles);
    ledger.markDelivered();
    ledger.reset();
    EXPECT_EQ(ledger, DeliveryLedger());
    // Marking again shows that reset dropped the locations too: had they stayed, this would make
    // the ledger delivered.
    ledger.markDelivered();
    EXPECT_FALSE(ledger.isDelivered());
}

TEST(ReadyFileTest, EqualOnlyWhenAllFieldsAre) {
    const ReadyFile file{"a.jpg", "/ready/A/a.jpg", false};
    EXPECT_EQ(file, (ReadyFile{"a.jpg", "/ready/A/a.jpg", false}));
    EXPECT_NE(file, (ReadyFile{"b.jpg", "/ready/A/a.jpg", false}));
    EXPECT_NE(file, (ReadyFile{"a.jpg", "/ready/B/a.jpg", false}));
    EXPECT_NE(file, (ReadyFile{"a.jpg", "/ready/A/a.jpg", true}));
    const FileStamp stamp{.device = 1, .inode = 2, .size = 3, .modifiedSeconds = 4, .modifiedNanoseconds = 5};
    // Same name, location and flag, but the entry above has no stamp, and that alone makes the two
    // unequal.
    EXPECT_NE(file, (ReadyFile{"a.jpg", "/ready/A/a.jpg", false, stamp}));
    // Only equal entries are compared by hash, because unequal ones are allowed to share a hash
    // value.
    EXPECT_EQ(std::hash<ReadyFile>{}(file), std::hash<ReadyFile>{}(ReadyFile{"a.jpg", "/ready/A/a.jpg", false}));
    EXPECT_EQ(std::hash<ReadyFile>{}(ReadyFile{"a.jpg", "/ready/A/a.jpg", true, stamp}),
              std::hash<ReadyFile>{}(ReadyFile{"a.jpg", "/ready/A/a.jpg", true, stamp}));
}

}  // namespace
}  // namespace vandrel
