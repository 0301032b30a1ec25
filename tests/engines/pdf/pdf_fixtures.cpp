/*
 * Builds PDFs object by object with qpdf and saves them plain or encrypted; two free functions run
 * a command and count visible characters. The add and set methods all edit the one document held
 * in qpdf_, and write puts its current state on disk. Links and outline items refer to existing
 * page objects by index, so pages have to be added first. qpdf handles share the object they point
 * to, which is why editing a returned handle or a stream's dictionary changes the document.
 */
#include "tests/engines/pdf/pdf_fixtures.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vandrel::testing {

PDFFixture::PDFFixture() { qpdf_.emptyPDF(); }

QPDFObjectHandle PDFFixture::addPage(const std::string& content, double width, double height,
                                     const std::vector<std::pair<std::string, QPDFObjectHandle>>& xobjects) {
    QPDFObjectHandle font = qpdf_.makeIndirectObject(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"_qpdf);
    QPDFObjectHandle xobjectDict = QPDFObjectHandle::newDictionary();
    for (const auto& [name, object] : xobjects) xobjectDict.replaceKey("/" + name, object);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    resources.replaceKey("/XObject", xobjectDict);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", qpdf_.newStream(content));
    // The handle is replaced by the indirect one, so the caller gets the page that is in the
    // document. The false below appends, so page indices follow the order of calls.
    page = qpdf_.makeIndirectObject(page);
    QPDFPageDocumentHelper(qpdf_).addPage(QPDFPageObjectHelper(page), false);
    return page;
}

QPDFObjectHandle PDFFixture::addTextPage(const std::vector<std::string>& lines, double width, double height) {
    std::string content = "BT /F1 12 Tf 14 TL 72 " + std::to_string(static_cast<int>(height) - 72) + " Td\n";
    for (const std::string& line : lines) {
        std::string escaped;
        for (char c : line) {
            // Parentheses and backslashes have a meaning inside a PDF literal string, so a(b has
            // to be written as a\(b.
            if (c == '(' || c == ')' || c == '\\') escaped += '\\';
            escaped += c;
        }
        content += "(" + escaped + ") Tj T*\n";
    }
    content += "ET\n";
    return addPage(content, width, height);
}

QPDFObjectHandle PDFFixture::imageXObject(long long width, long long height, bool withData) {
    std::string data;
    if (withData) {
        // One byte per pixel, as 8-bit grey needs. The ramp gives neighbouring pixels different
        // values and wraps at 256: pixel 36 is 252, pixel 37 is 3.
        data.resize(static_cast<std::size_t>(width * height));
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) & 0xff);
    } else {
        // The dictionary still states the full size, so a huge picture can be described without
        // allocating its pixels.
        data = "x";
    }
    QPDFObjectHandle image = qpdf_.newStream(data);
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return image;
}

QPDFObjectHandle PDFFixture::formXObject(const std::string& content) {
    // No /Resources is set here, so a caller whose content names an XObject has to add them to the
    // returned form.
    QPDFObjectHandle form = qpdf_.newStream(content);
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", "[0 0 100 100]"_qpdf);
    return form;
}

QPDFObjectHandle PDFFixture::page(int index) {
    // at throws for an index past the last page; a negative index turns into a huge unsigned value
    // and throws too.
    return QPDFPageDocumentHelper(qpdf_).getAllPages().at(static_cast<std::size_t>(index)).getObjectHandle();
}

void PDFFixture::addAnnotation(int pageIndex, QPDFObjectHandle annotation) {
    QPDFObjectHandle target = page(pageIndex);
    // getKey gives null for a missing key, so the first annotation creates the array and later
    // ones join it.
    if (!target.getKey("/Annots").isArray()) target.replaceKey("/Annots", QPDFObjectHandle::newArray());
    target.getKey("/Annots").appendItem(qpdf_.makeIndirectObject(annotation));
}

