#include "design/widgets/widget_texts.h"

#include <gtest/gtest.h>

namespace vandrel::testing {
namespace {

// The exact English of the shared widgets' words, and a count's own "%1" kept
// as written rather than read as a placeholder.
TEST(WidgetTexts, WholeSentencesInEnglish) {
    namespace t = widgetTexts;
    struct Case {
        QString text;
        QString english;
    };
    const Case cases[] = {
        {t::dragResult(), "Drag result"},
        {t::cancel(), "Cancel"},
        {t::name(), "Name"},
        {t::dragResultName("3 files"), "Drag result, 3 files"},
        {t::dragResultName("%1 files"), "Drag result, %1 files"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

}  // namespace
}  // namespace vandrel::testing
