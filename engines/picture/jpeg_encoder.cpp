#include "engines/picture/jpeg_encoder.h"

#include "engines/picture/picture_threads.h"

#include <cstdio>  // jpeglib.h needs FILE

extern "C" {
#include <jpeglib.h>
#include <jpegint.h>

// Part of libjpeg's exported interface since its first releases, though its
// header is private: the optimal-table builder its own encoder uses.
void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);
}

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <thread>

namespace vandrel::jpeg {
namespace {

constexpr int maxJpegSide = 65500;
constexpr int maxRestartInterval = 65535;
constexpr int maxThreads = 16;
// The bands depend on the picture alone, so a picture encodes to the same
// bytes on every machine, whatever its number of cores.
constexpr int maxBands = 16;
// Rows asked of libvips at a time: enough to amortise a resampler's overlap,
// few enough to keep each thread's buffer small.
constexpr int rowsPerFetch = 64;
// A band's first block codes its DC value whole and its end pads a byte, so
// bands are kept from getting thin.
constexpr int minMcuRowsPerBand = 4;

// Where the bands lie: whole MCU rows, every band but the last the same
// height, so that the restart interval is one band.
struct BandLayout {
    int width = 0;
    int height = 0;
    int components = 0;
    int mcuHeight = 0;
    int mcusPerRow = 0;
    int rowsPerBand = 0;
    int bands = 0;

    int bandTop(int band) const { return band * rowsPerBand; }
    int bandRows(int band) const { return std::min(rowsPerBand, height - bandTop(band)); }
    int restartInterval() const { return mcusPerRow * (rowsPerBand / mcuHeight); }
};

int workerCount() { return std::clamp(threadsPerRender(), 1, maxThreads); }

BandLayout layoutFor(int width, int height, int components) {
    BandLayout layout;
    layout.width = width;
    layout.height = height;
    layout.components = components;
    layout.mcuHeight = components == 3 ? 16 : 8;
    const int mcuWidth = layout.mcuHeight;
    layout.mcusPerRow = (width + mcuWidth - 1) / mcuWidth;
    const int mcuRows = (height + layout.mcuHeight - 1) / layout.mcuHeight;
    const int wantedBands = std::clamp(mcuRows / minMcuRowsPerBand, 1, maxBands);
    int mcuRowsPerBand = (mcuRows + wantedBands - 1) / wantedBands;
    mcuRowsPerBand = std::clamp(mcuRowsPerBand, 1, std::max(1, maxRestartInterval / layout.mcusPerRow));
    layout.rowsPerBand = mcuRowsPerBand * layout.mcuHeight;
    layout.bands = (height + layout.rowsPerBand - 1) / layout.rowsPerBand;
    return layout;
}

// Symbol frequencies per Huffman table slot (0 luma, 1 chroma), as libjpeg's
// optimal-table builder takes them (257 entries, the last reserved).
struct SymbolCounts {
    std::array<std::array<long, 257>, 2> dc{};
    std::array<std::array<long, 257>, 2> ac{};

    void add(const SymbolCounts& other) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
            for (std::size_t symbol = 0; symbol < 257; ++symbol) {
                dc[slot][symbol] += other.dc[slot][symbol];
                ac[slot][symbol] += other.ac[slot][symbol];
            }
        }
    }
};

// Grey pictures use the luma tables only.
std::size_t tableSlots(int components) { return components == 3 ? 2 : 1; }

struct HuffmanTables {
    std::array<JHUFF_TBL, 2> dc{};
    std::array<JHUFF_TBL, 2> ac{};
};

struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
};

[[noreturn]] void jumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void discardMessage(j_common_ptr) {}

// Errors jump back to the caller's setjmp; warnings are dropped.
void useErrors(jpeg_compress_struct& cinfo, ErrorManager& errors) {
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = discardMessage;
}

