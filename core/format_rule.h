#pragma once

// The file formats a destination accepts.

#include <set>
#include <utility>
#include <variant>

#include "core/file_format.h"

namespace vandrel {

// Which file formats a destination accepts: FormatRule::any(), or
// FormatRule::only({FileFormat::jpeg, FileFormat::png}). An empty `only`
// accepts no format at all (a destination that names only other extensions).
struct FormatRule {
    struct Only {
        std::set<FileFormat> formats{};
        friend bool operator==(const Only&, const Only&) = default;
    };
    struct Any {
        friend bool operator==(const Any&, const Any&) = default;
    };

    std::variant<Only, Any> value{Any{}};

    static FormatRule only(std::set<FileFormat> formats) { return {Only{std::move(formats)}}; }
    static FormatRule any() { return {Any{}}; }

    bool allows(FileFormat format) const {
        const Only* only = as<Only>();
        return only == nullptr || only->formats.contains(format);
    }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const FormatRule&, const FormatRule&) = default;
};

}  // namespace vandrel
