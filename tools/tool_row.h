#pragma once

// The rows of a batch tool's file list.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/file_facts.h"
#include "core/output_file.h"
#include "platform/image/image.h"

namespace vandrel {

// One input file in a batch tool's list, with where it stands and its result.
struct ToolRow {
    struct State {
        struct Unchanged {  // handed on untouched; the text says why
            std::string text;
            friend bool operator==(const Unchanged&, const Unchanged&) = default;
        };
        struct Failed {  // could not be made; a whole sentence naming the file
            std::string text;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Skipped {  // the tool does not apply; the text says why and what to use
            std::string text;
            friend bool operator==(const Skipped&, const Skipped&) = default;
        };
        struct Waiting {
            friend bool operator==(const Waiting&, const Waiting&) = default;
        };
        struct Working {
            friend bool operator==(const Working&, const Working&) = default;
        };
        struct Done {  // has outputs, or went into the one file of the batch
            friend bool operator==(const Done&, const Done&) = default;
        };

        std::variant<Unchanged, Failed, Skipped, Waiting, Working, Done> value{Waiting{}};

        static State unchanged(std::string text) { return {Unchanged{std::move(text)}}; }
        static State failed(std::string text) { return {Failed{std::move(text)}}; }
        static State skipped(std::string text) { return {Skipped{std::move(text)}}; }
        static State waiting() { return {Waiting{}}; }
        static State working() { return {Working{}}; }
        static State done() { return {Done{}}; }
        template <class Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <class Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }
        friend bool operator==(const State&, const State&) = default;
    };

    std::string id;             // a UUID made when the file is added; tasks find the row by it
    std::filesystem::path url;  // the input file, as given
    std::optional<FileFacts> facts{};
    std::optional<Image> thumbnail{};
    State state{};
    std::string summary{};                // the result's size line; empty unless done
    std::optional<std::string> pixels{};  // "4032×3024 → 1600×1200"
    std::vector<std::string> notes{};
    bool isMiss = false;                // missed the byte size it was asked to reach
    std::vector<OutputFile> outputs{};  // rendered for this row alone
    bool isBeingWritten = false;        // another program writes the file: read once it is written

    std::string name() const { return url.filename().string(); }
    // Neither waiting nor working.
    bool isSettled() const { return !state.is<State::Waiting>() && !state.is<State::Working>(); }
    // The row's spoken line: name, state and result.
    std::string statusText() const;
    // The size part of the status text: "2.4 megabytes to 480 kilobytes" for one output.
    std::optional<std::string> spokenSize() const;
    // Back to waiting with no result; id, file, facts and thumbnail stay.
    void reset();

    friend bool operator==(const ToolRow&, const ToolRow&) = default;
};

// What rows add up to for the status line and the hand-over: their counts by state, the files
// they have ready and their sizes before and after. A batch keeps one up to date a row at a time,
// taking a changed row's own tally out and its new one in.
struct ToolRowTally {
    std::int64_t settled = 0;
    std::int64_t made = 0;  // done or unchanged
    std::int64_t failed = 0;
    std::int64_t skipped = 0;
    std::int64_t waitingForWriting = 0;  // not settled, waiting for their file to be written
    std::int64_t readyFiles = 0;         // a done row's outputs, an unchanged row's own file
    std::int64_t before = 0;             // bytes of done and unchanged rows' files
    std::int64_t after = 0;              // bytes of their outputs, or of the unchanged files

    // The tally of one row.
    static ToolRowTally of(const ToolRow& row);

    ToolRowTally& operator+=(const ToolRowTally& other);
    ToolRowTally& operator-=(const ToolRowTally& other);
    friend bool operator==(const ToolRowTally&, const ToolRowTally&) = default;
};

}  // namespace vandrel
