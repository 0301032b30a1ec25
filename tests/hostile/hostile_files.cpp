#include "tests/hostile/hostile_files.h"

#include "tests/support/generated_text.h"
#include "tests/support/pdf_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <stdexcept>

namespace vandrel::testing {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string pdf(const std::vector<std::string>& objects) { return pdfOfObjects(objects, "1.7"); }

std::string stream(const std::string& data, const std::string& entries = "") {
    return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
}

std::string deflatedStream(const std::string& data, const std::string& entries = "") {
    return stream(deflated(data), "/Filter /FlateDecode " + entries);
}

const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string onePage = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

// A page (object 3) drawing object 4's content with the given resources.
std::string page(const std::string& resources = "") {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " +
           (resources.empty() ? std::string() : "/Resources " + resources) + " >>";
}

std::string ordinaryPDF() {
    return pdf({catalog, onePage, page("<< /Font << /F1 5 0 R >> >>"),
                stream("BT /F1 12 Tf 20 100 Td (An ordinary page) Tj ET 0 0 m 100 100 l S"),
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::uint32_t bigEndian(std::uint32_t value) {
    return ((value & 0xff) << 24) | ((value & 0xff00) << 8) | ((value >> 8) & 0xff00) | (value >> 24);
}

std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    const std::uint32_t length = bigEndian(static_cast<std::uint32_t>(data.size()));
    chunk.append(reinterpret_cast<const char*>(&length), 4);
    chunk += type + data;
    const std::string covered = type + data;
    const std::uint32_t crc = bigEndian(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()))));
    chunk.append(reinterpret_cast<const char*>(&crc), 4);
    return chunk;
}

// An 8-bit grey PNG whose rows are all `value`; `declared` overrides the
// header's size without changing the data.
std::string greyPNG(std::uint32_t width, std::uint32_t height,
                    std::optional<std::pair<std::uint32_t, std::uint32_t>> declared = {}) {
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) rows += '\0' + std::string(width, '\x80');
    const auto [w, h] = declared.value_or(std::pair{width, height});
    std::string header;
    const std::uint32_t bigW = bigEndian(w);
    const std::uint32_t bigH = bigEndian(h);
    header.append(reinterpret_cast<const char*>(&bigW), 4);
    header.append(reinterpret_cast<const char*>(&bigH), 4);
    header += std::string("\x08\x00\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", deflated(rows)) + pngChunk("IEND", "");
}

// A 10 x 10 24-bit BMP whose file is padded (sparsely) to `size` bytes.
void paddedBMP(const fs::path& file, std::uint64_t size) {
    const std::uint32_t rowBytes = 32;  // 30 bytes of pixels padded to 4
    const std::uint32_t pixels = rowBytes * 10;
    std::string bmp(54, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(size > 0xffffffffu ? 0xffffffffu : size));
    put32(10, 54);
    put32(14, 40);
    put32(18, 10);
    put32(22, 10);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, pixels);
    bmp += std::string(pixels, '\x40');
    writeFile(file, bmp);
    if (::truncate(file.c_str(), static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot pad the BMP");
}

}  // namespace

