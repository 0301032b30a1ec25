#pragma once

// Recognising another program's Open dialog on the accessibility bus and reading
// its parts.

#include "other_dialogs/bar_placement.h"
#include "other_dialogs/dialog_selection.h"
#include "platform/accessibility/ax_element.h"

#include <filesystem>
#include <optional>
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

DialogSelection dialogSelection(const AXElement& dialog, const std::vector<AXElement>& lists, const Places& places,
                                const SelectionResolver::Lookup& lookup = fileSystemLookup);

}  // namespace OpenDialog
}  // namespace vandrel
