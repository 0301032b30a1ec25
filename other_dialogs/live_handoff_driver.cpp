/*
 * Drives one GTK file chooser through its accessibility elements, with posted keys as the fallback
 * where setting the field's text is refused. A successful findLocationField stores the focused
 * text field, and the methods that enter, read, clear or watch the path all work on that stored
 * element, so they fail or do nothing before it. While that field has the focus, selectedFiles
 * takes the selection from its text, otherwise from the file lists. keepListSelection has to run
 * before the path is entered, because restoreListSelection works only from the rows, names and
 * folders it recorded.
 */
#include "other_dialogs/live_handoff_driver.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_map>

namespace vandrel {
namespace {

// How long selectedFiles reuses the lists it found: with calls 25 ms apart, the thirteenth after a
// search is the first past 300 ms and searches the dialog again.
constexpr Duration listsLifetime = std::chrono::milliseconds(300);
// A selection with more rows than this is not kept at all, rather than in part; it also bounds how
// many rows are read when looking for files listed anew.
constexpr std::size_t listedRowLimit = OpenDialog::selectionRowLimit;

// The names the rows whose first cells these are show, as the person reads them in the list.
std::vector<std::optional<std::string>> shownNames(const std::vector<AXElement>& cells) {
    // One entry per cell, in the same order, so callers can use an index here as the index of the
    // cell. An empty name counts as unreadable.
    std::vector<std::optional<std::string>> names;
    for (const std::optional<SelectedRow>& row : OpenDialog::selectedRows(cells)) {
        names.push_back(row && row->name && !row->name->empty() ? row->name : std::nullopt);
    }
    return names;
}

bool isTextField(const AXElement& element) {
    return element.role() == "text" && element.hasState(ElementState::editable);
}

// Splits by code point, not UTF-16 unit: a character above U+FFFF takes two units in the ICU
// string but gives one entry, as moveIndex32 steps over both.
std::vector<char32_t> codePoints(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::vector<char32_t> points;
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) points.push_back(unicode.char32At(i));
    return points;
}

}  // namespace

// The lists' search time starts one second in the past, beyond listsLifetime, so the first
// selectedFiles call searches at once.
LiveHandoffDriver::LiveHandoffDriver(AXElement dialog, pid_t appPID, AccessibilityBackend& backend, InputPoster& poster,
                                     const Clock& clock, OpenDialog::Places places, SelectionResolver::Lookup lookup)
    : dialog_(std::move(dialog)),
      appPID_(appPID),
      backend_(backend),
      poster_(poster),
      clock_(clock),
      places_(std::move(places)),
      lookup_(std::move(lookup)),
      listsFoundAt_(clock.now() - std::chrono::seconds(1)) {}

bool LiveHandoffDriver::dialogFocused() {
    // The window manager's active window and the keyboard focus can disagree for a moment while
    // another window takes over; both must be the dialog's.
    std::optional<ActiveWindow> active = backend_.activeWindow();
    return active && active->pid == appPID_ && backend_.inputFocusProcess() == appPID_ &&
           dialog_.hasState(ElementState::active);
}

void LiveHandoffDriver::focus() { raiseDialogWindow(backend_, dialog_, appPID_); }

// Asks less than dialogFocused: the window manager's active window is left out. The callers ask
// right before posting, since focus can move between two keys.
bool LiveHandoffDriver::keyboardInDialog() {
    return backend_.inputFocusProcess() == appPID_ && dialog_.hasState(ElementState::active);
}

void LiveHandoffDriver::openLocationField() {
    if (keyboardInDialog()) poster_.postChord({Key::l, true});
}

bool LiveHandoffDriver::findLocationField() {
    std::optional<AXElement> focused = backend_.focusedElement(dialog_.ref());
    // A failed look leaves the field found earlier in place.
    if (!focused || !isTextField(*focused)) return false;
    field_ = focused;
    return true;
}

bool LiveHandoffDriver::fieldFocused() {
    if (!field_) return false;
    std::optional<AXElement> focused = backend_.focusedElement(dialog_.ref());
    return focused && *focused == *field_;
}

