/*
 * Reads the drawing operators in PDF pages without rendering them, for two separate purposes. The
 * first part goes through each page of a document, tokenizes its joined content, follows the
 * transform, and adds up path operators, text operators and the resolution of the largest picture;
 * a page's numbers are merged only if its content was read to the end. The second part prices a
 * single page: it descends into forms and annotation appearances, sums what drawing them would
 * cost, and stops early once a limit is passed. Both catch standard exceptions at their public
 * entry points and report them as an absent result.
 */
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
#include <limits>
#include <map>
#include <memory>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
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
        // Dropping the oldest entry keeps the newest six, which is as far down as sixNumbers
        // looks. Shifting five entries costs little, and the stack is emptied after each operator.
        if (operands_.size() == capacity) operands_.erase(operands_.begin());
        operands_.push_back(std::move(operand));
    }
    void clear() { operands_.clear(); }

    // The top six operands as numbers, bottom first, or nothing.
    std::optional<std::array<double, 6>> sixNumbers() const {
        // Fewer than six operands, or a non-number among the top six, gives nothing, so a
        // malformed cm leaves the transform alone instead of applying half a matrix.
        if (operands_.size() < 6) return std::nullopt;
        std::array<double, 6> numbers{};
        for (std::size_t i = 0; i < 6; ++i) {
            const Operand& operand = operands_[operands_.size() - 6 + i];
            if (operand.kind != Operand::Kind::number) return std::nullopt;
            numbers[i] = operand.number;
        }
        return numbers;
    }
    // The pointer refers into the stack and is good only until the next push or clear; scan clears
    // the stack after perform has returned.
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

// Scans one page's content and keeps its own tally, so the caller can throw the tally away if the
// content breaks off. Use one scanner per page: the transform, the saved states and the operands
// all carry over between calls.
class PageScanner {
public:
    PageScanner(QPDFPageObjectHelper page, std::int64_t largestSoFar) : page_(std::move(page)) {
        // Starting from the largest area of earlier pages means only a strictly larger picture
        // sets this page's resolution. After an 800 x 600 picture (480000 pixels), a 640 x 480 one
        // (307200) changes nothing, and a tie keeps the earlier picture.
        tally_.largestPicture = largestSoFar;
    }

    // False when the content holds a token that cannot be read.
    bool scan(const std::string& content) {
        auto input = std::make_shared<BufferInputSource>("content", content);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        int depth = 0;
        for (;;) {
            // The last argument makes the tokenizer hand back an unreadable token as tt_bad
            // instead of throwing, which is what lets the loop end with false.
            QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            switch (token.getType()) {
                case QPDFTokenizer::tt_eof: return true;
                case QPDFTokenizer::tt_bad: return false;
                case QPDFTokenizer::tt_array_open:
                case QPDFTokenizer::tt_dict_open: ++depth; break;
                case QPDFTokenizer::tt_array_close:
                case QPDFTokenizer::tt_dict_close:
                    // A whole array or dictionary counts as one operand of kind other, pushed when
                    // its outermost bracket closes. In "[(A) 120 (B)] TJ" the 120 is never pushed
                    // as a number. A stray closing bracket at depth 0 is ignored, so depth cannot
                    // go negative.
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
                        // The picture data comes back as one token and is dropped. The EI after it
                        // is then read as an ordinary word and reaches perform on a later turn of
                        // the loop.
                        if (tokenizer.readToken(input, "content", true).getType() != QPDFTokenizer::tt_inline_image) {
                            return false;
                        }
                    }
                    // The operator must run before the operands are cleared, since cm and Do read
                    // them from the stack.
                    perform(token.getValue());
                    operands_.clear();
                    break;
                default:
                    // Strings and other values still take a place on the stack, so numbers on
                    // either side of one are not mistaken for a run of six.
                    if (depth == 0) operands_.push({});
                    break;
            }
        }
    }

    const PageTally& tally() const { return tally_; }

