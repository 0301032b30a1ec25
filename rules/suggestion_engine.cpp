/*
 * Plans the chips for a set of files by running a fixed series of steps over one
 * SuggestionPlanner. suggest() fills the planner from the files, destination, rules and defaults,
 * and plan() calls the steps, which append through add(). Steps also talk to each other through
 * shared state: suggestMerge sets merging, suggestConvert sets convertTarget, and suggestFitSize
 * looks for a resize chip in the list. Those writers have to run before the steps that read their
 * results, so reordering plan() changes which chips appear and not just their order.
 */
#include "rules/suggestion_engine.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "core/physical_size.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"
#include "rules/core_texts.h"
#include "rules/letter_case.h"
#include "rules/rule_texts.h"

namespace vandrel {
namespace {

using Action = Suggestion::Action;

// An application's picture is offered a smaller size only above the limit, and the offer then aims
// for the lower target: 12 MB leads to at most 5 MB, while exactly 10 MB leads to no offer.
constexpr std::int64_t appPictureLimitBytes = 10'000'000;
constexpr std::int64_t appPictureTargetBytes = 5'000'000;
constexpr std::int64_t smallerPictureBytes = 1'000'000;
constexpr std::int64_t smallerPDFBytes = 2'000'000;
// Extras may be added while the list holds at most this many chips, so they can bring it to three
// but not beyond.
constexpr std::size_t maxChipsBeforeExtra = 2;

constexpr std::string_view times = "\u00d7";

// The format is tested for presence before it is read, so a file of unknown format is not an
// image.
bool isImageFile(const SuggestedFile& file) { return file.facts.format && isImage(*file.facts.format); }

bool isPDFFile(const SuggestedFile& file) { return file.facts.format == FileFormat::pdf; }

std::string pixelsText(const PixelSize& size) {
    return std::to_string(size.width) + std::string(times) + std::to_string(size.height);
}

// |a - b| > 1 without overflow for any two 64-bit values.
bool differsByMoreThanOne(std::int64_t a, std::int64_t b) {
    // The smaller value is subtracted from the larger in unsigned arithmetic, where even the
    // distance between the lowest and highest 64-bit values fits. 600 and 601 differ by 1, which
    // gives false; 600 and 602 give true.
    auto ua = static_cast<std::uint64_t>(a);
    auto ub = static_cast<std::uint64_t>(b);
    return (a > b ? ua - ub : ub - ua) > 1;
}

// Twice a byte count, held at the largest count rather than overflowing.
std::int64_t doubled(std::int64_t bytes) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // The comparison comes before the multiplication, because signed overflow would be undefined
    // behaviour.
    return bytes > largest / 2 ? largest : bytes * 2;
}

// The format must be known, since it is dereferenced below; bestTarget checks that first. The
// order matters when several formats are allowed: if the rules take JPG and WebP and both are
// convert targets, a transparent PNG becomes WebP and an opaque one becomes JPG.
const std::array<FileFormat, 5>& preferenceList(const FileFacts& facts) {
    static constexpr std::array<FileFormat, 5> keepTransparency{FileFormat::png, FileFormat::webp, FileFormat::jpeg,
                                                                FileFormat::heic, FileFormat::tiff};
    static constexpr std::array<FileFormat, 5> lossless{FileFormat::png, FileFormat::jpeg, FileFormat::webp,
                                                        FileFormat::heic, FileFormat::tiff};
    static constexpr std::array<FileFormat, 5> photo{FileFormat::jpeg, FileFormat::png, FileFormat::webp,
                                                     FileFormat::heic, FileFormat::tiff};
    // Transparency is decided before the format, so a transparent picture of any format tries PNG
    // and WebP ahead of JPEG.
    if (facts.hasTransparency) return keepTransparency;
    switch (*facts.format) {
        case FileFormat::png:
        case FileFormat::tiff:
        case FileFormat::gif:
        case FileFormat::bmp: return lossless;
        default: return photo;
    }
}

}  // namespace

bool hasAnyRule(const UploadRules& rules) {
    return !rules.formats.is<FormatRule::Any>() || !rules.otherExtensions.empty() || rules.sizeRange ||
           rules.dimensions || rules.maxFileCount;
}

