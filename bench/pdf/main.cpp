// pdf_bench [--keep]
//
// Makes three documents in a temporary folder (a 20-page scan at 300 dpi
// with an invisible text layer, an 8-page brochure of large photos, a
// 30-page text report), then compresses each with
//   vandrel-render --compress small   (150 dpi, the level Ghostscript's /ebook aims at)
//   gs -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook
//   qpdf --recompress-flate --optimize-images
// each as a child process, so wall time and peak resident memory (wait4's
// ru_maxrss) are measured alike. Each tool runs twice; the faster run counts.
// Text kept is pdftotext's non-white-space characters of the result over
// those of the source. Our memory goal is about one page's pictures, decoded,
// above the footprint of the same render of the picture-free report.

#include "bench/common/child_run.h"

#include "engines/picture/picture_libraries.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <vips/vips8>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Builds three source PDFs from seeded random text and noise, then passes each through the three
// tools and sets our figures against Ghostscript's. The program starts itself again with --make to
// write the sources into a temporary folder, where the outputs of each tool and round also go. The
// picture-free report is measured once beforehand, and its peak memory is subtracted from the
// later peaks to judge the memory goal. measure() times one tool on one document and ends the
// whole program when no output appears, so the figures printed come from completed pairs of runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using Run = vandrel::bench::ChildRun;
using vandrel::bench::runChild;

// Runs a shell command and returns what it wrote to standard output. The exit status is not looked
// at, and a pipe that cannot be opened gives an empty string, so a caller can't tell failure from
// silence.
std::string output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        // fread is used rather than fgets because the text may hold form feeds or zero bytes; the
        // length it returns, not a terminator, says how much to append.
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

// Non-white-space characters of pdftotext's output, counted by code point.
std::size_t textCharacters(const fs::path& file) {
    // The path is put between single quotes for the shell, so it must hold none itself; the names
    // used here are fixed ones under the mkdtemp folder.
    const std::string text = output("pdftotext '" + file.string() + "' - 2>/dev/null");
    std::size_t count = 0;
    // The byte must be unsigned here: std::isspace is undefined for negative values other than
    // EOF, which plain char could give for UTF-8 bytes above 127.
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so its first byte
        // alone counts: "é" is C3 A9, of which C3 counts and A9 does not, making one character.
        if ((c & 0xC0) == 0x80) continue;
        if (!std::isspace(c)) ++count;
    }
    return count;
}

// Draws from the caller's generator, so the text depends on the seed and on the order of the
// calls. The words hold no parentheses or backslashes, which lets textLines() put them into PDF
// strings without escaping; keep that true when adding words.
std::string words(std::mt19937& random, std::size_t count) {
    static const char* const vocabulary[] = {"upload",  "file",   "picture", "page",     "the",      "a",
                                             "of",      "and",    "size",    "limit",    "rules",    "accept",
                                             "browser", "format", "quality", "archive",  "name",     "render",
                                             "ready",   "check",  "recipe",  "metadata", "document", "photo",
                                             "holiday", "report", "invoice", "2024",     "march",    "draft",
                                             "final",   "copy"};
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        text += vocabulary[random() % std::size(vocabulary)];
    }
    return text;
}

// Encodes the picture in memory without metadata. libvips evaluates lazily, so the noise, blur and
// arithmetic set up by the callers are computed here.
std::string jpeg(const vips::VImage& picture, int quality) {
    VipsBlob* blob = picture.jpegsave_buffer(vips::VImage::option()->set("Q", quality)->set("strip", true));
    std::size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    std::string bytes(static_cast<const char*>(data), length);
    // The blob belongs to this function and is released only once its bytes have been copied into
    // the string; data points into it until then.
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// Wraps the picture as an image object that addPage() can place in a page's resources. The picture
// must be 8 bits a sample with one band or three, as the dictionary below says nothing else.
QPDFObjectHandle jpegXObject(QPDF& document, const vips::VImage& picture, int quality) {
    QPDFObjectHandle image = document.newStream();
    // The bytes are JPEG already, so the stream is declared with the /DCTDecode filter and a null
    // for its parameters; without the filter a reader would take them for raw samples.
    image.replaceStreamData(jpeg(picture, quality), QPDFObjectHandle::newName("/DCTDecode"),
                            QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width()));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height()));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // One band means grey; other pictures are declared RGB. The colour space has to agree with the
    // number of components in the JPEG.
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(picture.bands() == 1 ? "/DeviceGray" : "/DeviceRGB"));
    return image;
}

