// Every word the bar shows about its destination, its files and its result.
// Pure functions of the bar's state, recomputed whenever a view reads them.

#include "bar/model/bar_view_model_texts.h"

#include <algorithm>
#include <charconv>

#include "bar/model/bar_display_rules.h"
#include "bar/model/bar_view_model.h"
#include "core/file_name.h"
#include "rules/byte_text.h"
#include "rules/core_texts.h"
#include "rules/rule_texts.h"
#include "core/recipe_actions.h"
#include "engines/engine_texts.h"
#include "platform/texts/text_format.h"

namespace vandrel {
namespace {

constexpr std::string_view separator = " \u00B7 ";  // space, middle dot, space

std::string decimal(std::int64_t value) {
    // The longest 64-bit value, with its sign, takes 20 characters, so to_chars can't run out of
    // room. It writes no terminator, hence the string built from two pointers.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

// Empty parts are skipped, so a missing fact leaves no doubled or trailing separator: "ZIP", "",
// "3 files" gives the first and the last with one dot between them.
std::string joined(const std::vector<std::string>& parts) {
    std::string line;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!line.empty()) line += separator;
        line += part;
    }
    return line;
}

std::string extensionOf(const std::filesystem::path& url) {
    return lowercasedASCII(pathExtension(url.filename().native()));
}

std::string typeLabel(FileFormat format) { return std::string(displayName(format)); }

bool isMerge(const Recipe& recipe) {
    return recipe.pdf.pages && recipe.pdf.pages->is<Recipe::PDFOptions::PageJob::Merge>();
}

// Lets summaryFace leave out the pixel size when the leading note is already about the dimensions.
bool isDimensionChange(const OutputNote& note) {
    return note.is<OutputNote::ReducedDimensions>() || note.is<OutputNote::ScaledUp>();
}

// Puts an original into the same form as a rendered output, so that the rules judge a mix of both
// in one list.
CheckedFile checkedFrom(const FileFacts& facts, const std::filesystem::path& url) {
    return CheckedFile{.format = facts.format,
                       .fileExtension = extensionOf(url),
                       .bytes = facts.bytes,
                       .dimensions = facts.dimensions};
}

// "photo.png", "photo.png +2": a name standing for itself and `others` more.
std::string withOthers(const std::string& name, std::size_t others) {
    if (others == 0) return name;
    return texts::format("{name} +{more}", {{"name", name}, {"more", decimal(static_cast<std::int64_t>(others))}});
}

}  // namespace

std::string barTexts::eitherOf(const std::vector<std::string>& titles) {
    return texts::list(titles, "{list} or {item}", "{list} or {item}");
}

// A site without rule tags is said to accept any file. A destination that is neither a site nor an
// app gets no header.
std::string BarViewModel::headerText() const {
    if (const auto* site = destination_.as<Destination::Website>()) {
        return texts::format(ruleTags().empty() ? "{host} accepts any file" : "{host} requires",
                             {{"host", site->host}});
    }
    if (const auto* app = destination_.as<Destination::App>()) {
        return texts::format("Opening in {app}", {{"app", app->name}});
    }
    return {};
}

// The tags are neutral while there is nothing to judge, pending while checkedFiles() has no answer
// yet, and judged once it has one.
std::vector<RuleTag> BarViewModel::ruleTags() const {
    // A file that can't be read is judged by no rule: it has nothing to judge.
    if (!selection_.empty() && !hasReadBlockedFile() && !hasUnreadableFile()) {
        if (const auto checked = checkedFiles()) return VerdictChecker::checkedTags(rules_, *checked);
        return VerdictChecker::tags(rules_, RuleTag::State::pending);
    }
    return VerdictChecker::tags(rules_, RuleTag::State::neutral);
}

