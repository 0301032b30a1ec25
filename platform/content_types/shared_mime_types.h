#pragma once

// Content types from the desktop's shared MIME database.

#include "platform/content_types/content_types.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace vandrel {

// Content types from the shared-mime-info database ("mime/globs2" and
// "mime/subclasses" under each XDG data folder). Only plain "*.ext" globs are
// used, as a file's extension is all that is looked up. Extensions the database
// does not know (or a system without the database) fall back to a fixed table
// of the types this system handles.
class SharedMimeTypes final : public ContentTypes {
public:
    // `mimeFolders` in precedence order, highest first (each a ".../mime" folder).
    explicit SharedMimeTypes(const std::vector<std::filesystem::path>& mimeFolders);

    // The folders the XDG rules name: $XDG_DATA_HOME, then $XDG_DATA_DIRS
    // (default /usr/local/share:/usr/share), each with "/mime" appended.
    static std::vector<std::filesystem::path> standardMimeFolders();

    std::optional<std::string> mimeType(std::string_view extension) const override;
    bool namesImage(std::string_view extension) const override;

    // True for an image/* type the picture reader decodes, itself or as a
    // subclass of one (the database files camera raws under image/x-dcraw).
    bool isDecodableImageType(const std::string& mimeType) const;

private:
    struct Glob {
        int weight = 0;
        std::vector<std::string> mimeTypes;  // every type at the best weight, in file order
    };

    void readGlobs(const std::filesystem::path& file);
    void readSubclasses(const std::filesystem::path& file);
    std::vector<std::string> typesOf(std::string_view extension) const;

    std::unordered_map<std::string, Glob> globs_;
    std::unordered_map<std::string, std::vector<std::string>> parents_;
};

}  // namespace vandrel