// Appends an A4 page, 595 by 842 points. Names in `images` come without the slash, which is added
// here, while `content` refers to them with it: "Im1" here is "/Im1 Do" there.
void addPage(QPDF& document, const std::string& content,
             const std::vector<std::pair<std::string, QPDFObjectHandle>>& images) {
    // textLines() selects this font as /F1, so the resource name below must stay the same as the
    // one in its content.
    QPDFObjectHandle font = document.makeIndirectObject(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"_qpdf);
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    for (const auto& [name, image] : images) xobjects.replaceKey("/" + name, image);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary({
        {"/Type", QPDFObjectHandle::newName("/Page")},
        {"/MediaBox", "[0 0 595 842]"_qpdf},
        {"/Resources", QPDFObjectHandle::newDictionary(
                           {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}, {"/XObject", xobjects}})},
        {"/Contents", document.newStream(content)},
    });
    // The false puts the page after the existing ones instead of before them, so pages keep the
    // order in which they are made.
    QPDFPageDocumentHelper(document).addPage(QPDFPageObjectHelper(document.makeIndirectObject(page)), false);
}

std::string textLines(std::mt19937& random, int lines, int top, int renderMode) {
    std::string content = "BT /F1 10 Tf 13 TL " + std::to_string(renderMode) + " Tr 56 " + std::to_string(top) +
                          " Td\n";
    for (int line = 0; line < lines; ++line) content.append("(").append(words(random, 11)).append(") Tj T*\n");
    return content + "ET\n";
}

void write(QPDF& document, const fs::path& file) {
    QPDFWriter writer(document, file.c_str());
    // Packs the objects that are not streams into compressed object streams, so the tools start
    // from a source whose structure is compact already.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
}

// The picture sizes of the documents, which the memory goal is measured by.
constexpr int scanWidth = 2480;  // grey, one a page
constexpr int scanHeight = 3508;
constexpr int photoWidth = 2400;  // RGB, three a page
constexpr int photoHeight = 1600;
constexpr int photosPerPage = 3;

// White paper with grey text-like strokes and scanner noise, 300 dpi A4,
// under an invisible text layer as OCR leaves it.
void makeScan(const fs::path& file, int pages) {
    // A fixed seed gives the same words on each run, which keeps sizes and character counts
    // comparable between runs.
    std::mt19937 random(11);
    QPDF document;
    document.emptyPDF();
    for (int page = 0; page < pages; ++page) {
        const int width = scanWidth;
        const int height = scanHeight;
        vips::VImage ink = vips::VImage::black(width, height);
        // Each noise sample becomes a block of 8 by 40 pixels. Nearest-neighbour scaling keeps the
        // block edges hard, like strokes; a smoothing kernel would blur them into grey ramps. The
        // height divides unevenly: 3508 / 40 is 87, so the blocks cover 3480 rows, and libvips
        // fills the remaining 28 with zero, which is bare paper.
        auto lines = vips::VImage::gaussnoise(width / 8, height / 40,
                                              vips::VImage::option()->set("sigma", 60.0)->set("seed", page * 3 + 1))
                         .resize(8, vips::VImage::option()->set("vscale", 40.0)->set("kernel", VIPS_KERNEL_NEAREST));
        // The noise has its default mean of 128, so the threshold of 150 turns somewhat over a
        // third of the blocks into ink.
        ink = (lines > 150).ifthenelse(170, 0);
        auto noise = vips::VImage::gaussnoise(width, height,
                                              vips::VImage::option()->set("sigma", 3.0)->set("seed", page));
        // Bare paper comes out near 245 and ink near 245 - 170 = 75. The scanner noise is centred
        // on 128, so that is subtracted to let it vary both ways round zero. The sum is not 8-bit,
        // hence the cast before the JPEG is made.
        auto paper = (vips::VImage::black(width, height) + 245 - ink + (noise - 128))
                         .cast(VIPS_FORMAT_UCHAR)
                         .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
        QPDFObjectHandle image = jpegXObject(document, paper, 85);
        // The matrix stretches the image's unit square over the whole page. The text uses mode 3,
        // so it leaves the scan's look alone, yet pdftotext finds it and a tool that drops it
        // loses in the text figure.
        addPage(document, "q 595 0 0 842 0 0 cm /Im1 Do Q\n" + textLines(random, 55, 790, 3), {{"Im1", image}});
    }
    write(document, file);
}

