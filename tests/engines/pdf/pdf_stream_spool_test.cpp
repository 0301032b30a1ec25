/*
 * Checks a spool that holds stream data outside the document until qpdf writes it. writeSpooled
 * stores several payloads, makes the spool the data source of picture streams and writes the
 * document; storedStreams reads the raw bytes back for comparison. One test uses a folder where a
 * file can be made, the other a missing folder, and both must yield identical bytes.
 */
#include "engines/pdf/pdf_stream_spool.h"

#include "engines/pdf/pdf_document.h"
#include "tests/engines/pdf/pdf_fixtures.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::TempFolder;

// The standard fixes the output of mt19937 for a given seed, so every run gets the same bytes.
// Each 32-bit value is cut down to one byte.
std::string noise(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) files.push_back(item.path().filename());
    return files;
}

// Writes a document whose streams get their data from a spool in `spoolFolder`.
std::vector<std::string> writeSpooled(const std::filesystem::path& spoolFolder, const std::filesystem::path& output,
                                      bool* spoolsToFile) {
    PDFFixture fixture;
    // More than one read-back buffer, and streams of different sizes.
    const std::vector<std::string> payloads = {noise(200000, 1), noise(10, 2), noise(65536, 3)};
    // Shared, because the streams keep it as their data provider and qpdf asks it for the bytes
    // only when the document is written.
    auto spool = std::make_shared<PDFStreamSpool>(spoolFolder);
    *spoolsToFile = spool->spoolsToFile();
    std::vector<std::pair<std::string, QPDFObjectHandle>> xobjects;
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        QPDFObjectHandle picture = fixture.imageXObject(16, 16);
        // The object id is the key, as it is what qpdf passes when it asks a provider for data.
        spool->put(picture.getObjGen(), payloads[index]);
        // The filter is only a label here: the payload is noise, not a JPEG, and has to pass
        // through unchanged.
        picture.replaceStreamData(spool, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        xobjects.emplace_back("Im" + std::to_string(index), picture);
    }
    // qpdf writes only objects that can be reached, so the pictures must be placed on a page.
    fixture.addPage("", 100, 100, xobjects);
    EXPECT_TRUE(writePDF(fixture.qpdf(), output));
    return payloads;
}

std::vector<std::string> storedStreams(const std::filesystem::path& file) {
    PDFOpenResult opened = openPDF(file);
    std::vector<std::string> streams;
    // An unreadable file gives an empty list, which fails the comparison with the payloads instead
    // of crashing.
    if (!opened.document) return streams;
    QPDFObjectHandle page = opened.document->getAllPages().at(0);
    QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
    for (const char* name : {"/Im0", "/Im1", "/Im2"}) {
        // Raw data is taken before any filter is applied, since the noise could not be decoded as
        // JPEG.
        const std::shared_ptr<Buffer> raw = xobjects.getKey(name).getRawStreamData();
        streams.emplace_back(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    }
    return streams;
}

TEST(PDFStreamSpool, TheWrittenDocumentHoldsTheSpooledBytesAndTheFolderNoTrace) {
    TempFolder folder;
    bool spoolsToFile = false;
    const std::vector<std::string> payloads = writeSpooled(folder.path(), folder.file("out.pdf"), &spoolsToFile);
    EXPECT_TRUE(spoolsToFile);
    EXPECT_EQ(storedStreams(folder.file("out.pdf")), payloads);
    // The spool is gone once writeSpooled has returned, and the output must be the only entry left
    // in the folder.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::filesystem::path>{"out.pdf"});
}

TEST(PDFStreamSpool, KeepsTheBytesInMemoryWhereNoFileCanBeMade) {
    TempFolder folder;
    // Starts as the opposite of what is expected, so the check passes only if the spool's own
    // answer was stored.
    bool spoolsToFile = true;
    const std::vector<std::string> payloads = writeSpooled(folder.file("missing-folder"), folder.file("out.pdf"),
                                                           &spoolsToFile);
    EXPECT_FALSE(spoolsToFile);
    EXPECT_EQ(storedStreams(folder.file("out.pdf")), payloads);
}

}  // namespace
}  // namespace vandrel
