/*
 * Pins down when two suggestions count as the same. The id follows the action alone, while
 * equality also weighs the text and the flag beside it. An action holds one of several cases, some
 * with a payload; pairs of them are compared in a table, equal ones must hash alike, and payloads
 * are read back through is and as.
 */
#include "core/suggestion.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using Action = Suggestion::Action;

TEST(Suggestion, IdentityIsTheActionWhileEqualityIsEveryField) {
    const Suggestion on{Action::convert(FileFormat::jpeg), "A", true};
    const Suggestion off{Action::convert(FileFormat::jpeg), "B", false};
    EXPECT_EQ(on.id(), off.id());
    EXPECT_NE(on, off);
    // Each of the next two differs from `on` in one field, so an equality that skipped the flag or
    // the text would fail here.
    EXPECT_NE(on, (Suggestion{Action::convert(FileFormat::jpeg), "A", false}));
    EXPECT_NE(on, (Suggestion{Action::convert(FileFormat::jpeg), "B", true}));
    EXPECT_EQ(on, (Suggestion{Action::convert(FileFormat::jpeg), "A", true}));
}

TEST(SuggestionAction, SameCaseAndEqualPayloadOnly) {
    struct Case {
        Action a;
        Action b;
        bool equal;
    };
    // The near misses: 0 to 500000 and 1 to 500000 differ in the lower bound alone, and 1600 as a
    // longest side is not equal to a box of 1600 by 1600.
    const Case cases[] = {
        {Action::convert(FileFormat::jpeg), Action::convert(FileFormat::jpeg), true},
        {Action::convert(FileFormat::jpeg), Action::convert(FileFormat::png), false},
        {Action::fitSize(ClosedRange::literal(0, 500000)), Action::fitSize(ClosedRange::literal(1, 500000)), false},
        {Action::fitSize(ClosedRange::literal(1, 500000)), Action::fitSize(ClosedRange::literal(1, 500000)), true},
        {Action::resize(Recipe::Resize::longestSide(1600)), Action::resize(Recipe::Resize::longestSide(1600)), true},
        {Action::resize(Recipe::Resize::longestSide(1600)), Action::resize(Recipe::Resize::fitWithin({1600, 1600})),
         false},
        {Action::cleanUp(Recipe::CleanUp::removeLocation), Action::cleanUp(Recipe::CleanUp::removeLocation), true},
        {Action::cleanUp(Recipe::CleanUp::removeLocation), Action::cleanUp(Recipe::CleanUp::removeMetadata), false},
        {Action::mergeToPDF(), Action::mergeToPDF(), true},
        {Action::makeZip(), Action::makeZip(), true},
        {Action::mergeToPDF(), Action::makeZip(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
        if (c.equal) {
            // Unequal actions may share a hash, so hashes are compared just for equal pairs, where
            // a difference would break lookup in unordered containers.
            EXPECT_EQ(std::hash<Action>{}(c.a), std::hash<Action>{}(c.b)) << "case " << i;
        }
    }
}

TEST(SuggestionAction, PayloadsReadBack) {
    const Action resize = Action::resize(Recipe::Resize::longestSide(1600));
    ASSERT_TRUE(resize.is<Recipe::Resize>());
    EXPECT_EQ(*resize.as<Recipe::Resize>(), Recipe::Resize::longestSide(1600));

    const Action step = Action::cleanUp(Recipe::CleanUp::safeFilename);
    // The fatal assertion ends the test before a null pointer from as could be dereferenced.
    ASSERT_NE(step.as<Recipe::CleanUp>(), nullptr);
    EXPECT_EQ(*step.as<Recipe::CleanUp>(), Recipe::CleanUp::safeFilename);

    const Action fit = Action::fitSize(ClosedRange::literal(1, 200000));
    EXPECT_EQ(fit.as<Action::FitSize>()->bytes.upperBound(), 200000);
    EXPECT_EQ(Action::convert(FileFormat::heic).as<Action::Convert>()->to, FileFormat::heic);
    EXPECT_FALSE(fit.is<Action::Convert>());
}

}  // namespace
}  // namespace vandrel
