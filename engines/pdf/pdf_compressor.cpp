/*
 * Shrinks a PDF by writing candidate copies at falling picture resolution and quality, then
 * keeping the gentlest one that passes the size rules and the check. compress prepares the source,
 * its content scan and the writers, and walk drives a Run through them. With a size limit the
 * ladder is searched by bisection; without one it is descended until a candidate is accepted. If
 * that saves little, vector-heavy pages may be redrawn as pictures instead. Run records the files
 * it names, so walk can delete all but the chosen one on both normal and cancelled endings.
 */
#include "engines/pdf/pdf_compressor.h"

#include "engines/pdf/pdf_content_scan.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_facts.h"
#include "engines/pdf/pdf_image_rewriter.h"
#include "engines/pdf/pdf_page_images.h"
#include "platform/uuid/uuid.h"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <system_error>

namespace vandrel::PDFCompressor {
namespace {

using MadeAttempt = std::variant<std::optional<Attempt>, Cancelled>;
using Attempts = std::variant<std::vector<Attempt>, Cancelled>;

// Returns an index into ladder: small starts at 150 dpi, medium at 110 and strong at 72. An unset
// choice counts as medium. The highest index equals readableFloor, so the walk without a limit has
// at least one level to try.
std::size_t startIndex(const std::optional<Recipe::PDFOptions::Compression>& compression) {
    switch (compression.value_or(Recipe::PDFOptions::Compression::medium)) {
        case Recipe::PDFOptions::Compression::small: return 2;
        case Recipe::PDFOptions::Compression::medium: return 4;
        case Recipe::PDFOptions::Compression::strong: return 7;
    }
    return 4;
}

// The re-writer cannot add detail a picture does not have: no level aims
// above 0.7 times the resolution of the largest picture.
std::vector<Level> cappedLevels(std::size_t stop, const std::optional<Source::Scan>& scan) {
    // stop is inclusive, hence the + 1: a stop of 7 gives eight levels.
    std::vector<Level> levels(ladder.begin(), ladder.begin() + static_cast<std::ptrdiff_t>(stop) + 1);
    if (scan && scan->pictureDPI) {
        // For a 200 dpi picture the cap is 140, so the 220, 180 and 150 dpi levels all become 140
        // while their qualities stay 0.80, 0.70 and 0.62. The levels thus remain distinct, and
        // search can still find an attempt by its level.
        const double cap = 0.7 * *scan->pictureDPI;
        for (Level& level : levels) {
            if (cap < level.dpi) level.dpi = cap;
        }
    }
    return levels;
}

std::vector<Attempt> listOf(const std::optional<Attempt>& attempt) {
    if (attempt) return {*attempt};
    return {};
}

}  // namespace

std::int64_t fileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Zero also serves as a rejection, since choose accepts no attempt below one byte.
    if (error) return 0;
    return static_cast<std::int64_t>(size);
}

// Only a reference to the source is kept, so the source must outlive the Run.
Run::Run(const Source& source, std::optional<std::int64_t> limit, std::filesystem::path workFolder,
         std::stop_token stop)
    : source_(source), limit_(limit), workFolder_(std::move(workFolder)), stop_(std::move(stop)) {}

std::filesystem::path Run::newFile() {
    // Recording the name up front lets removeFiles also delete what a failed or cancelled write
    // left behind.
    files_.push_back(workFolder_ / (makeUUID() + ".pdf"));
    return files_.back();
}

// Three outcomes are kept apart: Cancelled ends the whole walk, an absent attempt means this level
// gave nothing, and a present one is a written file that has not yet been checked.
MadeAttempt Run::attempt(const CandidateWriter& writer, const Level& level, bool madeOfPageImages) {
    if (stop_.stop_requested()) return Cancelled{};
    if (!writer) return std::optional<Attempt>{};
    const std::filesystem::path file = newFile();
    const Outcome<Done> written = writer(level, file);
    if (std::holds_alternative<Cancelled>(written)) return Cancelled{};
    if (!succeeded(written)) return std::optional<Attempt>{};
    return std::optional<Attempt>{Attempt{level, file, fileSize(file), madeOfPageImages}};
}

MadeAttempt Run::filterAttempt(const Level& level) { return attempt(source_.writeFiltered, level, false); }

MadeAttempt Run::pageImageAttempt(const Level& level) { return attempt(source_.writePageImages, level, true); }

