#pragma once

// Recognising another program's Open dialog on the accessibility bus and reading
// its parts.

#include "other_dialogs/bar_placement.h"
#include "other_dialogs/dialog_selection.h"
#include "platform/accessibility/ax_element.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vandrel {

// What we know of the shape of another program's Open dialog as the accessibility bus shows it.
// Only GTK 3 file choosers are recognised: a window of role "file chooser" that is not in save
// mode. Reads only; never changes the dialog. Runs on the accessibility actor.
namespace OpenDialog {

inline constexpr std::size_t recognitionDepth = 12;
inline constexpr std::size_t recognitionCount = 800;
inline constexpr std::size_t searchLevels = 8;
// GTK nests its file table eleven levels below the window.
inline constexpr std::size_t listLevels = 12;
inline constexpr std::size_t rowDepth = 3;
inline constexpr std::size_t rowCount = 40;
inline constexpr std::size_t folderRows = 8;

bool isOpenDialog(const AXElement& window);
// The dialog's file tables, in the order found (the places sidebar is no file list).
std::vector<AXElement> fileLists(const AXElement& dialog);
// Whether each of the lists still shows as a file list.
bool showLists(const std::vector<AXElement>& lists);
// Whether a list lets several files be chosen at once (GTK's dialog asked for several files, as
// zenity --multiple or a page's <input multiple>).
bool takesSeveralFiles(const std::vector<AXElement>& lists);
// The push button that Return would press.
std::optional<AXElement> defaultButton(const AXElement& dialog);
// The dialog's shown controls within `frame`, its own: every part the person can focus or act on
// (its Open and Cancel, the path bar, the places, a filter, the location field), each file list as
// one. What the attached bar should not hide.
struct Controls {
    std::vector<BarPlacement::Control> controls;
    // Whether the button that Return would press is among them: a dialog just mapped may not
    // show its buttons yet.
    bool showsDefaultButton = false;
};
Controls controls(const AXElement& dialog, const Rect& frame);
SelectedRow selectedRow(const AXElement& row);
// What selectedRow reads of each of these rows, read together; none for a row left unanswered.
std::vector<std::optional<SelectedRow>> selectedRows(const std::vector<AXElement>& rows);
// The folder the path bar shows, kept only when it is a folder holding one of the list's first
// rows.
std::optional<std::filesystem::path> listFolder(const AXElement& dialog, const AXElement& list,
                                                const std::filesystem::path& home,
                                                const SelectionResolver::Lookup& lookup = fileSystemLookup);

struct Places {
    std::filesystem::path home;
    std::filesystem::path pictures;
};
// Where the standard folders are, from the user's environment.
Places userPlaces();

// The selection of the dialog's lists, read whole: unreadable when it cannot be.
DialogSelection dialogSelection(const AXElement& dialog, const std::vector<AXElement>& lists, const Places& places,
                                const SelectionResolver::Lookup& lookup = fileSystemLookup);

// More selected rows than this are not read: the selection is unreadable.
inline constexpr std::size_t selectionRowLimit = 10000;

// The selection of a dialog's lists read again and again, as the watcher does at every turn, each
// reading as dialogSelection gives it. A list with the same rows of the same table selected as at
// the last whole reading gives that reading again, having read only which rows they are: a table
// keeps a row's cells only while the row shows the same file, and makes them anew for another
// folder. A row read once is not read again while it stays selected. A reading cut short (the
// pass's reads spent, a row unanswered) is not whole and is unreadable; the next goes on from it.
class SelectionReader {
public:
    struct Reading {
        DialogSelection selection;
        bool whole = true;
        // A reading not whole that found other rows selected than the last whole one.
        bool changed = false;
        // The same rows as at the last whole reading: `selection` is left empty rather than a copy
        // of thousands of files, and `last` gives it.
        bool again = false;
    };
    Reading read(const AXElement& dialog, const std::vector<AXElement>& lists, const Places& places,
                 const SelectionResolver::Lookup& lookup = fileSystemLookup);
    // The last whole reading.
    const DialogSelection& last() const { return selection_; }

private:
    struct Signature {
        std::string list;
        std::vector<std::size_t> rows;
        std::string firstCell;
        std::string lastCell;
        bool operator==(const Signature&) const = default;
    };
    struct FolderSeen {
        std::string list;
        std::vector<std::string> firstCells;
        std::optional<std::filesystem::path> folder;
    };
    // The elements to read for the picks: a picked row's first cell; none when one is not given.
    static std::optional<std::vector<AXElement>> elementsOf(
        const AXElement& list, const std::vector<std::variant<std::size_t, AXElement>>& picked);
    // Each element as selectedRow reads it, those read before as they were; none where unanswered.
    std::vector<std::optional<SelectedRow>> readKnown(const std::vector<AXElement>& elements);
    std::optional<std::filesystem::path> folderOf(const AXElement& dialog, const AXElement& list, const Places& places,
                                                  const SelectionResolver::Lookup& lookup);
    Reading whole(std::optional<Signature> signature, DialogSelection selection);
    static Reading cutShort(bool changed);

    std::optional<Signature> signature_;
    DialogSelection selection_;
    std::unordered_map<std::string, SelectedRow> known_;  // by element
    std::optional<FolderSeen> folderSeen_;
};

}  // namespace OpenDialog
}  // namespace vandrel