// Makes pages of three blurred colour-noise photos with visible text over them. A photo 2400
// pixels wide is shown 300 points wide, about 576 dpi, so a tool aiming at 150 dpi has much to
// scale down.
void makeBrochure(const fs::path& file, int pages) {
    std::mt19937 random(12);
    QPDF document;
    document.emptyPDF();
    for (int page = 0; page < pages; ++page) {
        std::vector<std::pair<std::string, QPDFObjectHandle>> images;
        std::string content;
        for (int photo = 0; photo < photosPerPage; ++photo) {
            std::vector<vips::VImage> channels;
            // Each band gets a seed of its own, or the three would be equal and the photo grey.
            // The seeds of a page span nine values, page 1 using 10 to 18, so pages ten apart
            // never share one and no photo repeats.
            for (int band = 0; band < 3; ++band) {
                channels.push_back(vips::VImage::gaussnoise(photoWidth, photoHeight,
                                                            vips::VImage::option()
                                                                ->set("mean", 128.0)
                                                                ->set("sigma", 90.0)
                                                                ->set("seed", page * 10 + photo * 3 + band))
                                       .gaussblur(3)
                                       .cast(VIPS_FORMAT_UCHAR));
            }
            const auto picture = vips::VImage::bandjoin(channels).copy(
                vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
            const std::string name = "Im" + std::to_string(photo);
            images.emplace_back(name, jpegXObject(document, picture, 92));
            // The photos are 200 points high and stand at 560, 310 and 60, which leaves 50 points
            // between them.
            const int y = 560 - photo * 250;
            content += "q 300 0 0 200 40 " + std::to_string(y) + " cm /" + name + " Do Q\n";
        }
        // The text follows the pictures in the content, so it is painted on top of them instead of
        // being covered.
        content += textLines(random, 50, 780, 0);
        addPage(document, content, images);
    }
    write(document, file);
}

// Text alone, with no image object: its memory peak serves main() as the footprint of a render
// without pictures.
void makeReport(const fs::path& file, int pages) {
    std::mt19937 random(13);
    QPDF document;
    document.emptyPDF();
    for (int page = 0; page < pages; ++page) addPage(document, textLines(random, 55, 790, 0), {});
    write(document, file);
}

// The figures of one tool on one document. The size and character count belong to the same run as
// the time and the memory peak.
struct Result {
    std::string tool;
    Run run;
    std::uintmax_t bytes = 0;
    std::size_t characters = 0;
};

// Returns the first .pdf below `root`, or an empty path when there is none. It takes whichever the
// directory walk meets first, so the folder should hold the result of a single run.
fs::path findOutput(const fs::path& root) {
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file() && item.path().extension() == ".pdf") return item.path();
    }
    return {};
}

