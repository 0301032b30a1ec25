#pragma once

// Our Open panel with the bar beside it, as the browser upload and the practice
// upload both show it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/upload_panel.h"
#include "bar/model/bar_view_model.h"
#include "platform/async/lifetime.h"
#include "platform/async/subscription.h"

namespace vandrel {

// Makes the panel once and keeps it in step with the bar while a pick is open:
// entries are enabled by the bar's file view, the user's selection goes to the
// bar, and the confirm button takes the bar's title and is refused while the
// chosen file could not be prepared. The owner says when a pick is open and
// answers the panel's validation and its end; nothing reaches the owner once
// the session is gone.
class UploadPanelSession {
public:
    struct Owner {
        std::function<bool()> isOpen;                          // a pick shows and is not yet confirmed
        std::function<std::optional<std::string>()> validate;  // a refusal text keeps the panel open
        std::function<void(bool confirmed)> ended;
    };

    UploadPanelSession(BarViewModel& viewModel, std::function<std::unique_ptr<UploadPanel>()> makePanelFn, Owner owner);
    ~UploadPanelSession();
    UploadPanelSession(const UploadPanelSession&) = delete;
    UploadPanelSession& operator=(const UploadPanelSession&) = delete;

    // Makes the panel once, ahead of need; false when there is none to make.
    bool makePanel();
    UploadPanel* panel() const { return panel_.get(); }
    // The confirm button's title and whether it may be pressed, from the bar.
    void applyPrompt();

private:
    bool shouldEnable(const UploadPanel::Url& url) const;

    BarViewModel& viewModel_;
    std::function<std::unique_ptr<UploadPanel>()> makePanelFn_;
    Owner owner_;
    std::unique_ptr<UploadPanel> panel_;
    Subscription promptObserver_;
    Lifetime lifetime_;
};

}  // namespace vandrel