// Lists what would go out now, for the rules to judge. No value means not known yet, which the
// callers show as pending or working; it is not the same as an empty list.
std::optional<std::vector<CheckedFile>> BarViewModel::checkedFiles() const {
    // This test also covers the dereferences of factsOf() below, which need facts for each
    // selected file.
    if (!hasAllFacts() || stage_.is<Stage::Working>()) return std::nullopt;
    std::vector<CheckedFile> checked;
    if (stage_.is<Stage::Ready>() && !isUntouched(recipe_) && matches(latest_)) {
        for (const OutputFile& output : latest_->outputs) {
            checked.push_back(CheckedFile{.format = output.type,
                                          .fileExtension = lowercasedASCII(pathExtension(output.name)),
                                          .bytes = output.bytes,
                                          .dimensions = output.dimensions});
        }
        const std::set<Url> rendered = renderedSet();
        for (const Url& url : selection_) {
            if (rendered.contains(url)) continue;
            checked.push_back(checkedFrom(*factsOf(url), url));
        }
        return checked;
    }
    // Reached with an untouched recipe, after a failure, or without a fitting result: the
    // originals are judged as they are.
    for (const Url& url : selection_) checked.push_back(checkedFrom(*factsOf(url), url));
    return checked;
}

Verdict BarViewModel::verdict() const {
    if (selection_.empty()) return Verdict::nothingSelected();
    // Asked before checkedFiles(), which after a failure returns the originals and would let them
    // be judged as if they were the result.
    if (stage_.is<Stage::Failed>()) return Verdict::failed();
    const auto checked = checkedFiles();
    if (!checked) return Verdict::working();
    return VerdictChecker::verdict(*checked, rules_, resultChangesFiles());
}

// Compares inputs and outputs by position. Another count, another name, another size or missing
// facts count as a change; an output with the same name and the same number of bytes counts as the
// same file, as the contents are not read.
bool BarViewModel::resultChangesFiles() const {
    if (!matches(latest_) || isUntouched(recipe_)) return false;
    const auto& inputs = latest_->urls;
    const auto& outputs = latest_->outputs;
    if (inputs.size() != outputs.size()) return true;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const FileFacts* facts = factsOf(inputs[i]);
        if (outputs[i].name != inputs[i].filename().string() || !facts || outputs[i].bytes != facts->bytes) {
            return true;
        }
    }
    return false;
}

// The order decides which state wins: a file still being written comes first, then the cases where
// the card speaks instead and no line is given, and only then the verdict.
std::optional<std::string> BarViewModel::verdictLine() const {
    if (isWaitingForWriting()) return std::string(barTexts::beingWritten);
    // Nothing chosen can be used as it is: the card says why in place of a result.
    if (refusesSeveralFiles()) return std::nullopt;
    if (isWaitingForPermission_ || hasReadBlockedFile() || hasUnreadableFile()) return std::nullopt;
    const Verdict judged = verdict();
    if (judged.is<Verdict::NothingSelected>()) return std::nullopt;
    if (judged.is<Verdict::Working>()) return "Preparing";
    if (judged.is<Verdict::Ready>()) {
        if (destination_.is<Destination::Website>()) return "Ready to upload";
        if (destination_.is<Destination::App>()) return "Ready to use";
        return "Ready to save";
    }
    if (judged.is<Verdict::FineAsIs>()) return "Fine as is";
    if (judged.is<Verdict::Failed>()) return "Couldn't prepare";
    // The other verdicts have returned by now, so this one is taken as rejected without a test.
    // Only the first failure is named, and an empty list still gives a reason.
    const auto& failures = judged.as<Verdict::Rejected>()->failures;
    return texts::format("Site will reject: {problem}",
                         {{"problem", failures.empty() ? std::string_view("wrong file") : text(failures.front())}});
}

std::string BarViewModel::emptyPrompt() const {
    if (const auto* site = destination_.as<Destination::Website>()) {
        return texts::format("Select a file to see exactly what {who} will receive.", {{"who", site->host}});
    }
    if (const auto* app = destination_.as<Destination::App>()) {
        return texts::format("Select a file to see exactly what {who} will receive.", {{"who", app->name}});
    }
    return "Select a file to see what you'll get.";
}

// The broadest action names the button: a recipe that merges and bundles reads "Bundle", and one
// that merges and converts reads "Merge". Without a new format, a change reads "Apply".
std::string BarViewModel::confirmTitle() const {
    const bool uses = destination_.is<Destination::App>();
    if (recipe_.bundleAsZip) return uses ? "Bundle & Use" : "Bundle & Upload";
    if (hasChangeableFiles() && !isUntouched(recipe_)) {
        if (isMerge(recipe_)) return uses ? "Merge & Use" : "Merge & Upload";
        if (!recipe_.format) return uses ? "Apply & Use" : "Apply & Upload";
        return uses ? "Convert & Use" : "Convert & Upload";
    }
    return uses ? "Use" : "Upload";
}