Result measure(const std::string& tool, const fs::path& source, const fs::path& folder) {
    Result best;
    best.tool = tool;
    // The faster round supplies all the figures, so the memory peak is that run's and not the
    // lower of the two.
    for (int round = 0; round < 2; ++round) {
        const fs::path out = folder / (tool + "-" + std::to_string(round));
        // The same folder names serve each document in turn. Without this removal, a result left
        // from the previous document could be taken for the output of a run that made none.
        fs::remove_all(out);
        fs::create_directories(out);
        Run run;
        fs::path result;
        if (tool == "vandrel") {
            run = runChild({VANDREL_RENDER_PATH, "--out", out.string(), "--compress", "small", source.string()});
            // Our tool is given a folder, not a file name, so its result has to be searched for;
            // the other two write to the path they are told.
            result = findOutput(out);
        } else if (tool == "gs") {
            result = out / "out.pdf";
            run = runChild({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook",
                            "-sOutputFile=" + result.string(), source.string()});
        } else {
            result = out / "out.pdf";
            run = runChild({"qpdf", "--recompress-flate", "--optimize-images", source.string(), result.string()});
        }
        // The presence of an output decides, not the exit status, which is only reported in the
        // message.
        if (result.empty() || !fs::exists(result)) {
            std::fprintf(stderr, "%s made no output for %s (status %d)\n", tool.c_str(), source.c_str(), run.status);
            std::exit(1);
        }
        // Round 0 is taken unconditionally, as there is no earlier time to compare with. Counting
        // the characters happens after the child has ended and stays out of its time.
        if (round == 0 || run.seconds < best.run.seconds) {
            best.run = run;
            best.bytes = fs::file_size(result);
            best.characters = textCharacters(result);
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // The documents are made in a child of our own, so that this process
    // stays small: a spawned tool's peak memory counts the pages it shares
    // with its parent before it starts.
    if (argc == 3 && std::string_view(argv[1]) == "--make") {
        vandrel::initializePictureLibraries();
        const fs::path folder = argv[2];
        makeScan(folder / "scan.pdf", 20);
        makeBrochure(folder / "brochure.pdf", 8);
        makeReport(folder / "report.pdf", 30);
        return 0;
    }
    const bool keep = argc > 1 && std::string_view(argv[1]) == "--keep";
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/vandrel-pdf-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    const fs::path folder = pattern;

    struct Document {
        std::string name;
        fs::path file;
        long pagePicturesKilobytes;  // the pictures of one page, decoded
    };
    // The report must stay last, since the baseline below takes documents.back(). One decoded page
    // holds 2480 x 3508 / 1024 = 8495 KB for the grey scan and 3 x 2400 x 1600 x 3 / 1024 = 33750
    // KB for the brochure; 0 turns the picture goal off.
    const std::vector<Document> documents = {
        {"scan-20-pages", folder / "scan.pdf", scanWidth * scanHeight / 1024},
        {"photo-brochure", folder / "brochure.pdf", photosPerPage * photoWidth * photoHeight * 3 / 1024},
        {"text-report", folder / "report.pdf", 0},
    };
    if (runChild({"/proc/self/exe", "--make", folder.string()}).status != 0) {
        std::fprintf(stderr, "could not make the documents\n");
        return 2;
    }

    // What our render holds with no picture at all: libraries, the text
    // checks, the document structure.
    const long fixedKilobytes = measure("vandrel", documents.back().file, folder).run.peakKilobytes;

    bool goalsHold = true;
    for (const Document& document : documents) {
        const std::uintmax_t sourceBytes = fs::file_size(document.file);
        const std::size_t sourceCharacters = textCharacters(document.file);
        const Result ours = measure("vandrel", document.file, folder);
        const Result gs = measure("gs", document.file, folder);
        const Result qpdf = measure("qpdf", document.file, folder);
        // A zero divisor gives 0 instead of a division by zero.
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        const auto kept = [&](const Result& result) {
            return sourceCharacters > 0 ? static_cast<double>(result.characters) / sourceCharacters : 1.0;
        };
        std::printf("%s: source %ju bytes, %zu characters\n", document.name.c_str(), sourceBytes, sourceCharacters);
        std::printf("  size    vandrel %10ju  gs %10ju  qpdf %10ju  vandrel/gs %.3f (goal <= 1.0)\n", ours.bytes,
                    gs.bytes, qpdf.bytes, ratio(static_cast<double>(ours.bytes), static_cast<double>(gs.bytes)));
        std::printf("  time    vandrel %9.3fs  gs %9.3fs  qpdf %9.3fs  vandrel/gs %.3f (goal <= 1.0)\n",
                    ours.run.seconds, gs.run.seconds, qpdf.run.seconds, ratio(ours.run.seconds, gs.run.seconds));
        std::printf("  memory  vandrel %8ld KB  gs %8ld KB  qpdf %8ld KB  vandrel/gs %.3f\n", ours.run.peakKilobytes,
                    gs.run.peakKilobytes, qpdf.run.peakKilobytes,
                    ratio(static_cast<double>(ours.run.peakKilobytes), static_cast<double>(gs.run.peakKilobytes)));
        if (document.pagePicturesKilobytes > 0) {
            // What remains after the baseline is set down to pictures. With a baseline of 60000 KB
            // and a scan peak of 68000 KB it is 8000 KB, within the 8495 KB of one page.
            const long over = ours.run.peakKilobytes - fixedKilobytes;
            std::printf(
                "  pictures vandrel %ld KB over its %ld KB picture-free run; one page's pictures %ld KB; "
                "ratio %.3f (goal about 1.0 at most)\n",
                over, fixedKilobytes, document.pagePicturesKilobytes,
                ratio(static_cast<double>(over), static_cast<double>(document.pagePicturesKilobytes)));
            if (over > document.pagePicturesKilobytes) goalsHold = false;
        }
        std::printf("  text    vandrel %.4f  gs %.4f  qpdf %.4f of the source (goal >= 0.99)\n", kept(ours), kept(gs),
                    kept(qpdf));
        // These goals apply to all three documents, the report included. A tie with Ghostscript
        // still passes; one miss on one document fails the whole.
        if (ours.bytes > gs.bytes || ours.run.seconds > gs.run.seconds || kept(ours) < 0.99) goalsHold = false;
    }
    if (!keep) fs::remove_all(folder);
    else std::printf("kept %s\n", folder.c_str());
    std::printf("goals %s\n", goalsHold ? "hold" : "missed");
    // The exit status is 0 even when goals are missed; a script has to read the last line to learn
    // the verdict.
    return 0;
}
