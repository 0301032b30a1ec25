// The application's entry: one running copy, the object graph, the start-up
// sequence, and a clean stop on quit, SIGTERM or SIGINT.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "other_dialogs/accessibility_actor.h"
#include "app/onboarding/sample/sample_photo.h"
#include "app/shell/app_environment.h"
#include "app/shell/shell_runtime.h"
#include "app/state/bundle_info.h"
#include "design/widgets/line_field_reading.h"
#include "design/widgets/widget_support.h"
#include "browser/bridge_server.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/thread_pool.h"
#include "platform/files/open_files_limit.h"
#include "platform/log/log.h"
#include "platform/main_executor/main_executor.h"
#include "app/shell/views/start_failure.h"
#include "app/shell/views/tray_icon.h"
#include "platform/paths/paths.h"
#include "platform/settings/json_settings_store.h"
#include "platform/single_instance/single_instance.h"
#include "platform/window_system/display_reach.h"
#include "platform/window_system/qt_x11_window_system.h"
#include "platform/window_system/x11_session_bus.h"

namespace {

// Logs to the file named by VANDREL_LOG_FILE instead of standard error, when set.
void redirectLog() {
    const char* file = std::getenv("VANDREL_LOG_FILE");
    if (!file || !*file) return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

// SIGTERM and SIGINT (logout, kill, Ctrl+C) become a read on a descriptor, before
// any thread exists so that every thread inherits the blocked mask.
int blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Serves SIGTERM and SIGINT on a thread of its own, so a stop is asked for even
// while the main thread is busy, and bounds the stop: when the process has not
// ended `bound` after the first signal, or after a stop begun otherwise (work in
// flight that does not give way), or a second signal comes, it ends there, with
// status 1.
class StopGuard {
public:
    static constexpr std::chrono::seconds bound{5};

    StopGuard(int signals, const vandrel::log::Logger& log)
        : signals_(signals),
          ended_(::eventfd(0, EFD_CLOEXEC)),
          begun_(::eventfd(0, EFD_CLOEXEC)),
          log_(log),
          thread_([this] { watch(); }) {}
    ~StopGuard() { end(); }
    StopGuard(const StopGuard&) = delete;
    StopGuard& operator=(const StopGuard&) = delete;

    // A stop asked for otherwise than by a signal has begun: it is bounded the same way.
    void begin() { notify(begun_); }
    // The stop sequence is over.
    void end() {
        if (!thread_.joinable()) return;
        notify(ended_);
        thread_.join();
        ::close(ended_);
        ::close(begun_);
    }

private:
    enum class Woken { signal, begun, ended, timeout };

    static void notify(int event) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t wrote = ::write(event, &one, sizeof one);
    }

    Woken wait(int milliseconds) {
        for (;;) {
            pollfd watched[3] = {{signals_, POLLIN, 0}, {ended_, POLLIN, 0}, {begun_, POLLIN, 0}};
            const int ready = ::poll(watched, 3, milliseconds);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return Woken::timeout;
            if (watched[1].revents != 0) return Woken::ended;
            if (watched[2].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] ssize_t read = ::read(begun_, &count, sizeof count);
                return Woken::begun;
            }
            signalfd_siginfo info{};
            while (::read(signals_, &info, sizeof info) == sizeof info) {
            }
            return Woken::signal;
        }
    }