// Ctrl+A comes first so that the typed text replaces what the field holds. Stopping midway can
// leave part of the path there, which is why enterPath reads the text back instead of using this
// result.
bool LiveHandoffDriver::typePath(const std::string& path) {
    if (!keyboardInDialog() || !poster_.postChord({Key::a, true})) return false;
    const std::vector<char32_t> points = codePoints(path);
    std::size_t at = 0;
    while (at < points.size()) {
        // The full check, with several accessibility reads, is made once per chunk; within a chunk
        // only the focused process is checked before each character.
        if (!keyboardInDialog() || !fieldFocused()) return false;
        std::size_t units = 0;
        for (; at < points.size(); ++at) {
            const std::size_t width = points[at] > 0xFFFF ? 2 : 1;
            // With 19 units used, a two-unit character would make 21, so it opens the next chunk.
            // No character is wider than a chunk, so each round gets on.
            if (units + width > chunkUnits) break;
            if (backend_.inputFocusProcess() != appPID_ || !poster_.typeCharacter(points[at])) return false;
            units += width;
        }
    }
    return true;
}

bool LiveHandoffDriver::enterPath(const std::string& path) {
    if (!field_) return false;
    if (!field_->setText(path)) {
        // A refused call may still find the path in place, so keys are typed only when the text
        // differs or cannot be read.
        std::optional<std::string> current = field_->text();
        if ((!current || nfc(*current) != nfc(path)) && fieldFocused()) typePath(path);
    }
    std::optional<std::string> entered = field_->text();
    // Compared after normalisation, so an accented letter stored as one code point equals the same
    // letter stored as base and accent.
    return entered && nfc(*entered) == nfc(path);
}

std::optional<std::vector<std::filesystem::path>> LiveHandoffDriver::selectedFiles() {
    if (clock_.now() - listsFoundAt_ > listsLifetime) {
        lists_ = OpenDialog::fileLists(dialog_);
        listsFoundAt_ = clock_.now();
    }
    if (fieldFocused()) {
        std::optional<std::string> text = field_->text();
        if (!text || text->empty()) return std::vector<std::filesystem::path>{};
        std::filesystem::path entered(*text);
        if (entered.is_absolute()) return std::vector<std::filesystem::path>{entered};
        // A relative text with a slash is not resolved. A bare name is joined to the list's
        // folder: "a.pdf" in /home/u/Docs gives /home/u/Docs/a.pdf.
        if (lists_.empty() || text->find('/') != std::string::npos) return std::nullopt;
        std::optional<std::filesystem::path> folder = OpenDialog::listFolder(dialog_, lists_.front(), places_.home,
                                                                             lookup_);
        if (!folder) return std::nullopt;
        return std::vector<std::filesystem::path>{*folder / entered};
    }
    DialogSelection selection = OpenDialog::dialogSelection(dialog_, lists_, places_, lookup_);
    if (selection.kind == DialogSelection::Kind::unreadable) return std::nullopt;
    return selection.files;
}

OpenButtonState LiveHandoffDriver::openButtonState() {
    std::optional<AXElement> button = OpenDialog::defaultButton(dialog_);
    if (!button) return OpenButtonState::missing;
    std::optional<ElementStates> states = button->states();
    // States that cannot be read count as enabled, leaving it to pressOpen to tell whether the
    // click was taken.
    if (states && !states->has(ElementState::sensitive)) return OpenButtonState::disabled;
    return OpenButtonState::enabled;
}

bool LiveHandoffDriver::pressOpen() {
    std::optional<AXElement> button = OpenDialog::defaultButton(dialog_);
    return button && button->doAction("click");
}

std::optional<std::string> LiveHandoffDriver::fieldText() {
    if (!field_) return std::nullopt;
    return field_->text();
}

void LiveHandoffDriver::clearField() {
    if (!field_ || field_->setText("")) return;
    // Backspace is posted only after Ctrl+A went out; alone it would delete a single character.
    if (!keyboardInDialog() || !fieldFocused() || !poster_.postChord({Key::a, true})) return;
    poster_.postChord({Key::backSpace, false});
}

void LiveHandoffDriver::closeLocationField() {
    if (keyboardInDialog() && fieldFocused()) poster_.postChord({Key::l, true});
}

