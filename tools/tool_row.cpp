/*
 * Gives a row of the batch list its words and its share of the totals. statusText picks one
 * sentence from the row's state and, for a finished row, adds the size text and a note.
 * ToolRowTally turns a row into counts and byte sums that can be added to or taken from a running
 * total. reset puts a row back to waiting for another run.
 */
#include "tools/tool_row.h"

#include "platform/texts/text_format.h"
#include "rules/byte_text.h"
#include "tools/tool_texts.h"

namespace vandrel {
namespace {

// Continues after the inserted text, so a replacement that contains the searched text can't loop
// forever. The searched text must not be empty, since that would match at every position.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::string spokenBytes(std::int64_t bytes) {
    std::string text = ByteText::format(bytes);
    for (const auto& unit : toolTexts::spokenUnits) {
        // The leading space ties the match to the start of a unit; without it, a unit such as "B"
        // would also match inside "KB".
        replaceAll(text, " " + std::string(unit.written), " " + std::string(unit.spoken));
    }
    return text;
}

}  // namespace

std::optional<std::string> ToolRow::spokenSize() const {
    // A before-and-after pair makes sense only with a known input size and exactly one output;
    // other rows use their summary, if they have one.
    if (facts && outputs.size() == 1) {
        return texts::format(toolTexts::spokenSizeChange,
                             {{"before", spokenBytes(facts->bytes)}, {"after", spokenBytes(outputs.front().bytes)}});
    }
    if (!summary.empty()) return summary;
    return std::nullopt;
}

std::string ToolRow::statusText() const {
    // Checked first, so a row being written says so whatever its state is.
    if (isBeingWritten) return texts::format(toolTexts::rowBeingWritten, {{"name", name()}});
    if (const auto* unchanged = state.as<State::Unchanged>()) {
        return texts::format(toolTexts::rowUnchanged, {{"name", name()}, {"why", unchanged->text}});
    }
    if (const auto* failed = state.as<State::Failed>()) return failed->text;
    if (const auto* skipped = state.as<State::Skipped>()) {
        return texts::format(toolTexts::rowSkipped, {{"name", name()}, {"why", skipped->text}});
    }
    if (state.is<State::Waiting>()) return texts::format(toolTexts::rowWaiting, {{"name", name()}});
    if (state.is<State::Working>()) return texts::format(toolTexts::rowWorking, {{"name", name()}});
    // The earlier returns leave the finished row here. Its parts are the name, then the size if
    // there is one, then only the first note.
    std::vector<std::string> parts{texts::format(toolTexts::rowDone, {{"name", name()}})};
    if (const auto size = spokenSize()) parts.push_back(*size);
    if (!notes.empty()) parts.push_back(notes.front());
    return texts::list(parts, toolTexts::rowDetail, toolTexts::rowDetail);
}

ToolRowTally ToolRowTally::of(const ToolRow& row) {
    using State = ToolRow::State;
    ToolRowTally tally;
    // A row without facts counts as 0 input bytes.
    const std::int64_t input = row.facts ? row.facts->bytes : 0;
    // A settled row is never also counted as waiting for writing.
    if (row.isSettled()) {
        tally.settled = 1;
    } else if (row.isBeingWritten) {
        tally.waitingForWriting = 1;
    }
    // Counts the row once but each of its files: an input of 1,000 bytes with outputs of 300 and
    // 200 gives made 1, readyFiles 2, before 1,000 and after 500.
    if (row.state.is<State::Done>()) {
        tally.made = 1;
        tally.readyFiles = static_cast<std::int64_t>(row.outputs.size());
        tally.before = input;
        for (const OutputFile& output : row.outputs) tally.after += output.bytes;
    } else if (row.state.is<State::Unchanged>()) {
        tally.made = 1;
        tally.readyFiles = 1;
        tally.before = input;
        tally.after = input;
    } else if (row.state.is<State::Failed>()) {
        tally.failed = 1;
    } else if (row.state.is<State::Skipped>()) {
        tally.skipped = 1;
    }
    return tally;
}

ToolRowTally& ToolRowTally::operator+=(const ToolRowTally& other) {
    settled += other.settled;
    made += other.made;
    failed += other.failed;
    skipped += other.skipped;
    waitingForWriting += other.waitingForWriting;
    readyFiles += other.readyFiles;
    before += other.before;
    after += other.after;
    return *this;
}

// Undoes += field by field, so a total can follow a changed row by subtracting its old tally and
// adding the new one. A field handled in only one of the two operators would make totals drift.
ToolRowTally& ToolRowTally::operator-=(const ToolRowTally& other) {
    settled -= other.settled;
    made -= other.made;
    failed -= other.failed;
    skipped -= other.skipped;
    waitingForWriting -= other.waitingForWriting;
    readyFiles -= other.readyFiles;
    before -= other.before;
    after -= other.after;
    return *this;
}

// Clears what a run produced, but leaves facts and isBeingWritten as they are.
void ToolRow::reset() {
    state = State::waiting();
    summary.clear();
    pixels.reset();
    notes.clear();
    isMiss = false;
    outputs.clear();
}

}  // namespace vandrel
