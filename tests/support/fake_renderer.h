/*
 * Plays the renderer in memory, so that tests can steer timing, facts and failures and then check
 * which calls came. A call writes a line to `log`, and the slower ones wait on a set delay before
 * giving a result built from the public fields. Tests fill those fields beforehand, or replace
 * whole results through onRender and onZip. Run numbers link the parts: render counts them,
 * output() puts them in the path, and describe() turns the path back into a short name for the
 * log.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "results/preview_rendering.h"
#include "platform/async/task.h"

namespace vandrel::testing {

using namespace std::chrono_literals;

// A renderer at the edge of the bar: every call is logged, takes a set time on
// the test executor's clock, and makes outputs that exist only as values.
class FakeRenderer final : public PreviewRendering {
public:
    using Files = std::vector<std::filesystem::path>;
    using RenderStep = std::function<RenderResult<std::vector<OutputFile>>(const Files&, const Recipe&, int run)>;

    std::map<std::filesystem::path, FileFacts> factsOf;
    std::set<std::filesystem::path> noThumbnail;
    std::set<std::filesystem::path> lost;  // outputs gone from the disk since they were made
    // These delays pass through sleepFor, which leaves a test room to act while a call is under
    // way.
    Duration factsDelay = 10ms;
    Duration thumbnailDelay = 5ms;
    Duration renderDelay = 200ms;
    Duration zipDelay = 50ms;
    RenderStep onRender;                                           // one output per file unless set
    std::function<void(const std::filesystem::path&)> afterFacts;  // runs once a file's facts are given
    std::function<RenderResult<OutputFile>(const std::vector<ReadyFile>&, const std::string&)> onZip;
    FolderWatcher* folders = nullptr;  // watches the files on show through it when set

    // The overridden methods are const, so what they record has to be mutable.
    mutable std::vector<std::string> log;
    mutable int renders = 0;
    mutable std::vector<CheckedVersions> checkedOf;  // what each render was told of the versions checked
    mutable std::vector<std::vector<ReadyFile>> zipped;

    // "r3/photo.jpg": the run that made an output, and its name.
    static std::string describe(const OutputFile& output) {
        // Uses only the last folder and the file name, so it reads the same for outputs under
        // "/ready" as for files written below another root.
        return output.location.parent_path().filename().string() + "/" + output.location.filename().string();
    }

    static OutputFile output(int run, std::string name, FileFormat type, std::int64_t bytes = 1000,
                             std::optional<PixelSize> dimensions = std::nullopt) {
        // The path is built before `name` is moved into the output. Nothing is created at this
        // place.
        const std::filesystem::path location = std::filesystem::path("/ready") / ("r" + std::to_string(run)) / name;
        return OutputFile{
            .name = std::move(name), .type = type, .location = location, .bytes = bytes, .dimensions = dimensions};
    }

    // Matches the start of an entry: "watch" finds both "watch now 2" and "watch away 2", in the
    // order logged.
    std::vector<std::string> entries(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : log) {
            if (entry.starts_with(prefix)) found.push_back(entry);
        }
        return found;
    }

    // The path is taken by value, because the coroutine still needs it after the delay, when a
    // caller's reference could be gone. The same holds for the parameters of render and zip.
    Task<FileFacts> facts(std::filesystem::path file) const override {
        log.push_back("facts " + file.filename().string());
        co_await sleepFor(factsDelay);
        const auto found = factsOf.find(file);
        // A file no test described counts as one of size zero with nothing else known.
        FileFacts facts = found == factsOf.end() ? FileFacts::sizeOnly(0) : found->second;
        // As the real renderer: the facts are of the version of the file there as they are read.
        if (!facts.stamp) facts.stamp = regularFileStamp(file);
        // Runs after the stamp is taken, so a file changed in here leaves with facts that carry
        // the stamp from before the change.
        if (afterFacts) afterFacts(file);
        co_return facts;
    }

    Task<std::optional<Image>> thumbnail(std::filesystem::path file) const override {
        log.push_back("thumbnail " + file.filename().string());
        co_await sleepFor(thumbnailDelay);
        if (noThumbnail.contains(file)) co_return std::nullopt;
        co_return Image::make(1, 1, {0, 0, 0, 255});
    }

    Task<RenderResult<std::vector<OutputFile>>> render(Files files, Recipe recipe,
                                                       CheckedVersions checked) const override {
        // The number is taken before the delay, so overlapping renders are numbered in the order
        // they began. A render that fails uses up its number too.
        const int run = ++renders;
        checkedOf.push_back(checked);
        std::string entry = "render";
        for (const auto& file : files) entry += " " + file.filename().string();
        // Only a longest-side resize shows in the log, as in "render photo.png longest 800"; other
        // resizes leave no trace there.
        if (recipe.resize && recipe.resize->is<Recipe::Resize::LongestSide>()) {
            entry += " longest " + std::to_string(recipe.resize->as<Recipe::Resize::LongestSide>()->pixels);
        }
        log.push_back(entry);
        co_await sleepFor(renderDelay);
        // As the real renderer: nothing is made of a file that is no longer the version checked.
        RenderFailure changed;
        for (const auto& file : files) {
            const auto version = checked.find(file);
            // A file without an entry in `checked` passes unexamined. The stamp is read after the
            // delay, so a change made during the render counts as well.
            if (version == checked.end() || currentStamp(file) == version->second) continue;
            changed.failures.push_back(FileFailure{file, FileFailureReason::changedSinceChecked()});
        }
        // One changed file fails the whole run, and neither onRender nor the default outputs come
        // into play.
        if (!changed.failures.empty()) co_return changed;
        if (onRender) co_return onRender(files, recipe, run);
        std::vector<OutputFile> outputs;
        for (const auto& file : files) {
            const auto found = factsOf.find(file);
            // Same order of choice as writeOutputsUnder: the recipe's format, then the known one,
            // then JPEG.
            const FileFormat type = recipe.format                                    ? *recipe.format
                                    : found != factsOf.end() && found->second.format ? *found->second.format
                                                                                     : FileFormat::jpeg;
            std::string extension(fileExtension(type));
            // Dimensions are copied from the source's facts, so a resize in the recipe does not
            // alter them, and the size is a flat 1000 bytes.
            outputs.push_back(output(run, file.stem().string() + "." + extension, type, 1000,
                                     found != factsOf.end() ? found->second.dimensions : std::nullopt));
        }
        co_return outputs;
    }

    Task<RenderResult<OutputFile>> zip(std::vector<ReadyFile> files, std::string archiveName) const override {
        std::string entry = "zip " + archiveName + ":";
        for (const auto& file : files) entry += " " + file.name;
        log.push_back(entry);
        // Recorded before the delay, so a test can see what is being zipped while the zip is still
        // running.
        zipped.push_back(files);
        co_await sleepFor(zipDelay);
        if (onZip) co_return onZip(files, archiveName);
        // Numbered from 100 plus the zips so far: the first archive lies in "/ready/r101", away
        // from the folders of the first hundred renders.
        co_return output(100 + static_cast<int>(zipped.size()), archiveName, FileFormat::zip, 1200000);
    }

    // Only logs. The outputs stay as they are, and `lost` is not changed.
    Task<void> discard(std::vector<OutputFile> outputs) const override {
        std::string entry = "discard";
        for (const auto& output : outputs) entry += " " + describe(output);
        log.push_back(entry);
        co_return;
    }

    std::unique_ptr<FileWatch> watch(const Files& files, Executor& executor, FolderWatcher::OnChange onChange,
                                     FolderWatcher::OnWriting onWriting = {}) const override {
        log.push_back("watch now " + std::to_string(files.size()));
        // Without a folder watcher the caller gets null in place of a watch, here and in
        // watchAway, though the request is still logged.
        if (!folders) return nullptr;
        return folders->watch(files, executor, std::move(onChange), std::move(onWriting));
    }

    // Does the same as watch but hands the result over through a task, and has its own log text so
    // that tests can tell the two apart.
    Task<std::unique_ptr<FileWatch>> watchAway(Files files, Executor& executor, FolderWatcher::OnChange onChange,
                                               FolderWatcher::OnWriting onWriting = {}) const override {
        log.push_back("watch away " + std::to_string(files.size()));
        if (!folders) co_return nullptr;
        co_return folders->watch(files, executor, std::move(onChange), std::move(onWriting));
    }

    Task<Files> changedSince(KnownVersions known) const override {
        log.push_back("look at kept facts " + std::to_string(known.size()));
        co_return changedNow(known);
    }

    // One lost output is enough, and an empty list has lost nothing. The call leaves no log entry.
    bool hasLost(const std::vector<OutputFile>& outputs) const override {
        return std::any_of(outputs.begin(), outputs.end(),
                           [this](const OutputFile& output) { return lost.contains(output.location); });
    }
};

}  // namespace vandrel::testing
