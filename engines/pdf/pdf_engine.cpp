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
#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"

#include <qpdf/QPDF.hh>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using PageJob = Recipe::PDFOptions::PageJob;

// Inside one render, the stages of a file report their failure by throwing
// one of these; the render loop turns them into the engine's results.
[[noreturn]] void fail(FileFailureReason reason) { throw StageFailure{reason}; }

struct Source {
    std::shared_ptr<QPDF> pdf;          // a PDF that opened without a password
    std::optional<OpenedImage> picture;  // otherwise a picture
};

bool isOwnedBy(const fs::path& file, const fs::path& folder) {
    const fs::path parent = file.lexically_normal().parent_path();
    return parent == folder.lexically_normal();
}

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

void addNote(std::vector<OutputNote>& notes, const OutputNote& note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

// One render: the recipe as the engine reads it and the private work folder.
class Job {
public:
    Job(fs::path outputRoot, fs::path work, const Recipe& recipe, std::stop_token stop,
        const std::function<bool(std::string_view)>& namesImage)
        : outputRoot_(std::move(outputRoot)), work_(std::move(work)), recipe_(recipe), stop_(std::move(stop)),
          namesImage_(namesImage) {
        if (recipe.sizeTarget) {
            if (recipe.sizeTarget->upperBound() < 1) {
                recipeIsInvalid_ = true;
            } else {
                target_ = ClosedRange::make(std::max<std::int64_t>(recipe.sizeTarget->lowerBound(), 1),
                                            recipe.sizeTarget->upperBound());
            }
        }
        if (recipe.pdf.pages) recipeIsInvalid_ = recipeIsInvalid_ || startsBelowPageOne(*recipe.pdf.pages);
        safeName_ = recipe.cleanUp.contains(Recipe::CleanUp::safeFilename);
    }

    void checkCancelled() const {
        if (stop_.stop_requested()) throw Cancelled{};
    }

    Source source(const fs::path& file) const {
        std::error_code error;
        if (!fs::exists(file, error)) fail(FileFailureReason::fileNotFound());
        if (recipeIsInvalid_) fail(FileFailureReason::invalidRecipe());
        if (looksLikePDF(file)) {
            PDFOpenResult opened = openPDF(file);
            if (opened.failure == PDFOpenFailure::locked) fail(FileFailureReason::passwordRequired());
            if (opened.failure == PDFOpenFailure::notFound) fail(FileFailureReason::fileNotFound());
            if (!opened.document || pdfPageCount(*opened.document) < 1) fail(FileFailureReason::unreadable());
            if (opened.document->isEncrypted() && recipe_.pdf.pages) fail(FileFailureReason::restricted());
            return {opened.document, std::nullopt};
        }
        std::optional<OpenedImage> picture = OpenedImage::open(file);
        if (!picture) fail(FileFailureReason::unreadable());
        return {nullptr, std::move(picture)};
    }

    std::vector<OutputFile> render(const fs::path& file) const {
        Source opened = source(file);
        const std::string base = PDFJob::baseName(file, namesImage_);
        if (opened.picture) {
            if (recipe_.pdf.pages) fail(FileFailureReason::invalidRecipe());
            auto [page, notes] = pictureDocument(*opened.picture);
            return {finish(page, true, PDFJob::outputName(base, std::nullopt, safeName_), pictureExpectation(),
                           std::move(notes))};
        }
        if (recipe_.pdf.pages) return renderPages(opened.pdf, *recipe_.pdf.pages, base);

        std::string name = file.filename().string();
        const bool hasPDFExtension = lowercasedASCII(pathExtension(name)) == "pdf";
        if (safeName_ || !hasPDFExtension) name = PDFJob::outputName(base, std::nullopt, safeName_);
        return {finish(file, false, name, expectationOf(file), {})};
    }

    OutputFile merge(const std::vector<std::pair<fs::path, Source>>& sources) const {
        std::vector<OutputNote> notes;
        std::vector<PDFAssembler::PageRef> pages;
        for (const auto& [file, source] : sources) {
            checkCancelled();
            std::shared_ptr<QPDF> document = source.pdf;
            if (source.picture) {
                auto [page, pictureNotes] = pictureDocument(*source.picture);
                PDFOpenResult reopened = openPDF(page);
                if (!reopened.document) throw FileFailure{file, FileFailureReason::encodeFailed()};
                document = reopened.document;
                for (const OutputNote& note : pictureNotes) addNote(notes, note);
            } else if (pdfHasBookmarks(*document)) {
                addNote(notes, OutputNote::bookmarksNotCarried());
            }
            const int count = pdfPageCount(*document);
            for (int index = 0; index < count; ++index) pages.push_back({document, index});
        }
        const fs::path merged = write(assemble(pages, nullptr));
        const std::string name = PDFJob::outputName(PDFJob::baseName(sources.front().first, namesImage_),
                                                    "merged", safeName_);
        return finish(merged, true, name, expectationOf(merged), std::move(notes));
    }

    const fs::path& outputRoot() const { return outputRoot_; }

private:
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

    static PDFExpectation pictureExpectation() { return PDFExpectation{1, std::nullopt, false, std::nullopt}; }

    static PDFExpectation expectationOf(const fs::path& file) {
        std::optional<PDFExpectation> expectation = PDFExpectation::of(file);
        if (!expectation) fail(FileFailureReason::encodeFailed());
        return *expectation;
    }

    fs::path newWorkFile() const { return work_ / (makeUUID() + ".pdf"); }

    std::shared_ptr<QPDF> assemble(const std::vector<PDFAssembler::PageRef>& pages, QPDF* attributeSource) const {
        PDFAssembler::Result assembled = PDFAssembler::assemble(pages, attributeSource, stop_);
        if (const auto* failure = std::get_if<PDFAssembler::Failure>(&assembled)) {
            if (*failure == PDFAssembler::Failure::cancelled) throw Cancelled{};
            fail(FileFailureReason::encodeFailed());
        }
        return std::get<std::shared_ptr<QPDF>>(assembled);
    }

    fs::path write(const std::shared_ptr<QPDF>& document) const {
        const fs::path file = newWorkFile();
        if (!writePDF(*document, file)) fail(FileFailureReason::writeFailed());
        return file;
    }

    std::pair<fs::path, std::vector<OutputNote>> pictureDocument(const OpenedImage& picture) const {
        const fs::path file = newWorkFile();
        const auto written = picturePDFPage(picture, recipe_.pdf.pageSize, file);
        if (const auto* failure = std::get_if<StageFailure>(&written)) throw *failure;
        const std::int64_t frames = std::get<std::int64_t>(written);
        std::vector<OutputNote> notes;
        if (frames >= 2) notes.push_back(OutputNote::firstFrameOnly(frames));
        return {file, notes};
    }

    std::vector<OutputFile> renderPages(const std::shared_ptr<QPDF>& document, const PageJob& job,
                                        const std::string& base) const {
        auto planned = PDFJob::selections(job, pdfPageCount(*document));
        if (const auto* failure = std::get_if<StageFailure>(&planned)) throw *failure;
        std::vector<OutputNote> notes;
        if (pdfHasBookmarks(*document)) notes.push_back(OutputNote::bookmarksNotCarried());
        const bool keepsAttributes = !recipe_.cleanUp.contains(Recipe::CleanUp::removeMetadata);

        std::vector<OutputFile> outputs;
        try {
            for (const PDFJob::Selection& selection : std::get<std::vector<PDFJob::Selection>>(planned)) {
                checkCancelled();
                std::vector<PDFAssembler::PageRef> pages;
                pages.reserve(selection.pages.size());
                for (int index : selection.pages) pages.push_back({document, index});
                const fs::path file = write(assemble(pages, keepsAttributes ? document.get() : nullptr));
                outputs.push_back(finish(file, true, PDFJob::outputName(base, selection.suffix, safeName_),
                                         expectationOf(file), notes));
            }
        } catch (...) {
            // A file never yields part of its page job.
            for (const OutputFile& output : outputs) discardOutput(output);
            throw;
        }
        return outputs;
    }

    OutputFile finish(fs::path current, bool owned, const std::string& name, const PDFExpectation& expectation,
                      std::vector<OutputNote> notes) const {
        const auto replace = [&](const fs::path& next) {
            if (owned) removeQuietly(current);
            current = next;
            owned = isOwnedBy(next, work_);
        };

        if (recipe_.cleanUp.contains(Recipe::CleanUp::removeMetadata)) {
            PDFOpenResult opened = openPDF(current);
            if (opened.document && PDFCleanUp::hasMetadata(*opened.document)) {
                checkCancelled();
                auto removed = PDFCleanUp::remove(current, work_, stop_);
                if (const auto* failure = std::get_if<PDFCleanUp::Failure>(&removed)) {
                    if (*failure == PDFCleanUp::Failure::cancelled) throw Cancelled{};
                    fail(*failure == PDFCleanUp::Failure::writeFailed ? FileFailureReason::writeFailed()
                                                                      : FileFailureReason::verificationFailed());
                }
                const PDFCleanUp::Removal& removal = std::get<PDFCleanUp::Removal>(removed);
                replace(removal.file);
                for (const OutputNote& note : removal.notes) addNote(notes, note);
            }
        }

        if (recipe_.pdf.compression || target_) {
            checkCancelled();
            std::variant<PDFCompressor::Result, Cancelled> compressed = Cancelled{};
            try {
                compressed = PDFCompressor::compress(current, recipe_.pdf, target_, work_, {}, stop_);
            } catch (const std::exception&) {
                compressed = PDFCompressor::Result{current, {OutputNote::couldNotCompress()}};
            }
            if (std::holds_alternative<Cancelled>(compressed)) throw Cancelled{};
            const PDFCompressor::Result& result = std::get<PDFCompressor::Result>(compressed);
            if (result.file.lexically_normal() != current.lexically_normal()) replace(result.file);
            for (const OutputNote& note : result.notes) addNote(notes, note);
        }
        return deliver(current, owned, name, expectation, std::move(notes));
    }

    OutputFile deliver(const fs::path& current, bool owned, const std::string& name,
                       const PDFExpectation& expectation, std::vector<OutputNote> notes) const {
        const auto made = makeOutputFolder(outputRoot_);
        if (const auto* reason = std::get_if<FileFailureReason>(&made)) fail(*reason);
        const fs::path folder = std::get<fs::path>(made);
        const fs::path destination = folder / name;
        std::error_code error;
        if (owned) {
            fs::rename(current, destination, error);
        } else {
            fs::copy_file(current, destination, error);
            if (!error) fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_write, error);
        }
        if (error) {
            removeOutputFolder(outputRoot_, folder);
            fail(FileFailureReason::writeFailed());
        }
        const std::int64_t bytes = PDFCompressor::fileSize(destination);
        PDFOpenResult reopened = openPDF(destination);
        if (bytes < 1 || !reopened.document || !PDFExpectation::holds(destination, expectation)) {
            removeOutputFolder(outputRoot_, folder);
            fail(FileFailureReason::verificationFailed());
        }
        std::erase_if(notes, [](const OutputNote& note) { return note.is<OutputNote::TargetNotReached>(); });
        if (target_ && !target_->contains(bytes)) notes.push_back(OutputNote::targetNotReached(bytes));
        return OutputFile{name, FileFormat::pdf, destination, bytes, pdfFirstPageSize(*reopened.document),
                          std::move(notes)};
    }

    fs::path outputRoot_;
    fs::path work_;
    const Recipe& recipe_;
    std::stop_token stop_;
    const std::function<bool(std::string_view)>& namesImage_;
    std::optional<ClosedRange> target_;
    bool recipeIsInvalid_ = false;
    bool safeName_ = false;
};