// Expects levels ordered gentlest first, with size falling as the index rises. It judges size
// only; the acceptance check is left to choose.
Attempts Run::search(const std::vector<Level>& levels, std::int64_t limit, Maker make) {
    std::vector<Attempt> made;
    if (levels.empty()) return made;

    // If even the strongest level exceeds the limit, no gentler one is worth writing. That single
    // attempt is still returned, because choose may accept it for its saving alone.
    MadeAttempt strongest = (this->*make)(levels.back());
    if (std::holds_alternative<Cancelled>(strongest)) return Cancelled{};
    const auto& last = std::get<std::optional<Attempt>>(strongest);
    if (!last) return made;
    made.push_back(*last);
    if (last->bytes > limit || levels.size() == 1) return made;

    std::size_t lo = 0;
    std::size_t hi = levels.size() - 1;
    // levels[hi] is known to fit throughout, beginning with the strongest. With eight levels where
    // 5 fits and 4 does not, the order is 7, 3, 5, 4, ending with hi at 5. As mid stays below hi,
    // no level is written twice.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        MadeAttempt tried = (this->*make)(levels[mid]);
        if (std::holds_alternative<Cancelled>(tried)) return Cancelled{};
        const auto& attempt = std::get<std::optional<Attempt>>(tried);
        if (!attempt) {
            // A failed write is treated like a result that is too large, so the search moves on to
            // stronger levels.
            lo = mid + 1;
            continue;
        }
        made.push_back(*attempt);
        if (attempt->bytes <= limit) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }

    // At hi == 0 the gentlest level already fits and there is no neighbour to move towards.
    if (hi > 0) {
        const auto found = std::find_if(made.begin(), made.end(),
                                        [&](const Attempt& each) { return each.level == levels[hi]; });
        if (found != made.end() && static_cast<double>(found->bytes) < 0.9 * static_cast<double>(limit)) {
            // Between {96, 0.42} and {110, 0.48} this tries {103, 0.45}. The result may exceed the
            // limit; it is added all the same, and choose ranks it.
            const Level midpoint{(levels[hi].dpi + levels[hi - 1].dpi) * 0.5,
                                 (levels[hi].quality + levels[hi - 1].quality) * 0.5};
            // Two equal neighbours would give the same level again, and a second identical file.
            if (!(midpoint == found->level)) {
                MadeAttempt tried = (this->*make)(midpoint);
                if (std::holds_alternative<Cancelled>(tried)) return Cancelled{};
                if (const auto& attempt = std::get<std::optional<Attempt>>(tried)) made.push_back(*attempt);
            }
        }
    }
    return made;
}

Attempts Run::searchFilterLadder(const std::vector<Level>& levels, std::int64_t limit) {
    return search(levels, limit, &Run::filterAttempt);
}

Attempts Run::searchPageImageLadder(const std::vector<Level>& levels, std::int64_t limit) {
    return search(levels, limit, &Run::pageImageAttempt);
}

// Attempts over the limit stay in the running as a second choice, smallest first, so a limit that
// cannot be met can still yield a smaller file.
std::optional<Attempt> Run::choose(const std::vector<Attempt>& attempts) const {
    std::vector<Attempt> ordered;
    if (limit_) {
        std::vector<Attempt> over;
        for (const Attempt& attempt : attempts) {
            (attempt.bytes <= *limit_ ? ordered : over).push_back(attempt);
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Attempt& a, const Attempt& b) { return a.level.quality > b.level.quality; });
        std::stable_sort(over.begin(), over.end(),
                         [](const Attempt& a, const Attempt& b) { return a.bytes < b.bytes; });
        ordered.insert(ordered.end(), over.begin(), over.end());
    } else {
        ordered = attempts;
    }
    const double sourceBytes = static_cast<double>(source_.bytes);
    for (const Attempt& attempt : ordered) {
        // For a source of 1,000,000 bytes, 950,000 is accepted with or without a limit, but
        // 960,000 only when it lies within the limit. Anything not smaller than the source is
        // refused.
        const bool sizeFits = attempt.bytes >= 1 && attempt.bytes < source_.bytes &&
                              ((limit_ && attempt.bytes <= *limit_) ||
                               static_cast<double>(attempt.bytes) <= 0.95 * sourceBytes);
        // The check runs last and stops at the first success, so files that fail on size are never
        // handed to it. Without a check nothing is accepted.
        if (sizeFits && source_.check && source_.check(attempt.file)) return attempt;
    }
    return std::nullopt;
}

