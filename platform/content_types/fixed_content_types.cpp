/*
 * Answers content-type queries from a table given at construction. Keys are lower-cased both when
 * stored and when looked up, so either side may use any ASCII case.
 */
#include "platform/content_types/fixed_content_types.h"

#include <algorithm>

namespace vandrel {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

}  // namespace

FixedContentTypes::FixedContentTypes(std::initializer_list<Entry> entries) {
    // emplace keeps the first of two entries whose extensions differ at most in case.
    for (const auto& entry : entries) entries_.emplace(lowerAscii(entry.extension), entry);
}

const FixedContentTypes::Entry* FixedContentTypes::find(std::string_view extension) const {
    auto found = entries_.find(lowerAscii(extension));
    // The pointer leads into the map, which is filled in the constructor and not changed
    // afterwards, so it holds as long as this object does.
    return found == entries_.end() ? nullptr : &found->second;
}

std::optional<std::string> FixedContentTypes::mimeType(std::string_view extension) const {
    const Entry* entry = find(extension);
    if (entry == nullptr) return std::nullopt;
    return entry->mimeType;
}

bool FixedContentTypes::namesImage(std::string_view extension) const {
    const Entry* entry = find(extension);
    return entry != nullptr && entry->isImage;
}

}  // namespace vandrel