// No value means that several files may go. An empty host or app name is replaced by a general
// wording, so that the messages built from this always have a subject.
std::optional<std::string> BarViewModel::whoTakesOneFile() const {
    if (const auto* site = destination_.as<Destination::Website>()) {
        if (rules_.maxFileCount != 1) return std::nullopt;
        return site->host.empty() ? std::string(ruleTexts::thisSite) : site->host;
    }
    // Another program's Open dialog is handed one file, even one that lets several be chosen.
    if (const auto* app = destination_.as<Destination::App>()) {
        return app->name.empty() ? std::string(ruleTexts::thisApp) : app->name;
    }
    return std::nullopt;
}

// Decides between two wordings only. An app is still handed one file, whether or not its dialog
// lets several be chosen.
bool BarViewModel::dialogTakesSeveralFiles() const {
    const auto* app = destination_.as<Destination::App>();
    return app && app->takesSeveralFiles;
}

// Merging and zipping are the suggestions that turn several files into one. An empty list means
// that neither is offered, and the texts then ask the person to pick one file.
std::vector<std::string> BarViewModel::oneFileActions() const {
    std::vector<std::string> titles;
    for (const Suggestion& suggestion : suggestions_) {
        if (suggestion.action.is<Suggestion::Action::MergeToPDF>() ||
            suggestion.action.is<Suggestion::Action::MakeZip>()) {
            titles.push_back(title(suggestion.action));
        }
    }
    return titles;
}

// Speaks in two cases: several files are selected with neither merge nor ZIP on, or one of these
// is on but has failed. While it works or has succeeded, there is nothing to say.
std::optional<std::string> BarViewModel::oneFileMessage() const {
    const std::optional<std::string> who = whoTakesOneFile();
    if (!who || selection_.size() <= 1 || isHandingOff_) return std::nullopt;
    if (!isMerge(recipe_) && !recipe_.bundleAsZip) {
        const std::vector<std::string> titles = oneFileActions();
        const bool several = dialogTakesSeveralFiles();
        if (titles.empty()) {
            return texts::format(several ? barTexts::handsOneFilePickOne : barTexts::takesOneFilePickOne,
                                 {{"who", *who}});
        }
        return texts::format(several ? barTexts::handsOneFileSwitchOn : barTexts::takesOneFileSwitchOn,
                             {{"who", *who}, {"actions", barTexts::eitherOf(titles)}});
    }
    if (const auto* failed = stage_.as<Stage::Failed>()) {
        return texts::format(recipe_.bundleAsZip ? barTexts::zipNotMade : barTexts::pdfNotMade,
                             {{"reason", failed->text}});
    }
    return std::nullopt;
}

// One notice at a time: the one set on the bar goes first, then the one about permission, and last
// the refusal of several files.
std::optional<BarNotice> BarViewModel::cardNotice() const {
    if (notice_) return notice_;
    if (std::optional<BarNotice> permission = permissionNotice()) return permission;
    if (!refusesSeveralFiles()) return std::nullopt;
    const FileFace refused = oneFileFace();
    return BarNotice{.title = refused.title,
                     .detail = refused.meta,
                     .symbol = "exclamationmark.circle",
                     .action = std::nullopt};
}

// Shared by cardNotice() and resultFace(), so both refuse in the same words.
FileFace BarViewModel::oneFileFace() const {
    const std::vector<std::string> titles = oneFileActions();
    return FileFace{.title = texts::format(dialogTakesSeveralFiles() ? barTexts::handsOneFile : barTexts::takesOneFile,
                                           {{"who", whoTakesOneFile().value_or("")}}),
                    .meta = titles.empty() ? std::string(barTexts::pickOneFile)
                                           : texts::format(barTexts::switchOnOrPickOne,
                                                           {{"actions", barTexts::eitherOf(titles)}})};
}

