/*
 * Renders pictures to checked output files, each by the cheapest road that meets the recipe: a
 * byte copy, a lossless metadata strip or a redraw. renderOne opens the input, settles format,
 * name and plan, and gathers them in a Job that the helpers read. A redraw encodes through
 * ImagePipeline, once without a size target and under SizeFitter's search with one, and may still
 * give way to the unchanged copy. The three roads write through writeChecked, which reads the new
 * file back and removes its folder on failure. An Outcome must be tested before its content is
 * taken.
 */
#include "engines/picture/image_engine.h"

#include "core/file_name.h"
#include "engines/name_length.h"
#include "engines/picture/checked_rounding.h"
#include "engines/picture/image_pipeline.h"
#include "engines/picture/image_plan.h"
#include "engines/picture/image_cleanup.h"
#include "engines/output_folder.h"
#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_reader.h"
#include "engines/picture/picture_threads.h"
#include "engines/safe_filename.h"
#include "platform/content_types/content_types.h"
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <set>
#include <string_view>

namespace vandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using CleanUp = Recipe::CleanUp;

StageFailure failure(FileFailureReason reason) { return StageFailure{reason}; }

bool has(const Recipe& recipe, CleanUp step) { return recipe.cleanUp.count(step) != 0; }

bool isLossy(FileFormat format) {
    return format == FileFormat::jpeg || format == FileFormat::heic || format == FileFormat::webp;
}

std::int64_t fileSize(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::int64_t>(status.st_size);
}

// Other errors, such as a folder that may not be searched, do not count as missing; renderOne then
// goes on to open the file and reports unreadable when that fails.
bool isMissing(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Every clean-up step the recipe holds is already true of the file.
bool cleanUpSatisfied(const Recipe& recipe, const FileFacts& facts) {
    for (CleanUp step : recipe.cleanUp) {
        switch (step) {
            case CleanUp::removeLocation:
                if (facts.hasLocation) return false;
                break;
            case CleanUp::removeMetadata:
                if (facts.hasLocation || facts.hasMetadata) return false;
                break;
            // The name does not bear on the bytes: outputName applies this step whichever road is
            // taken, so a plain copy still meets it.
            case CleanUp::safeFilename: break;
            case CleanUp::flatten:
                if (facts.hasTransparency) return false;
                break;
            case CleanUp::convertToSRGB:
                if (!facts.isSRGB) return false;
                break;
        }
    }
    return true;
}

// A new private file holding exactly these bytes.
bool writeNewFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < size) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped; an
        // interrupted call is repeated.
        const auto got = ::write(fd, data + written, size - written);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        written += static_cast<std::size_t>(got);
    }
    // Closing can report a write error that write did not, so it counts too, and it runs after a
    // short write as well so the descriptor is not leaked.
    const bool closed = ::close(fd) == 0;
    return written == size && closed;
}

// A byte copy of the input that never follows a link at the destination and
// never waits on something that is not a regular file.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    RegularFile in;
    if (openRegularFile(from, in)) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = out >= 0;
    Bytes buffer(1 << 20);
    while (copied) {
        const auto got = ::read(in.descriptor.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) copied = false;
        if (got <= 0) break;
        std::size_t written = 0;
        // If 1048576 bytes were read and write takes 400000, the next turn offers the remaining
        // 648576 from offset 400000.
        while (copied && written < static_cast<std::size_t>(got)) {
            const auto put = ::write(out, buffer.data() + written, static_cast<std::size_t>(got) - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) copied = false;
            else written += static_cast<std::size_t>(put);
        }
    }
    if (out >= 0 && ::close(out) != 0) copied = false;
    return copied;
}

// The written file opens as a picture of the format and a small thumbnail of
// it decodes.
std::optional<OpenedImage> readBack(const std::filesystem::path& path, FileFormat format) {
    if (fileSize(path) <= 0) return std::nullopt;
    auto written = OpenedImage::open(path);
    if (!written || written->format() != format || !written->decode(32, false, OpenedImage::Shrinking::preview)) {
        return std::nullopt;
    }
    return written;
}

