/*
 * Gives the test framework text for size rules, format lists and accept lists, which it would
 * otherwise show as raw bytes. GoogleTest finds a PrintTo function through the namespace of the
 * printed type, so each one has to live beside its type. They build on the stream operators and
 * the two helpers here. The functions are inline or templates because several test sources include
 * this header.
 */
#pragma once

// Readable failure messages for the values the rule readers produce.

#include <ostream>
#include <string>

#include "core/dimension_rule.h"
#include "core/upload_rules.h"
#include "rules/accept_list.h"
#include "rules/format_lists.h"

namespace vandrel {

inline std::ostream& operator<<(std::ostream& out, const PixelSize& size) {
    return out << size.width << "x" << size.height;
}

inline std::ostream& operator<<(std::ostream& out, const PhysicalSize& size) {
    return out << size.width << "x" << size.height << (size.unit == Recipe::LengthUnit::inches ? " in" : " cm");
}

template <class T>
void printOptional(std::ostream& out, const char* name, const std::optional<T>& value) {
    out << " " << name << " ";
    if (value) {
        out << *value;
    } else {
        out << "-";
    }
}

// An exact size of 1200 by 800 prints as "{ min - max - exact 1200x800 physical - }".
inline void PrintTo(const DimensionRule& rule, std::ostream* out) {
    *out << "{";
    printOptional(*out, "min", rule.min);
    printOptional(*out, "max", rule.max);
    printOptional(*out, "exact", rule.exact);
    printOptional(*out, "physical", rule.physical);
    *out << " }";
}

// The bar separates the two sets and is written even if one is empty: no formats and the extension
// doc print as "{ | doc }".
inline void printFormats(std::ostream& out, const std::set<FileFormat>& formats,
                         const std::set<std::string>& otherExtensions) {
    out << "{";
    for (const FileFormat format : formats) {
        out << " " << rawValue(format);
    }
    out << " |";
    for (const std::string& extension : otherExtensions) {
        out << " " << extension;
    }
    out << " }";
}

namespace FormatText {
inline void PrintTo(const Found& found, std::ostream* out) { printFormats(*out, found.formats, found.otherExtensions); }
}  // namespace FormatText

inline void PrintTo(const AcceptList& list, std::ostream* out) {
    printFormats(*out, list.formats, list.otherExtensions);
}

}  // namespace vandrel
