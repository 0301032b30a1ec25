/*
 * Applies a recipe to files that are PDFs or pictures and delivers checked PDFs. PDFEngine::render
 * makes a work folder, builds one Job on it and sends the files through renderEach or, for a
 * merge, renderMerged. In Job, source opens and checks an input, page jobs and pictures become new
 * PDFs in the work folder, finish removes metadata and then compresses, and deliver moves or
 * copies the result into an output folder and verifies it. Failure and cancellation travel as
 * values in Outcome, and guarded turns an escaped exception into a failure.
 */
#include "engines/pdf/pdf_engine.h"

#include "core/file_name.h"
#include "engines/output_folder.h"
#include "engines/pdf/pdf_assembler.h"
#include "engines/pdf/pdf_cleanup.h"
#include "engines/pdf/pdf_compressor.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_facts.h"
#include "engines/pdf/pdf_job.h"
#include "engines/picture/picture_libraries.h"
#include "engines/pdf/picture_pages.h"
#include "engines/picture/picture_reader.h"
#include "platform/content_types/content_types.h"
#include "platform/uuid/uuid.h"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using PageJob = Recipe::PDFOptions::PageJob;

StageFailure failure(FileFailureReason reason) { return StageFailure{reason}; }

// source sets exactly one of the two, so code that finds no picture may use pdf without a null
// check.
struct Source {
    std::shared_ptr<QPDF> pdf;           // a PDF that opened without a password
    std::optional<OpenedImage> picture;  // otherwise a picture
};

// A picture written as a one-page PDF in the work folder.
struct PictureDocument {
    fs::path file;
    std::vector<OutputNote> notes;
};

using Outputs = std::vector<OutputFile>;

// Compares paths as text and accepts direct children only: work/a.pdf belongs to work,
// work/sub/a.pdf does not.
bool isOwnedBy(const fs::path& file, const fs::path& folder) {
    const fs::path parent = file.lexically_normal().parent_path();
    return parent == folder.lexically_normal();
}