// What writeChecked hands on once the checks passed; image is the written file opened again, so
// the reported size and resolution come from the output and not from the plan.
struct Written {
    std::filesystem::path location;
    std::int64_t bytes = 0;
    OpenedImage image;
};

// Writes (or copies) into a new output folder and checks the result; the
// folder is removed when either step fails.
template <class Write, class Check>
Outcome<Written> writeChecked(const std::filesystem::path& outputRoot, const std::string& name, FileFormat format,
                              Write write, Check check) {
    // Since each output gets a new folder, inputs with the same file name do not collide, and the
    // write functions can insist on creating the file.
    const auto made = makeOutputFolder(outputRoot);
    if (const auto* reason = std::get_if<FileFailureReason>(&made)) return failure(*reason);
    const auto folder = std::get<std::filesystem::path>(made);
    const std::filesystem::path location = folder / name;
    if (!write(location)) {
        removeOutputFolder(outputRoot, folder);
        return failure(FileFailureReason::writeFailed());
    }
    auto written = readBack(location, format);
    if (!written || !check(*written)) {
        removeOutputFolder(outputRoot, folder);
        return failure(FileFailureReason::verificationFailed());
    }
    return Written{location, fileSize(location), std::move(*written)};
}

// Holds references to renderOne's arguments and locals, so it must not outlive that call. target
// is the fitting form of the recipe's size target, empty when there is none.
struct Job {
    const std::filesystem::path& file;
    const Recipe& recipe;
    const FileFacts& facts;
    FileFormat format;
    const std::string& name;
    std::optional<ClosedRange> target;

    bool within(std::int64_t bytes) const { return !target || target->contains(bytes); }

    // Empty when there is no target or the size lies in it, else one note with the real size:
    // 1200000 bytes against a target up to 1000000 gives targetNotReached(1200000).
    std::vector<OutputNote> targetNote(std::int64_t bytes) const {
        if (within(bytes)) return {};
        return {OutputNote::targetNotReached(bytes)};
    }
};

// The unchanged road and the stripped road share their check: the picture as
// it was, upright at the size its facts gave.
bool keepsDimensions(const OpenedImage& written, const FileFacts& facts) {
    // Sizes are compared upright: a picture stored as 4000 x 3000 with a quarter turn counts as
    // 3000 x 4000 on both sides. Without known dimensions there is nothing to compare and the
    // check passes.
    return !facts.dimensions || written.orientedSize() == *facts.dimensions;
}

// Also the fallback when no redraw comes nearer the size target; then the copy misses the target
// and targetNote says so.
FileOutcome copyUnchanged(const std::filesystem::path& outputRoot, const Job& job) {
    auto result = writeChecked(
        outputRoot, job.name, job.format, [&](const std::filesystem::path& to) { return copyFile(job.file, to); },
        [&](const OpenedImage& written) { return keepsDimensions(written, job.facts); });
    if (auto* failed = std::get_if<StageFailure>(&result)) return *failed;
    const Written& written = std::get<Written>(result);
    return OutputFile{job.name,
                      job.format,
                      written.location,
                      written.bytes,
                      written.image.orientedSize(),
                      job.targetNote(written.bytes)};
}

FileOutcome writeStripped(const std::filesystem::path& outputRoot, const Job& job, const Bytes& data) {
    auto result = writeChecked(
        outputRoot, job.name, job.format,
        [&](const std::filesystem::path& to) { return writeNewFile(to, data.data(), data.size()); },
        [&](const OpenedImage& written) { return keepsDimensions(written, job.facts); });
    if (auto* failed = std::get_if<StageFailure>(&result)) return *failed;
    const Written& written = std::get<Written>(result);
    return OutputFile{job.name,
                      job.format,
                      written.location,
                      written.bytes,
                      written.image.orientedSize(),
                      job.targetNote(written.bytes)};
}