private:
    void perform(const std::string& op) {
        if (op == "q") {
            // States saved beyond any sane nesting are counted, not kept: a
            // stream of bare "q" must not grow memory.
            if (saved_.size() < savedLimit) {
                saved_.push_back(transform_);
            } else {
                // Counting the states that were not kept keeps each Q paired with its own q. After
                // 4098 bare "q", 4096 transforms are stored and 2 are counted; the first two "Q"
                // only lower the count, and the third restores the last stored transform.
                ++unsavedStates_;
            }
        } else if (op == "Q") {
            if (unsavedStates_ > 0) {
                --unsavedStates_;
            } else if (!saved_.empty()) {
                transform_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm") {
            if (const auto n = operands_.sixNumbers()) {
                // The new matrix goes in front of the current one because cm maps the new user
                // space into the one in force before it.
                transform_ = transform_.premultiplied({(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]});
            }
        } else if (op == "Do") {
            if (const std::string* name = operands_.topName()) drawXObject(*name);
        } else if (op == "EI") {
            // Inline pictures are only noted, not measured, so mayHoldPictures can be true while
            // no resolution is known.
            tally_.mayHoldPictures = true;
        } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re") {
            ++tally_.pathOperators;
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            ++tally_.textOperators;
        }
    }

    void drawXObject(const std::string& name) {
        // Resources may be inherited from a parent node of the page tree, which getAttribute
        // resolves. The false asks for no private copy of shared resources, as they are only read
        // here.
        QPDFObjectHandle resources = page_.getAttribute("/Resources", false);
        if (!resources.isDictionary()) return;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) return;
        QPDFObjectHandle object = xobjects.getKey(name);
        if (!object.isStream()) return;
        // Set before the size is checked because a form is a stream too and may draw pictures
        // inside it. Forms are not entered here; one without /Width and /Height returns at the
        // size check.
        tally_.mayHoldPictures = true;
        QPDFObjectHandle dictionary = object.getDict();
        const auto width = positiveInteger(dictionary.getKey("/Width"));
        const auto height = positiveInteger(dictionary.getKey("/Height"));
        if (!width || !height) return;
        // A picture fills the unit square, so the length of (a, b) is its drawn width in points,
        // whatever the rotation. With "240 0 0 180 0 0 cm" the scale is 240, or 240 / 72 inches,
        // and a picture 1000 pixels wide comes to 300 DPI.
        const double scale = std::hypot(transform_.a, transform_.b);
        std::int64_t area = 0;
        if (__builtin_mul_overflow(*width, *height, &area)) return;
        // The test on scale also guards the division below: a transform that flattens the width to
        // zero has no resolution.
        if (scale > 0 && area > tally_.largestPicture) {
            tally_.largestPicture = area;
            tally_.pictureDPI = static_cast<double>(*width) / (scale / 72.0);
        }
    }

    // A missing key arrives as a null object, which is not an integer, so absent, fractional, zero
    // and negative sizes all end up as nothing.
    static std::optional<std::int64_t> positiveInteger(QPDFObjectHandle value) {
        if (!value.isInteger()) return std::nullopt;
        const long long number = value.getIntValue();
        if (number < 1) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }

    QPDFPageObjectHelper page_;
    PageTally tally_;
    OperandStack operands_;
    static constexpr std::size_t savedLimit = 4096;
    Matrix transform_;
    std::vector<Matrix> saved_;
    std::int64_t unsavedStates_ = 0;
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
        // Capping each read at what is left of the budget is what keeps the unsigned subtraction
        // below from wrapping around.
        const std::uint64_t limit = std::min(pdfStreamLimit, documentBudget);
        auto data = readStreamData(stream, limit);
        if (!data) return std::nullopt;
        documentBudget -= data->size();
        content += *data;
        // The line break keeps tokens of neighbouring streams apart: "Q" at the end of one and "q"
        // at the start of the next would otherwise read as the single word "Qq".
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
            // The inner try confines an exception to its page; without it, one damaged page would
            // make the whole document's result absent.
            try {
                const auto content = pageContent(page, budget);
                if (!content) continue;
                PageScanner scanner(page, largestPicture);
                if (!scanner.scan(*content)) continue;
                const PageTally& tally = scanner.tally();
                result.mayHoldPictures = result.mayHoldPictures || tally.mayHoldPictures;
                result.pathOperators += tally.pathOperators;
                result.textOperators += tally.textOperators;
                // The tally begins at largestPicture, so it is greater only if this page set a
                // resolution of its own. Copying pictureDPI without this test would wipe an
                // earlier page's value with an empty one.
                if (tally.largestPicture > largestPicture) {
                    largestPicture = tally.largestPicture;
                    result.pictureDPI = tally.pictureDPI;
                }
            } catch (const std::exception&) {
                // A page that cannot be read counts as scanned with nothing found.
            }
        }
        // Skipped pages are included, so this is the length of the document and not the number of
        // pages that contributed.
        result.pages = static_cast<std::int64_t>(pages.size());
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vandrel