bool isCancelled(const std::stop_token& stop, const Progress* progress) {
    return stop.stop_requested() || (progress != nullptr && progress->isCancelled());
}

// Runs one stage for one file and says how it ended; only a cancellation
// ends the render.
template <class Work>
std::optional<FileFailure> guarded(const fs::path& file, Work&& work) {
    try {
        work();
        return std::nullopt;
    } catch (const Cancelled&) {
        throw;
    } catch (const StageFailure& failure) {
        return FileFailure{file, failure.reason};
    } catch (const FileFailure& failure) {
        return failure;
    } catch (...) {
        return FileFailure{file, FileFailureReason::encodeFailed()};
    }
}

RenderResult<std::vector<OutputFile>> renderEach(const Job& job, const std::vector<fs::path>& files,
                                                 Progress* progress, const std::stop_token& stop) {
    std::vector<OutputFile> outputs;
    std::vector<FileFailure> failures;
    try {
        for (const fs::path& file : files) {
            if (isCancelled(stop, progress)) throw Cancelled{};
            auto failure = guarded(file, [&] {
                std::vector<OutputFile> made = job.render(file);
                outputs.insert(outputs.end(), std::make_move_iterator(made.begin()),
                               std::make_move_iterator(made.end()));
            });
            if (failure) failures.push_back(std::move(*failure));
            if (progress != nullptr) progress->addCompleted();
        }
    } catch (const Cancelled&) {
        for (const OutputFile& output : outputs) discardOutput(output);
        return Cancelled{};
    }
    if (failures.empty()) return outputs;
    return RenderFailure{std::move(outputs), std::move(failures)};
}

