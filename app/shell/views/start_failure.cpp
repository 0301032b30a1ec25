/*
 * Turns a start that can't go on, or that was handed over, into one sentence and an exit status.
 * reportStartFailure gets its sentence from startFailureMessage, logs it, and builds a
 * QApplication just for the box once canShowBox agrees, because the toolkit ends the process when
 * its display can't be reached. Display faults and handed-over starts need no toolkit: they write
 * a line to standard error or standard output and return 1 or 0.
 */
#include "app/shell/views/start_failure.h"

#include <pwd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/views/shell_view_texts.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

const log::Logger logger("app");

// Looks up the effective user, the same id startFailureMessage compares with the folder's owner.
// Without a passwd entry it gives the literal $USER, which a shell expands by itself.
QString userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString("$USER");
}

// The path as it can be pasted into a shell.
QString quoted(const std::filesystem::path& path) {
    QString text = QString::fromStdString(path.string());
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: /tmp/it's becomes '/tmp/it'\''s'.
    text.replace("'", "'\\''");
    return "'" + text + "'";
}

// Whether a box can be shown: not offscreen, and on a display that can be reached, else that is
// said too.
bool canShowBox(int argc, char** argv) {
    const std::string_view platform = std::getenv("QT_QPA_PLATFORM") != nullptr ? std::getenv("QT_QPA_PLATFORM") : "";
    if (platform == "offscreen" || platform == "minimal") return false;
    // Skips the program's name, so argc must be at least 1.
    const DisplaySettings settings = DisplaySettings::ofThisProcess(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<DisplayFault> fault = displayFault(settings)) {
        reportDisplayFault(*fault);
        return false;
    }
    return true;
}

}  // namespace

QString startFailureMessage(const SingleInstance::Failed& failed) {
    using Cause = SingleInstance::Failed::Cause;
    const QString path = QString::fromStdString(failed.where.string());
    if (failed.cause == Cause::otherSession) {
        // Without a known display the sentence has no place for a name, so a different text is
        // used rather than an empty argument.
        if (failed.runningDisplay.empty()) return shellViewTexts::runsInAnotherSessionSomewhere();
        return shellViewTexts::runsInAnotherSession().arg(QString::fromStdString(failed.runningDisplay));
    }
    if (failed.cause == Cause::unreachable) {
        // A pid of 0 or below names no process, so the sentence leaves the number out.
        if (failed.runningPid <= 0) return shellViewTexts::runningCopyDoesNotAnswerUnknown();
        return shellViewTexts::runningCopyDoesNotAnswer().arg(failed.runningPid);
    }
    if (failed.cause == Cause::folder && failed.error == std::errc::permission_denied) {
        struct stat status {};
        // stat follows links, so the owner compared is that of the folder a link leads to. If stat
        // fails, or the folder is the user's own, the general sentence at the end is used.
        if (::stat(failed.where.c_str(), &status) == 0 && status.st_uid != ::geteuid()) {
            return shellViewTexts::folderOfAnotherUser().arg(path, userName(), quoted(failed.where));
        }
    }
    struct stat standing {};
    if (failed.cause == Cause::folder && failed.error == std::errc::not_a_directory &&
        ::lstat(failed.where.c_str(), &standing) == 0 && S_ISREG(standing.st_mode)) {
        // lstat looks at the name itself, so a link to a file doesn't count as a file here. When a
        // parent of the path is the file, lstat fails as well, and the general sentence follows.
        return shellViewTexts::folderIsAFile().arg(path);
    }
    // The two values go in through one arg call: chained calls would replace a "%2" that happens
    // to stand in the path.
    return shellViewTexts::pathUnusable().arg(path, QString::fromStdString(failed.error.message()));
}

int reportStartFailure(const SingleInstance::Failed& failed, int argc, char** argv, int stopSignals) {
    const QString message = startFailureMessage(failed);
    // Logged before the display is checked, so the reason is kept where no box can be shown.
    logger.error("can't start: " + message.toStdString());
    if (!canShowBox(argc, argv)) return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vandrel");
    // Declared before the notifier, whose handler refers to it, so the notifier is destroyed
    // first.
    QMessageBox box(QMessageBox::Critical, shellViewTexts::vandrel(), shellViewTexts::cantStart());
    box.setInformativeText(message);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stop signals are blocked and read from a descriptor: a logout or Ctrl+C ends the box.
    QSocketNotifier stop(stopSignals, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &box, [&box, stopSignals] {
        signalfd_siginfo received{};
        // Takes the signal off the descriptor, which would otherwise stay readable and fire the
        // notifier again. The result doesn't matter, as the box closes either way.
        [[maybe_unused]] const ssize_t got = ::read(stopSignals, &received, sizeof received);
        logger.info("stop requested by signal");
        box.reject();
    });
    box.exec();
    return 1;
}

QString displayFaultMessage(const DisplayFault& fault) {
    using Kind = DisplayFault::Kind;
    // The name comes from the environment: one line, whatever it holds.
    const QString display = QString::fromStdString(log::untrusted(fault.display, 60));
    // Under Wayland a missing runtime folder has its own sentence; the other kinds are told as a
    // server that isn't there.
    if (fault.protocol == DisplayFault::Protocol::wayland) {
        if (fault.kind == Kind::noRuntimeFolder) return shellViewTexts::waylandNoRuntimeFolder().arg(display);
        return shellViewTexts::waylandNoServer().arg(display);
    }
    // There is no default, so a compiler can point out a kind added later. The two kinds that
    // break share the sentence after the switch.
    switch (fault.kind) {
        case Kind::notNamed: return shellViewTexts::displayNotNamed();
        case Kind::badName: return shellViewTexts::displayBadName().arg(display);
        case Kind::noScreen: return shellViewTexts::displayNoScreen().arg(display);
        case Kind::noServer:
        case Kind::noRuntimeFolder: break;
    }
    return shellViewTexts::displayNoServer().arg(display);
}

int reportDisplayFault(const DisplayFault& fault) {
    const std::string line = displayFaultMessage(fault).toStdString() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

int reportHandedOver(const LaunchRequest& request) {
    // Opening again is tested before emptiness, so a request that is both is told as brought
    // forward.
    const QString said = request.isOpenAgain() ? shellViewTexts::broughtForward()
                         : request.isEmpty()   ? shellViewTexts::runningAlready()
                                               : shellViewTexts::openedInRunningCopy();
    const std::string line = said.toStdString() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Pushes the line out now, as standard output may be buffered when it is a pipe or a file.
    std::fflush(stdout);
    return 0;
}

}  // namespace vandrel
