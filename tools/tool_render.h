#pragma once

// One render of a batch tool, with every error turned into an outcome.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/output_file.h"
#include "core/recipe.h"
#include "platform/async/task.h"
#include "results/preview_rendering.h"
#include "results/ready_file.h"

namespace vandrel {

// The outcome of one render of a batch: what was made, a failure worded for
// the user, or a cancellation. Every renderer error becomes one of these, so
// the batch's runs never handle an error.
struct ToolRender {
    struct Outputs {  // possibly none
        std::vector<OutputFile> files;
        friend bool operator==(const Outputs&, const Outputs&) = default;
    };
    struct Failed {
        std::string message;
        std::optional<std::filesystem::path> file;  // the input the failure names, if any
        std::vector<OutputFile> leftovers;          // made beside the failure; the receiver deletes them
        // The inputs that changed after they were checked, and were not read.
        std::vector<std::filesystem::path> changed{};
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Outputs, Failed, Cancelled> value;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    friend bool operator==(const ToolRender&, const ToolRender&) = default;

    using Renderer = std::shared_ptr<const PreviewRendering>;

    // One render of the files with the recipe, each file only as the version checked of it.
    static Task<ToolRender> render(std::vector<std::filesystem::path> urls, Recipe recipe, CheckedVersions checked,
                                   Renderer renderer);
    // One archive of the ready files: outputs holding only the archive.
    static Task<ToolRender> zip(std::vector<ReadyFile> files, std::string name, Renderer renderer);

    // Maps the operation's outcome: a cancelled task or a Cancelled result is
    // `cancelled` (never a failure); a RenderFailure names its first failed
    // file, or falls back when it lists none; any other error falls back.
    static Task<ToolRender> capture(std::vector<std::filesystem::path> urls,
                                    Task<RenderResult<std::vector<OutputFile>>> operation);

    // "Couldn't prepare <first file's name>." ("the file" for none).
    static std::string fallbackMessage(const std::vector<std::filesystem::path>& urls);
};

}  // namespace vandrel
