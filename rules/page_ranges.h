#pragma once

// The grammar in which people name pages of a PDF: "1-3, 5" is pages 1 to 3,
// then page 5. Ranges stay as written: in their order, repeats and overlaps
// kept. Pure text work; no page count is ever consulted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/closed_range.h"

namespace vandrel::PageRanges {

// The ranges of `text`, or none when it is empty, holds only separators, or
// any piece is invalid. Pieces are cut at ',', ';' and white space; en and em
// dashes and the minus sign count as '-', and white space around a dash
// vanishes. A page is a run of ASCII digits from 1 to 2^63 - 1. Never empty.
std::optional<std::vector<ClosedRange>> parse(std::string_view text);

// The normal form: "5" or "1-3" per range, joined with ", "; "" for none.
std::string format(const std::vector<ClosedRange>& ranges);

}  // namespace vandrel::PageRanges