// The tolerance covers resolutions that a file stores rounded: 300 dpi kept as 118 pixels per
// centimetre reads back as 299.72 and passes, while no resolution at all fails.
bool carriesDpi(const OpenedImage& written, double dpi) {
    const auto& read = written.properties().dpi;
    return read && std::abs(*read - dpi) <= 0.5;
}

// The size target as the fitter reads it: its lower bound at least 1.
std::optional<ClosedRange> fittingTarget(const Recipe& recipe) {
    if (!recipe.sizeTarget) return std::nullopt;
    // renderOne refuses an upper bound below 1 before calling this, so raising the lower bound
    // cannot push it past the upper one: 0 to 500000 becomes 1 to 500000.
    return ClosedRange::make(std::max<std::int64_t>(1, recipe.sizeTarget->lowerBound()),
                             recipe.sizeTarget->upperBound());
}

// The file without its metadata, byte for byte otherwise, when the recipe
// asks only for that and the result meets the size target.
std::optional<Bytes> strippedLosslessly(const Job& job, const OpenedImage& image) {
    if (!ImageCleanUp::canStripLosslessly(job.recipe, job.facts, image, job.format)) return std::nullopt;
    // removeMetadata wins when both steps are asked for, as it covers the location too.
    // canStripLosslessly has made sure at least one is there.
    const auto policy = has(job.recipe, CleanUp::removeMetadata) ? ImageCleanUp::Policy::removeAll
                                                                 : ImageCleanUp::Policy::removeLocation;
    auto stripped = ImageCleanUp::strip(image, policy);
    // A stripped file outside the target is dropped, since its size cannot be tuned; a redraw can
    // be fitted.
    if (!stripped || !job.within(static_cast<std::int64_t>(stripped->size()))) return std::nullopt;
    return stripped;
}

// The metadata a redraw carries: none when the recipe removes it all.
std::optional<PictureMetadata> metadataForRedraw(const Recipe& recipe, const OpenedImage& image) {
    if (has(recipe, CleanUp::removeMetadata)) return std::nullopt;
    // The last argument is true because the pixels are drawn anew and upright. An empty result
    // means the source had no metadata or cleaning it failed; the redraw then goes ahead without.
    const auto blocks = ImageCleanUp::metadataForRedraw(image, has(recipe, CleanUp::removeLocation), true);
    if (!blocks) return std::nullopt;
    return metadataFromBlocks(*blocks);
}

// How a redraw is encoded: the start quality, and whether the unchanged copy
// may still win when no fit meets the size target.
struct Fit {
    double quality = 0;
    std::int64_t inputBytes = 0;
    bool unchangedMayWin = false;
};

// The encoded picture and the scale it was drawn at.
struct Redrawn {
    double scale = 1;
    Bytes data;
};

// Encoders slow enough that a fit of a large picture predicts its sizes from
// a sample and encodes in full only to confirm: HEVC, WebP, and deflate on one
// thread. JPEG and TIFF encode faster than a sample would save.
constexpr std::int64_t smallestPredictedFit = 1000000;

// The area is that of the picture at scale 1: 1000 x 1000 just reaches the threshold, 1200 x 800
// with 960000 does not.
bool predictsFit(FileFormat format, const ImagePlan& plan) {
    const bool slow = format == FileFormat::heic || format == FileFormat::webp || format == FileFormat::png;
    return slow && plan.base.width * plan.base.height >= smallestPredictedFit;
}

