#pragma once

// New stream data held in a file until a document is written.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vandrel {

// New stream data kept out of memory until the document is written: the
// re-encoded pictures of a long document would otherwise all be held at
// once. The bytes go to an unnamed file in the given folder, which
// disappears with the spool and is never seen in the folder; where the
// file system cannot make one, or a write fails, they stay in memory.
class PDFStreamSpool final : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit PDFStreamSpool(const std::filesystem::path& folder);
    ~PDFStreamSpool() override;
    PDFStreamSpool(const PDFStreamSpool&) = delete;
    PDFStreamSpool& operator=(const PDFStreamSpool&) = delete;

    // Keeps `data` as the stream's new data; the stream must then be given
    // this spool as its provider.
    void put(QPDFObjGen stream, std::string_view data);

    // Whether the bytes are kept in a file rather than in memory.
    bool spoolsToFile() const { return fd_ >= 0; }

    using QPDFObjectHandle::StreamDataProvider::provideStreamData;
    void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override;

private:
    struct Extent {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    int fd_ = -1;
    std::uint64_t end_ = 0;
    std::map<QPDFObjGen, Extent> spooled_;
    std::map<QPDFObjGen, std::string> kept_;
};

}  // namespace vandrel
