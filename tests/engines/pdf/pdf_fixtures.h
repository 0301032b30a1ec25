#pragma once

// Small PDFs built in the tests with qpdf, so every fixture says in code what
// it holds.

#include "tests/support/file_io.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::testing {

class PDFFixture {
public:
    PDFFixture();

    QPDF& qpdf() { return qpdf_; }

    // A page drawing `content`, with Helvetica as /F1 and the given
    // XObjects (name without "/", object) in its resources.
    QPDFObjectHandle addPage(const std::string& content, double width = 612, double height = 792,
                             const std::vector<std::pair<std::string, QPDFObjectHandle>>& xobjects = {});
    // A page that shows the lines with Helvetica at 12 points, one per line.
    QPDFObjectHandle addTextPage(const std::vector<std::string>& lines, double width = 612, double height = 792);

    // An 8-bit grey picture XObject of this size; its data is not a real
    // picture unless `withData` is set.
    QPDFObjectHandle imageXObject(long long width, long long height, bool withData = false);
    QPDFObjectHandle formXObject(const std::string& content);

    QPDFObjectHandle page(int index);
    // A /Link annotation on page `from` at `rect` with an explicit
    // destination to page `to`.
    QPDFObjectHandle addLink(int from, const std::string& rect, int to, bool asGoToAction = false);
    QPDFObjectHandle addURILink(int from, const std::string& rect, const std::string& uri);
    void addAnnotation(int page, QPDFObjectHandle annotation);

    void setInfo(const std::string& key, QPDFObjectHandle value);
    void setInfoText(const std::string& key, const std::string& utf8) {
        setInfo(key, QPDFObjectHandle::newUnicodeString(utf8));
    }
    void setXMP(const std::string& xml);
    // An outline with one item per title, each pointing at page i.
    void addOutline(const std::vector<std::string>& titles);

    enum class Encryption { none, ownerRestricted, userPassword };
    void write(const std::filesystem::path& file, Encryption encryption = Encryption::none, bool objectStreams = false);

private:
    QPDF qpdf_;
};

// Runs a checker program and gives its standard output; exit status in `status`.
std::string runTool(const std::string& command, int* status = nullptr);
// Non-white-space characters of a UTF-8 text, counted by code point.
std::size_t nonSpaceCharacters(const std::string& utf8);

}  // namespace vandrel::testing
