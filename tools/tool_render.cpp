/*
 * Runs a render or a zip on the shared renderer and folds its ending into outputs, a failure or a
 * cancellation. Both entry points wrap the renderer's call in a small coroutine and hand it to
 * capture, which awaits it and does the mapping. The input paths travel beside the operation,
 * because a failure without details still needs a file name for its message.
 */
#include "tools/tool_render.h"

#include "engines/engine_texts.h"
#include "platform/texts/text_format.h"
#include "tools/tool_texts.h"

namespace vandrel {
namespace {

// Takes everything by value so that the coroutine's frame owns it; the renderer stays alive until
// the awaited work ends, even if the caller lets go of it.
Task<RenderResult<std::vector<OutputFile>>> renderCall(ToolRender::Renderer renderer,
                                                       std::vector<std::filesystem::path> urls, Recipe recipe,
                                                       CheckedVersions checked) {
    Task<RenderResult<std::vector<OutputFile>>> rendering = renderer->render(std::move(urls), std::move(recipe),
                                                                             std::move(checked));
    co_return co_await rendering;
}

// Puts the single archive in a list of one, so that capture can treat a zip like a render.
// Failures and cancellations pass through with their meaning unchanged.
Task<RenderResult<std::vector<OutputFile>>> zipCall(ToolRender::Renderer renderer, std::vector<ReadyFile> files,
                                                    std::string name) {
    Task<RenderResult<OutputFile>> zipping = renderer->zip(std::move(files), std::move(name));
    RenderResult<OutputFile> result = co_await zipping;
    if (auto* archive = std::get_if<OutputFile>(&result)) co_return std::vector<OutputFile>{std::move(*archive)};
    if (auto* failure = std::get_if<RenderFailure>(&result)) co_return std::move(*failure);
    co_return Cancelled{};
}

}  // namespace

std::string ToolRender::fallbackMessage(const std::vector<std::filesystem::path>& urls) {
    const std::string name = urls.empty() ? std::string(toolTexts::theFile) : urls.front().filename().string();
    return texts::format(engineTexts::encodeFailed, {{"name", name}});
}

Task<ToolRender> ToolRender::capture(std::vector<std::filesystem::path> urls,
                                     Task<RenderResult<std::vector<OutputFile>>> operation) {
    std::optional<RenderResult<std::vector<OutputFile>>> settled;
    try {
        // An empty result stands for a cancelled task and is handled below, apart from exceptions,
        // which become the fallback failure without a file or leftovers.
        settled = co_await settle(std::move(operation));
    } catch (...) {
        co_return ToolRender{Failed{fallbackMessage(urls), std::nullopt, {}}};
    }
    if (!settled) co_return ToolRender{Cancelled{}};
    if (auto* outputs = std::get_if<std::vector<OutputFile>>(&*settled))
        co_return ToolRender{Outputs{std::move(*outputs)}};
    if (auto* failure = std::get_if<RenderFailure>(&*settled)) {
        // Guards the front() call below, which is undefined on an empty list. Files already made
        // are still passed on.
        if (failure->failures.empty()) {
            co_return ToolRender{Failed{fallbackMessage(urls), std::nullopt, std::move(failure->outputs)}};
        }
        const FileFailure& first = failure->failures.front();
        std::vector<std::filesystem::path> changed;
        // Goes through all failures, although the message and file come from the first alone. If
        // the first of three couldn't be read and the other two had changed, the message is about
        // the first and the list holds the other two.
        for (const FileFailure& failed : failure->failures) {
            if (failed.reason == FileFailureReason::changedSinceChecked()) changed.push_back(failed.file);
        }
        co_return ToolRender{Failed{first.message(), first.file, std::move(failure->outputs), std::move(changed)}};
    }
    co_return ToolRender{Cancelled{}};
}

Task<ToolRender> ToolRender::render(std::vector<std::filesystem::path> urls, Recipe recipe, CheckedVersions checked,
                                    Renderer renderer) {
    // Copied in a statement of its own because urls is moved in the call below, and the order in
    // which arguments are evaluated isn't fixed.
    std::vector<std::filesystem::path> named = urls;
    co_return co_await capture(std::move(named),
                               renderCall(std::move(renderer), std::move(urls), std::move(recipe), std::move(checked)));
}

Task<ToolRender> ToolRender::zip(std::vector<ReadyFile> files, std::string name, Renderer renderer) {
    // The paths are collected before files is moved into zipCall.
    std::vector<std::filesystem::path> urls;
    for (const ReadyFile& file : files) urls.push_back(file.location);
    co_return co_await capture(std::move(urls), zipCall(std::move(renderer), std::move(files), std::move(name)));
}

}  // namespace vandrel
