#pragma once

// A folder this program writes its own files into, never one of the person's reached by a link.

#include <filesystem>
#include <system_error>

namespace vandrel::files {

// Makes `folder` as paths::ensurePrivateFolder does, except that a link of the person's own standing
// there is never followed: what it names is another folder, which is neither made private
// nor written into. The link is moved aside (to "<name>.link", logged) and a private folder of our
// own made in its place. Gives the first failure.
std::error_code ensureOwnFolder(const std::filesystem::path& folder);

}  // namespace vandrel::files