namespace vandrel {
namespace {

// Follows a page's drawing as a renderer would, only counting, and stops as
// soon as a limit is passed.
class DrawingCostWalker {
public:
    // False when the page cannot be read or a form nests beyond the limit.
    bool walkPage(QPDFPageObjectHelper& page) {
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        const auto content = readableContent(page.getObjectHandle().getKey("/Contents"));
        if (!content) return false;
        // The page content is walked before the annotations. Only a form nested too deeply makes
        // walk return false; passing a cost limit ends it with true, and the cost gathered so far
        // is reported.
        if (!walk(*content, resources, 0)) return false;
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (!annotations.isArray()) return true;
        for (QPDFObjectHandle annotation : annotations.getArrayAsVector()) {
            if (beyond_) return true;
            if (!annotation.isDictionary()) continue;
            QPDFObjectHandle appearance = annotation.getKey("/AP").isDictionary()
                                              ? annotation.getKey("/AP").getKey("/N")
                                              : QPDFObjectHandle::newNull();
            // /N is either the appearance stream itself or a dictionary of streams keyed by state
            // name, in which case /AS picks one. Without a usable /AS nothing is drawn for the
            // annotation.
            if (appearance.isDictionary() && !appearance.isStream()) {
                QPDFObjectHandle state = annotation.getKey("/AS");
                appearance = state.isName() ? appearance.getKey(state.getName()) : QPDFObjectHandle::newNull();
            }
            if (appearance.isStream() && !drawForm(appearance, resources, 0)) return false;
        }
        return true;
    }

    const PDFDrawingCost& cost() const { return cost_; }

private:
    // The content streams that decode, joined; a stream that does not decode
    // draws nothing and is left out, one beyond the size limit makes the page
    // unreadable.
    std::optional<std::string> readableContent(QPDFObjectHandle contents) {
        std::vector<QPDFObjectHandle> streams;
        if (contents.isStream()) streams.push_back(contents);
        if (contents.isArray()) streams = contents.getArrayAsVector();
        std::string content;
        for (QPDFObjectHandle& stream : streams) {
            if (!stream.isStream()) continue;
            bool tooLarge = false;
            auto data = readStreamData(stream, std::min(pdfStreamLimit, bytesLeft_), &tooLarge);
            if (tooLarge) return std::nullopt;
            if (!data) continue;
            bytesLeft_ -= data->size();
            content += *data;
            content += '\n';
        }
        return content;
    }

    bool walk(const std::string& content, QPDFObjectHandle resources, int formDepth) {
        // Counted on every walk, and this may already pass a limit, in which case the loop below
        // never starts.
        count(cost_.contentBytes, static_cast<std::int64_t>(content.size()));
        auto input = std::make_shared<BufferInputSource>("content", content);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        int depth = 0;
        InlinePicture inlinePicture;
        // Do is the one operator here that needs an operand, so remembering the latest name takes
        // the place of an operand stack.
        std::string lastName;
        while (!beyond_) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            switch (token.getType()) {
                case QPDFTokenizer::tt_eof: return true;
                case QPDFTokenizer::tt_array_open:
                case QPDFTokenizer::tt_dict_open: ++depth; break;
                case QPDFTokenizer::tt_array_close:
                case QPDFTokenizer::tt_dict_close:
                    if (depth > 0) --depth;
                    break;
                case QPDFTokenizer::tt_name:
                    lastName = token.getValue();
                    // Between BI and ID, names and integers form pairs: "BI /W 200 /H 100 ID" sets
                    // width 200 and height 100, and adds 20000 pixels at ID. take forgets the key
                    // after one number, so later numbers of the same entry are not read as a size.
                    if (inlinePicture.open) inlinePicture.key = lastName;
                    break;
                case QPDFTokenizer::tt_integer:
                    if (inlinePicture.open) inlinePicture.take(parseNumber(token.getValue()));
                    break;
                case QPDFTokenizer::tt_word:
                    if (depth > 0) break;
                    if (token.getValue() == "BI") {
                        inlinePicture = {};
                        inlinePicture.open = true;
                    } else if (token.getValue() == "ID") {
                        addPixels(inlinePicture.width, inlinePicture.height);
                        inlinePicture.open = false;
                        tokenizer.expectInlineImage(input);
                        if (tokenizer.readToken(input, "content", true).getType() != QPDFTokenizer::tt_inline_image) {
                            // Without a readable end of the picture the rest cannot be split into
                            // tokens, so this content ends here and what was counted so far
                            // stands.
                            return true;
                        }
                    }
                    if (!perform(token.getValue(), lastName, resources, formDepth)) return false;
                    break;
                // Unreadable tokens land here as well and are passed over, whereas PageScanner
                // gives up on the page.
                default: break;
            }
        }
        return true;
    }