RenderResult<std::vector<OutputFile>> renderMerged(const Job& job, const std::vector<fs::path>& files,
                                                   Progress* progress, const std::stop_token& stop) {
    std::vector<std::pair<fs::path, Source>> sources;
    std::vector<FileFailure> failures;
    try {
        for (const fs::path& file : files) {
            if (isCancelled(stop, progress)) throw Cancelled{};
            auto failure = guarded(file, [&] { sources.emplace_back(file, job.source(file)); });
            if (failure) failures.push_back(std::move(*failure));
            if (progress != nullptr) progress->addCompleted();
        }
        if (!failures.empty()) return RenderFailure{{}, std::move(failures)};
        std::vector<OutputFile> outputs;
        auto failure = guarded(files.front(), [&] { outputs.push_back(job.merge(sources)); });
        if (failure) return RenderFailure{{}, {std::move(*failure)}};
        return outputs;
    } catch (const Cancelled&) {
        return Cancelled{};
    }
}

}  // namespace

PDFEngine::PDFEngine(std::filesystem::path outputRoot, std::function<bool(std::string_view extension)> namesImage)
    : outputRoot_(std::move(outputRoot)), namesImage_(std::move(namesImage)) {
    if (!namesImage_) {
        namesImage_ = [](std::string_view extension) { return systemContentTypes().namesImage(extension); };
    }
    initializePictureLibraries();
    initPDFLibraries();
}

