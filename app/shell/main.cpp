// The application's entry: one running copy, the object graph, the start-up
// sequence, and a clean stop on quit, SIGTERM or SIGINT.

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/app_environment.h"
#include "browser/bridge_server.h"
#include "platform/log/log.h"
#include "platform/main_executor/main_executor.h"
#include "platform/paths/paths.h"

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

struct LaunchRequest {
    bool background = false;
    std::vector<std::string> items;  // files and links, in order
};

LaunchRequest readArguments(int argc, char** argv) {
    LaunchRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--background") {
            request.background = true;
        } else if (!argument.starts_with("-")) {
            request.items.emplace_back(argument);
        }
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    redirectLog();
    const int stopSignals = blockStopSignals();
    const LaunchRequest launch = readArguments(argc, argv);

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

    vandrel::AppEnvironment environment(
        executor, vandrel::AppEnvironment::Options{.readyFolder = vandrel::paths::readyResultsFolder(),
                                                   .socketPath = vandrel::BridgePaths::socketPath(),
                                                   .appVersion = VANDREL_VERSION});
    environment.start();
    (void)launch;

    const int status = QApplication::exec();
    environment.stop();
    ::close(stopSignals);
    return status;
}