    void watch() {
        const Woken first = wait(-1);
        if (first == Woken::ended) return;
        if (first == Woken::signal) {
            log_.info("stop requested by signal");
            // Runs once the event loop turns, also when it has not started yet.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        }
        // A logout both signals and ends the display: whichever comes second belongs to the same stop.
        int signals = first == Woken::signal ? 1 : 0;
        Woken next = Woken::begun;
        while (next == Woken::begun || (next == Woken::signal && signals++ == 0)) {
            next = wait(static_cast<int>(std::chrono::milliseconds(bound).count()));
        }
        if (next == Woken::ended) return;
        log_.error(next == Woken::signal
                       ? std::string("stop requested again: ending now")
                       : "stop didn't end within " + std::to_string(bound.count()) + " s: ending now");
        ::_exit(1);
    }

    int signals_;
    int ended_;
    int begun_;
    const vandrel::log::Logger& log_;
    std::thread thread_;
};

// Ends the process once its stop has run, with the stop guard's thread ended. Through the exit
// handlers, unless work that cannot be interrupted still runs (the welcome's sample photo being
// encoded): they would tear the picture libraries down under it, so they are left out.
[[noreturn]] void endAfterStop(StopGuard& stopGuard, int status) {
    stopGuard.end();
    if (vandrel::GeneratedSamplePhoto::leftAnEncodeBehind()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the toolkit's threads, with arenas of their own, would hand them on to
    // the picture workers, whose freed buffers would then stay resident after the work.
    vandrel::allocateFromOneArena();
    // Past the file-size limit (ulimit -f) a write fails like a full disk's, for
    // the one file; the signal's default would end the whole program.
    ::signal(SIGXFSZ, SIG_IGN);
    redirectLog();
    const int stopSignals = blockStopSignals();
    const vandrel::log::Logger appLog("app");
    std::error_code noFolder;
    vandrel::LaunchRequest launch = vandrel::LaunchRequest::fromArguments(std::vector<std::string>(argv + 1,
                                                                                                   argv + argc),
                                                                          std::filesystem::current_path(noFolder));
    // For the running copy to bring its window forward when this start only hands over.
    launch.noteActivation();

    // One running copy, decided first: a later start (a helper's "--background", a
    // file opened again) hands its request over and ends here, quickly and small,
    // having made nothing of the program's and touched none of the user's files. It
    // needs no display of its own: the running copy shows what it asks for.
    const vandrel::InstancePaths instancePaths = vandrel::InstancePaths::inAppDataFolder();
    vandrel::SingleInstance::Outcome claim = vandrel::SingleInstance::claim(
        instancePaths, launch, vandrel::SingleInstance::Role::handOverOnly);
    if (std::holds_alternative<vandrel::SingleInstance::NothingRuns>(claim)) {
        // This start is to run: its display must answer before it serves a request, since the
        // toolkit would end the program on one that doesn't.
        const auto settings = vandrel::DisplaySettings::ofThisProcess(std::vector<std::string>(argv + 1, argv + argc));
        if (const std::optional<vandrel::DisplayFault> fault = vandrel::displayFault(settings)) {
            return vandrel::reportDisplayFault(*fault);
        }
        // Without a session bus, the toolkit's D-Bus library would start one for the display that
        // outlives the program: a bus another program started so is joined, and none is started.
        vandrel::joinOrNoAutolaunchedBus();
        claim = vandrel::SingleInstance::claim(instancePaths, launch);
    }
    if (std::holds_alternative<vandrel::SingleInstance::HandedOver>(claim)) return vandrel::reportHandedOver(launch);
    if (const auto* failed = std::get_if<vandrel::SingleInstance::Failed>(&claim)) {
        return vandrel::reportStartFailure(*failed, argc, argv, stopSignals);
    }
    std::unique_ptr<vandrel::InstanceServer> instance = std::move(
        std::get<vandrel::SingleInstance::Running>(claim).server);
    // A ZIP or a save of thousands of files needs more than the 1,024 a session often starts with.
    vandrel::raiseOpenFilesLimit();

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Vandrel");
    QGuiApplication::setDesktopFileName("vandrel");
    vandrel::readLineFieldsWhole();
    vandrel::pressButtonsOnReturn();

    vandrel::MainExecutor executor;

    // From here a stop signal quits the event loop; the guard goes once the stop sequence has run.
    StopGuard stopGuard(stopSignals, appLog);

    vandrel::JsonSettingsStore settings(vandrel::JsonSettingsStore::defaultFile());
    std::unique_ptr<vandrel::AppEnvironment> environment;
    auto requestQuit = [&environment] {
        if (environment && vandrel::confirmQuit(environment->runtime().hasUnsavedResult())) QCoreApplication::quit();
    };
    environment = std::make_unique<vandrel::AppEnvironment>(
        executor, settings,
        vandrel::AppEnvironment::Options{.readyFolder = vandrel::paths::readyResultsFolder(),
                                         .socketPath = vandrel::BridgePaths::socketPath(),
                                         .appVersion = std::string(vandrel::bundleInfo().version),
                                         .requestQuit = requestQuit});

    // This copy runs: its settings may be written from now on.
    settings.releaseWrites();
    environment->runtime().start();
    executor.post([&environment, launch] { environment->runtime().launch(launch); });
    // Then the requests of later starts, kept by the instance server since the claim.
    instance->deliverTo(executor, [&environment, &appLog](vandrel::LaunchRequest request) {
        appLog.info(request.isOpenAgain() ? "a later start brought the running Vandrel forward"
                                          : "a later start handed over what it opens");
        if (environment) environment->runtime().handleRequest(request);
    });

    // The stop sequence: after the event loop, or where the display goes. When the display goes in
    // the middle of it (a step that turns the event loop), the toolkit would end the process with
    // status 1 under the steps still to come: the sequence then runs to its end from there, each step
    // bearing a second run, and the process ends as after the stop.
    bool stopping = false;
    auto stop = [&] {
        if (!std::exchange(stopping, true)) appLog.info("stopping");
        if (environment) environment->runtime().stop();
        instance.reset();
        environment.reset();
        // The dialog watcher goes on its own queue; let it, before the process tears down.
        vandrel::AccessibilityActor::shared().sync([] {});
        // File work still running would post its result to the main executor, which goes with main.
        vandrel::ThreadPool::shared().dropQueuedAndWait();
        settings.flush();
    };
    // When the session ends the display goes first, and the toolkit would end the process at once,
    // under threads still at work: the same stop runs then, and the process ends as after a signal.
    const vandrel::Subscription displayWatch = vandrel::stopWhenTheDisplayGoes([&] {
        appLog.info(stopping ? "the display has gone during the stop" : "the display has gone");
        if (!stopping) stopGuard.begin();
        stop();
        endAfterStop(stopGuard, 0);
    });

    const int status = QApplication::exec();
    stop();
    if (vandrel::GeneratedSamplePhoto::leftAnEncodeBehind()) endAfterStop(stopGuard, status);
    return status;
}