std::variant<FileFacts, FileFailure> PDFEngine::facts(const std::filesystem::path& file) const {
    const std::optional<FileFacts> facts = readFileFacts(file);
    if (!facts) return FileFailure{file, FileFailureReason::fileNotFound()};
    if (facts->format == FileFormat::pdf) return pdfFileFacts(file);
    return *facts;
}

RenderResult<std::vector<OutputFile>> PDFEngine::render(const std::vector<std::filesystem::path>& files,
                                                        const Recipe& recipe, Progress* progress,
                                                        std::stop_token stop) const {
    if (files.empty()) return std::vector<OutputFile>{};
    if (progress != nullptr && progress->totalUnitCount() < 1) {
        progress->setTotalUnitCount(static_cast<std::int64_t>(files.size()));
    }
    const fs::path work = outputRoot_ / (".work-" + makeUUID());
    std::error_code refused = paths::ensurePrivateFolder(outputRoot_);
    if (!refused && ::mkdir(work.c_str(), 0700) != 0) refused = {errno, std::generic_category()};
    if (refused) {
        RenderFailure failure;
        for (const fs::path& file : files) failure.failures.push_back({file, outputFolderFailure(refused)});
        return failure;
    }
    const Job job(outputRoot_, work, recipe, stop, namesImage_);
    RenderResult<std::vector<OutputFile>> result = recipe.pdf.pages && recipe.pdf.pages->is<PageJob::Merge>()
                                                       ? renderMerged(job, files, progress, stop)
                                                       : renderEach(job, files, progress, stop);
    removeOutputFolder(outputRoot_, work);
    return result;
}

}  // namespace vandrel