QPDFObjectHandle PDFFixture::addLink(int from, const std::string& rect, int to, bool asGoToAction) {
    QPDFObjectHandle destination = QPDFObjectHandle::newArray();
    // An explicit destination starts with the page reference. Left 10, top 700 and a null zoom
    // follow, null telling the viewer to keep its zoom.
    destination.appendItem(page(to));
    destination.appendItem(QPDFObjectHandle::newName("/XYZ"));
    destination.appendItem(QPDFObjectHandle::newInteger(10));
    destination.appendItem(QPDFObjectHandle::newInteger(700));
    destination.appendItem(QPDFObjectHandle::newNull());
    // rect is pasted into PDF syntax, so it must bring its own brackets, as in [0 0 10 10].
    QPDFObjectHandle link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect " + rect +
                                                    " /Border [0 0 0] >>");
    if (asGoToAction) {
        link.replaceKey("/A", QPDFObjectHandle::newDictionary(
                                  {{"/S", QPDFObjectHandle::newName("/GoTo")}, {"/D", destination}}));
    } else {
        link.replaceKey("/Dest", destination);
    }
    addAnnotation(from, link);
    return link;
}

QPDFObjectHandle PDFFixture::addURILink(int from, const std::string& rect, const std::string& uri) {
    QPDFObjectHandle link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect " + rect +
                                                    " /Border [0 0 0] >>");
    link.replaceKey("/A", QPDFObjectHandle::newDictionary(
                              {{"/S", QPDFObjectHandle::newName("/URI")}, {"/URI", QPDFObjectHandle::newString(uri)}}));
    addAnnotation(from, link);
    return link;
}

void PDFFixture::setInfo(const std::string& key, QPDFObjectHandle value) {
    QPDFObjectHandle trailer = qpdf_.getTrailer();
    // The dictionary is made on the first call only, so later keys add to it. It is indirect
    // because the trailer's /Info has to be a reference.
    if (!trailer.getKey("/Info").isDictionary()) {
        trailer.replaceKey("/Info", qpdf_.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    }
    trailer.getKey("/Info").replaceKey("/" + key, value);
}

void PDFFixture::setXMP(const std::string& xml) {
    QPDFObjectHandle stream = qpdf_.newStream(xml);
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    qpdf_.getRoot().replaceKey("/Metadata", stream);
}

void PDFFixture::addOutline(const std::vector<std::string>& titles) {
    QPDFObjectHandle outlines = qpdf_.makeIndirectObject("<< /Type /Outlines >>"_qpdf);
    std::vector<QPDFObjectHandle> items;
    // Title i points at page i, so there must be at least as many pages as titles; otherwise page
    // throws.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QPDFObjectHandle item = qpdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(titles[i]));
        item.replaceKey("/Parent", outlines);
        QPDFObjectHandle destination = QPDFObjectHandle::newArray();
        destination.appendItem(page(static_cast<int>(i)));
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        item.replaceKey("/Dest", destination);
        items.push_back(item);
    }
    // This takes a second pass because /Next needs an item that does not exist yet while the first
    // loop runs.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
        if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
    }
    if (!items.empty()) {
        outlines.replaceKey("/First", items.front());
        outlines.replaceKey("/Last", items.back());
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    }
    qpdf_.getRoot().replaceKey("/Outlines", outlines);
}

void PDFFixture::write(const std::filesystem::path& file, Encryption encryption, bool objectStreams) {
    QPDFWriter writer(qpdf_, file.c_str());
    writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
    switch (encryption) {
        case Encryption::none: break;
        case Encryption::ownerRestricted:
            // The arguments after the passwords are permissions: accessibility alone is granted
            // here, and printing is off. The case below grants them all, so such a file tests the
            // password without any restriction.
            writer.setR6EncryptionParameters("", "owner", true, false, false, false, false, false, qpdf_r3p_none, true);
            break;
        case Encryption::userPassword:
            writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
            break;
    }
    writer.write();
}

// The shell gets the command as it is, so paths with spaces must arrive quoted. A program that is
// not found does not throw, since the shell itself starts; it shows as exit status 127.
std::string runTool(const std::string& command, int* status) {
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // The pipe is read to its end first, because closing it early could kill a program that is
    // still writing. One ended by a signal has no exit code and gives -1.
    const int result = ::pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::size_t nonSpaceCharacters(const std::string& utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::size_t count = 0;
    // moveIndex32 steps over both halves of a surrogate pair, so a character outside the basic
    // plane counts once. Invalid UTF-8 was turned into U+FFFD above and is counted like any other
    // character.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (!u_isUWhiteSpace(text.char32At(i))) ++count;
    }
    return count;
}

}  // namespace vandrel::testing