namespace SuggestionEngine {

std::vector<Suggestion> suggest(const std::vector<SuggestedFile>& files, const Destination& destination,
                                const UploadRules& rules, const SuggestionDefaults& defaults) {
    if (files.empty()) return {};

    SuggestionPlanner planner;
    planner.rules = rules;
    planner.everyFile = files;
    // The planner keeps two lists. Steps that change files work on this filtered one, while the
    // ZIP step uses everyFile, because a locked file or one of unknown format can still be packed.
    std::copy_if(files.begin(), files.end(), std::back_inserter(planner.files),
                 [](const SuggestedFile& file) { return file.facts.format && !file.facts.isLocked; });
    planner.defaults = defaults;

    if (const auto* website = destination.as<Destination::Website>()) {
        planner.who = website->host.empty() ? std::string(ruleTexts::thisSite) : website->host;
    } else if (const auto* app = destination.as<Destination::App>()) {
        // An Open dialog states no rules; it is handed one file.
        planner.rules = UploadRules{};
        // The count of 1 is what lets suggestMerge act for an application and brings the ZIP chip
        // forward in plan(). It holds even when the dialog takes several files;
        // appTakesSeveralFiles only changes the wording of the ZIP reason.
        planner.rules.maxFileCount = 1;
        planner.isApp = true;
        planner.appTakesSeveralFiles = app->takesSeveralFiles;
        planner.who = app->name.empty() ? std::string(ruleTexts::thisApp) : app->name;
    } else {
        planner.who = ruleTexts::thisDestination;
    }
    return planner.plan();
}

}  // namespace SuggestionEngine

std::vector<Suggestion> SuggestionPlanner::plan() {
    // With no usable file left, packing is the one step that can still apply, as it looks at
    // everyFile.
    if (files.empty()) {
        suggestZip();
        return chips;
    }
    suggestMerge();
    // Under a one-file limit the ZIP chip moves up next to the merge chip, and the later call is
    // then dropped as a duplicate. The test for two files matters: for a single file suggestZip
    // reads convertTarget, which isn't set until suggestConvert has run.
    if (rules.maxFileCount == 1 && everyFile.size() >= 2) suggestZip();
    if (!merging) {
        suggestConvert();
        if (!merging) suggestPixelSize();
    }
    // Has to follow the merge, convert and resize steps, since each of them can change the size of
    // the output and so call for a fit chip.
    suggestFitSize();
    suggestLocation();
    suggestFlattenAndSafeName();
    suggestZip();
    if (isApp) {
        suggestForApp();
    } else {
        suggestExtras();
    }
    return chips;
}

// Only the action is compared, so the first caller's reason and switch state stay. A safe-name
// chip added as on by suggestFlattenAndSafeName is not turned off when suggestExtras offers the
// same action again.
void SuggestionPlanner::add(Action action, std::string reason, bool isOn) {
    bool listed = std::any_of(chips.begin(), chips.end(),
                              [&](const Suggestion& chip) { return chip.action == action; });
    // The action is moved only after the search, which still reads it.
    if (!listed) chips.push_back({std::move(action), std::move(reason), isOn});
}

void SuggestionPlanner::suggestZip() {
    // When the formats are limited, a ZIP is offered only if the destination lists that extension.
    if (rules.formats.is<FormatRule::Only>() && !rules.otherExtensions.contains("zip")) return;
    if (everyFile.size() >= 2) {
        add(Action::makeZip(),
            rules.maxFileCount == 1
                ? texts::format(appTakesSeveralFiles ? ruleTexts::zipForApp : ruleTexts::zipForOneFile, {{"who", who}})
                : std::string(ruleTexts::zipBundles),
            false);
    } else if (everyFile.size() == 1) {
        // A single file needs packing only if the destination refuses it and no conversion already
        // solves that.
        if (convertTarget || isAccepted(everyFile.front(), rules)) return;
        add(Action::makeZip(), texts::format(ruleTexts::zipForType, {{"who", who}}), false);
    }
}

