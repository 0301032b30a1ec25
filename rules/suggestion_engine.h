#pragma once

// Plans the bar's chips: the ordered, switchable suggestions for the chosen files
// and their destination, each with the reason shown to the user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/destination.h"
#include "core/file_facts.h"
#include "core/file_format.h"
#include "core/suggestion.h"
#include "core/upload_rules.h"

namespace vandrel {

// One chosen file: its name with extension, and what was read from it.
struct SuggestedFile {
    std::string name;
    FileFacts facts;

    friend bool operator==(const SuggestedFile&, const SuggestedFile&) = default;
};

// The user's standing choices for two clean-up chips.
struct SuggestionDefaults {
    bool removeLocation = false;  // the remove-location chip is offered at all
    // The on-by-default safe-name chip: applications get it only when this is
    // set; other destinations whenever they state a rule, or when this is set.
    bool safeFilename = false;

    friend bool operator==(const SuggestionDefaults&, const SuggestionDefaults&) = default;
};

// False only for rules that state nothing: any format, no other extensions, no
// size, dimension or file-count rule.
bool hasAnyRule(const UploadRules& rules);

namespace SuggestionEngine {

// The chips in the order the bar shows them; none without files.
std::vector<Suggestion> suggest(const std::vector<SuggestedFile>& files, const Destination& destination,
                                const UploadRules& rules, const SuggestionDefaults& defaults);

}  // namespace SuggestionEngine

// The working state of one planning run. The order of the steps in plan() is the
// order of the chips; a chip whose action is already listed is dropped.
struct SuggestionPlanner {
    UploadRules rules;                 // for an application, a fixed one-file rule
    std::vector<SuggestedFile> files;  // usable: format known, not locked
    std::vector<SuggestedFile> everyFile;
    SuggestionDefaults defaults;
    bool isApp = false;
    bool appTakesSeveralFiles = false;  // an app whose dialog lets several files be chosen
    std::string who;                    // how reasons name the destination
    std::vector<Suggestion> chips;
    bool merging = false;  // a merge-into-one-PDF chip was added on
    std::optional<FileFormat> convertTarget;

    std::vector<Suggestion> plan();
    void add(Suggestion::Action action, std::string reason, bool isOn);

    void suggestZip();
    void suggestMerge();
    void suggestConvert();
    void suggestPixelSize();
    void suggestFitSize();
    void suggestLocation();
    void suggestFlattenAndSafeName();
    void suggestForApp();
    void suggestExtras();

    // The convert target for a picture the rules do not take: the first allowed
    // convert target in the picture's order of preference, else pdf when allowed.
    static std::optional<FileFormat> bestTarget(const FileFacts& facts, const UploadRules& rules);
    static bool isAccepted(const SuggestedFile& file, const UploadRules& rules);
    // "JPG, PNG and WebP"; past four names, "JPG, PNG, WebP and 2 more".
    static std::string acceptedList(const UploadRules& rules);
    // "files of at least 1 MB", "files of 1–5 MB", "files up to 5 MB".
    static std::string sizeText(std::int64_t lower, std::int64_t upper);
    // True for any scalar outside ASCII letters, digits, ".", "_" and "-".
    static bool needsSafeName(std::string_view text);
};

}  // namespace vandrel
