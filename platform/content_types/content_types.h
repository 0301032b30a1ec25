#pragma once

// What a file-name extension says about a file's type. Extensions are given
// without the leading dot and looked up case-insensitively; an empty extension
// names nothing.

#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

class ContentTypes {
public:
    virtual ~ContentTypes() = default;

    // The MIME type the extension names, or absent when it names none we know.
    virtual std::optional<std::string> mimeType(std::string_view extension) const = 0;

    // True when the extension names a picture type the picture reader decodes.
    // Picture types only other tools can read (icons, layered editor files...)
    // do not count: offering them as fixable would end in an unreadable file.
    virtual bool namesImage(std::string_view extension) const = 0;
};

// The process-wide implementation for this platform (shared-mime-info), built on
// first use.
const ContentTypes& systemContentTypes();

}  // namespace vandrel