bool BarViewModel::refusesSeveralFiles() const {
    // Planned once every file is read: the merge or ZIP it offers is known by then.
    return destination_.is<Destination::App>() && selection_.size() > 1 && !isHandingOff_ && !isMerge(recipe_) &&
           !recipe_.bundleAsZip && hasAllFacts();
}

std::optional<std::string> BarViewModel::handOffRefusal() const {
    const std::optional<std::string> failure = handOffFailure();
    if (!failure) return std::nullopt;
    return texts::format("Couldn't prepare this file. {reason}", {{"reason", *failure}});
}

std::string BarViewModel::selectionTitle() const {
    if (selection_.empty()) return {};
    // The empty case has returned above, so front() exists and the subtraction can't wrap. Three
    // files starting with a.png give "a.png +2".
    return withOthers(selection_.front().filename().string(), selection_.size() - 1);
}

// Shows the first file of the selection for all of them. The branches go from knowing least to
// knowing most: no facts yet, unreadable, damaged, and last the full facts, so a size or type is
// given only where the file could be read.
std::optional<FileFace> BarViewModel::sourceFace() const {
    if (selection_.empty()) return std::nullopt;
    const Url& first = selection_.front();
    FileFace face;
    face.title = selectionTitle();
    const auto found = facts_.find(first);
    const FileFacts* facts = found != facts_.end() ? &found->second : nullptr;
    if (!facts) {
        face.meta = beingWritten_.contains(first) ? std::string(barTexts::beingWrittenMeta) : "Reading\u2026";
    } else if (facts->unreadable) {
        // Nothing of it is known: no type made up from its name, no size.
        face.meta = texts::format(barTexts::cantBeRead, {{"reason", text(*facts->unreadable)}});
    } else if (SelectionTally::isDamaged(first, *facts)) {
        // Its name makes it a picture or a PDF, not what it holds: it is said as the tool pages say it.
        face.meta = texts::format(engineTexts::unreadable, {{"name", first.filename().string()}});
    } else {
        face.meta = factsMeta(*facts, first);
        if (facts->hasLocation) {
            face.meta = texts::format("{facts} \u00B7 has location", {{"facts", face.meta}});
            // The fact a fix is about: where the line is too narrow for it, it takes a line of its own.
            face.notes.push_back("has location");
        }
    }
    // A picture of what the file was is not what it is now.
    if (const auto cached = thumbnails_.find(first); cached != thumbnails_.end() && !(facts && facts->unreadable)) {
        face.thumbnail = cached->second;
    }
    face.iconURL = first;
    return face;
}