    struct InlinePicture {
        bool open = false;
        std::string key;
        double width = 0;
        double height = 0;
        void take(double number) {
            if (key == "/W" || key == "/Width") width = number;
            if (key == "/H" || key == "/Height") height = number;
            key.clear();
        }
    };

    bool perform(const std::string& op, const std::string& lastName, QPDFObjectHandle resources, int formDepth) {
        count(cost_.operators, 1);
        if (op == "q") {
            save();
        } else if (op == "Q") {
            restore();
        } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h") {
            ++pathSegments_;
        } else if (op == "W" || op == "W*") {
            clipPending_ = true;
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                   op == "b" || op == "b*" || op == "n") {
            // W only marks the path; the clip takes effect with the next painting operator, n
            // included. "re W n" adds one segment to the clip in force, and a following "re re W
            // n" brings it to three, so the next q adds 3 to clipCopies. A path painted without W
            // just resets the segment count.
            if (clipPending_) activeClip_ += pathSegments_;
            clipPending_ = false;
            pathSegments_ = 0;
        } else if (op == "Do") {
            return drawXObject(lastName, resources, formDepth);
        }
        return true;
    }

    void save() {
        ++nesting_;
        ++saves_;
        cost_.deepestNesting = std::max(cost_.deepestNesting, nesting_);
        deepestInForm_ = std::max(deepestInForm_, nesting_);
        if (nesting_ > PDFDrawingCost::nestingLimit) beyond_ = true;
        count(cost_.clipCopies, activeClip_);
        // The stack and nesting_ move together, one entry for each level, which is what lets
        // restore ignore a Q with nothing saved by looking at the stack alone.
        if (!beyond_) savedClips_.push_back(activeClip_);
    }

    void restore() {
        if (savedClips_.empty()) return;
        activeClip_ = savedClips_.back();
        savedClips_.pop_back();
        --nesting_;
    }