// Collects libjpeg's output in a vector, or drops it. A failed append is
// remembered rather than thrown through libjpeg's C frames.
struct Sink {
    jpeg_destination_mgr base{};
    std::vector<std::uint8_t>* bytes = nullptr;
    bool failed = false;
    std::array<JOCTET, 65536> buffer{};

    void keep(std::size_t count) {
        if (bytes == nullptr || failed) return;
        try {
            bytes->insert(bytes->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }
};

Sink& sinkOf(j_compress_ptr cinfo) { return *reinterpret_cast<Sink*>(cinfo->dest); }

void startSink(j_compress_ptr cinfo) {
    Sink& sink = sinkOf(cinfo);
    sink.base.next_output_byte = sink.buffer.data();
    sink.base.free_in_buffer = sink.buffer.size();
}

boolean flushSink(j_compress_ptr cinfo) {
    Sink& sink = sinkOf(cinfo);
    sink.keep(sink.buffer.size());
    startSink(cinfo);
    return TRUE;
}

void finishSink(j_compress_ptr cinfo) {
    Sink& sink = sinkOf(cinfo);
    sink.keep(sink.buffer.size() - sink.base.free_in_buffer);
}

// The counting pass: libjpeg transforms and quantises as usual and hands
// every MCU to this in place of its entropy coder, which would write it.
struct CountingState {
    SymbolCounts* counts = nullptr;
    std::array<int, MAX_COMPS_IN_SCAN> lastDc{};
    bool outOfRange = false;
};

int bitLength(int value) {
    const auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    return std::bit_width(magnitude);
}

// Bit k set for each AC coefficient, k-th in zigzag order, that is not zero;
// walking set bits spares a branch per coefficient that a busy photograph
// mispredicts.
std::uint64_t nonZeroAc(const JCOEF* coefficients) {
    std::uint64_t mask = 0;
    for (int k = 1; k < DCTSIZE2; ++k) {
        mask |= static_cast<std::uint64_t>(coefficients[jpeg_natural_order[k]] != 0) << k;
    }
    return mask;
}

boolean countMcu(j_compress_ptr cinfo, JBLOCKROW* blocks) {
    auto& state = *static_cast<CountingState*>(cinfo->client_data);
    for (int block = 0; block < cinfo->blocks_in_MCU; ++block) {
        const int component = cinfo->MCU_membership[block];
        const jpeg_component_info* info = cinfo->cur_comp_info[component];
        const JCOEF* coefficients = blocks[block][0];
        const int difference = coefficients[0] - state.lastDc[static_cast<std::size_t>(component)];
        state.lastDc[static_cast<std::size_t>(component)] = coefficients[0];
        const int dcBits = bitLength(difference);
        // Baseline 8-bit JPEG codes at most 11 bits of DC difference and 10 of AC.
        if (dcBits > 11 || info->dc_tbl_no > 1 || info->ac_tbl_no > 1) {
            state.outOfRange = true;
            return TRUE;
        }
        auto& dc = state.counts->dc[static_cast<std::size_t>(info->dc_tbl_no)];
        auto& ac = state.counts->ac[static_cast<std::size_t>(info->ac_tbl_no)];
        ++dc[static_cast<std::size_t>(dcBits)];
        int previous = 0;  // zigzag position of the last coefficient counted
        for (std::uint64_t left = nonZeroAc(coefficients); left != 0; left &= left - 1) {
            const int k = std::countr_zero(left);
            int run = k - previous - 1;
            previous = k;
            for (; run > 15; run -= 16) ++ac[0xF0];
            const int acBits = bitLength(coefficients[jpeg_natural_order[k]]);
            if (acBits > 10) {
                state.outOfRange = true;
                return TRUE;
            }
            ++ac[static_cast<std::size_t>((run << 4) + acBits)];
        }
        // End of block, unless the last coefficient was coded.
        if (previous < DCTSIZE2 - 1) ++ac[0];
    }
    return TRUE;
}

void finishNothing(j_compress_ptr) {}

void writeSegment(j_compress_ptr cinfo, int marker, std::span<const char> signature,
                  const std::vector<std::uint8_t>& payload) {
    jpeg_write_m_header(cinfo, marker, static_cast<unsigned int>(signature.size() + payload.size()));
    for (char byte : signature) jpeg_write_m_byte(cinfo, static_cast<unsigned char>(byte));
    for (std::uint8_t byte : payload) jpeg_write_m_byte(cinfo, byte);
}

// The first band's header carries the metadata: JFIF (libjpeg's own), EXIF,
// XMP, the ICC profile, IPTC.
void writeMetadata(j_compress_ptr cinfo, const EncodeOptions& options) {
    const MetadataBlocks* blocks = options.metadata;
    if (blocks != nullptr && blocks->exif) writeSegment(cinfo, JPEG_APP0 + 1, exifSignature, *blocks->exif);
    if (blocks != nullptr && blocks->xmp) writeSegment(cinfo, JPEG_APP0 + 1, xmpSignature, *blocks->xmp);
    if (!options.iccProfile.empty()) {
        jpeg_write_icc_profile(cinfo, options.iccProfile.data(), static_cast<unsigned int>(options.iccProfile.size()));
    }
    if (blocks != nullptr && blocks->iptc) writeSegment(cinfo, JPEG_APP0 + 13, photoshopSignature, *blocks->iptc);
}

// A region of the picture for one thread; libvips computes lazy pipelines
// into it on demand.
class Region {
public:
    explicit Region(const vips::VImage& picture) : region_(vips_region_new(picture.get_image())) {}
    ~Region() {
        if (region_ != nullptr) g_object_unref(region_);
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    bool fetch(int width, int top, int rows) {
        VipsRect rect{0, top, width, rows};
        return region_ != nullptr && vips_region_prepare(region_, &rect) == 0;
    }
    JSAMPROW row(int y) const { return reinterpret_cast<JSAMPROW>(VIPS_REGION_ADDR(region_, 0, y)); }

private:
    VipsRegion* region_;
};

struct BandJob {
    const BandLayout& layout;
    const EncodeOptions& options;
    double pixelsPerMillimetre = 0;
    int band = 0;
    const HuffmanTables* tables = nullptr;  // the writing pass; the counting pass without
    SymbolCounts* counts = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
};

void setUp(jpeg_compress_struct& cinfo, const BandJob& job) {
    const BandLayout& layout = job.layout;
    cinfo.image_width = static_cast<JDIMENSION>(layout.width);
    cinfo.image_height = static_cast<JDIMENSION>(layout.bandRows(job.band));
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(job.options.quality, 1, 100), TRUE);
    if (layout.components == 3) {
        cinfo.comp_info[0].h_samp_factor = 2;
        cinfo.comp_info[0].v_samp_factor = 2;
        for (int component = 1; component < 3; ++component) {
            cinfo.comp_info[component].h_samp_factor = 1;
            cinfo.comp_info[component].v_samp_factor = 1;
        }
    }
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    const auto density = [](double value) { return static_cast<UINT16>(std::clamp(std::lround(value), 1L, 65535L)); };
    if (job.options.dpi && std::isfinite(*job.options.dpi) && *job.options.dpi > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = density(*job.options.dpi);
    } else if (std::isfinite(job.pixelsPerMillimetre) && job.pixelsPerMillimetre > 0) {
        cinfo.density_unit = 2;
        cinfo.X_density = cinfo.Y_density = density(job.pixelsPerMillimetre * 10);
    }
    if (job.tables != nullptr) {
        for (std::size_t slot = 0; slot < tableSlots(layout.components); ++slot) {
            *cinfo.dc_huff_tbl_ptrs[slot] = job.tables->dc[slot];
            *cinfo.ac_huff_tbl_ptrs[slot] = job.tables->ac[slot];
        }
    }
}

// One libjpeg run over one band. Everything with a destructor is made before
// setjmp, since an error longjmps back past libjpeg's frames.
bool compressBand(const vips::VImage& picture, const BandJob& job) {
    const BandLayout& layout = job.layout;
    Region region(picture);
    Sink sink;
    sink.bytes = job.out;
    sink.base.init_destination = startSink;
    sink.base.empty_output_buffer = flushSink;
    sink.base.term_destination = finishSink;
    CountingState counting;
    counting.counts = job.counts;
    std::array<JSAMPROW, rowsPerFetch> rows{};
    ErrorManager errors;
    jpeg_compress_struct cinfo{};
    useErrors(cinfo, errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &sink.base;
    setUp(cinfo, job);
    jpeg_start_compress(&cinfo, TRUE);
    if (job.tables == nullptr) {
        cinfo.client_data = &counting;
        cinfo.entropy->encode_mcu = countMcu;
        cinfo.entropy->finish_pass = finishNothing;
    } else if (job.band == 0) {
        writeMetadata(&cinfo, job.options);
    }
    bool fetched = true;
    const int top = layout.bandTop(job.band);
    for (int done = 0; fetched && done < layout.bandRows(job.band); done += rowsPerFetch) {
        const int count = std::min(rowsPerFetch, layout.bandRows(job.band) - done);
        fetched = region.fetch(layout.width, top + done, count);
        if (!fetched) break;
        for (int row = 0; row < count; ++row) rows[static_cast<std::size_t>(row)] = region.row(top + done + row);
        // Without a suspending destination libjpeg takes every row at once.
        fetched = jpeg_write_scanlines(&cinfo, rows.data(), static_cast<JDIMENSION>(count)) ==
                  static_cast<JDIMENSION>(count);
    }
    if (!fetched) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return !sink.failed && !counting.outOfRange;
}

std::optional<HuffmanTables> optimalTables(SymbolCounts counts, int components) {
    HuffmanTables tables;
    ErrorManager errors;
    jpeg_compress_struct cinfo{};
    useErrors(cinfo, errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_compress(&cinfo);
    for (std::size_t slot = 0; slot < tableSlots(components); ++slot) {
        jpeg_gen_optimal_table(&cinfo, &tables.dc[slot], counts.dc[slot].data());
        jpeg_gen_optimal_table(&cinfo, &tables.ac[slot], counts.ac[slot].data());
    }
    jpeg_destroy_compress(&cinfo);
    return tables;
}

// Runs `work(band)` for every band on up to `workerCount()` threads; false
// as soon as one band fails.
template <class Work>
bool forEachBand(int bands, Work work) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto worker = [&] {
        for (int band = next++; band < bands && !failed; band = next++) {
            if (!work(band)) failed = true;
        }
    };
    std::vector<std::jthread> helpers;
    const int threads = std::min(bands, workerCount());
    for (int index = 1; index < threads; ++index) helpers.emplace_back(worker);
    worker();
    helpers.clear();
    return !failed;
}

// Where one band's output keeps what the joined file needs: its frame
// header, its scan header and its entropy-coded data.
struct BandOutput {
    std::vector<std::uint8_t> bytes;
    std::size_t frameHeader = 0;  // offset of the SOF0 marker
    std::size_t scanStart = 0;    // offset of the SOS marker
    std::size_t dataStart = 0;    // first byte of entropy-coded data
    std::size_t dataEnd = 0;      // offset of the EOI marker
};

bool locateSegments(BandOutput& output) {
    const auto layout = parse(output.bytes);
    if (!layout) return false;
    const Segment* frame = nullptr;
    for (const Segment& segment : layout->segments) {
        if (segment.marker == 0xC0) frame = &segment;
        if (segment.marker != 0xDA) continue;
        if (frame == nullptr) return false;
        output.frameHeader = frame->offset;
        output.scanStart = segment.offset;
        output.dataStart = segment.payloadOffset + segment.payloadSize;
        output.dataEnd = segment.offset + segment.size;
        return true;
    }
    return false;
}

// The first band's headers with the whole height and, when there are
// several bands, a restart interval of one band; then every band's data,
// a restart marker between two bands, and EOI.
std::vector<std::uint8_t> joinBands(const std::vector<BandOutput>& outputs, const BandLayout& layout) {
    std::size_t total = 0;
    for (const BandOutput& output : outputs) total += output.dataEnd - output.dataStart + 2;
    const BandOutput& head = outputs.front();
    const auto& first = head.bytes;
    std::vector<std::uint8_t> joined;
    joined.reserve(head.dataStart + 6 + total);
    joined.insert(joined.end(), first.begin(), first.begin() + static_cast<std::ptrdiff_t>(head.scanStart));
    // SOF0: marker, length, precision, then the height.
    joined[head.frameHeader + 5] = static_cast<std::uint8_t>(layout.height >> 8);
    joined[head.frameHeader + 6] = static_cast<std::uint8_t>(layout.height & 0xFF);
    if (outputs.size() > 1) {
        const int interval = layout.restartInterval();
        const std::uint8_t restart[] = {0xFF,
                                        0xDD,
                                        0x00,
                                        0x04,
                                        static_cast<std::uint8_t>(interval >> 8),
                                        static_cast<std::uint8_t>(interval & 0xFF)};
        joined.insert(joined.end(), std::begin(restart), std::end(restart));
    }
    joined.insert(joined.end(), first.begin() + static_cast<std::ptrdiff_t>(head.scanStart),
                  first.begin() + static_cast<std::ptrdiff_t>(head.dataStart));
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        if (index > 0) {
            joined.push_back(0xFF);
            joined.push_back(static_cast<std::uint8_t>(0xD0 + ((index - 1) & 7)));
        }
        const BandOutput& output = outputs[index];
        joined.insert(joined.end(), output.bytes.begin() + static_cast<std::ptrdiff_t>(output.dataStart),
                      output.bytes.begin() + static_cast<std::ptrdiff_t>(output.dataEnd));
    }
    joined.push_back(0xFF);
    joined.push_back(0xD9);
    return joined;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode(const vips::VImage& picture, const EncodeOptions& options) {
    if (picture.format() != VIPS_FORMAT_UCHAR || (picture.bands() != 1 && picture.bands() != 3)) return std::nullopt;
    if (picture.width() < 1 || picture.height() < 1 || picture.width() > maxJpegSide ||
        picture.height() > maxJpegSide) {
        return std::nullopt;
    }
    // libjpeg splits a profile into at most 255 segments.
    if (options.iccProfile.size() > std::size_t{65519} * 255) return std::nullopt;
    if (options.metadata != nullptr && !fitsOneSegmentEach(*options.metadata)) return std::nullopt;
    const BandLayout layout = layoutFor(picture.width(), picture.height(), picture.bands());
    const auto job = [&](int band) {
        return BandJob{layout, options, picture.xres(), band, nullptr, nullptr, nullptr};
    };

    std::vector<SymbolCounts> counts(static_cast<std::size_t>(layout.bands));
    const bool counted = forEachBand(layout.bands, [&](int band) {
        BandJob counting = job(band);
        counting.counts = &counts[static_cast<std::size_t>(band)];
        return compressBand(picture, counting);
    });
    if (!counted) return std::nullopt;
    SymbolCounts total;
    for (const SymbolCounts& band : counts) total.add(band);
    const auto tables = optimalTables(total, layout.components);
    if (!tables) return std::nullopt;

    std::vector<BandOutput> outputs(static_cast<std::size_t>(layout.bands));
    const bool written = forEachBand(layout.bands, [&](int band) {
        BandOutput& output = outputs[static_cast<std::size_t>(band)];
        BandJob writing = job(band);
        writing.tables = &*tables;
        writing.out = &output.bytes;
        // Each band's layout is read on its own thread, beside the others.
        return compressBand(picture, writing) && locateSegments(output);
    });
    if (!written) return std::nullopt;
    return joinBands(outputs, layout);
}

}  // namespace vandrel::jpeg
