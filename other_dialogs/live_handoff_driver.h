#pragma once

// The hand-off's steps on a real GTK file chooser.

#include "other_dialogs/handoff.h"
#include "other_dialogs/open_dialog.h"
#include "platform/accessibility/accessibility_backend.h"
#include "platform/accessibility/input_poster.h"

#include <sys/types.h>

namespace vandrel {

// The hand-off's operations on one attached GTK file chooser: Ctrl+L opens its location field (and
// closes it again while it has the focus), the path is set through the field's editable text (typed key by key when that is refused), and the
// default button is pressed through its action. No key is posted unless the keyboard focus is in
// the dialog's process and the dialog is its active window.
class LiveHandoffDriver final : public HandoffDriver {
public:
    static constexpr std::size_t chunkUnits = 20;

    LiveHandoffDriver(AXElement dialog, pid_t appPID, AccessibilityBackend& backend, InputPoster& poster,
                      const Clock& clock, OpenDialog::Places places,
                      SelectionResolver::Lookup lookup = fileSystemLookup);

    bool dialogFocused() override;
    void focus() override;
    void openLocationField() override;
    bool findLocationField() override;
    bool enterPath(const std::string& path) override;
    bool fieldFocused() override;
    // Nothing: Return in GTK's location field accepts the dialog at once, before the check that
    // it selects the file, so the entered path stands for the confirmation.
    void confirm() override {}
    std::optional<std::vector<std::filesystem::path>> selectedFiles() override;
    OpenButtonState openButtonState() override;
    bool pressOpen() override;
    std::optional<std::string> fieldText() override;
    // Through the field's editable text; where that is refused, all of it selected and deleted by
    // keys while the field has the keyboard.
    void clearField() override;
    // Ctrl+L, which GTK takes as closing the location field while the field has the focus.
    void closeLocationField() override;
    // By the field's showing state; where that cannot be read, by its focus.
    bool fieldShown() override;
    // The names of the first cells of each list's selected rows, and the folder the list shows, so
    // that they are selected again by name only while the list shows that folder; as many as the
    // watcher reads (a merge or a ZIP is made of them all), asked together.
    std::vector<std::string> keepListSelection() override;
    bool restoreListSelection() override;

    const AXElement& dialog() const { return dialog_; }
    // The location field found last.
    const std::optional<AXElement>& field() const { return field_; }

private:
    bool keyboardInDialog();
    bool typePath(const std::string& path);
    // The names of the first cells of these rows of `list`; none when one cannot be read.
    std::optional<std::vector<std::string>> rowNames(const AXElement& list, const std::vector<std::size_t>& rows);

    AXElement dialog_;
    pid_t appPID_;
    AccessibilityBackend& backend_;
    InputPoster& poster_;
    const Clock& clock_;
    OpenDialog::Places places_;
    SelectionResolver::Lookup lookup_;
    std::optional<AXElement> field_;
    std::vector<AXElement> lists_;
    TimePoint listsFoundAt_;
    struct KeptRows {
        AXElement list;
        std::optional<std::filesystem::path> folder;
        std::vector<std::size_t> rows;  // where they were
        std::vector<std::string> names;
    };
    std::vector<KeptRows> kept_;
    // The rows of the list that show the files kept, fewer while some are not listed; none once the
    // list has moved on (it selects rows, or shows another folder).
    std::optional<std::vector<std::size_t>> rowsListing(const KeptRows& kept);
};

// Brings the dialog's window to the front: the one window of its process titled as the dialog,
// else the process's only window.
void raiseDialogWindow(AccessibilityBackend& backend, const AXElement& dialog, pid_t pid);

}  // namespace vandrel