// A file that cannot be removed is no reason to fail.
void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Keeps the notes free of duplicates and in the order they came up: a merge of three files with
// bookmarks says so once.
void addNote(std::vector<OutputNote>& notes, const OutputNote& note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

// The failure or cancellation of a stage that did not succeed, as the outcome
// of the file.
template <class T>
FileOutcome stoppedFile(const Outcome<T>& outcome) {
    // Call this only after succeeded returned false; whatever is not a StageFailure is reported as
    // a cancellation.
    if (const auto* failed = std::get_if<StageFailure>(&outcome)) return *failed;
    return Cancelled{};
}

Outcome<Outputs> oneOutput(Outcome<OutputFile> outcome) {
    if (!succeeded(outcome)) return passOn<Outputs>(outcome);
    return Outputs{std::move(std::get<OutputFile>(outcome))};
}

// One render: the recipe as the engine reads it and the private work folder.
class Job {
public:
    Job(fs::path outputRoot, fs::path work, const Recipe& recipe, std::stop_token stop,
        const std::function<bool(std::string_view)>& namesImage)
        : outputRoot_(std::move(outputRoot)),
          work_(std::move(work)),
          recipe_(recipe),
          stop_(std::move(stop)),
          namesImage_(namesImage) {
        if (recipe.sizeTarget) {
            // No file can be smaller than one byte, so such a target makes the recipe invalid.
            if (recipe.sizeTarget->upperBound() < 1) {
                recipeIsInvalid_ = true;
            } else {
                // Raising the lower end to 1 keeps an empty file from ever meeting the target: 0
                // to 500 becomes 1 to 500. The upper end is at least 1 here, so the range stays in
                // order.
                target_ = ClosedRange::make(std::max<std::int64_t>(recipe.sizeTarget->lowerBound(), 1),
                                            recipe.sizeTarget->upperBound());
            }
        }
        // The constructor only records an invalid recipe; source reports it for each file.
        if (recipe.pdf.pages) recipeIsInvalid_ = recipeIsInvalid_ || startsBelowPageOne(*recipe.pdf.pages);
        safeName_ = recipe.cleanUp.contains(Recipe::CleanUp::safeFilename);
    }

    // Opens one input and makes the checks that need no output. The order decides which reason is
    // reported: a missing file counts as not found even under an invalid recipe.
    Outcome<Source> source(const fs::path& file) const {
        std::error_code error;
        if (!fs::exists(file, error)) return failure(FileFailureReason::fileNotFound());
        if (recipeIsInvalid_) return failure(FileFailureReason::invalidRecipe());
        // A file that looks like a PDF is never tried as a picture, even when it does not open.
        if (looksLikePDF(file)) {
            PDFOpenResult opened = openPDF(file);
            if (opened.failure == PDFOpenFailure::locked) return failure(FileFailureReason::passwordRequired());
            // The file may have gone since the check above.
            if (opened.failure == PDFOpenFailure::notFound) return failure(FileFailureReason::fileNotFound());
            if (!opened.document || pdfPageCount(*opened.document) < 1) return failure(FileFailureReason::unreadable());
            // An encrypted PDF can still open with the empty password. Page jobs, merging
            // included, refuse it, while clean-up and compression alone go on.
            if (opened.document->isEncrypted() && recipe_.pdf.pages) return failure(FileFailureReason::restricted());
            return Source{opened.document, std::nullopt};
        }
        std::optional<OpenedImage> picture = OpenedImage::open(file);
        if (!picture) return failure(FileFailureReason::unreadable());
        return Source{nullptr, std::move(picture)};
    }

    Outcome<Outputs> render(const fs::path& file) const {
        Outcome<Source> opened = source(file);
        if (!succeeded(opened)) return passOn<Outputs>(opened);
        const Source& input = std::get<Source>(opened);
        const std::string base = PDFJob::baseName(file, namesImage_);
        if (input.picture) {
            // Split and extract need a PDF. Merges, which do take pictures, go through merge and
            // not through here.
            if (recipe_.pdf.pages) return failure(FileFailureReason::invalidRecipe());
            Outcome<PictureDocument> document = pictureDocument(*input.picture);
            if (!succeeded(document)) return passOn<Outputs>(document);
            PictureDocument& page = std::get<PictureDocument>(document);
            return oneOutput(finish(page.file, true, PDFJob::outputName(base, std::nullopt, safeName_),
                                    pictureExpectation(), std::move(page.notes)));
        }
        // A page job can yield several outputs; the branches around it yield one.
        if (recipe_.pdf.pages) return renderPages(input.pdf, *recipe_.pdf.pages, base);

        std::string name = file.filename().string();
        const bool hasPDFExtension = lowercasedASCII(pathExtension(name)) == "pdf";
        // The original name stays when it already ends in pdf in any case, so Report.PDF is kept.
        // A PDF called scan.dat gets a built name.
        if (safeName_ || !hasPDFExtension) name = PDFJob::outputName(base, std::nullopt, safeName_);
        // Measured on the input before any stage touches it, so that deliver can compare the final
        // file with it.
        Outcome<PDFExpectation> expectation = expectationOf(file);
        if (!succeeded(expectation)) return passOn<Outputs>(expectation);
        // false because this is the user's own file: finish must not remove it and deliver must
        // copy it.
        return oneOutput(finish(file, false, name, std::get<PDFExpectation>(expectation), {}));
    }

    // A picture that cannot be made a page fails the merge for its own file.
    FileOutcome merge(const std::vector<std::pair<fs::path, Source>>& sources) const {
        std::vector<OutputNote> notes;
        std::vector<PDFAssembler::PageRef> pages;
        for (const auto& [file, source] : sources) {
            if (stop_.stop_requested()) return Cancelled{};
            // The page references share ownership of the document, which keeps it alive until
            // assemble has read it.
            std::shared_ptr<QPDF> document = source.pdf;
            if (source.picture) {
                Outcome<PictureDocument> page = pictureDocument(*source.picture);
                if (!succeeded(page)) return stoppedFile(page);
                // The assembler takes pages from open documents, so the page just written is
                // opened again.
                PDFOpenResult reopened = openPDF(std::get<PictureDocument>(page).file);
                if (!reopened.document) return FileFailure{file, FileFailureReason::encodeFailed()};
                document = reopened.document;
                for (const OutputNote& note : std::get<PictureDocument>(page).notes) addNote(notes, note);
            } else if (pdfHasBookmarks(*document)) {
                addNote(notes, OutputNote::bookmarksNotCarried());
            }
            const int count = pdfPageCount(*document);
            for (int index = 0; index < count; ++index) pages.push_back({document, index});
        }
        // No input is passed as the source of attributes, just as renderSelection does when
        // metadata is to go.
        Outcome<fs::path> merged = write(PDFAssembler::assemble(pages, nullptr, stop_));
        if (!succeeded(merged)) return stoppedFile(merged);
        // Taken from the merged file and not from the inputs, so it guards the stages that follow.
        Outcome<PDFExpectation> expectation = expectationOf(std::get<fs::path>(merged));
        if (!succeeded(expectation)) return stoppedFile(expectation);
        // The first input gives the name. sources is not empty: render returns early without
        // files, and renderMerged stops if one did not open.
        const std::string name = PDFJob::outputName(PDFJob::baseName(sources.front().first, namesImage_), "merged",
                                                    safeName_);
        Outcome<OutputFile> output = finish(std::get<fs::path>(merged), true, name,
                                            std::get<PDFExpectation>(expectation), std::move(notes));
        if (!succeeded(output)) return stoppedFile(output);
        return std::move(std::get<OutputFile>(output));
    }

    const fs::path& outputRoot() const { return outputRoot_; }

private:
    // Recipe ranges count pages from 1. Only the lower ends are tested, since no document is open
    // yet: 0 to 3 is refused here, while 5 to 9 passes whatever the length.
    static bool startsBelowPageOne(const PageJob& job) {
        const auto below = [](const std::vector<ClosedRange>& ranges) {
            return std::any_of(ranges.begin(), ranges.end(), [](const ClosedRange& r) { return r.lowerBound() < 1; });
        };
        if (const auto* extract = job.as<PageJob::Extract>()) return below(extract->ranges);
        if (const auto* split = job.as<Recipe::PDFOptions::Split>()) {
            if (const auto* ranges = split->as<Recipe::PDFOptions::Split::Ranges>()) return below(ranges->ranges);
        }
        return false;
    }

    // A picture has no source PDF to measure, so every picture shares this fixed expectation.
    static PDFExpectation pictureExpectation() { return PDFExpectation{1, std::nullopt, false, std::nullopt}; }

    // Without an expectation the output could not be verified, so the file fails here.
    static Outcome<PDFExpectation> expectationOf(const fs::path& file) {
        std::optional<PDFExpectation> expectation = PDFExpectation::of(file);
        if (!expectation) return failure(FileFailureReason::encodeFailed());
        return *expectation;
    }

    // All files of a render share the work folder, and writePDF refuses an existing path, so each
    // name has to be new.
    fs::path newWorkFile() const { return work_ / (makeUUID() + ".pdf"); }

    // Writes an assembled document into a new work file.
    Outcome<fs::path> write(const Outcome<std::shared_ptr<QPDF>>& assembled) const {
        if (!succeeded(assembled)) return passOn<fs::path>(assembled);
        const fs::path file = newWorkFile();
        if (!writePDF(*std::get<std::shared_ptr<QPDF>>(assembled), file)) {
            return failure(FileFailureReason::writeFailed());
        }
        return file;
    }

    Outcome<PictureDocument> pictureDocument(const OpenedImage& picture) const {
        const fs::path file = newWorkFile();
        const auto written = picturePDFPage(picture, recipe_.pdf.pageSize, file);
        if (!succeeded(written)) return passOn<PictureDocument>(written);
        const std::int64_t frames = std::get<std::int64_t>(written);
        std::vector<OutputNote> notes;
        // On success picturePDFPage returns the frame count. One frame needs no note; a picture of
        // 12 frames gets one that says 12.
        if (frames >= 2) notes.push_back(OutputNote::firstFrameOnly(frames));
        return PictureDocument{file, notes};
    }

    // Turns the page job into selections for this document's page count and renders them one after
    // another. The outputs come back together or not at all.
    Outcome<Outputs> renderPages(const std::shared_ptr<QPDF>& document, const PageJob& job,
                                 const std::string& base) const {
        auto planned = PDFJob::selections(job, pdfPageCount(*document));
        if (!succeeded(planned)) return passOn<Outputs>(planned);
        std::vector<OutputNote> notes;
        // Every output of the job carries this note, as each is a newly assembled document.
        if (pdfHasBookmarks(*document)) notes.push_back(OutputNote::bookmarksNotCarried());
        const bool keepsAttributes = !recipe_.cleanUp.contains(Recipe::CleanUp::removeMetadata);

        Outputs outputs;
        // A file never yields part of its page job.
        const auto discardAll = [&] {
            // Finished outputs already lie outside the work folder, so removing that folder would
            // not take them along.
            for (const OutputFile& output : outputs) discardOutput(output);
        };
        try {
            for (const PDFJob::Selection& selection : std::get<std::vector<PDFJob::Selection>>(planned)) {
                if (stop_.stop_requested()) {
                    discardAll();
                    return Cancelled{};
                }
                Outcome<OutputFile> output = renderSelection(document, selection, keepsAttributes, base, notes);
                if (!succeeded(output)) {
                    discardAll();
                    return passOn<Outputs>(output);
                }
                outputs.push_back(std::move(std::get<OutputFile>(output)));
            }
        } catch (...) {
            // Caught here because guarded, further out, cannot reach the outputs made so far.
            discardAll();
            return failure(FileFailureReason::encodeFailed());
        }
        return outputs;
    }

    Outcome<OutputFile> renderSelection(const std::shared_ptr<QPDF>& document, const PDFJob::Selection& selection,
                                        bool keepsAttributes, const std::string& base,
                                        const std::vector<OutputNote>& notes) const {
        std::vector<PDFAssembler::PageRef> pages;
        pages.reserve(selection.pages.size());
        // Selections hold 0-based indexes, unlike the ranges of the recipe.
        for (int index : selection.pages) pages.push_back({document, index});
        Outcome<fs::path> file = write(
            PDFAssembler::assemble(pages, keepsAttributes ? document.get() : nullptr, stop_));
        if (!succeeded(file)) return passOn<OutputFile>(file);
        Outcome<PDFExpectation> expectation = expectationOf(std::get<fs::path>(file));
        if (!succeeded(expectation)) return passOn<OutputFile>(expectation);
        return finish(std::get<fs::path>(file), true, PDFJob::outputName(base, selection.suffix, safeName_),
                      std::get<PDFExpectation>(expectation), notes);
    }

    // Takes current through the optional stages and delivers it. owned says whether current is a
    // work file that may be moved or deleted. For a user's a.pdf, clean-up writes work/x.pdf and
    // leaves a.pdf alone; compression then writes work/y.pdf, and x.pdf is removed. Metadata goes
    // first so that the size target is judged on the cleaned file.
    Outcome<OutputFile> finish(fs::path current, bool owned, const std::string& name, const PDFExpectation& expectation,
                               std::vector<OutputNote> notes) const {
        const auto replace = [&](const fs::path& next) {
            // The old file has to go before current is overwritten, as its path is not kept
            // elsewhere.
            if (owned) removeQuietly(current);
            current = next;
            owned = isOwnedBy(next, work_);
        };

        if (recipe_.cleanUp.contains(Recipe::CleanUp::removeMetadata)) {
            PDFOpenResult opened = openPDF(current);
            // A file that does not open here skips the step and is caught when deliver opens it
            // again.
            if (opened.document && PDFCleanUp::hasMetadata(*opened.document)) {
                if (stop_.stop_requested()) return Cancelled{};
                auto removed = PDFCleanUp::remove(current, work_, stop_);
                if (!succeeded(removed)) return passOn<OutputFile>(removed);
                const PDFCleanUp::Removal& removal = std::get<PDFCleanUp::Removal>(removed);
                replace(removal.file);
                for (const OutputNote& note : removal.notes) addNote(notes, note);
            }
        }

        // A size target alone is enough to run the compressor.
        if (recipe_.pdf.compression || target_) {
            if (stop_.stop_requested()) return Cancelled{};
            // Only a starting value for the variant; both the call and the handler below replace
            // it.
            std::variant<PDFCompressor::Result, Cancelled> compressed = Cancelled{};
            try {
                compressed = PDFCompressor::compress(current, recipe_.pdf, target_, work_, {}, stop_);
            } catch (const std::exception&) {
                // A compressor that throws does not fail the file: the uncompressed version goes
                // on with a note.
                compressed = PDFCompressor::Result{current, {OutputNote::couldNotCompress()}};
            }
            if (std::holds_alternative<Cancelled>(compressed)) return Cancelled{};
            const PDFCompressor::Result& result = std::get<PDFCompressor::Result>(compressed);
            // The compressor may hand back its input. Calling replace then would delete the very
            // file about to be delivered.
            if (result.file.lexically_normal() != current.lexically_normal()) replace(result.file);
            for (const OutputNote& note : result.notes) addNote(notes, note);
        }
        return deliver(current, owned, name, expectation, std::move(notes));
    }

    // Puts the file in an output folder and checks it there. Once the folder exists, each failure
    // removes it again, so no unchecked output is left behind.
    Outcome<OutputFile> deliver(const fs::path& current, bool owned, const std::string& name,
                                const PDFExpectation& expectation, std::vector<OutputNote> notes) const {
        const auto made = makeOutputFolder(outputRoot_);
        if (const auto* reason = std::get_if<FileFailureReason>(&made)) return failure(*reason);
        const fs::path folder = std::get<fs::path>(made);
        const fs::path destination = folder / name;
        std::error_code error;
        if (owned) {
            // Work and output folders are both made under outputRoot_, so a rename is enough and
            // no data is copied.
            fs::rename(current, destination, error);
        } else {
            fs::copy_file(current, destination, error);
            // copy_file carries over the source's mode, so a read-only input would give a
            // read-only output. This sets 0600, the mode writePDF uses.
            if (!error) fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_write, error);
        }
        if (error) {
            removeOutputFolder(outputRoot_, folder);
            return failure(FileFailureReason::writeFailed());
        }
        const std::int64_t bytes = PDFCompressor::fileSize(destination);
        // Opened at its final place, so the check covers the bytes the user receives, after the
        // move or copy.
        PDFOpenResult reopened = openPDF(destination);
        if (bytes < 1 || !reopened.document || !PDFExpectation::holds(destination, expectation)) {
            removeOutputFolder(outputRoot_, folder);
            return failure(FileFailureReason::verificationFailed());
        }
        // An earlier stage may have judged the target on another size. Its note is dropped and the
        // delivered size decides: with a target of 1 to 500000, a file of 500001 bytes gets one
        // note with that number. Missing the target is no failure.
        std::erase_if(notes, [](const OutputNote& note) { return note.is<OutputNote::TargetNotReached>(); });
        if (target_ && !target_->contains(bytes)) notes.push_back(OutputNote::targetNotReached(bytes));
        return OutputFile{
            name, FileFormat::pdf, destination, bytes, pdfFirstPageSize(*reopened.document), std::move(notes)};
    }

    fs::path outputRoot_;
    fs::path work_;
    // Held by reference, like namesImage_, so both must outlive the Job. render keeps the Job
    // within a single call.
    const Recipe& recipe_;
    std::stop_token stop_;
    const std::function<bool(std::string_view)>& namesImage_;
    // Absent when the recipe sets no target, and also when the target is invalid.
    std::optional<ClosedRange> target_;
    bool recipeIsInvalid_ = false;
    bool safeName_ = false;
};

