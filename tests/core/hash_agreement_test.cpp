// Equal values must hash alike. Values are drawn from small domains so that
// equal pairs really occur, including pairs that are equal without being
// identical (0.0 and -0.0).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "core/byte_unit.h"
#include "core/diagnostics_report.h"
#include "core/file_format.h"
#include "core/physical_size.h"
#include "core/recipe.h"
#include "core/rgb_color.h"
#include "core/suggestion.h"
#include "core/upload_rules.h"

namespace vandrel {
namespace {

using Random = std::mt19937_64;

// The list must not be empty: size() - 1 would wrap around to a huge index. Both ends of the
// distribution are included, so two choices give index 0 or 1.
template <class T>
T pick(Random& random, std::initializer_list<T> choices) {
    std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
    return *(choices.begin() + index(random));
}

// Draws from the full case list, so a case added to the enumeration is included without a change
// here.
template <class E>
E pickCase(Random& random) {
    const auto& cases = allCases<E>();
    std::uniform_int_distribution<std::size_t> index(0, cases.size() - 1);
    return cases[index(random)];
}

// 0.0 and -0.0 are the point of this list: equal values with different bits. NaN equals nothing,
// so a value holding one never forms an equal pair and must merely do no harm.
double pickLength(Random& random) {
    return pick(random, {0.0, -0.0, 0.5, 3.5, -2.5, std::numeric_limits<double>::quiet_NaN()});
}

std::int64_t pickCount(Random& random) { return pick<std::int64_t>(random, {0, 1, 2, 1600}); }

// Four counts per side make 16 possible sizes. Among the 79,800 pairs of 400 values about one in
// 16 is therefore equal, roughly 5,000.
PixelSize pickPixelSize(Random& random) { return {pickCount(random), pickCount(random)}; }

PhysicalSize pickPhysicalSize(Random& random) {
    return {pickLength(random), pickLength(random), pickCase<Recipe::LengthUnit>(random)};
}

RGBColor pickColor(Random& random) {
    return {pick<std::uint8_t>(random, {0, 255}), pick<std::uint8_t>(random, {0, 255}),
            pick<std::uint8_t>(random, {0, 128})};
}

// The result of make is used without a check, so the upper bound is built as the lower one plus
// something that is not negative, for example 2 and 2 + 500000.
ClosedRange pickRange(Random& random) {
    const std::int64_t lower = pick<std::int64_t>(random, {0, 1, 2});
    return *ClosedRange::make(lower, lower + pick<std::int64_t>(random, {0, 1, 500000}));
}

Recipe::Resize pickResize(Random& random) {
    using Resize = Recipe::Resize;
    // The numbers only choose a branch, and 3 falls to the default. A further kind of resize needs
    // both a number in this list and a case of its own, or it is never drawn.
    switch (pick(random, {0, 1, 2, 3})) {
        case 0: return Resize::exact(pickPixelSize(random), pickCase<Recipe::ExactFit>(random));
        case 1:
            return Resize::physical(pickLength(random), pickLength(random), pickCase<Recipe::LengthUnit>(random),
                                    pick(random, {300.0, 0.0, -0.0}), pickCase<Recipe::ExactFit>(random));
        case 2: return Resize::fitWithin(pickPixelSize(random));
        default: return Resize::longestSide(pickCount(random));
    }
}

// Nests the other generators, so that the hash of an action is tested along with that of the range
// or resize inside it.
Suggestion::Action pickAction(Random& random) {
    using Action = Suggestion::Action;
    switch (pick(random, {0, 1, 2, 3, 4, 5})) {
        case 0: return Action::convert(pickCase<FileFormat>(random));
        case 1: return Action::fitSize(pickRange(random));
        case 2: return Action::resize(pickResize(random));
        case 3: return Action::cleanUp(pickCase<Recipe::CleanUp>(random));
        case 4: return Action::mergeToPDF();
        default: return Action::makeZip();
    }
}

// Every pair of equal values among many random ones hashes alike.
template <class T>
void expectHashAgreesWithEquality(std::function<T(Random&)> make) {
    // The fixed seed makes a failure repeatable with the same build. The standard leaves the
    // distributions' exact results to the library, so another platform may draw other values.
    Random random(0x5eed);
    std::vector<T> values;
    for (int i = 0; i < 400; ++i) values.push_back(make(random));
    const std::hash<T> hash;
    std::size_t equalPairs = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Starting after i visits each pair once and never compares a value with itself.
        for (std::size_t j = i + 1; j < values.size(); ++j) {
            // Unequal values are passed over, as they may share a hash without breaking any rule.
            if (!(values[i] == values[j])) continue;
            ++equalPairs;
            // Stops this one type at its first mismatch, which avoids thousands of repeated
            // messages; the calls for the other types still run.
            ASSERT_EQ(hash(values[i]), hash(values[j])) << "values " << i << " and " << j;
        }
    }
    // Without an equal pair the loop above checks nothing and would pass in silence. This turns
    // such a run into a failure.
    EXPECT_GT(equalPairs, 0u) << "the domain is too large to test anything";
}

TEST(HashAgreement, ValueTypes) {
    // The type has to be spelled out, because T can't be deduced from a plain function passed as a
    // std::function.
    expectHashAgreesWithEquality<PixelSize>(pickPixelSize);
    expectHashAgreesWithEquality<PhysicalSize>(pickPhysicalSize);
    expectHashAgreesWithEquality<RGBColor>(pickColor);
    expectHashAgreesWithEquality<ClosedRange>(pickRange);
}

TEST(HashAgreement, PayloadEnumerations) {
    expectHashAgreesWithEquality<Recipe::Resize>(pickResize);
    expectHashAgreesWithEquality<Suggestion::Action>(pickAction);
}

TEST(HashAgreement, ClosedEnumerations) {
    expectHashAgreesWithEquality<FileFormat>(pickCase<FileFormat>);
    expectHashAgreesWithEquality<ByteUnit>(pickCase<ByteUnit>);
    expectHashAgreesWithEquality<Recipe::LengthUnit>(pickCase<Recipe::LengthUnit>);
    expectHashAgreesWithEquality<Recipe::ExactFit>(pickCase<Recipe::ExactFit>);
    expectHashAgreesWithEquality<Recipe::Rotation>(pickCase<Recipe::Rotation>);
    expectHashAgreesWithEquality<Recipe::CleanUp>(pickCase<Recipe::CleanUp>);
    expectHashAgreesWithEquality<Recipe::PDFOptions::PageSize>(pickCase<Recipe::PDFOptions::PageSize>);
    expectHashAgreesWithEquality<Recipe::PDFOptions::Compression>(pickCase<Recipe::PDFOptions::Compression>);
    expectHashAgreesWithEquality<RuleSource>(pickCase<RuleSource>);
    expectHashAgreesWithEquality<RuleKind>(pickCase<RuleKind>);
    expectHashAgreesWithEquality<RuleTrust>(pickCase<RuleTrust>);
    expectHashAgreesWithEquality<DiagnosticsReport::BrowserStatus>(pickCase<DiagnosticsReport::BrowserStatus>);
}

// The random draws seldom produce two values that differ in the sign of all three zeros at once,
// so that pair is built by hand.
TEST(HashAgreement, NegativeZeroInEveryFloatingPointField) {
    using Unit = Recipe::LengthUnit;
    using Fit = Recipe::ExactFit;
    const std::hash<Recipe::Resize> hashResize;
    const auto a = Recipe::Resize::physical(0.0, 0.0, Unit::inches, 0.0, Fit::crop);
    const auto b = Recipe::Resize::physical(-0.0, -0.0, Unit::inches, -0.0, Fit::crop);
    // Equal hashes are owed only to equal values, so the checks below mean nothing unless this one
    // holds.
    ASSERT_EQ(a, b);
    EXPECT_EQ(hashResize(a), hashResize(b));
    const std::hash<Suggestion::Action> hashAction;
    // The same two values wrapped in an action, whose hash has to rely on the resize's own
    // treatment of zero and not on its raw bytes.
    EXPECT_EQ(hashAction(Suggestion::Action::resize(a)), hashAction(Suggestion::Action::resize(b)));
}

}  // namespace
}  // namespace vandrel