// A ZIP file is accepted the way the verdict checker accepts it: through the
// other extensions, where the rule readers record ZIP acceptance. Asking the
// formats rule instead would offer to zip a ZIP the destination takes.
bool SuggestionPlanner::isAccepted(const SuggestedFile& file, const UploadRules& rules) {
    const auto& format = file.facts.format;
    if (format && *format != FileFormat::zip) return rules.formats.allows(*format);
    if (rules.formats.is<FormatRule::Any>()) return true;
    // Reached by a ZIP or a file of unknown format when the formats are limited. The extension is
    // lowercased before the lookup, so the stored extensions must be lower case to match. A name
    // without an extension is not accepted.
    auto extension = letter_case::lowercased(letter_case::fileExtension(file.name));
    return !extension.empty() && rules.otherExtensions.contains(extension);
}

// Merging needs at least two usable files, a limit of exactly one file and a destination that
// takes PDF. A single restricted file rules it out for the whole set.
void SuggestionPlanner::suggestMerge() {
    if (files.size() < 2 || rules.maxFileCount != 1 || !rules.formats.allows(FileFormat::pdf)) return;
    if (std::any_of(files.begin(), files.end(), [](const SuggestedFile& file) { return file.facts.isRestricted; })) {
        return;
    }
    if (isApp) {
        // The chip starts off here and merging stays false, so the later steps go on planning for
        // separate files.
        add(Action::mergeToPDF(), texts::format(ruleTexts::mergeForApp, {{"who", who}}), false);
    } else {
        // From here on the output counts as one PDF: plan() skips conversion and resizing, and the
        // location and safe-name steps give way too.
        merging = true;
        add(Action::mergeToPDF(), texts::format(ruleTexts::mergeForOneFile, {{"who", who}}), true);
    }
}

// The first file that has a target decides for the whole set, and at most one convert chip is
// added. With a JPG and a HEIC for a site that takes only JPG, the JPG yields no target and the
// HEIC sets it to JPG.
void SuggestionPlanner::suggestConvert() {
    for (const auto& file : files) {
        if (auto target = bestTarget(file.facts, rules)) {
            convertTarget = target;
            add(Action::convert(*target),
                texts::format(ruleTexts::convertForFormats, {{"who", who}, {"formats", acceptedList(rules)}}), true);
            return;
        }
    }
}

std::optional<FileFormat> SuggestionPlanner::bestTarget(const FileFacts& facts, const UploadRules& rules) {
    // Nothing to convert when the format is unknown, is not an image or is already allowed.
    if (!facts.format || !isImage(*facts.format) || rules.formats.allows(*facts.format)) return std::nullopt;
    for (FileFormat format : preferenceList(facts)) {
        if (convertTargets().contains(format) && rules.formats.allows(format)) return format;
    }
    if (rules.formats.allows(FileFormat::pdf)) return FileFormat::pdf;
    return std::nullopt;
}

std::string SuggestionPlanner::acceptedList(const UploadRules& rules) {
    auto names = formatNames(rules);
    if (names.size() > 4) {
        // Counted before the list is cut. Five names become three and '2 more', so the phrase
        // never stands for just one format.
        auto others = names.size() - 3;
        names.resize(3);
        names.push_back(texts::format(ruleTexts::moreFormats, {{"count", std::to_string(others)}}));
    }
    return naturalList(names);
}

