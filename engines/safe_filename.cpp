/*
 * Turns a base name into a lower-case ASCII slug. The text passes through two ICU transforms held
 * per thread, is lowered, and is then scanned by code point, with stretches of other characters
 * between kept ones shrinking to single hyphens. A transform that cannot be built or leaves
 * nothing is skipped, so a name still comes out.
 */
#include "engines/safe_filename.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <memory>

namespace vandrel::SafeFilename {
namespace {

constexpr std::size_t maximumLength = 80;

// ICU transliterators are not safe to share between threads, and building one
// is costly, so each thread keeps its own pair.
struct Transforms {
    std::unique_ptr<icu::Transliterator> toLatin;
    std::unique_ptr<icu::Transliterator> stripDiacritics;
};

std::unique_ptr<icu::Transliterator> makeTransliterator(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return transliterator;
}

Transforms& threadTransforms() {
    thread_local Transforms transforms{makeTransliterator("Any-Latin"),
                                       makeTransliterator("NFD; [:Nonspacing Mark:] Remove; NFC")};
    return transforms;
}

// A transform that gives nothing leaves the text as it was.
void applyKeepingTextWhenEmpty(const icu::Transliterator* transliterator, icu::UnicodeString& text) {
    if (transliterator == nullptr) {
        return;
    }
    icu::UnicodeString result = text;
    transliterator->transliterate(result);
    if (!result.isEmpty()) {
        text = std::move(result);
    }
}

bool isTaken(UChar32 scalar) { return (scalar >= 'a' && scalar <= 'z') || (scalar >= '0' && scalar <= '9'); }

}  // namespace

std::string make(std::string_view baseName) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(baseName.data(), static_cast<int32_t>(baseName.size())));
    Transforms& transforms = threadTransforms();
    // Latin comes first because its result can carry accents of its own, which the second
    // transform then strips; letters still outside a-z count as separators below.
    applyKeepingTextWhenEmpty(transforms.toLatin.get(), text);
    applyKeepingTextWhenEmpty(transforms.stripDiacritics.get(), text);
    text.toLower(icu::Locale::getRoot());

    std::string result;
    bool separatorPending = false;
    for (int32_t index = 0; index < text.length(); index = text.moveIndex32(index, 1)) {
        const UChar32 scalar = text.char32At(index);
        if (!isTaken(scalar)) {
            separatorPending = true;
            continue;
        }
        // The hyphen waits for the next kept character, so none leads, trails or doubles: "Crème
        // (2).v1" gives "creme-2-v1", with " (" and ")." each becoming one hyphen.
        if (separatorPending && !result.empty()) {
            result.push_back('-');
        }
        separatorPending = false;
        result.push_back(static_cast<char>(scalar));
    }

    if (result.size() > maximumLength) {
        result.resize(maximumLength);
    }
    // Only the cut can leave a hyphen last, as when 79 characters and a hyphen fill the 80.
    while (!result.empty() && result.back() == '-') {
        result.pop_back();
    }
    return result.empty() ? std::string("file") : result;
}

}  // namespace vandrel::SafeFilename