// One encode at the start quality without a size target; with one, the size
// fitter's best. Nothing when the unchanged copy is closer to the target.
Outcome<std::optional<Redrawn>> redraw(ImagePipeline& pipeline, const Job& job, const ImagePlan& plan, const Fit& fit,
                                       const ImageEngine::FitObserver& observer, const std::stop_token& stop) {
    if (!job.target) {
        if (stop.stop_requested()) return Cancelled{};
        auto encoded = pipeline.encode(1, fit.quality);
        if (!succeeded(encoded)) return passOn<std::optional<Redrawn>>(encoded);
        return std::optional<Redrawn>{Redrawn{1, std::move(std::get<Bytes>(encoded))}};
    }
    const SizeFitter::Limits limits{plan.minScale, plan.maxScale, std::max(plan.base.width, plan.base.height)};
    SizeFitter fitter(
        *job.target, isLossy(job.format), fit.quality, limits,
        [&](double s, double q) -> Outcome<SizeFitter::Encoding> {
            auto encoded = pipeline.encode(s, q);
            if (!succeeded(encoded)) return passOn<SizeFitter::Encoding>(encoded);
            auto& bytes = std::get<Bytes>(encoded);
            const auto size = static_cast<std::int64_t>(bytes.size());
            return SizeFitter::Encoding{size, std::move(bytes)};
        },
        stop);
    const Outcome<Done> searched = predictsFit(job.format, plan) ? fitter.runPredicted([&](double s, double q) {
        return pipeline.predictSize(s, q);
    })
                                                                 : fitter.run();
    // Called before the result is tested, so the observer also sees the attempts of a failed or
    // cancelled search.
    if (observer) observer(fitter.attempts());
    if (!succeeded(searched)) return passOn<std::optional<Redrawn>>(searched);
    const SizeFitter::Best& best = *fitter.best();
    // The copy wins when the redraw misses the target and the fitter ranks the input's size
    // better: say at most 1000000 bytes wanted, a best redraw of 1300000 and an input of 1100000.
    // An empty optional tells renderOne to copy.
    if (!job.within(best.attempt.bytes) && fit.unchangedMayWin && fitter.isBetter(fit.inputBytes, best.attempt.bytes)) {
        return std::optional<Redrawn>{};
    }
    return std::optional<Redrawn>{Redrawn{best.attempt.scale, best.data}};
}

// Writes the redrawn picture and checks it: upright at the planned size. The
// notes say what the redraw changed.
FileOutcome writeRedrawn(const std::filesystem::path& outputRoot, const Job& job, const ImagePlan& plan,
                         const std::vector<OutputNote>& pipelineNotes, const Redrawn& redrawn) {
    std::vector<OutputNote> notes;
    if (job.facts.frames >= 2) notes.push_back(OutputNote::firstFrameOnly(job.facts.frames));
    notes.insert(notes.end(), pipelineNotes.begin(), pipelineNotes.end());
    const PixelSize outputSize = plan.outputSize(redrawn.scale);
    const std::int64_t baseArea = plan.base.width * plan.base.height;
    const std::int64_t outputArea = outputSize.width * outputSize.height;
    // Areas are compared strictly, so an output at the planned size gets neither note; a 4000 x
    // 3000 base and a 2000 x 1500 output, 12000000 against 3000000, gets the first.
    if (outputArea < baseArea) notes.push_back(OutputNote::reducedDimensions(plan.base, outputSize));
    if (outputArea > baseArea) notes.push_back(OutputNote::scaledUp(plan.base, outputSize));
    const bool removesMetadata = has(job.recipe, CleanUp::removeMetadata);
    // For WebP the note follows from what there was to lose, metadata, location or a planned dpi,
    // and is left out when the recipe removes the metadata anyway.
    if (job.format == FileFormat::webp && !removesMetadata &&
        (job.facts.hasMetadata || job.facts.hasLocation || plan.dpi)) {
        notes.push_back(OutputNote::metadataNotCarried());
    }

    const Bytes& data = redrawn.data;
    // Both tests are needed: storedSize ignores the orientation tag, so a picture with the right
    // pixels and a tag other than 1 would still be shown turned.
    auto result = writeChecked(
        outputRoot, job.name, job.format,
        [&](const std::filesystem::path& to) { return writeNewFile(to, data.data(), data.size()); },
        [&](const OpenedImage& written) { return written.orientation() == 1 && written.storedSize() == outputSize; });
    if (auto* failed = std::get_if<StageFailure>(&result)) return *failed;
    const Written& written = std::get<Written>(result);

    // Whatever the pipeline said about the target is dropped, so at most one such note remains,
    // and the size on disk decides it.
    std::erase_if(notes, [](const OutputNote& note) { return note.is<OutputNote::TargetNotReached>(); });
    if (!job.within(written.bytes)) notes.push_back(OutputNote::targetNotReached(written.bytes));
    const bool metadataNoted = std::any_of(notes.begin(), notes.end(), [](const OutputNote& note) {
        return note.is<OutputNote::MetadataNotCarried>();
    });
    if (job.format != FileFormat::webp && plan.dpi && !carriesDpi(written.image, *plan.dpi) && !metadataNoted) {
        notes.push_back(OutputNote::metadataNotCarried());
    }
    return OutputFile{job.name,        job.format, written.location, written.bytes, written.image.storedSize(),
                      std::move(notes)};
}

}  // namespace