// Only pictures with known dimensions are compared, and one that breaks the rule is enough for the
// chip. If a rule carries several forms, exact pixels win over a printed size, and a printed size
// over a maximum.
void SuggestionPlanner::suggestPixelSize() {
    if (convertTarget == FileFormat::pdf || !rules.dimensions) return;
    std::vector<PixelSize> sizes;
    for (const auto& file : files) {
        if (isImageFile(file) && file.facts.dimensions) sizes.push_back(*file.facts.dimensions);
    }
    if (sizes.empty()) return;
    auto anySize = [&](auto predicate) { return std::any_of(sizes.begin(), sizes.end(), predicate); };

    const DimensionRule& rule = *rules.dimensions;
    if (rule.exact) {
        const PixelSize exact = *rule.exact;
        if (anySize([&](const PixelSize& size) { return size != exact; })) {
            add(Action::resize(Recipe::Resize::exact(exact, Recipe::ExactFit::crop)),
                texts::format(ruleTexts::resizeToExactPixels, {{"who", who}, {"size", pixelsText(exact)}}), true);
        }
    } else if (rule.physical) {
        const PhysicalSize printed = *rule.physical;
        // A printed size becomes pixels at the default DPI. If that gives no result there is no
        // chip; otherwise one pixel of difference per side is tolerated, so that rounding alone
        // doesn't ask for a resize.
        auto pixels = printed.pixels(PhysicalSize::defaultDPI);
        if (pixels && anySize([&](const PixelSize& size) {
                return differsByMoreThanOne(size.width, pixels->width) ||
                       differsByMoreThanOne(size.height, pixels->height);
            })) {
            add(Action::resize(Recipe::Resize::physical(printed.width, printed.height, printed.unit,
                                                        PhysicalSize::defaultDPI, Recipe::ExactFit::crop)),
                texts::format(ruleTexts::resizeToPrintedSize,
                              {{"who", who}, {"size", physicalSizeText(printed.unit, printed.width, printed.height)}}),
                true);
        }
    } else if (rule.max) {
        const PixelSize max = *rule.max;
        // One side over its maximum is enough: with 1000×1000 allowed, 1200×800 leads to a resize.
        if (anySize([&](const PixelSize& size) { return size.width > max.width || size.height > max.height; })) {
            add(Action::resize(Recipe::Resize::fitWithin(max)),
                texts::format(ruleTexts::resizeWithinPixels, {{"who", who}, {"size", pixelsText(max)}}), true);
        }
    }
}

// The missing maximum is tested first, so such a rule reads as 'at least' whatever its minimum. A
// minimum of 1 counts as none: 1 to 5000000 reads as 'up to', 2000000 to 5000000 as a range.
std::string SuggestionPlanner::sizeText(std::int64_t lower, std::int64_t upper) {
    if (upper >= UploadRules::noMaximumBytes) {
        return texts::format(ruleTexts::filesOfAtLeast, {{"size", ByteText::format(lower)}});
    }
    if (lower > 1) return texts::format(ruleTexts::filesOfRange, {{"range", ByteText::range(lower, upper)}});
    return texts::format(ruleTexts::filesUpTo, {{"size", ByteText::format(upper)}});
}

// Adds at most one fit chip: the files are taken in order, and the first that needs one sets the
// window and the reason, then ends the step.
void SuggestionPlanner::suggestFitSize() {
    if (!rules.sizeRange) return;
    const std::int64_t lower = rules.sizeRange->lowerBound();
    const std::int64_t upper = rules.sizeRange->upperBound();
    const bool hasMaximum = upper < UploadRules::noMaximumBytes;
    const std::string wanted = sizeText(lower, upper);
    const bool hasResize = std::any_of(chips.begin(), chips.end(),
                                       [](const Suggestion& chip) { return chip.action.is<Recipe::Resize>(); });
    // True when an earlier step will rewrite files. A file that fits now may not fit afterwards,
    // so the checks below add a chip even for sizes within bounds.
    const bool changed = merging || hasResize || convertTarget.has_value();
    const bool outputIsPDF = merging || convertTarget == FileFormat::pdf;

    // Bounds the rule readers never write (an upper bound below 1, a minimum past
    // the no-maximum cap) give no window, and so no chip.
    auto addFit = [&](std::int64_t from, std::int64_t to, std::string reason) {
        if (auto window = ClosedRange::make(from, to)) add(Action::fitSize(*window), std::move(reason), true);
    };
    auto tooLargeReason = [&](std::int64_t bytes) {
        // A particular size is quoted only when there is one usable file; with several, the reason
        // speaks of them together.
        if (files.size() == 1) {
            return texts::format(ruleTexts::fitFileTooLarge,
                                 {{"size", ByteText::format(bytes)}, {"who", who}, {"wanted", wanted}});
        }
        return texts::format(ruleTexts::fitFilesTooLarge, {{"who", who}, {"wanted", wanted}});
    };

    for (const auto& file : files) {
        const std::int64_t bytes = file.facts.bytes;
        // A PDF is held to the maximum only: its window starts at 1 and a minimum is not pursued.
        // Pictures that end up in a PDF are treated the same way.
        if (outputIsPDF || isPDFFile(file)) {
            if (!hasMaximum) continue;
            if (bytes > upper) return addFit(1, upper, tooLargeReason(bytes));
            if (changed) {
                const std::string_view why = merging ? ruleTexts::fitMergedPDF : ruleTexts::fitConvertedMayGrow;
                return addFit(1, upper, texts::format(why, {{"who", who}, {"wanted", wanted}}));
            }
        } else if (hasMaximum) {
            // Raised to 1 so that the window doesn't begin below one byte.
            const std::int64_t from = std::max<std::int64_t>(lower, 1);
            if (bytes > upper) return addFit(from, upper, tooLargeReason(bytes));
            if (bytes < lower)
                return addFit(from, upper,
                              texts::format(ruleTexts::fitFilesTooSmall, {{"who", who}, {"wanted", wanted}}));
            if (changed) {
                return addFit(from, upper,
                              texts::format(ruleTexts::fitConvertedMayGrow, {{"who", who}, {"wanted", wanted}}));
            }
        } else if (lower >= 2) {
            // With only a minimum, the window gets an upper end of its own at twice that minimum,
            // held at the no-maximum cap: at least 1 MB gives 1 to 2 MB.
            const std::int64_t to = std::min(doubled(lower), UploadRules::noMaximumBytes);
            if (bytes < lower)
                return addFit(lower, to,
                              texts::format(ruleTexts::fitFilesTooSmall, {{"who", who}, {"wanted", wanted}}));
            // Only files near the minimum are at risk of shrinking below it. With a 1 MB minimum,
            // a changed file of 1.5 MB gets the chip and one of 3 MB doesn't.
            if (bytes <= doubled(lower) && changed) {
                return addFit(lower, to,
                              texts::format(ruleTexts::fitConvertedMayShrink, {{"who", who}, {"wanted", wanted}}));
            }
        }
    }
}

