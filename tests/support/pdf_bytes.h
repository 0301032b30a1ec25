#pragma once

// PDF files put together byte by byte, for tests that need a file no PDF
// library would write as it stands.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::testing {

// A PDF of numbered objects (object 1 is the catalog) with a correct
// cross-reference table.
inline std::string pdfOfObjects(const std::vector<std::string>& objects, std::string_view version = "1.4") {
    std::string pdf = "%PDF-" + std::string(version) + "\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace vandrel::testing
