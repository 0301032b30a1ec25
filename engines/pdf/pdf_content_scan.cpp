#include "engines/pdf/pdf_content_scan.h"

#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_operands.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {
namespace {

using pdf::Matrix;
using pdf::parseNumber;

// The operands the handlers need are all near the top of the stack, so only
// the last few are kept: a page of bare numbers must not grow memory.
struct Operand {
    enum class Kind { number, name, other };
    Kind kind = Kind::other;
    double number = 0;
    std::string name;
};

class OperandStack {
public:
    void push(Operand operand) {
        if (operands_.size() == capacity) operands_.erase(operands_.begin());
        operands_.push_back(std::move(operand));
    }
    void clear() { operands_.clear(); }

    // The top six operands as numbers, bottom first, or nothing.
    std::optional<std::array<double, 6>> sixNumbers() const {
        if (operands_.size() < 6) return std::nullopt;
        std::array<double, 6> numbers{};
        for (std::size_t i = 0; i < 6; ++i) {
            const Operand& operand = operands_[operands_.size() - 6 + i];
            if (operand.kind != Operand::Kind::number) return std::nullopt;
            numbers[i] = operand.number;
        }
        return numbers;
    }
    const std::string* topName() const {
        if (operands_.empty() || operands_.back().kind != Operand::Kind::name) return nullptr;
        return &operands_.back().name;
    }

private:
    static constexpr std::size_t capacity = 6;
    std::vector<Operand> operands_;
};

// What one page adds; merged into the document's result only when the
// page's content parsed to the end.
struct PageTally {
    bool mayHoldPictures = false;
    std::int64_t pathOperators = 0;
    std::int64_t textOperators = 0;
    std::int64_t largestPicture = 0;
    std::optional<double> pictureDPI;
};

class PageScanner {
public:
    PageScanner(QPDFPageObjectHelper page, std::int64_t largestSoFar) : page_(std::move(page)) {
        tally_.largestPicture = largestSoFar;
    }

    // False when the content holds a token that cannot be read.
    bool scan(const std::string& content) {
        auto input = std::make_shared<BufferInputSource>("content", content);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        int depth = 0;
        for (;;) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            switch (token.getType()) {
                case QPDFTokenizer::tt_eof:
                    return true;
                case QPDFTokenizer::tt_bad:
                    return false;
                case QPDFTokenizer::tt_array_open:
                case QPDFTokenizer::tt_dict_open:
                    ++depth;
                    break;
                case QPDFTokenizer::tt_array_close:
                case QPDFTokenizer::tt_dict_close:
                    if (depth > 0 && --depth == 0) operands_.push({});
                    break;
                case QPDFTokenizer::tt_integer:
                case QPDFTokenizer::tt_real:
                    if (depth == 0) operands_.push({Operand::Kind::number, parseNumber(token.getValue()), {}});
                    break;
                case QPDFTokenizer::tt_name:
                    if (depth == 0) operands_.push({Operand::Kind::name, 0, token.getValue()});
                    break;
                case QPDFTokenizer::tt_word:
                    if (depth > 0) break;
                    if (token.getValue() == "ID") {
                        // The picture's bytes follow; they are not tokens.
                        tokenizer.expectInlineImage(input);
                        if (tokenizer.readToken(input, "content", true).getType() != QPDFTokenizer::tt_inline_image) {
                            return false;
                        }
                    }
                    perform(token.getValue());
                    operands_.clear();
                    break;
                default:
                    if (depth == 0) operands_.push({});
                    break;
            }
        }
    }

    const PageTally& tally() const { return tally_; }

private:
    void perform(const std::string& op) {
        if (op == "q") {
            saved_.push_back(transform_);
        } else if (op == "Q") {
            if (!saved_.empty()) {
                transform_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm") {
            if (const auto n = operands_.sixNumbers()) {
                transform_ = transform_.premultiplied({(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]});
            }
        } else if (op == "Do") {
            if (const std::string* name = operands_.topName()) drawXObject(*name);
        } else if (op == "EI") {
            tally_.mayHoldPictures = true;
        } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re") {
            ++tally_.pathOperators;
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            ++tally_.textOperators;
        }
    }

    void drawXObject(const std::string& name) {
        QPDFObjectHandle resources = page_.getAttribute("/Resources", false);
        if (!resources.isDictionary()) return;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) return;
        QPDFObjectHandle object = xobjects.getKey(name);
        if (!object.isStream()) return;
        tally_.mayHoldPictures = true;
        QPDFObjectHandle dictionary = object.getDict();
        const auto width = positiveInteger(dictionary.getKey("/Width"));
        const auto height = positiveInteger(dictionary.getKey("/Height"));
        if (!width || !height) return;
        const double scale = std::hypot(transform_.a, transform_.b);
        std::int64_t area = 0;
        if (__builtin_mul_overflow(*width, *height, &area)) return;
        if (scale > 0 && area > tally_.largestPicture) {
            tally_.largestPicture = area;
            tally_.pictureDPI = static_cast<double>(*width) / (scale / 72.0);
        }
    }

    static std::optional<std::int64_t> positiveInteger(QPDFObjectHandle value) {
        if (!value.isInteger()) return std::nullopt;
        const long long number = value.getIntValue();
        if (number < 1) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }

    QPDFPageObjectHelper page_;
    PageTally tally_;
    OperandStack operands_;
    Matrix transform_;
    std::vector<Matrix> saved_;
};

// The page's content streams joined as one, or absent when any stream is
// missing, undecodable or beyond the limits.
std::optional<std::string> pageContent(QPDFPageObjectHelper& page, std::uint64_t& documentBudget) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) {
        streams.push_back(contents);
    } else if (contents.isArray()) {
        streams = contents.getArrayAsVector();
    } else {
        return std::string();
    }
    std::string content;
    for (QPDFObjectHandle& stream : streams) {
        const std::uint64_t limit = std::min(pdfStreamLimit, documentBudget);
        auto data = readStreamData(stream, limit);
        if (!data) return std::nullopt;
        documentBudget -= data->size();
        content += *data;
        content += '\n';
    }
    return content;
}

}  // namespace

std::optional<PDFContentScan> PDFContentScan::scan(const std::filesystem::path& file) {
    PDFOpenResult opened = openPDF(file);
    if (!opened.document) return std::nullopt;
    return scan(*opened.document);
}

std::optional<PDFContentScan> PDFContentScan::scan(QPDF& document) {
    try {
        PDFContentScan result;
        std::int64_t largestPicture = 0;
        std::uint64_t budget = pdfDocumentLimit;
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        for (QPDFPageObjectHelper& page : pages) {
            try {
                const auto content = pageContent(page, budget);
                if (!content) continue;
                PageScanner scanner(page, largestPicture);
                if (!scanner.scan(*content)) continue;
                const PageTally& tally = scanner.tally();
                result.mayHoldPictures = result.mayHoldPictures || tally.mayHoldPictures;
                result.pathOperators += tally.pathOperators;
                result.textOperators += tally.textOperators;
                if (tally.largestPicture > largestPicture) {
                    largestPicture = tally.largestPicture;
                    result.pictureDPI = tally.pictureDPI;
                }
            } catch (const std::exception&) {
                // A page that cannot be read counts as scanned with nothing found.
            }
        }
        result.pages = static_cast<std::int64_t>(pages.size());
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vandrel