std::optional<FileFace> BarViewModel::resultFace() const {
    if (selection_.empty()) return std::nullopt;
    const Url& first = selection_.front();
    if (beingWritten_.contains(first)) {
        return FileFace{.title = std::string(barTexts::waitingForFile),
                        .meta = std::string(barTexts::checkedOnceWritten),
                        .isWorking = true};
    }
    const auto found = facts_.find(first);
    if (found == facts_.end()) return std::nullopt;
    const FileFacts& firstFacts = found->second;
    // No button hands these over: the face of a result would promise what nothing delivers.
    if (refusesSeveralFiles()) return oneFileFace();
    const std::string title = selectionTitle();
    std::optional<Image> thumbnail;
    const bool unreadable = SelectionTally::isUnreadable(first, firstFacts);
    if (const auto cached = thumbnails_.find(first); cached != thumbnails_.end() && !unreadable) {
        thumbnail = cached->second;
    }

    // The first file goes out as it is, even if others in the selection are changed. The text
    // gives the most specific reason: unreadable before locked, and locked before the wording for
    // the destination.
    if (!isRendered(first)) {
        std::string meta;
        if (unreadable) {
            meta = barTexts::cantReadThisFile;
        } else if (firstFacts.isLocked) {
            meta = "Needs a password, so it goes as it is";
        } else if (destination_.is<Destination::Workbench>()) {
            meta = barTexts::cantChangeThisFile;
        } else if (destination_.is<Destination::App>()) {
            meta = barTexts::openSendsAsIs;
        } else {
            meta = barTexts::uploadedAsIs;
        }
        return FileFace{.title = title, .meta = meta, .thumbnail = thumbnail, .iconURL = first};
    }
    if (const auto* failed = stage_.as<Stage::Failed>()) {
        return FileFace{.title = "Couldn't prepare this file", .meta = failed->text, .notes = {failed->text}};
    }
    if (isUntouched(recipe_)) {
        return FileFace{.title = title,
                        .meta = texts::format("Unchanged \u00B7 {facts}", {{"facts", factsMeta(firstFacts, first)}}),
                        .thumbnail = thumbnail,
                        .iconURL = first};
    }
    if (matches(latest_) && stage_.is<Stage::Ready>()) return summaryFace(*latest_);
    // Listed only when a kept result may be of them: a selection of thousands is not listed on every change.
    const bool keepsAny = draft_ || latest_ || older_;
    const std::vector<Url> rendered = keepsAny ? renderURLs() : std::vector<Url>{};
    // Compared by files alone, so the draft may come from an earlier recipe. That is why the face
    // is marked as stale and working.
    if (draft_ && draft_->urls == rendered) {
        FileFace face = summaryFace(*draft_);
        const std::string label = draft_->outputs.empty() ? std::string("Result")
                                                          : typeLabel(draft_->outputs.front().type);
        // The size in the summary is that of the reduced render, so the whole line is replaced and
        // the notes are cleared.
        face.meta = texts::format("{type} \u00B7 Working out the final size", {{"type", label}});
        face.notes.clear();
        face.isStale = true;
        face.isWorking = true;
        return face;
    }
    // The latest result is tried before the older one. Only the files have to agree here; recipe
    // or versions may differ, so the face is marked stale. The loop goes over pointers, so no
    // result is copied.
    for (const auto* kept : {&latest_, &older_}) {
        if (!*kept || (*kept)->urls != rendered) continue;
        FileFace face = summaryFace(**kept);
        face.isStale = true;
        face.isWorking = true;
        return face;
    }
    return FileFace{.title = "Preparing\u2026", .meta = "Applying your actions", .isWorking = true};
}

// Describes a result by its first output, with the number of further ones in the title. It also
// serves drafts, whose files are gone, so it reads the stored values only.
FileFace BarViewModel::summaryFace(const Prepared& prepared) const {
    if (prepared.outputs.empty()) return FileFace{.title = "Nothing to upload", .meta = "These pages gave no file"};
    const OutputFile& first = prepared.outputs.front();
    if (first.type == FileFormat::zip) {
        // Counts the inputs, not the outputs: with the ZIP on, urls is the whole selection, while
        // the output is the one archive.
        const std::size_t inputs = prepared.urls.size();
        return FileFace{.title = first.name,
                        .meta = joined({"ZIP", ByteText::format(first.bytes),
                                        texts::fileCount(static_cast<std::int64_t>(inputs))}),
                        .iconURL = first.location};
    }
    const std::vector<OutputNote> notes = inDisplayOrder(first.notes);
    FileFace face;
    face.title = withOthers(first.name, prepared.outputs.size() - 1);
    std::vector<std::string> parts{typeLabel(first.type), ByteText::format(first.bytes)};
    // The pixel size is left out for a PDF, and where the leading note already tells of changed
    // dimensions, so the line doesn't say it twice.
    if (first.type != FileFormat::pdf && first.dimensions && (notes.empty() || !isDimensionChange(notes.front()))) {
        parts.push_back(texts::format(barTexts::pixelSize, {{"width", decimal(first.dimensions->width)},
                                                            {"height", decimal(first.dimensions->height)}}));
    }
    for (const OutputNote& note : notes) face.notes.push_back(text(note));
    // Without any notes, the recipe supplies the closing fact. Removed metadata is named before
    // removed location, so a recipe with both shows one note, not two.
    if (notes.empty() && prepared.recipe.cleanUp.contains(Recipe::CleanUp::removeMetadata)) {
        face.notes.push_back("no metadata");
    } else if (notes.empty() && prepared.recipe.cleanUp.contains(Recipe::CleanUp::removeLocation)) {
        face.notes.push_back("no location");
    }
    // The last fact is the one the fix is about: a line too narrow for it gives it a line of its own.
    if (!face.notes.empty()) parts.push_back(face.notes.front());
    face.meta = joined(parts);
    face.thumbnail = prepared.thumbnail;
    return face;
}

}  // namespace vandrel
