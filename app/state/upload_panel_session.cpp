/*
 * Ties one Open panel to the bar and to an owner. Panel events pass through lifetime guards to the
 * bar or the owner, and changes in the bar come back as the confirm button's title and state. The
 * owner's isOpen gates selections, the entry filter and the updates that follow bar changes.
 */
#include "app/state/upload_panel_session.h"

namespace vandrel {

UploadPanelSession::UploadPanelSession(BarViewModel& viewModel,
                                       std::function<std::unique_ptr<UploadPanel>()> makePanelFn, Owner owner)
    : viewModel_(viewModel), makePanelFn_(std::move(makePanelFn)), owner_(std::move(owner)) {}

// The panel may answer while it is taken down; its answers then reach nobody.
UploadPanelSession::~UploadPanelSession() { lifetime_.end(); }

// Can be called repeatedly: an existing panel is kept, and a factory that returned null is asked
// again next time.
bool UploadPanelSession::makePanel() {
    if (panel_) return true;
    if (!makePanelFn_) return false;
    panel_ = makePanelFn_();
    if (!panel_) return false;
    panel_->setDelegate(UploadPanel::Delegate{
        // A panel taken down with its session refuses no entry.
        .shouldEnable = [refuses = lifetime_.guard([this](const UploadPanel::Url& url) { return !shouldEnable(url); })](
                            const UploadPanel::Url& url) { return !refuses(url); },
        .selectionChanged = lifetime_.guard([this](std::vector<UploadPanel::Url> urls) {
            // A selection change outside an open pick is dropped, so it can't alter the bar's
            // choice.
            if (owner_.isOpen()) viewModel_.select(std::move(urls));
        }),
        .validate = lifetime_.guard([this] { return owner_.validate(); }),
        .ended = lifetime_.guard([this](bool confirmed) { owner_.ended(confirmed); }),
    });
    promptObserver_ = viewModel_.observe(lifetime_.guard([this](BarViewModel::Property) {
        if (owner_.isOpen()) applyPrompt();
    }));
    return true;
}

void UploadPanelSession::applyPrompt() {
    if (!panel_) return;
    panel_->setPrompt(viewModel_.confirmTitle());
    panel_->setConfirmable(!viewModel_.handOffFailure());
}

// With no pick open each entry is enabled, whatever the bar's filter says.
bool UploadPanelSession::shouldEnable(const UploadPanel::Url& url) const {
    return !owner_.isOpen() || panelShows(viewModel_.fileViewFilter(), viewModel_.fileView(), url);
}

}  // namespace vandrel