    // Returns false only when a form nests too deeply. A name that leads to no stream draws
    // nothing and is not an error.
    bool drawXObject(const std::string& name, QPDFObjectHandle resources, int formDepth) {
        if (!resources.isDictionary()) return true;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) return true;
        QPDFObjectHandle object = xobjects.getKey(name);
        if (!object.isStream()) return true;
        QPDFObjectHandle dictionary = object.getDict();
        if (dictionary.getKey("/Subtype").isNameAndEquals("/Image")) {
            addDeclaredPixels(dictionary);
            QPDFObjectHandle mask = dictionary.getKey("/SMask");
            if (mask.isStream()) addDeclaredPixels(mask.getDict());
            return true;
        }
        if (dictionary.getKey("/Subtype").isNameAndEquals("/Form")) return drawForm(object, resources, formDepth);
        return true;
    }

    // What one use of a form adds, apart from the clip in force where it is
    // used, which each of its saves copies again.
    struct FormCost {
        std::int64_t operators = 0;
        std::int64_t declaredPixels = 0;
        std::int64_t contentBytes = 0;
        std::int64_t formUses = 0;  // of the forms it draws
        std::int64_t ownClipCopies = 0;
        std::int64_t saves = 0;
        std::int64_t deepestNesting = 0;  // below the state the form is drawn in
    };

    // A form is drawn inside its own saved state; whatever it leaves unbalanced
    // ends with it. A form used again adds what it added the first time.
    bool drawForm(QPDFObjectHandle form, QPDFObjectHandle outerResources, int formDepth) {
        // This also ends a form that draws itself: its cost is stored only after a finished walk,
        // so each inner use is walked afresh until the depth limit stops it.
        if (formDepth + 1 > PDFDrawingCost::formDepthLimit) return false;
        count(cost_.formUses, 1);
        QPDFObjectHandle resources = form.getDict().getKey("/Resources");
        if (!resources.isDictionary()) resources = outerResources;
        if (const FormCost* known = knownCost(form, resources)) {
            apply(*known);
            return true;
        }
        const std::shared_ptr<const std::string> content = formContent(form);
        if (!content || beyond_) return true;
        // Taken after this use was added to formUses, so the stored cost covers only the forms
        // inside. Each later use adds itself before the lookup.
        const PDFDrawingCost before = cost_;
        const std::int64_t savesBefore = saves_;
        const std::int64_t outerNesting = nesting_;
        const std::int64_t outerDeepest = deepestInForm_;
        const std::size_t outerSaved = savedClips_.size();
        const std::int64_t outerClip = activeClip_;
        // Restarted at the current level to measure this form alone, because the page's maximum
        // may already be higher from something drawn earlier. The outer value is merged back after
        // the walk.
        deepestInForm_ = nesting_;
        save();
        const bool readable = walk(*content, resources, formDepth + 1);
        if (savedClips_.size() > outerSaved) savedClips_.resize(outerSaved);
        const std::int64_t saves = saves_ - savesBefore;
        // A form draws the same with the same resources (its own, or those it
        // takes from where it is used): walking it once for each is enough,
        // or forms drawing forms twice over would be walked exponentially often.
        if (readable && !beyond_ && form.isIndirect()) {
            // The surrounding clip is taken out so the cost can be reused under another one. Say
            // the clip is 10 on entry: the form's own save copies 10, a clip of 4 is added, and an
            // inner q copies 14. That is 24 copies in 2 saves, so 24 - 2 * 10 = 4 are its own.
            // Used again under a clip of 3, it costs 4 + 2 * 3 = 10.
            formCosts_[form.getObjGen()].push_back(
                {resources, FormCost{cost_.operators - before.operators, cost_.declaredPixels - before.declaredPixels,
                                     cost_.contentBytes - before.contentBytes, cost_.formUses - before.formUses,
                                     cost_.clipCopies - before.clipCopies - saves * outerClip, saves,
                                     deepestInForm_ - outerNesting}});
        }
        deepestInForm_ = std::max(outerDeepest, deepestInForm_);
        nesting_ = outerNesting;
        activeClip_ = outerClip;
        return readable;
    }

    const FormCost* knownCost(QPDFObjectHandle form, const QPDFObjectHandle& resources) const {
        if (!form.isIndirect()) return nullptr;
        const auto known = formCosts_.find(form.getObjGen());
        if (known == formCosts_.end()) return nullptr;
        for (const auto& [usedWith, cost] : known->second) {
            // Compares identity, not contents: an equal but separate resource dictionary does not
            // match, and the form is walked once more for it.
            if (usedWith.isSameObjectAs(resources)) return &cost;
        }
        return nullptr;
    }

    // Replays a stored cost at the current nesting and clip. The depth is raised first so that the
    // count calls below also test it against its limit, and saves_ is raised so that an enclosing
    // form's own difference includes these saves.
    void apply(const FormCost& form) {
        cost_.deepestNesting = std::max(cost_.deepestNesting, nesting_ + form.deepestNesting);
        deepestInForm_ = std::max(deepestInForm_, nesting_ + form.deepestNesting);
        saves_ += form.saves;
        count(cost_.operators, form.operators);
        count(cost_.declaredPixels, form.declaredPixels);
        count(cost_.contentBytes, form.contentBytes);
        count(cost_.formUses, form.formUses);
        count(cost_.clipCopies, form.ownClipCopies);
        std::int64_t copied = 0;
        if (__builtin_mul_overflow(form.saves, activeClip_, &copied)) copied = std::numeric_limits<std::int64_t>::max();
        count(cost_.clipCopies, copied);
    }

    // Each form's data is decoded once per page, however often it is drawn.
    std::shared_ptr<const std::string> formContent(QPDFObjectHandle form) {
        const QPDFObjGen key = form.getObjGen();
        if (form.isIndirect()) {
            if (auto found = forms_.find(key); found != forms_.end()) return found->second;
        }
        bool tooLarge = false;
        auto data = readStreamData(form, std::min(pdfStreamLimit, bytesLeft_), &tooLarge);
        if (tooLarge) beyond_ = true;
        std::shared_ptr<const std::string> content;
        if (data) {
            // The decoding budget is charged once for each form kept in forms_, while
            // cost_.contentBytes grows with every use.
            bytesLeft_ -= data->size();
            content = std::make_shared<const std::string>(std::move(*data));
        }
        // A failed read is remembered too, as a null pointer, so a form that does not decode is
        // not tried again at each use.
        if (form.isIndirect()) forms_.emplace(key, content);
        return content;
    }

    void addDeclaredPixels(QPDFObjectHandle dictionary) {
        QPDFObjectHandle width = dictionary.getKey("/Width");
        QPDFObjectHandle height = dictionary.getKey("/Height");
        if (width.isNumber() && height.isNumber()) addPixels(width.getNumericValue(), height.getNumericValue());
    }

    void addPixels(double width, double height) {
        // Written as negated comparisons so that NaN is rejected along with zero and negative
        // sizes.
        if (!(width > 0) || !(height > 0)) return;
        const double pixels = width * height;
        // Checked as a double first, because converting a value too large for the integer type is
        // undefined. A declared 20000 x 20000 is 400 million pixels, over the limit of 300
        // million, so the total is set just past the limit and the walk stops.
        if (!std::isfinite(pixels) || pixels > static_cast<double>(PDFDrawingCost::declaredPixelLimit)) {
            cost_.declaredPixels = PDFDrawingCost::declaredPixelLimit + 1;
            beyond_ = true;
            return;
        }
        count(cost_.declaredPixels, static_cast<std::int64_t>(pixels));
    }

    void count(std::int64_t& total, std::int64_t amount) {
        // An overflowing total sticks at the largest value, which is over every limit, instead of
        // wrapping to a negative one that would pass.
        if (__builtin_add_overflow(total, amount, &total)) total = std::numeric_limits<std::int64_t>::max();
        if (!cost_.withinLimits()) beyond_ = true;
    }

    PDFDrawingCost cost_;
    bool beyond_ = false;
    // Current depth of saved states. Unlike saves_, which only grows, it falls again on Q and at
    // the end of each form.
    std::int64_t nesting_ = 0;
    std::int64_t activeClip_ = 0;
    std::int64_t pathSegments_ = 0;
    bool clipPending_ = false;
    std::vector<std::int64_t> savedClips_;
    std::uint64_t bytesLeft_ = pdfStreamLimit;
    std::int64_t saves_ = 0;
    std::int64_t deepestInForm_ = 0;
    std::map<QPDFObjGen, std::shared_ptr<const std::string>> forms_;
    // One form can have several costs, one for each resource dictionary it was drawn with, since a
    // form without its own resources takes those of its surroundings.
    std::map<QPDFObjGen, std::vector<std::pair<QPDFObjectHandle, FormCost>>> formCosts_;
};

}  // namespace

