#pragma once

// The route into other programs' Open dialogs: from the dialog watcher's events to the bar beside
// the dialog, and the fixed file handed back to the dialog.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "other_dialogs/app_exclusions.h"
#include "other_dialogs/dialog_watcher.h"
#include "other_dialogs/handoff.h"
#include "app/shell/attached_bar_panel.h"
#include "bar/model/bar_announcements.h"
#include "bar/model/bar_view_model.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "platform/process/process_facts.h"
#include "platform/recent_files/recent_files.h"

namespace vandrel {

// Uploads into other programs' Open dialogs: the dialog watcher's events become panel moves and
// bar input; the confirmed file is handed to the dialog through the watcher, and the hand-off's
// outcome becomes a notice on the bar. Runs on the main executor; the watcher lives on the
// accessibility actor and is reached only by posts there, never waited for.
class OtherAppsRoute {
public:
    using Event = DialogWatcher::Event;

    // The watcher as the route reaches it; every call but `interruptReads` is made on the
    // accessibility actor.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
        // On the main executor, right before a stop is posted: the reads under way end at once, so
        // that the stop does not wait behind a slow program.
        virtual void interruptReads() = 0;
        virtual void setEnabled(bool enabled) = 0;
        virtual void setExclusions(AppExclusions exclusions) = 0;
        virtual void requestPermission() = 0;
        virtual void raiseDialog() = 0;
        // Calls completion on the actor with the outcome; `stillCurrent` is asked on the actor right
        // before the dialog's Open is pressed.
        virtual void handOff(std::filesystem::path file, bool mayFocus, Handoff::StillCurrent stillCurrent,
                             std::function<void(HandoffOutcome)> completion) = 0;
    };
    // Makes the watcher with the exclusions and the callback it calls on the actor with every event.
    using WatcherFactory =
        std::function<std::shared_ptr<Watcher>(AppExclusions exclusions, std::function<void(const Event&)> onEvent)>;
    // Makes the panel's window around a card of the bar with its two actions, and what the window
    // does when the person leaves it for the dialog by the keyboard (`onLeave`).
    using WindowFactory = std::function<
        std::unique_ptr<AttachedPanelWindow>(BarViewModel& bar, std::function<void()> onConfirm,
                                             std::function<void()> onClose, std::function<void()> onLeave)>;

    struct Setup {
        Executor& main;
        Executor& actor;
        BarViewModel& bar;
        AppExclusions exclusions;
        std::function<void(bool granted)> onPermission;
        WatcherFactory makeWatcher;
        WindowFactory makeWindow;
        std::function<bool()> isActive;  // whether Vandrel is the active application
        // The desktop's recent files, where a dialog's program lists the file it opened.
        std::filesystem::path recentFiles = RecentFiles::listFile();
    };

    // The route watches the recent files for the handed-over copy for as long as the dialog's
    // program runs, up to the keep limit, and then for the wait, which starts again each time the
    // original took the copy's place: a program writes its list once more as it ends. Where the
    // program cannot be told, the wait alone. It looks at every poll while within the wait of a
    // change, and at every idle poll after that.
    static constexpr Duration recentFilesWait = std::chrono::seconds(5);
    static constexpr Duration recentFilesPoll = std::chrono::milliseconds(250);
    static constexpr Duration recentFilesIdlePoll = std::chrono::seconds(1);

    explicit OtherAppsRoute(Setup setup);
    ~OtherAppsRoute();
    OtherAppsRoute(const OtherAppsRoute&) = delete;
    OtherAppsRoute& operator=(const OtherAppsRoute&) = delete;

    void start();
    // The watcher stops at once, whatever it was reading.
    void stop();
    void setEnabled(bool enabled);
    void setExclusions(AppExclusions exclusions);
    void requestPermission();

    void handle(const Event& event);
    void confirm();
    void closeForDialog();
    void moreActionsClosed(BarViewModel::MoreActionsClosing closing);
    // The person left the bar by the keyboard: the dialog gets it back.
    void backToDialog();

    static BarNotice outcomeNotice(const HandoffOutcome& outcome);
    // "Couldn't hand the file over": no single changed file, or the dialog was not reached.
    static BarNotice notHandedOverNotice();
    // The chosen file changed after the bar checked it: nothing was handed over.
    static BarNotice changedNotice();

    BarViewModel& bar() const { return bar_; }
    AttachedBarPanel* panel() const { return panel_.get(); }
    const std::optional<AXElement>& dialog() const { return dialog_; }
    bool isClosedForDialog() const { return isClosedForDialog_; }
    bool isHandingOff() const { return handingOff_; }
    const std::optional<std::filesystem::path>& handedOver() const { return handedOver_; }

private:
    struct Relay;
    // Says the bar's news through the panel's window, which shows beside the dialog.
    struct PanelAnnouncer final : Announcer {
        explicit PanelAnnouncer(OtherAppsRoute& route) : route(route) {}
        void announce(const std::string& text) override;
        OtherAppsRoute& route;
    };

    AttachedBarPanel& usePanel();
    void onActor(std::function<void(Watcher&)> call);
    void attach(const DialogWatcher::Attached& attached);
    void takeSelection(const DialogSelection& selection);
    // The dialog lets several files be chosen at once, or not: the bar says who hands it one file.
    void takeSeveralFiles(bool takes);
    void forgetDialog();
    void handOff(bool mayFocus, CheckedVersions shown);
    // Whether a file changed after the versions shown at the confirm were checked: it is then
    // checked again, and the person sees the new check before anything is handed over.
    bool refuseChanged(const CheckedVersions& shown);
    void finishHandOff(std::optional<HandoffOutcome> outcome, const std::filesystem::path& file,
                       std::optional<ProcessFacts::Run> receiver);
    // The file changed while the copy was on its way: nothing went out, and the copy is not kept.
    void refuseHandedOver(const HandoffOutcome& outcome, const std::filesystem::path& file);
    void putOriginalInRecentFiles(const std::filesystem::path& copy, std::optional<ProcessFacts::Run> receiver);

    Executor& main_;
    Executor& actor_;
    BarViewModel& bar_;
    std::function<void(bool)> onPermission_;
    WindowFactory makeWindow_;
    std::function<bool()> isActive_;
    std::filesystem::path recentFiles_;
    std::shared_ptr<bool> toldRecentFilesLeft_ = std::make_shared<bool>(false);
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<Watcher> watcher_;
    std::unique_ptr<AttachedBarPanel> panel_;
    std::optional<AXElement> dialog_;
    bool takesSeveralFiles_ = false;  // the dialog's list lets several files be chosen
    bool isClosedForDialog_ = false;
    bool handingOff_ = false;
    std::optional<std::filesystem::path> handedOver_;
    PanelAnnouncer announcer_{*this};
    std::unique_ptr<BarAnnouncements> announcements_;
    Lifetime lifetime_;
};

}  // namespace vandrel
