#pragma once

// Our Open panel for browser uploads, kept in step with the bar, one request at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/upload_panel.h"
#include "app/state/upload_panel_session.h"
#include "bar/model/bar_view_model.h"
#include "browser/messages.h"
#include "platform/async/lifetime.h"
#include "results/ready_file.h"

namespace vandrel {

class BridgeConnection;

// Vandrel's own Open panel for browser uploads: begins the bar for the page's
// site and rules, keeps the panel's prompt, enable rule and selection in step with
// the bar, refuses a confirm the bar says cannot be delivered, and reports one
// outcome per request. One controller and one panel for the life of the process.
//
// A request stays current from the moment its panel shows until its completion
// runs, also while a confirmed request waits for the bar's render: a pick in that
// time is refused, and only its own page (same id, same connection) can withdraw it.
class UploadDialogController {
public:
    struct Outcome {
        struct Files {
            std::vector<ReadyFile> files;
            friend bool operator==(const Files&, const Files&) = default;
        };
        struct Cancelled {
            friend bool operator==(const Cancelled&, const Cancelled&) = default;
        };
        struct Failed {
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        std::variant<Files, Cancelled, Failed> value;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    using Completion = std::function<void(Outcome)>;

    struct Request {
        std::string id;
        std::shared_ptr<BridgeConnection> owner;
        bool multiple = false;
        Completion completion;
        bool confirming = false;  // confirmed; waiting for the bar's ready files
        std::uint64_t serial = 0;
    };

    // `discard` throws away rendered copies nobody will receive (a confirmed request withdrawn).
    UploadDialogController(BarViewModel& viewModel, std::function<std::unique_ptr<UploadPanel>()> makePanelFn,
                           std::unique_ptr<FocusReturn> focus,
                           std::function<void(const std::vector<ReadyFile>&)> discard);
    ~UploadDialogController();
    UploadDialogController(const UploadDialogController&) = delete;
    UploadDialogController& operator=(const UploadDialogController&) = delete;

    void makePanel();
    void present(const PickRequest& pick, std::shared_ptr<BridgeConnection> owner, std::function<void()> onShown,
                 Completion completion);
    // Withdraws the current request when both its id and its connection match: no
    // completion, the panel closes. True when something was withdrawn.
    bool withdraw(const std::string& id, const BridgeConnection* owner);
    // Withdraws the current request of `owner`, whatever its id (the connection closed).
    bool withdrawAllOf(const BridgeConnection* owner);

    const std::optional<Request>& current() const { return current_; }
    bool hasCurrent() const { return current_.has_value(); }
    // Called just before a new request's panel shows (ends a practice upload).
    void setWillPresent(std::function<void()> willPresent) { willPresent_ = std::move(willPresent); }
    UploadPanel* panel() const { return session_.panel(); }
    BarViewModel& viewModel() const { return viewModel_; }

    // The "dialog up" delay: now minus the click, in ms; -1 without a usable click time.
    static std::int64_t delaySinceClick(const PickRequest& pick, std::int64_t nowMilliseconds);

private:
    bool isOpen() const { return current_ && !current_->confirming; }
    std::optional<std::string> validate();
    void panelDidEnd(bool confirmed);
    void finish(std::uint64_t serial, BarViewModel::HandOff handOff);
    void withdrawCurrent();

    BarViewModel& viewModel_;
    std::unique_ptr<FocusReturn> focus_;
    std::function<void(const std::vector<ReadyFile>&)> discard_;
    std::optional<Request> current_;
    std::function<void()> willPresent_;
    std::uint64_t nextSerial_ = 1;
    Lifetime lifetime_;
    // Last, so that it goes first: the panel answers nobody once the rest is taken down.
    UploadPanelSession session_;
};

}  // namespace vandrel
