/*
 * Checks that any UTF-8 text turns into a short file name of lower-case Latin letters, digits and
 * single hyphens. One test compares exact results, another checks the rules of the output on
 * several scripts, and the last calls the function from many threads at once.
 */
#include "engines/safe_filename.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vandrel {
namespace {

TEST(SafeFilename, MakesNamesEveryUploadFormAccepts) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Runs of other characters collapse into one hyphen, and none stays at either end. The limit
    // is 80 characters: 79 letters plus " b" would be cut just after the hyphen, which is then
    // dropped, leaving 79. Input with nothing usable, such as emoji or an empty string, becomes
    // "file".
    const Case cases[] = {
        {"Résumé Final", "resume-final"},
        {"IMG_2041 (copy)", "img-2041-copy"},
        {"---Holiday---Photos---", "holiday-photos"},
        {"Привет мир", "privet-mir"},
        {"Καλημέρα κόσμε", "kalemera-kosme"},
        {"Zoë Ångström", "zoe-angstrom"},
        // Letters that keep no plain Latin form are separators.
        {"Ødegaard Straße", "degaard-stra-e"},
        {"ALL CAPS", "all-caps"},
        {std::string(80, 'a') + " b", std::string(80, 'a')},
        {std::string(79, 'a') + " b", std::string(79, 'a')},
        {std::string(81, 'a'), std::string(80, 'a')},
        {"\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", "file"},
        {"!!! ??? ...", "file"},
        {"", "file"},
        {"report.final.v2", "report-final-v2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFilename::make(c.input), c.expected) << c.input;
    }
}

TEST(SafeFilename, OutputHoldsOnlyLowerCaseLatinDigitsAndSingleHyphens) {
    const std::string inputs[] = {"東京 タワー", "مرحبا بالعالم", "Ελληνικά 2024", "naïve café — déjà vu", "שלום"};
    for (const std::string& input : inputs) {
        const std::string result = SafeFilename::make(input);
        // Adds the input and its result to any failure message within this round of the loop.
        SCOPED_TRACE(input + " -> " + result);
        ASSERT_FALSE(result.empty());
        EXPECT_LE(result.size(), 80u);
        EXPECT_NE(result.front(), '-');
        EXPECT_NE(result.back(), '-');
        EXPECT_EQ(result.find("--"), std::string::npos);
        for (char c : result) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
        }
    }
}

TEST(SafeFilename, WorksOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates under them and each thread
    // writes only its own slot.
    std::vector<std::string> results(8);
    for (std::size_t index = 0; index < results.size(); ++index) {
        threads.emplace_back([&results, index] {
            for (int round = 0; round < 20; ++round) {
                results[index] = SafeFilename::make("Привет Résumé " + std::to_string(index));
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining first makes the writes of all threads visible to the checks below.
        thread.join();
    }
    for (std::size_t index = 0; index < results.size(); ++index) {
        EXPECT_EQ(results[index], "privet-resume-" + std::to_string(index));
    }
}

}  // namespace
}  // namespace vandrel
