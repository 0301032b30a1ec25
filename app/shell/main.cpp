// The application's entry: one running copy, the object graph, the start-up
// sequence, and a clean stop on quit, SIGTERM or SIGINT.

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "other_dialogs/accessibility_actor.h"
#include "app/shell/app_environment.h"
#include "app/state/bundle_info.h"
#include "browser/bridge_server.h"
#include "platform/async/thread_pool.h"
#include "platform/log/log.h"
#include "platform/main_executor/main_executor.h"
#include "app/shell/views/tray_icon.h"
#include "platform/paths/paths.h"
#include "platform/settings/json_settings_store.h"
#include "platform/single_instance/single_instance.h"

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

}  // namespace

int main(int argc, char** argv) {
    redirectLog();
    const int stopSignals = blockStopSignals();
    std::error_code noFolder;
    const vandrel::LaunchRequest launch = vandrel::LaunchRequest::fromArguments(
        std::vector<std::string>(argv + 1, argv + argc), std::filesystem::current_path(noFolder));

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Vandrel");
    QGuiApplication::setDesktopFileName("vandrel");

    vandrel::MainExecutor executor;
    const vandrel::log::Logger appLog("app");

    QSocketNotifier stopNotifier(stopSignals, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [stopSignals, &appLog] {
        signalfd_siginfo info{};
        while (::read(stopSignals, &info, sizeof info) == sizeof info) {
        }
        appLog.info("stop requested by signal");
        QCoreApplication::quit();
    });

    vandrel::JsonSettingsStore settings(vandrel::JsonSettingsStore::defaultFile());
    std::unique_ptr<vandrel::AppEnvironment> environment;
    auto requestQuit = [&environment] {
        if (environment && vandrel::confirmQuit(environment->hasUnsavedResult())) QCoreApplication::quit();
    };
    environment = std::make_unique<vandrel::AppEnvironment>(
        executor, settings,
        vandrel::AppEnvironment::Options{.readyFolder = vandrel::paths::readyResultsFolder(),
                                         .socketPath = vandrel::BridgePaths::socketPath(),
                                         .appVersion = std::string(vandrel::bundleInfo().version),
                                         .requestQuit = requestQuit});

    // One running copy: a later start hands its request over and ends the normal way.
    vandrel::SingleInstance::Outcome claim = vandrel::SingleInstance::claimOrHandOver(
        vandrel::InstancePaths::inAppDataFolder(), launch, executor, [&environment](vandrel::LaunchRequest request) {
            if (environment) environment->handleRequest(request);
        });
    if (std::holds_alternative<vandrel::SingleInstance::HandedOver>(claim)) {
        environment.reset();
        vandrel::ThreadPool::shared().dropQueuedAndWait();
        return 0;
    }
    if (const auto* failed = std::get_if<vandrel::SingleInstance::Failed>(&claim)) {
        appLog.error("another copy runs but could not be reached: " + failed->error.message());
        environment.reset();
        vandrel::ThreadPool::shared().dropQueuedAndWait();
        return 1;
    }
    std::unique_ptr<vandrel::InstanceServer> instance = std::move(
        std::get<vandrel::SingleInstance::Running>(claim).server);

    // This copy runs: its settings may be written from now on.
    settings.releaseWrites();
    environment->start();
    executor.post([&environment, launch] { environment->launch(launch); });

    const int status = QApplication::exec();
    appLog.info("stopping");
    environment->stop();
    instance.reset();
    environment.reset();
    // The dialog watcher goes on its own queue; let it, before the process tears down.
    vandrel::AccessibilityActor::shared().sync([] {});
    // File work still running would post its result to the main executor, which goes with main.
    vandrel::ThreadPool::shared().dropQueuedAndWait();
    settings.flush();
    ::close(stopSignals);
    return status;
}
