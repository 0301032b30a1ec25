/*
 * Turns the settings of a batch tool into decisions: whether the job can run, how many results it
 * gives, and what happens to each file. Each settings type has a recipeOf that builds the engine
 * recipe, and a plan function that looks at a file's facts and then skips it, keeps the original
 * or renders with that recipe. ToolJob picks the right functions by visiting the variant of
 * settings. After a compress render, keepOriginalReason compares sizes and may still prefer the
 * input. archiveName works apart from this flow and names the ZIP result.
 */
#include "tools/tool_job.h"

#include <algorithm>

#include "core/file_name.h"
#include "engines/safe_filename.h"
#include "platform/texts/text_format.h"
#include "rules/page_ranges.h"
#include "tools/tool_texts.h"

namespace vandrel {
namespace {

// False for a file whose format is unknown, as isPDF is too, so code that excludes one kind lets
// unknown files through.
bool isPicture(const FileFacts& facts) { return facts.format && isImage(*facts.format); }
bool isPDF(const FileFacts& facts) { return facts.format == FileFormat::pdf; }

// Text that doesn't parse gives an empty list instead of an error, so a recipe built from it
// carries no sign that the text was bad.
std::vector<ClosedRange> rangesOrNone(const std::string& text) {
    return PageRanges::parse(text).value_or(std::vector<ClosedRange>{});
}

Recipe::ExactFit exactFit(ResizeSettings::Fit fit) {
    switch (fit) {
        case ResizeSettings::Fit::crop: return Recipe::ExactFit::crop;
        case ResizeSettings::Fit::stretch: return Recipe::ExactFit::fit;
        case ResizeSettings::Fit::pad: return Recipe::ExactFit::pad;
    }
    // Reached only by a value that has no case above.
    return Recipe::ExactFit::crop;
}

// Skips just the kind of input the job can't use. A file of unknown format is neither picture nor
// PDF, so it goes on to the render in all four jobs, and merge accepts both kinds.
ToolJob::Plan planOfPDF(const PDFSettings& settings, const FileFacts& facts) {
    switch (settings.job) {
        case PDFSettings::Job::merge: break;
        case PDFSettings::Job::extract:
            if (isPicture(facts)) return ToolJob::Plan::skip(std::string(toolTexts::extractNeedsPDFs));
            break;
        case PDFSettings::Job::split:
            if (isPicture(facts)) return ToolJob::Plan::skip(std::string(toolTexts::splitNeedsPDFs));
            break;
        case PDFSettings::Job::imagesToPDF:
            if (isPDF(facts)) return ToolJob::Plan::skip(std::string(toolTexts::imagesToPDFNeedsPictures));
            break;
    }
    return ToolJob::Plan::render(recipeOf(settings));
}

// Compares the last four characters with ASCII letters lowered, so "Trip.ZIP" matches and "zip" is
// too short to. Other bytes stay as they are, which keeps the test independent of the locale.
bool endsWithZip(std::string_view name) {
    if (name.size() < 4) return false;
    std::string ending(name.substr(name.size() - 4));
    for (char& c : ending) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ending == ".zip";
}

}  // namespace

// ---- Recipes

Recipe recipeOf(const ConvertSettings& settings) {
    Recipe recipe;
    recipe.format = outputFormat(settings.target);
    if (usesQuality(settings.target)) {
        // Clamps before dividing, so a stored setting outside the bounds can't reach the engine. A
        // percentage of 85 within the bounds becomes 0.85. Targets that don't use quality leave
        // the recipe's default.
        const auto percent = std::clamp(settings.quality, ConvertSettings::minQuality, ConvertSettings::maxQuality);
        recipe.quality = static_cast<double>(percent) / 100.0;
    }
    recipe.cleanUp = settings.cleanUp.cleanUpSet();
    recipe.background = color(settings.background);
    return recipe;
}

Recipe recipeOf(const CompressSettings& settings) {
    Recipe recipe;
    recipe.cleanUp = settings.cleanUp.cleanUpSet();
    if (settings.mode == CompressSettings::Mode::fitUnder) {
        // The upper bound is raised to at least 1 so that the range never ends before it starts: a
        // limit of 0 gives 1 to 1. Returning here leaves quality and PDF compression at their
        // defaults, because strength plays no part in this mode.
        recipe.sizeTarget = ClosedRange::make(1, std::max<std::int64_t>(settings.limitBytes, 1));
        return recipe;
    }
    using Compression = Recipe::PDFOptions::Compression;
    // Each strength sets two values, since the recipe is built without knowing the file: a quality
    // and a separate compression level for PDFs.
    switch (settings.strength) {
        case CompressSettings::Strength::light:
            recipe.quality = 0.8;
            recipe.pdf.compression = Compression::small;
            break;
        case CompressSettings::Strength::medium:
            recipe.quality = 0.6;
            recipe.pdf.compression = Compression::medium;
            break;
        case CompressSettings::Strength::strong:
            recipe.quality = 0.4;
            recipe.pdf.compression = Compression::strong;
            break;
    }
    return recipe;
}

Recipe::Resize resizeOf(const ResizeSettings& settings) {
    switch (settings.mode) {
        case ResizeSettings::Mode::longestSide: return Recipe::Resize::longestSide(settings.longestSide);
        case ResizeSettings::Mode::fitWithin:
            return Recipe::Resize::fitWithin(PixelSize{settings.width, settings.height});
        case ResizeSettings::Mode::exact:
            return Recipe::Resize::exact(PixelSize{settings.width, settings.height}, exactFit(settings.fit));
        case ResizeSettings::Mode::printed:
            return Recipe::Resize::physical(settings.printedWidth, settings.printedHeight,
                                            settings.unit == ResizeSettings::Unit::inches
                                                ? Recipe::LengthUnit::inches
                                                : Recipe::LengthUnit::centimeters,
                                            settings.dpi, exactFit(settings.fit));
    }
    return Recipe::Resize::longestSide(settings.longestSide);
}

Recipe recipeOf(const ResizeSettings& settings) {
    Recipe recipe;
    recipe.resize = resizeOf(settings);
    recipe.cleanUp = settings.cleanUp.cleanUpSet();
    // The chosen background is ignored when the settings only shrink, so two such settings that
    // differ in nothing else give equal recipes.
    recipe.background = settings.shrinksOnly() ? RGBColor::white : color(settings.background);
    return recipe;
}

Recipe recipeOf(const PDFSettings& settings) {
    using PageJob = Recipe::PDFOptions::PageJob;
    using Split = Recipe::PDFOptions::Split;
    Recipe recipe;
    recipe.cleanUp = settings.cleanUp.cleanUpSet();
    // Must follow the assignment above, which would otherwise put the location clean-up back. PDF
    // jobs therefore never ask for it, even when the settings do.
    recipe.cleanUp.erase(Recipe::CleanUp::removeLocation);
    recipe.pdf.pageSize = recipePageSize(settings.pageSize);
    switch (settings.job) {
        case PDFSettings::Job::merge: recipe.pdf.pages = PageJob::merge(); break;
        case PDFSettings::Job::extract: recipe.pdf.pages = PageJob::extract(rangesOrNone(settings.pagesText)); break;
        case PDFSettings::Job::split:
            recipe.pdf.pages = settings.splitMode == PDFSettings::SplitMode::everyPage
                                   ? PageJob::split(Split::everyPage())
                                   : PageJob::split(Split::ranges(rangesOrNone(settings.splitText)));
            break;
        case PDFSettings::Job::imagesToPDF:
            // This split has to match shape(): one PDF for all pictures is a merge and reports
            // onePDF, while separate PDFs are plain conversions to the PDF format and report
            // perFile.
            if (settings.oneForAll) {
                recipe.pdf.pages = PageJob::merge();
            } else {
                recipe.format = FileFormat::pdf;
            }
            break;
    }
    return recipe;
}

// ---- Plans

ToolJob::Plan planOf(const ConvertSettings& settings, const FileFacts& facts) {
    if (isPDF(facts)) return ToolJob::Plan::skip(std::string(toolTexts::pdfToImagesLater));
    // Neither a picture nor a PDF the engines could open (a text, a document): nothing to convert.
    // A file the system kept from being read is left to the render, which says so.
    if (!facts.format && !facts.isReadBlocked) return ToolJob::Plan::skip(std::string(toolTexts::notConvertible));
    // Requested clean-up forces a render even when the format already matches: a PNG with PNG as
    // target is kept only if there is nothing to clean. A blocked file without a format differs
    // from the target and so reaches the render.
    if (facts.format != outputFormat(settings.target) || !settings.cleanUp.isEmpty()) {
        return ToolJob::Plan::render(recipeOf(settings));
    }
    return ToolJob::Plan::keep(texts::format(toolTexts::alreadyInFormat, {{"format", title(settings.target)}}));
}

ToolJob::Plan planOf(const CompressSettings& settings, const FileFacts& facts) {
    // These formats are kept only in strength mode. Under a byte limit they still render, because
    // that recipe carries a size target instead of a quality.
    if (settings.mode == CompressSettings::Mode::strength &&
        (facts.format == FileFormat::png || facts.format == FileFormat::tiff)) {
        return ToolJob::Plan::keep(
            std::string(facts.format == FileFormat::png ? toolTexts::pngHasNoQuality : toolTexts::tiffHasNoQuality));
    }
    return ToolJob::Plan::render(recipeOf(settings));
}

ToolJob::Plan planOf(const ResizeSettings& settings, const FileFacts& facts) {
    if (isPDF(facts)) return ToolJob::Plan::skip(std::string(toolTexts::resizeNeedsPictures));
    const auto render = [&] { return ToolJob::Plan::render(recipeOf(settings)); };
    // Keeping the original is possible only if the settings can't enlarge, no clean-up is wanted
    // and the pixel size is known. Without dimensions nothing proves that the file is small
    // enough, so it renders.
    if (!settings.shrinksOnly() || !settings.cleanUp.isEmpty() || !facts.dimensions) return render();
    const PixelSize size = *facts.dimensions;
    if (settings.mode == ResizeSettings::Mode::longestSide) {
        // A side equal to the limit counts as fitting. With a longest side of 2000, a 2000 x 1500
        // picture is kept and a 2001 x 1500 one renders.
        if (std::max(size.width, size.height) > settings.longestSide) return render();
    } else if (size.width > settings.width || size.height > settings.height) {
        return render();
    }
    return ToolJob::Plan::keep(std::string(toolTexts::alreadySmallerInPixels));
}

// ---- The job

std::optional<std::string> ToolJob::problem() const {
    if (const auto* compress = as<CompressSettings>()) return compress->problem();
    if (const auto* resize = as<ResizeSettings>()) return resize->problem();
    if (const auto* pdf = as<PDFSettings>()) return pdf->problem();
    return std::nullopt;
}

ToolJob::Shape ToolJob::shape() const {
    if (is<ZipSettings>()) return Shape::oneZip;
    if (const auto* pdf = as<PDFSettings>()) {
        if (pdf->job == PDFSettings::Job::merge) return Shape::onePDF;
        if (pdf->job == PDFSettings::Job::imagesToPDF && pdf->oneForAll) return Shape::onePDF;
    }
    return Shape::perFile;
}

// PDF settings need their own branch because planOf has no overload for them. ZIP ignores the
// facts and gives every file the untouched recipe. The remaining types pick their planOf by
// overload, so a new settings type without one fails to compile.
ToolJob::Plan ToolJob::plan(const FileFacts& facts) const {
    return std::visit(
        [&](const auto& settings) -> Plan {
            using Settings = std::decay_t<decltype(settings)>;
            if constexpr (std::is_same_v<Settings, PDFSettings>) {
                return planOfPDF(settings, facts);
            } else if constexpr (std::is_same_v<Settings, ZipSettings>) {
                return Plan::render(Recipe::untouched());
            } else {
                return planOf(settings, facts);
            }
        },
        settings);
}

std::optional<Recipe> ToolJob::recipe() const {
    return std::visit(
        [](const auto& settings) -> std::optional<Recipe> {
            using Settings = std::decay_t<decltype(settings)>;
            if constexpr (std::is_same_v<Settings, ZipSettings>) {
                return std::nullopt;
            } else {
                return recipeOf(settings);
            }
        },
        settings);
}

std::optional<ToolJob::KeepReason> ToolJob::keepOriginalReason(const FileFacts& input,
                                                               const std::vector<OutputFile>& outputs) const {
    const auto* compress = as<CompressSettings>();
    // With clean-up on, the output is wanted for its cleaned content, so its size doesn't matter.
    if (!compress || !compress->cleanUp.isEmpty()) return std::nullopt;
    // An output of exactly the input's size counts as not smaller.
    if (outputs.size() != 1 || outputs.front().bytes < input.bytes) return std::nullopt;
    // A miss means the input itself was over the limit. With an input of 800,000 bytes and an
    // output no smaller, a limit of 500,000 is a miss, but a limit of 1,000,000 is not, since the
    // original already fits.
    const bool isMiss = compress->mode == CompressSettings::Mode::fitUnder && compress->limitBytes < input.bytes;
    const auto& notes = outputs.front().notes;
    // The engine's note only changes the wording; whether it is a miss still comes from the limit.
    if (std::find(notes.begin(), notes.end(), OutputNote::couldNotCompress()) != notes.end()) {
        return KeepReason{std::string(toolTexts::couldNotMakePDFSmaller), isMiss};
    }
    if (isMiss) return KeepReason{std::string(toolTexts::couldNotMakeSmaller), true};
    return KeepReason{std::string(toolTexts::alreadySmall), false};
}

// ---- The archive's name

std::string archiveName(const ZipSettings& settings, const std::optional<std::filesystem::path>& firstFile) {
    const bool safe = settings.cleanUp.safeFilenames;
    // Trimming comes first, as a trailing space would hide the ending from endsWithZip. The ending
    // is dropped before the new one is added, so " Trip.ZIP " becomes "Trip.zip" and not
    // "Trip.ZIP.zip".
    std::string name = trimmingWhiteSpace(settings.name);
    if (!name.empty()) {
        if (endsWithZip(name)) name.resize(name.size() - 4);
        if (safe) name = SafeFilename::make(name);
        return name + ".zip";
    }
    // Only the last path component counts: "album/beach.jpg" gives "beach-bundle.zip", and no
    // first file gives "files-bundle.zip".
    std::string base = firstFile ? std::string(deletingPathExtension(firstFile->filename().string())) : "files";
    if (safe) base = SafeFilename::make(base);
    return base + "-bundle.zip";
}

}  // namespace vandrel
