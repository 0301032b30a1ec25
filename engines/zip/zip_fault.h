#pragma once

// What went wrong when an archive could not be written.

#include "engines/file_failure.h"

#include <variant>

namespace vandrel {

// Who is at fault when writing an archive fails: the entry's source file or
// the archive itself.
struct ZipFault {
    enum class Side { source, output };

    Side side;
    FileFailureReason reason;

    static ZipFault source(FileFailureReason reason) { return {Side::source, reason}; }
    static ZipFault output(FileFailureReason reason) { return {Side::output, reason}; }

    bool operator==(const ZipFault&) const = default;
};

using ZipError = std::variant<ZipFault, Cancelled>;

}  // namespace vandrel
