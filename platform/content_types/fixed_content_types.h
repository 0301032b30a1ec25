#pragma once

// Content types from a fixed table, for tests.

#include "platform/content_types/content_types.h"

#include <initializer_list>
#include <string>
#include <unordered_map>

namespace vandrel {

// A fixed table of extensions for tests: each entry says its MIME type and
// whether it names a decodable picture.
class FixedContentTypes final : public ContentTypes {
public:
    struct Entry {
        std::string extension;  // lower case, without the dot
        std::string mimeType;
        bool isImage = false;
    };

    FixedContentTypes(std::initializer_list<Entry> entries);

    std::optional<std::string> mimeType(std::string_view extension) const override;
    bool namesImage(std::string_view extension) const override;

private:
    const Entry* find(std::string_view extension) const;

    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace vandrel