void SuggestionPlanner::suggestLocation() {
    if (!defaults.removeLocation || convertTarget == FileFormat::pdf || merging) return;
    // PDFs are left out of the count, and the count also picks the wording for one file or
    // several.
    auto located = std::count_if(files.begin(), files.end(),
                                 [](const SuggestedFile& file) { return file.facts.hasLocation && !isPDFFile(file); });
    if (located == 0) return;
    add(Action::cleanUp(Recipe::CleanUp::removeLocation),
        std::string(located == 1 ? ruleTexts::removeLocationOne : ruleTexts::removeLocationMany), true);
}

void SuggestionPlanner::suggestFlattenAndSafeName() {
    // JPEG has no transparency, so it must be flattened when such a picture is converted. This can
    // happen even where WebP or PNG is allowed, because an opaque file earlier in the list may
    // have set the target.
    if (convertTarget == FileFormat::jpeg && std::any_of(files.begin(), files.end(), [](const SuggestedFile& file) {
            return isImageFile(file) && file.facts.hasTransparency;
        })) {
        add(Action::cleanUp(Recipe::CleanUp::flatten), std::string(ruleTexts::flattenForJPG), true);
    }
    if (merging) return;
    const bool offered = isApp ? defaults.safeFilename : hasAnyRule(rules) || defaults.safeFilename;
    if (!offered) return;
    // Only the stem is tested. 'My Photo.jpg' needs a safe name because of the space; 'scan-2.pdf'
    // doesn't. One such name is enough for the chip.
    if (std::any_of(files.begin(), files.end(),
                    [](const SuggestedFile& file) { return needsSafeName(letter_case::fileStem(file.name)); })) {
        add(Action::cleanUp(Recipe::CleanUp::safeFilename), std::string(ruleTexts::safeNameNeeded), true);
    }
}

// An empty text gives false, as there is no byte to object to.
bool SuggestionPlanner::needsSafeName(std::string_view text) {
    // Every byte of a UTF-8 sequence for a scalar at or above 128 is itself at or
    // above 128, so a byte test finds the same names.
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     byte == '.' || byte == '_' || byte == '-';
        return !plain;
    });
}

void SuggestionPlanner::suggestForApp() {
    // The first picture over the limit supplies the size quoted in the reason, even if a later one
    // is larger.
    auto large = std::find_if(files.begin(), files.end(), [](const SuggestedFile& file) {
        return isImageFile(file) && file.facts.bytes > appPictureLimitBytes;
    });
    if (large == files.end()) return;
    add(Action::fitSize(ClosedRange::literal(1, appPictureTargetBytes)),
        texts::format(ruleTexts::pictureTooLargeForApps, {{"size", ByteText::format(large->facts.bytes)}}), false);
}

