#pragma once

// What one batch tool does with its files: whether its settings can run, whether
// it makes a file per input or one for all, what to do with each file given
// its facts, and the engine recipe its settings stand for.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/file_facts.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "tools/tool_settings.h"

namespace vandrel {

struct ToolJob {
    enum class Shape { perFile, onePDF, oneZip };

    // What the batch does with one file.
    struct Plan {
        struct Skip {  // left out of the run; the text says why
            std::string text;
            friend bool operator==(const Skip&, const Skip&) = default;
        };
        struct Keep {  // the original is the result; the text says why
            std::string text;
            friend bool operator==(const Keep&, const Keep&) = default;
        };
        struct Render {
            Recipe recipe;
            friend bool operator==(const Render&, const Render&) = default;
        };

        std::variant<Skip, Keep, Render> value;

        static Plan skip(std::string text) { return {Skip{std::move(text)}}; }
        static Plan keep(std::string text) { return {Keep{std::move(text)}}; }
        static Plan render(Recipe recipe) { return {Render{std::move(recipe)}}; }
        template <class Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <class Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }
        friend bool operator==(const Plan&, const Plan&) = default;
    };

    // Why a render's outputs are not worth handing over.
    struct KeepReason {
        std::string text;
        bool isMiss = false;  // the file needed to get smaller and did not
        friend bool operator==(const KeepReason&, const KeepReason&) = default;
    };

    std::variant<ConvertSettings, CompressSettings, ResizeSettings, PDFSettings, ZipSettings> settings;

    static ToolJob convert(ConvertSettings settings = {}) { return {settings}; }
    static ToolJob compress(CompressSettings settings = {}) { return {settings}; }
    static ToolJob resize(ResizeSettings settings = {}) { return {settings}; }
    static ToolJob pdf(PDFSettings settings = {}) { return {std::move(settings)}; }
    static ToolJob zip(ZipSettings settings = {}) { return {std::move(settings)}; }

    template <class Settings>
    bool is() const {
        return std::holds_alternative<Settings>(settings);
    }
    template <class Settings>
    const Settings* as() const {
        return std::get_if<Settings>(&settings);
    }

    // Why the job cannot run, or none.
    std::optional<std::string> problem() const;
    Shape shape() const;
    // Call only when problem() gives none.
    Plan plan(const FileFacts& facts) const;
    // The recipe of the settings; none for ZIP, which takes the files as they are.
    std::optional<Recipe> recipe() const;
    // Only for a compress job without clean-up whose single output did not get smaller.
    std::optional<KeepReason> keepOriginalReason(const FileFacts& input, const std::vector<OutputFile>& outputs) const;

    friend bool operator==(const ToolJob&, const ToolJob&) = default;
};

// Each settings type's recipe and per-file plan.
Recipe recipeOf(const ConvertSettings& settings);
Recipe recipeOf(const CompressSettings& settings);
Recipe recipeOf(const ResizeSettings& settings);
Recipe recipeOf(const PDFSettings& settings);
Recipe::Resize resizeOf(const ResizeSettings& settings);
ToolJob::Plan planOf(const ConvertSettings& settings, const FileFacts& facts);
ToolJob::Plan planOf(const CompressSettings& settings, const FileFacts& facts);
ToolJob::Plan planOf(const ResizeSettings& settings, const FileFacts& facts);

// The archive's file name: the typed name (trimmed, ".zip" in any case dropped,
// made safe when asked) or the first file's stem + "-bundle" ("files" without
// one), then ".zip".
std::string archiveName(const ZipSettings& settings, const std::optional<std::filesystem::path>& firstFile);

}  // namespace vandrel