ImageEngine::ImageEngine(std::filesystem::path outputRoot, FitObserver fitObserver)
    : outputRoot_(std::move(outputRoot)), fitObserver_(std::move(fitObserver)) {}

std::variant<FileFacts, FileFailure> ImageEngine::facts(const std::filesystem::path& file) const {
    if (auto facts = readFileFacts(file)) return *facts;
    return FileFailure{file, FileFailureReason::fileNotFound()};
}

RenderResult<std::vector<OutputFile>> ImageEngine::render(const std::vector<std::filesystem::path>& files,
                                                          const Recipe& recipe, Progress* progress,
                                                          std::stop_token stop) const {
    return renderEachFile(files, progress, stop,
                          [&](const std::filesystem::path& file) { return renderOne(file, recipe, stop); });
}

// A format the recipe names is returned even if it cannot be written; renderOne refuses such
// recipes beforehand. An unknown or unwritable input format becomes PNG.
FileFormat ImageEngine::outputFormat(const Recipe& recipe, std::optional<FileFormat> inputFormat) {
    if (recipe.format) return *recipe.format;
    if (inputFormat && convertTargets().count(*inputFormat) != 0) return *inputFormat;
    return FileFormat::png;
}

std::string ImageEngine::outputName(const std::filesystem::path& file, FileFormat outputFormat,
                                    std::optional<FileFormat> inputFormat, bool safe) {
    const std::string fileName = file.filename().string();
    const std::string extension(pathExtension(fileName));
    const std::string lowerExtension = lowercasedASCII(extension);

    // Both the content and the extension must match: photo.JPG holding a JPEG stays photo.JPG, but
    // a PNG named photo.jpg gets the extension of the output format.
    const bool keepsExtension = inputFormat == outputFormat && formatForExtension(lowerExtension) == outputFormat;
    if (keepsExtension && !safe) return fileName;
    const std::string newExtension = keepsExtension ? extension : std::string(fileExtension(outputFormat));
    // An extension that names no image type is taken as part of the name: report.v2 written as PNG
    // keeps report.v2 and gets the new extension after it.
    const bool dropsExtension = keepsExtension || (!extension.empty() && systemContentTypes().namesImage(extension));
    const std::string base = dropsExtension ? std::string(deletingPathExtension(fileName)) : fileName;

    if (safe) return SafeFilename::make(base) + "." + lowercasedASCII(newExtension);
    // The dot and the extension are paid for first, so a long name loses its end and not its
    // extension; with three letters, the base may take maxFileNameBytes - 4 bytes.
    return cutToWholeCharacters(base, maxFileNameBytes - 1 - newExtension.size()) + "." + newExtension;
}