std::vector<HostileFile> writeHostileFiles(const fs::path& folder) {
    std::vector<HostileFile> files;
    const auto add = [&](const std::string& name, const std::string& kind, bool mustRender, const std::string& bytes) {
        writeFile(folder / name, bytes);
        files.push_back({name, kind, mustRender});
    };

    // Ordinary files: the bounds must not stop them.
    add("ordinary.pdf", "pdf", true, ordinaryPDF());
    add("wide-10700x200.png", "picture", true, greyPNG(10700, 200));
    add("-odd name\n'$(x)'.png", "picture", true, greyPNG(20, 10));
    add("-odd name\n'$(x)'.zip-input", "zip", true, greyPNG(20, 10));

    // PDF structure and drawing.
    add("bookmark-loop.pdf", "pdf", false,
        pdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", onePage,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
             "<< /Type /Outlines /First 5 0 R /Last 5 0 R >>",
             "<< /Title (loop) /Parent 4 0 R /First 5 0 R /Next 5 0 R /Prev 5 0 R >>"}));
    add("nested-clips.pdf", "pdf", false,
        pdf({catalog, onePage, page(),
             deflatedStream(repeated("q 0 0 m 150 0 l 0 150 l h W n ", 20000) + "0 0 9 9 re f")}));
    add("save-bomb.pdf", "pdf", false,
        pdf({catalog, onePage, page(), deflatedStream(repeated("q ", 1u << 20) + "0 0 9 9 re f")}));
    add("huge-declared-picture.pdf", "pdf", false,
        pdf({catalog, onePage, page("<< /XObject << /Im 5 0 R >> >>"),
             stream(repeated("q 100 0 0 100 0 0 cm /Im Do Q ", 20)),
             stream(std::string(16, '\0'),
                    "/Type /XObject /Subtype /Image /Width 65535 /Height 65535 "
                    "/ColorSpace /DeviceGray /BitsPerComponent 8")}));
    add("huge-inline-picture.pdf", "pdf", false,
        pdf({catalog, onePage, page(),
             stream(repeated("q 9 0 0 9 0 0 cm BI /W 65535 /H 65535 /BPC 8 /CS /G ID \x01\x02 EI Q ", 20))}));
    add("form-draws-itself.pdf", "pdf", false,
        pdf({catalog, onePage, page("<< /XObject << /F 5 0 R >> >>"), stream("/F Do"),
             stream("/F Do 0 0 m 9 9 l S",
                    "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /F 5 0 R >> >>")}));
    {
        // Twelve levels of forms, each drawing the next ten times.
        std::vector<std::string> objects = {catalog, onePage, page("<< /XObject << /F 5 0 R >> >>"), stream("/F Do")};
        for (int level = 0; level < 12; ++level) {
            const std::string next = std::to_string(objects.size() + 2);
            objects.push_back(stream(repeated("/N Do ", 10),
                                     "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /N " +
                                         next + " 0 R >> >>"));
        }
        objects.push_back(stream("0 0 m 9 9 l S", "/Type /XObject /Subtype /Form /BBox [0 0 9 9]"));
        add("form-multiplies.pdf", "pdf", false, pdf(objects));
    }
    add("page-tree-loop.pdf", "pdf", false,
        pdf({catalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", page(), stream("0 0 m 9 9 l S")}));
    add("huge-length.pdf", "pdf", false,
        pdf({catalog, onePage, page(), "<< /Length 999999999999 >>\nstream\n0 0 m 9 9 l S\nendstream"}));
    {
        const std::string whole = ordinaryPDF();
        add("truncated.pdf", "pdf", false, whole.substr(0, whole.size() / 2));
    }
    {
        // A fuzzer's find: the two PDF libraries mend its damaged stream
        // lengths differently, and only the drawing one sees a chain of forms
        // that doubles at every step.
        std::ifstream in(std::string(VANDREL_SOURCE_DIR) + "/fuzz/pdf_facts/corpus/forms-seen-only-by-the-renderer.pdf",
                         std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty()) throw std::runtime_error("cannot read the damaged form chain");
        add("damaged-form-chain.pdf", "pdf", false, bytes);
    }
    add("deep-nesting.pdf", "pdf", false,
        pdf({catalog, onePage,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots " + repeated("[", 100000) + " >>"}));

    // Pictures.
    add("huge-declared.png", "picture", false, greyPNG(4, 4, std::pair{65535u, 65535u}));
    {
        const std::string whole = greyPNG(300, 300);
        add("truncated.png", "picture", false, whole.substr(0, whole.size() / 3));
    }
    add("blur.svg", "picture", false,
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000"><filter id="b"><feGaussianBlur stdDeviation="900"/></filter><rect width="20000" height="20000" filter="url(#b)"/></svg>)svg");
    add("blur-within-limits.svg", "picture", false,
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="9000" height="9000"><filter id="b"><feGaussianBlur stdDeviation="600"/></filter><rect width="9000" height="9000" filter="url(#b)"/></svg>)svg");
    {
        std::string chain =
            R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><filter id="b">)svg";
        for (int blur = 0; blur < 9; ++blur) chain += R"svg(<feGaussianBlur stdDeviation="600"/>)svg";
        add("blur-chain.svg", "picture", false,
            chain + R"svg(</filter><rect width="2000" height="2000" filter="url(#b)"/></svg>)svg");
    }
    paddedBMP(folder / "padded-512MiB.bmp", 512ull << 20);
    files.push_back({"padded-512MiB.bmp", "picture", false});

    // Not regular files.
    if (::mkfifo((folder / "fifo.png").c_str(), 0600) == 0) files.push_back({"fifo.png", "picture", false});
    return files;
}

}  // namespace vandrel::testing