// Either the stop token or the progress object can cancel, and progress may be null.
bool isCancelled(const std::stop_token& stop, const Progress* progress) {
    return stop.stop_requested() || (progress != nullptr && progress->isCancelled());
}

// Runs the work on one file. The stages catch what the libraries throw; an
// exception that still escapes fails the file with encodeFailed.
template <class Work>
auto guarded(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (...) {
        // The failure converts to the return type of the work, which is an Outcome in some calls
        // and a FileOutcome in another.
        return failure(FileFailureReason::encodeFailed());
    }
}

// Renders the files independently: a failed file is recorded and the next one still runs, while a
// cancellation discards the outputs of all files before it.
RenderResult<Outputs> renderEach(const Job& job, const std::vector<fs::path>& files, Progress* progress,
                                 const std::stop_token& stop) {
    Outputs outputs;
    std::vector<FileFailure> failures;
    for (const fs::path& file : files) {
        // Starting as Cancelled sends a stop seen before the render down the same path as one
        // reported by it.
        Outcome<Outputs> outcome = Cancelled{};
        if (!isCancelled(stop, progress)) outcome = guarded([&] { return job.render(file); });
        if (std::holds_alternative<Cancelled>(outcome)) {
            for (const OutputFile& output : outputs) discardOutput(output);
            return Cancelled{};
        }
        if (const auto* failed = std::get_if<StageFailure>(&outcome)) {
            failures.push_back(FileFailure{file, failed->reason});
        } else {
            Outputs& made = std::get<Outputs>(outcome);
            outputs.insert(outputs.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        }
        // Failed files count too, so the progress reaches its total.
        if (progress != nullptr) progress->addCompleted();
    }
    if (failures.empty()) return outputs;
    // The failure also carries the outputs that did succeed.
    return RenderFailure{std::move(outputs), std::move(failures)};
}

// Opens every input before joining any, so that all files that cannot be used are reported
// together. One of them is enough to stop the merge.
RenderResult<Outputs> renderMerged(const Job& job, const std::vector<fs::path>& files, Progress* progress,
                                   const std::stop_token& stop) {
    std::vector<std::pair<fs::path, Source>> sources;
    std::vector<FileFailure> failures;
    for (const fs::path& file : files) {
        if (isCancelled(stop, progress)) return Cancelled{};
        Outcome<Source> opened = guarded([&] { return job.source(file); });
        if (std::holds_alternative<Cancelled>(opened)) return Cancelled{};
        if (const auto* failed = std::get_if<StageFailure>(&opened)) {
            failures.push_back(FileFailure{file, failed->reason});
        } else {
            // Sources keep the order of files, which becomes the page order.
            sources.emplace_back(file, std::move(std::get<Source>(opened)));
        }
        // Units are counted as inputs open; the merge itself adds none.
        if (progress != nullptr) progress->addCompleted();
    }
    if (!failures.empty()) return RenderFailure{{}, std::move(failures)};
    FileOutcome merged = guarded([&] { return job.merge(sources); });
    if (std::holds_alternative<Cancelled>(merged)) return Cancelled{};
    if (auto* output = std::get_if<OutputFile>(&merged)) return Outputs{std::move(*output)};
    if (auto* failed = std::get_if<FileFailure>(&merged)) return RenderFailure{{}, {std::move(*failed)}};
    // A StageFailure names no file, so the first one stands for the merge.
    return RenderFailure{{}, {FileFailure{files.front(), std::get<StageFailure>(merged).reason}}};
}

}  // namespace