bool LiveHandoffDriver::fieldShown() {
    if (!field_) return false;
    std::optional<ElementStates> states = field_->states();
    return states ? states->has(ElementState::showing) : fieldFocused();
}

std::optional<std::vector<std::string>> LiveHandoffDriver::rowNames(const AXElement& list,
                                                                    const std::vector<std::size_t>& rows) {
    std::vector<AXElement> cells;
    for (const std::optional<AXElement>& cell : backend_.rowsAt(list.ref(), rows)) {
        // One missing cell voids the whole answer, so each name returned stands at the index of
        // its row.
        if (!cell) return std::nullopt;
        cells.push_back(*cell);
    }
    std::vector<std::string> names;
    for (const std::optional<std::string>& name : shownNames(cells)) {
        if (!name) return std::nullopt;
        names.push_back(*name);
    }
    return names;
}

std::vector<std::string> LiveHandoffDriver::keepListSelection() {
    kept_.clear();
    std::vector<std::string> names;
    for (const AXElement& list : OpenDialog::fileLists(dialog_)) {
        std::optional<std::vector<std::size_t>> rows = list.selectedRowIndices();
        if (!rows || rows->empty() || rows->size() > listedRowLimit) continue;
        std::optional<std::vector<std::string>> kept = rowNames(list, *rows);
        if (!kept) continue;
        names.insert(names.end(), kept->begin(), kept->end());
        kept_.push_back({list, OpenDialog::listFolder(dialog_, list, places_.home, lookup_), *rows, std::move(*kept)});
    }
    return names;
}

// No value means leave this list alone; fewer rows than kept names means ask again later; a full
// set can be selected.
std::optional<std::vector<std::size_t>> LiveHandoffDriver::rowsListing(const KeptRows& kept) {
    std::optional<std::vector<std::size_t>> selected = kept.list.selectedRowIndices();
    if (!selected || !selected->empty()) return std::nullopt;
    std::optional<std::filesystem::path> folder = OpenDialog::listFolder(dialog_, kept.list, places_.home, lookup_);
    // The folders are compared only when both are known; otherwise the names alone decide.
    if (folder && kept.folder && folder != kept.folder) return std::nullopt;
    // Mostly they are where they were: only a file listed anew is looked for among all the rows.
    if (rowNames(kept.list, kept.rows) == kept.names) return kept.rows;
    std::optional<std::vector<AXElement>> cells = kept.list.rows(listedRowLimit);
    if (!cells) return std::nullopt;
    const std::vector<std::optional<std::string>> names = shownNames(*cells);
    std::unordered_map<std::string, std::size_t> rowOf;
    // Going from the last row up lets the first of several rows with one name win: for a, b, a the
    // name a maps to row 0.
    for (std::size_t row = names.size(); row-- > 0;) {
        if (names[row]) rowOf[*names[row]] = row;
    }
    std::vector<std::size_t> rows;
    for (const std::string& name : kept.names) {
        if (const auto at = rowOf.find(name); at != rowOf.end()) rows.push_back(at->second);
    }
    // A row left unanswered, or a list changing while it was read, puts names at other rows than
    // read: only rows that show the files now are selected, never a neighbour.
    if (rows.size() == kept.names.size() && rowNames(kept.list, rows) != kept.names) return std::vector<std::size_t>{};
    return rows;
}

bool LiveHandoffDriver::restoreListSelection() {
    bool listed = true;
    for (const KeptRows& kept : kept_) {
        std::optional<std::vector<std::size_t>> rows = rowsListing(kept);
        // A list that has moved on counts as settled and does not make the result false.
        if (!rows) continue;
        if (rows->size() < kept.names.size()) {
            listed = false;
            continue;
        }
        // On a later call, a list that now selects these rows is passed over, so repeating the
        // call is harmless to it.
        kept.list.addRowSelections(*rows);
    }
    return listed;
}

void raiseDialogWindow(AccessibilityBackend& backend, const AXElement& dialog, pid_t pid) {
    backend.activateWindow(pid, dialog.name().value_or(""));
}

}  // namespace vandrel
