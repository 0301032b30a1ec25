// Random bytes and mutated small PDFs through the facts of a PDF, the
// content scan, the link reading of the assembler and the metadata reading
// of the clean-up: none may crash, hang or run away with memory.
#include "engines/pdf/pdf_assembler.h"
#include "engines/pdf/pdf_cleanup.h"
#include "engines/pdf/pdf_content_scan.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_facts.h"

#include <qpdf/QPDF.hh>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vandrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    PDFOpenResult opened = openPDF(bytes);
    if (opened.document) {
        QPDF& document = *opened.document;
        (void)PDFContentScan::scan(document);
        (void)pdfFirstPageSize(document);
        (void)PDFExpectation::annotationCount(document);
        (void)PDFCleanUp::hasMetadata(document);
        const int pages = pdfPageCount(document);
        for (int i = 0; i < pages && i < 8; ++i) (void)PDFAssembler::links(document, i);
    }

    // Facts and the re-open check read files, as the engines do.
    const auto file = std::filesystem::temp_directory_path() /
                      ("pdf-facts-fuzz-" + std::to_string(::getpid()) + ".pdf");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const FileFacts facts = pdfFileFacts(file);
    if (facts.pages && *facts.pages <= 8) {
        (void)PDFExpectation::holds(file, {*facts.pages, 1, facts.isRestricted, std::nullopt});
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