bool PDFDrawingCost::withinLimits() const {
    // Limits are inclusive: a total equal to its limit still passes.
    return deepestNesting <= nestingLimit && operators <= operatorLimit && clipCopies <= clipCopyLimit &&
           declaredPixels <= declaredPixelLimit && contentBytes <= contentByteLimit && formUses <= formUseLimit;
}

std::optional<PDFDrawingCost> PDFDrawingCost::of(QPDF& document, int pageIndex) {
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        // The index counts from zero. The negative test has to come before the cast, which would
        // turn -1 into a huge unsigned number.
        if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pages.size()) return std::nullopt;
        return of(pages[static_cast<std::size_t>(pageIndex)]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PDFDrawingCost> PDFDrawingCost::of(QPDFPageObjectHelper& page) {
    try {
        // A new walker for each page gives it fresh totals, caches and byte budget. The cost
        // returned may be over the limits, so callers still have to ask withinLimits.
        DrawingCostWalker walker;
        if (!walker.walkPage(page)) return std::nullopt;
        return walker.cost();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool pdfPageDrawable(QPDF& document, int pageIndex) {
    const auto cost = PDFDrawingCost::of(document, pageIndex);
    // A cost that could not be worked out counts as not drawable, the same as one over the limits.
    return cost && cost->withinLimits();
}

bool pdfPageDrawable(QPDFPageObjectHelper& page) {
    const auto cost = PDFDrawingCost::of(page);
    return cost && cost->withinLimits();
}

}  // namespace vandrel