double ImageEngine::startQuality(const Recipe& recipe, const FileFacts& facts, FileFormat outputFormat) {
    // A quality of 1.7 becomes 1; NaN or infinity is ignored and the defaults below apply.
    if (recipe.quality && std::isfinite(*recipe.quality)) return std::clamp(*recipe.quality, 0.0, 1.0);
    // all_of is true for an empty set, so removesMetadata is tested as well: a recipe without
    // clean-up steps must not pass for a metadata removal.
    const bool onlyMetadataSteps = std::all_of(recipe.cleanUp.begin(), recipe.cleanUp.end(), [](CleanUp step) {
        return step == CleanUp::removeLocation || step == CleanUp::removeMetadata || step == CleanUp::safeFilename;
    });
    const bool removesMetadata = has(recipe, CleanUp::removeLocation) || has(recipe, CleanUp::removeMetadata);
    if (facts.format == outputFormat && !recipe.resize && recipe.rotation == Recipe::Rotation::none &&
        !recipe.sizeTarget && onlyMetadataSteps && removesMetadata) {
        return 0.95;
    }
    return 0.90;
}

FileOutcome ImageEngine::renderOne(const std::filesystem::path& file, const Recipe& recipe,
                                   std::stop_token stop) const {
    // Comes before the opening, which would report a missing file as unreadable.
    if (isMissing(file)) return failure(FileFailureReason::fileNotFound());
    if (recipe.format && convertTargets().count(*recipe.format) == 0) {
        return failure(FileFailureReason::unsupportedOutput(*recipe.format));
    }
    const auto image = OpenedImage::open(file);
    if (!image) return failure(FileFailureReason::unreadable());
    const std::int64_t inputBytes = fileSize(file);
    const FileFacts facts = image->facts(inputBytes);
    const FileFormat format = outputFormat(recipe, facts.format);
    const std::string name = outputName(file, format, facts.format, has(recipe, CleanUp::safeFilename));

    // A picture beyond what is ever decoded or drawn is too large, whatever was asked.
    const PixelSize oriented = image->orientedSize();
    if (!withinPixelLimits(oriented) || !image->drawableWhole()) {
        return failure(FileFailureReason::tooLargeForFormat(format));
    }
    const auto plan = ImagePlan::make(oriented, recipe);
    if (!plan) return failure(FileFailureReason::invalidRecipe());
    // fittingTarget relies on this test, so it has to stay ahead of the Job.
    if (recipe.sizeTarget && recipe.sizeTarget->upperBound() < 1) return failure(FileFailureReason::invalidRecipe());
    const Job job{file, recipe, facts, format, name, fittingTarget(recipe)};

    // The cheapest road first: an unchanged copy, then a lossless strip.
    const bool qualityAsked = recipe.quality && isLossy(format);
    const bool nothingToChange = facts.format == format && !plan->changesPixels() && !plan->dpi &&
                                 cleanUpSatisfied(recipe, facts);
    // An unchanged copy outside the size target is not taken yet; it returns as a rival in redraw
    // through unchangedMayWin.
    if (nothingToChange && job.within(inputBytes) && !qualityAsked) return copyUnchanged(outputRoot_, job);
    if (const auto stripped = strippedLosslessly(job, *image)) return writeStripped(outputRoot_, job, *stripped);

    // Otherwise the picture is redrawn.
    if (stop.stop_requested()) return Cancelled{};
    // Lives until the function returns, so it spans the fit and the writing; the copy and the
    // strip above return without it.
    const RenderUnderWay underWay;
    ImagePipeline pipeline(*image, *plan, recipe, format, metadataForRedraw(recipe, *image), stop);
    const Fit fit{startQuality(recipe, facts, format), inputBytes, nothingToChange && !qualityAsked};
    auto redrawn = redraw(pipeline, job, *plan, fit, fitObserver_, stop);
    if (const auto* failed = std::get_if<StageFailure>(&redrawn)) return *failed;
    // The failure case has returned already, so what is left without success is a cancellation,
    // and the get below cannot miss.
    if (!succeeded(redrawn)) return Cancelled{};
    const std::optional<Redrawn>& chosen = std::get<std::optional<Redrawn>>(redrawn);
    if (!chosen) return copyUnchanged(outputRoot_, job);
    return writeRedrawn(outputRoot_, job, *plan, pipeline.notes(), *chosen);
}

}  // namespace vandrel
