#pragma once

// What the upload dialog controller needs of an Open panel and of the keyboard focus, so that the
// controller runs and is tested without Qt.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/file_view.h"

namespace vandrel {

// What the upload dialog controller needs of its Open panel. The Qt panel is the
// real one; tests may drive the same calls by hand.
class UploadPanel {
public:
    using Url = std::filesystem::path;

    struct Delegate {
        std::function<bool(const Url&)> shouldEnable;            // may the entry be selected?
        std::function<void(std::vector<Url>)> selectionChanged;  // the user changed the selection
        std::function<std::optional<std::string>()> validate;    // a refusal text keeps the panel open
        std::function<void(bool confirmed)> ended;               // the panel closed
    };

    virtual ~UploadPanel() = default;

    virtual void setDelegate(Delegate delegate) = 0;
    virtual void setMessage(const std::string& message) = 0;  // page text: shown as plain text only
    virtual void setPrompt(const std::string& prompt) = 0;    // the confirm button's title
    // Whether the confirm button may be pressed (with a selection); false while the
    // chosen file could not be prepared.
    virtual void setConfirmable(bool confirmable) { (void)confirmable; }
    // Asks the enable rule again for the entries shown.
    virtual void revalidate() = 0;
    // Shows the folder's entries; panels that keep their own place may ignore it.
    virtual void showDirectory(const Url& folder) { (void)folder; }
    // Shows the panel modelessly and brings it to the front.
    virtual void present() = 0;
    virtual void bringToFront() = 0;
    // Closes the panel as cancelled; `ended(false)` follows.
    virtual void cancel() = 0;
    virtual std::vector<Url> urls() const = 0;
    // Whether the panel has the keyboard now.
    virtual bool hasKeyboard() const = 0;
};

// Whether an Open panel lets the user pick `url` while the bar shows `view`
// under `filter`: every entry when there is no filter; folders always, so they
// stay open to walk through; any other entry by its name's extension.
bool panelShows(const std::optional<FileViewFilter>& filter, FileView view, const UploadPanel::Url& url);

// Gives the keyboard back to the window that was in front before our panel.
class FocusReturn {
public:
    virtual ~FocusReturn() = default;
    // Remembers the active window of another program; nothing when ours is active.
    virtual void remember() = 0;
    // Activates the remembered window once, then forgets it.
    virtual void giveBack() = 0;
};

}  // namespace vandrel