PDFEngine::PDFEngine(std::filesystem::path outputRoot, std::function<bool(std::string_view extension)> namesImage)
    : outputRoot_(std::move(outputRoot)), namesImage_(std::move(namesImage)) {
    // An empty function would throw when called, so the system's content types take its place.
    if (!namesImage_) {
        namesImage_ = [](std::string_view extension) { return systemContentTypes().namesImage(extension); };
    }
    initializePictureLibraries();
    initPDFLibraries();
}

std::variant<FileFacts, FileFailure> PDFEngine::facts(const std::filesystem::path& file) const {
    const std::optional<FileFacts> facts = readFileFacts(file);
    // Absent facts are reported as a missing file, whatever kept them from being read.
    if (!facts) return FileFailure{file, FileFailureReason::fileNotFound()};
    if (facts->format == FileFormat::pdf) return pdfFileFacts(file);
    return *facts;
}

RenderResult<std::vector<OutputFile>> PDFEngine::render(const std::vector<std::filesystem::path>& files,
                                                        const Recipe& recipe, Progress* progress,
                                                        std::stop_token stop) const {
    // Returning here avoids making a work folder for nothing and lets renderMerged rely on a first
    // file.
    if (files.empty()) return std::vector<OutputFile>{};
    // A total set by the caller is kept; otherwise each file is one unit, matching the calls to
    // addCompleted.
    if (progress != nullptr && progress->totalUnitCount() < 1) {
        progress->setTotalUnitCount(static_cast<std::int64_t>(files.size()));
    }
    const auto made = makeOutputFolder(outputRoot_, ".work-");
    if (const auto* reason = std::get_if<FileFailureReason>(&made)) {
        RenderFailure failure;
        // Without a work folder nothing can run, so every file fails with the same reason.
        for (const fs::path& file : files) failure.failures.push_back({file, *reason});
        return failure;
    }
    const fs::path work = std::get<fs::path>(made);
    const Job job(outputRoot_, work, recipe, stop, namesImage_);
    RenderResult<std::vector<OutputFile>> result = recipe.pdf.pages && recipe.pdf.pages->is<PageJob::Merge>()
                                                       ? renderMerged(job, files, progress, stop)
                                                       : renderEach(job, files, progress, stop);
    // Finished outputs have left this folder by now; what goes is intermediate files and those of
    // failed or cancelled work.
    removeOutputFolder(outputRoot_, work);
    return result;
}

}  // namespace vandrel