// Passing no file deletes all recorded ones. Errors are ignored, as a recorded name may never have
// been written.
void Run::removeFiles(const std::optional<std::filesystem::path>& keep) {
    for (const std::filesystem::path& file : files_) {
        if (keep && file == *keep) continue;
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

std::variant<Result, Cancelled> walk(const Source& source, const Recipe::PDFOptions& options,
                                     std::optional<std::int64_t> limit, const std::filesystem::path& workFolder,
                                     std::stop_token stop) {
    Run run(source, limit, workFolder, stop);
    const std::size_t start = startIndex(options.compression);
    // This is the last ladder index allowed: 10 when results below readable quality are accepted,
    // otherwise 7.
    const std::size_t last = options.allowBelowReadable ? ladder.size() - 1 : readableFloor;
    std::optional<Attempt> best;

    // Whatever ends the walk, no attempt but the chosen one stays behind.
    const auto cancelled = [&] {
        run.removeFiles(std::nullopt);
        return Cancelled{};
    };

    // Without a scan it is unknown whether there are pictures, so the re-writer is tried anyway.
    if (!source.scan || source.scan->mayHoldPictures) {
        const std::vector<Level> levels = cappedLevels(last, source.scan);
        if (!limit) {
            // Below-readable levels are for meeting a limit only.
            for (std::size_t index = start; index <= readableFloor && !best; ++index) {
                MadeAttempt made = run.filterAttempt(levels[index]);
                if (std::holds_alternative<Cancelled>(made)) return cancelled();
                best = run.choose(listOf(std::get<std::optional<Attempt>>(made)));
            }
        } else {
            Attempts made = run.searchFilterLadder(levels, *limit);
            if (std::holds_alternative<Cancelled>(made)) return cancelled();
            best = run.choose(std::get<std::vector<Attempt>>(made));
        }
    }

    // Without an accepted attempt the source's own size stands in, which makes the saving 0. The
    // division needs source.bytes above zero; compress turns away smaller sources beforehand.
    const std::int64_t bestSize = best ? best->bytes : source.bytes;
    const double saving = 1.0 - static_cast<double>(bestSize) / static_cast<double>(source.bytes);
    // The fallback needs a scan, a saving under 10 % and, if there is a limit, one still unmet.
    // The callback comes last, so it is asked only once the other conditions hold.
    if (source.scan && (!limit || *limit < bestSize) && saving < 0.1 && source.pagesMayBecomePictures &&
        source.pagesMayBecomePictures()) {
        std::vector<Attempt> candidates;
        if (!limit) {
            MadeAttempt made = run.pageImageAttempt(ladder[start]);
            if (std::holds_alternative<Cancelled>(made)) return cancelled();
            candidates = listOf(std::get<std::optional<Attempt>>(made));
        } else {
            // Page pictures start at the third level, 150 dpi, and run up to and including last.
            // These levels are not capped, since the cap concerns pictures already in the file.
            const std::vector<Level> levels(ladder.begin() + 2, ladder.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            Attempts made = run.searchPageImageLadder(levels, *limit);
            if (std::holds_alternative<Cancelled>(made)) return cancelled();
            candidates = std::get<std::vector<Attempt>>(made);
        }
        const std::optional<Attempt> fallback = run.choose(candidates);
        // Redrawn pages replace the re-writer's result only when they are smaller; on a tie the
        // earlier result stays.
        if (fallback && fallback->bytes < bestSize) best = fallback;
    }

    run.removeFiles(best ? std::optional(best->file) : std::nullopt);
    if (!best) return Result{source.file, {OutputNote::couldNotCompress()}};
    Result result{best->file, {}};
    if (best->madeOfPageImages) result.notes.push_back(OutputNote::pagesBecameImages());
    // The floor level has quality 0.30 and gets no note. A midpoint between it and the next level
    // has 0.28 and does.
    if (best->level.quality < 0.3) result.notes.push_back(OutputNote::belowReadableQuality());
    return result;
}

std::variant<Result, Cancelled> compress(const std::filesystem::path& source, const Recipe::PDFOptions& options,
                                         const std::optional<ClosedRange>& sizeTarget,
                                         const std::filesystem::path& workFolder, Check check, std::stop_token stop) {
    const std::int64_t sourceBytes = fileSize(source);
    // Decided before the file is opened, so a source already within the target costs no parsing
    // and gets no note.
    if (sizeTarget && sizeTarget->upperBound() >= sourceBytes) return Result{source, {}};
    const Result unchanged{source, {OutputNote::couldNotCompress()}};

    PDFOpenResult opened = openPDF(source);
    if (!opened.document || sourceBytes < 1) return unchanged;
    QPDF& document = *opened.document;

    if (!check) {
        // The expectation is taken from the source once and copied into the check, so candidates
        // are compared with it without reading the source again.
        const std::optional<PDFExpectation> expectation = PDFExpectation::of(source, true);
        if (!expectation) return unchanged;
        check = [expectation = *expectation](const std::filesystem::path& candidate) {
            return PDFExpectation::holds(candidate, expectation);
        };
    }
    const std::optional<PDFContentScan> scan = PDFContentScan::scan(source);

    Source prepared;
    prepared.file = source;
    prepared.bytes = sourceBytes;
    // A failed scan leaves prepared.scan absent: walk then still tries the re-writer but never the
    // page-picture fallback.
    if (scan) prepared.scan = Source::Scan{scan->mayHoldPictures, scan->pictureDPI};
    prepared.pagesMayBecomePictures = [&] {
        return scan && PDFPageImages::isSuitable(document, scan->pathOperators, scan->textOperators, scan->pages);
    };
    prepared.check = std::move(check);
    prepared.writeFiltered = [&](const Level& level, const std::filesystem::path& file) {
        return PDFImageRewriter::rewrite(source, file, level.dpi, level.quality, stop);
    };
    prepared.writePageImages = [&](const Level& level, const std::filesystem::path& file) {
        return PDFPageImages::write(document, source, file, level.dpi, level.quality, stop);
    };

    const std::optional<std::int64_t> limit = sizeTarget ? std::optional<std::int64_t>(sizeTarget->upperBound())
                                                         : std::nullopt;
    return walk(prepared, options, limit, workFolder, std::move(stop));
}

}  // namespace vandrel::PDFCompressor
