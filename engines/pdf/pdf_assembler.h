#pragma once

// New PDF documents assembled from pages of others, their internal links and form
// fields kept working.

#include "engines/file_failure.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace vandrel::PDFAssembler {

// One page to copy: a source document (kept alive by the reference) and a
// 0-based page index in it.
struct PageRef {
    std::shared_ptr<QPDF> document;
    int index = 0;
};

// A source page, by the identity of its document.
struct PageKey {
    const QPDF* document = nullptr;
    int index = 0;

    bool operator==(const PageKey&) const = default;
};

// An internal link of a source page, found at `position` in its /Annots.
struct PageLink {
    std::size_t position = 0;
    // 0-based index in the source of the page the link jumps to; -1 when the
    // destination names no page of the source.
    int target = -1;
    // The destination point; a coordinate the destination leaves open is absent.
    std::optional<double> x;
    std::optional<double> y;
    bool viaGoToAction = false;
};

// The information entries the assembler carries from an attribute source,
// and the metadata clean-up removes.
inline constexpr std::array<const char*, 5> personalAttributes{"/Title", "/Author", "/Subject", "/Keywords",
                                                               "/Creator"};

// The new document, not yet written. It keeps its sources alive, since
// qpdf reads copied stream data from them when the document is written. A
// page that is missing or cannot be copied fails it with encodeFailed.
using Result = Outcome<std::shared_ptr<QPDF>>;

// Copies the pages in order into a new document. Links to pages of the same
// source are pointed at the first copy of their target (also one copied
// later); links whose target was not copied are removed, so no output holds
// a destination outside itself. With an attribute source, its personal
// attributes are carried; nothing else of any information dictionary is.
Result assemble(const std::vector<PageRef>& pages, QPDF* attributeSource = nullptr, std::stop_token stop = {});

// The internal links of a source page, each with its /Annots position.
std::vector<PageLink> links(QPDF& document, int pageIndex);

}  // namespace vandrel::PDFAssembler

template <>
struct std::hash<vandrel::PDFAssembler::PageKey> {
    std::size_t operator()(const vandrel::PDFAssembler::PageKey& key) const noexcept {
        return std::hash<const void*>{}(key.document) * 31 + std::hash<int>{}(key.index);
    }
};