// Fills the list with optional chips, all switched off. The order of the checks is their priority,
// because an earlier extra can use up the last place.
void SuggestionPlanner::suggestExtras() {
    const bool wholeOutputIsPDF = merging || convertTarget == FileFormat::pdf;
    // Both lists point into files, which must not change while they are in use. When the whole
    // output is a PDF, every file goes into pdfs and pictures stays empty.
    std::vector<const SuggestedFile*> pictures;
    std::vector<const SuggestedFile*> pdfs;
    for (const auto& file : files) {
        if (wholeOutputIsPDF || isPDFFile(file)) pdfs.push_back(&file);
        if (!wholeOutputIsPDF && isImageFile(file)) pictures.push_back(&file);
    }
    // Evaluated anew at each check, since the add() before it may have taken a place.
    auto hasRoom = [&] { return chips.size() <= maxChipsBeforeExtra; };
    auto hasChip = [&](auto isCase) { return std::any_of(chips.begin(), chips.end(), isCase); };
    // A fit chip with any window blocks the smaller-size extras, so a limit set by the rules isn't
    // joined by a second target.
    auto hasFitSize = [&] { return hasChip([](const Suggestion& chip) { return chip.action.is<Action::FitSize>(); }); };
    auto first = [](const std::vector<const SuggestedFile*>& list, auto predicate) -> const SuggestedFile* {
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const SuggestedFile* file) { return predicate(*file); });
        return found == list.end() ? nullptr : *found;
    };

    if (!pictures.empty()) {
        if (hasRoom() && !hasChip([](const Suggestion& chip) { return chip.action.is<Action::Convert>(); })) {
            // The first picture decides for all: JPEG gets PNG as its alternative, and other
            // formats get JPEG.
            FileFormat alternative = pictures.front()->facts.format == FileFormat::jpeg ? FileFormat::png
                                                                                        : FileFormat::jpeg;
            if (rules.formats.allows(alternative)) {
                add(Action::convert(alternative),
                    texts::format(ruleTexts::convertToOther, {{"format", displayName(alternative)}}), false);
            }
        }
        if (hasRoom() && !hasFitSize()) {
            if (auto* big = first(pictures,
                                  [](const SuggestedFile& f) { return f.facts.bytes > smallerPictureBytes; })) {
                add(Action::fitSize(ClosedRange::literal(1, smallerPictureBytes)),
                    texts::format(ruleTexts::smallerPicture, {{"size", ByteText::format(big->facts.bytes)}}), false);
            }
        }
        if (hasRoom() && first(pictures, [](const SuggestedFile& f) { return f.facts.hasMetadata; })) {
            add(Action::cleanUp(Recipe::CleanUp::removeMetadata), std::string(ruleTexts::removePictureMetadata), false);
        }
        if (hasRoom()) {
            add(Action::cleanUp(Recipe::CleanUp::safeFilename), std::string(ruleTexts::safeNameOffered), false);
        }
    }
    // With pictures and PDFs mixed, this block runs after the picture block and shares its
    // remaining room. A metadata or safe-name chip already added there is dropped by add(), so the
    // picture's reason stays.
    if (!pdfs.empty()) {
        if (hasRoom() && !hasFitSize()) {
            if (auto* big = first(pdfs, [](const SuggestedFile& f) { return f.facts.bytes > smallerPDFBytes; })) {
                add(Action::fitSize(ClosedRange::literal(1, smallerPDFBytes)),
                    texts::format(ruleTexts::smallerPDF, {{"size", ByteText::format(big->facts.bytes)}}), false);
            }
        }
        if (hasRoom() && first(pdfs, [](const SuggestedFile& f) { return f.facts.hasMetadata; })) {
            add(Action::cleanUp(Recipe::CleanUp::removeMetadata), std::string(ruleTexts::removePDFMetadata), false);
        }
        // A merge yields a single new file, so the names of the separate files no longer matter.
        if (hasRoom() && !merging) {
            add(Action::cleanUp(Recipe::CleanUp::safeFilename), std::string(ruleTexts::safeNameOffered), false);
        }
    }
}

}  // namespace vandrel
