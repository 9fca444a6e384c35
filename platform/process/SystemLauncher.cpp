#include "SystemLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace platform::process {

namespace {

using Clock = std::chrono::steady_clock;

// Everything the child needs, made before fork: after fork only
// async-signal-safe calls may run.
struct PreparedCommand
{
    QByteArray program;
    QByteArray workingDir;
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
};

Result<PreparedCommand> prepare(const Command& command)
{
    if (command.program.isEmpty())
        return makeError(QStringLiteral("start: no program given"));
    QString program = command.program;
    // A relative path would be taken from the working folder the child
    // changes to; only absolute paths and bare names are accepted.
    if (program.contains(u'/') && !program.startsWith(u'/'))
        return makeError(QStringLiteral("start %1: the program path is not absolute").arg(command.program), EINVAL);
    if (!program.contains(u'/')) {
        program = QStandardPaths::findExecutable(command.program);
        if (program.isEmpty())
            return makeError(QStringLiteral("start %1: the program was not found").arg(command.program), ENOENT);
    }
    PreparedCommand prepared;
    prepared.program = QFile::encodeName(program);
    prepared.workingDir = QFile::encodeName(command.workingDir);
    prepared.storage.push_back(prepared.program);
    for (const QString& argument : command.arguments)
        prepared.storage.push_back(QFile::encodeName(argument));
    for (QByteArray& item : prepared.storage)
        prepared.argv.push_back(item.data());
    prepared.argv.push_back(nullptr);
    return prepared;
}

Error startError(const Command& command, int err)
{
    return makeError(QStringLiteral("start %1: %2").arg(command.program, qt_error_string(err)), err);
}

void writeErrno(int fd, int err)
{
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &err, sizeof err);
}

// Runs in the child after fork; never returns. A detached program gets no
// standard input, as a program started from a window has none.
[[noreturn]] void execChild(const PreparedCommand& prepared, int errorPipe, bool detached)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // No descriptor of ours (a lock file, a socket) may live on in the child.
    if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
        for (int fd = 3; fd < 1024; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (detached) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null > 0) {
            ::dup2(null, 0);
            ::close(null);
        }
    }
    if (!prepared.workingDir.isEmpty() && ::chdir(prepared.workingDir.constData()) != 0) {
        writeErrno(errorPipe, errno);
        ::_exit(127);
    }
    ::execv(prepared.program.constData(), prepared.argv.data());
    writeErrno(errorPipe, errno);
    ::_exit(127);
}

// The errno the child reported before exec, or 0 once exec closed the pipe.
int readChildErrno(int fd)
{
    int err = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &err, sizeof err);
        if (got < 0 && errno == EINTR)
            continue;
        return got == static_cast<ssize_t>(sizeof err) ? err : 0;
    }
}

pid_t waitFor(pid_t pid, int* status)
{
    for (;;) {
        const pid_t done = ::waitpid(pid, status, 0);
        if (done >= 0 || errno != EINTR)
            return done;
    }
}

RunOutcome outcomeOf(int status, bool timedOut)
{
    RunOutcome outcome;
    outcome.timedOut = timedOut;
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else
        outcome.crashed = true;
    return outcome;
}

// Waits until the child ends or the deadline passes; true when it ended.
bool waitUntil(pid_t pid, Clock::time_point deadline)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0)
                ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60000)));
        } else {
            // Kernels without pidfd: look again shortly.
            const timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return true;
}

struct Started
{
    pid_t pid;
    int err; // what the child reported before exec, or 0
};

// Forks a child that runs `child` with the write end of a close-on-exec pipe
// (it must exec or _exit), then reads from the pipe until exec closes it.
template <typename Child> Result<Started> forkReporting(const Command& command, bool ownGroup, const Child& child)
{
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return startError(command, errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return startError(command, err);
    }
    if (pid == 0) {
        ::close(errorPipe[0]);
        child(errorPipe[1]);
        ::_exit(127);
    }
    if (ownGroup)
        ::setpgid(pid, pid);
    ::close(errorPipe[1]);
    const int err = readChildErrno(errorPipe[0]);
    ::close(errorPipe[0]);
    return Started{pid, err};
}

} // namespace

SystemLauncher::SystemLauncher(QString opener)
    : m_opener(std::move(opener))
{}

Status SystemLauncher::startDetached(const Command& command)
{
    const Result<PreparedCommand> prepared = prepare(command);
    if (!prepared)
        return prepared.error();
    // Fork twice: the middle child ends at once and is reaped here, so the
    // program becomes a child of init and never a zombie of ours.
    const Result<Started> middle = forkReporting(command, false, [&](int errorPipe) {
        ::setsid();
        // _Fork: the middle child of a threaded program may make only
        // async-signal-safe calls, and fork runs the libraries' handlers.
        const pid_t program = ::_Fork();
        if (program == 0)
            execChild(*prepared, errorPipe, true);
        if (program < 0)
            writeErrno(errorPipe, errno);
        ::_exit(0);
    });
    if (!middle)
        return middle.error();
    int status = 0;
    waitFor(middle->pid, &status);
    if (middle->err != 0)
        return startError(command, middle->err);
    return success();
}

Result<RunOutcome> SystemLauncher::runAndWait(const Command& command, std::optional<std::chrono::milliseconds> timeout)
{
    const Result<PreparedCommand> prepared = prepare(command);
    if (!prepared)
        return prepared.error();
    // A group of its own, so that a time-out also ends what it started.
    const Result<Started> started = forkReporting(command, true, [&](int errorPipe) {
        ::setpgid(0, 0);
        execChild(*prepared, errorPipe, false);
    });
    if (!started)
        return started.error();
    const pid_t pid = started->pid;
    int status = 0;
    if (started->err != 0) {
        waitFor(pid, &status);
        return startError(command, started->err);
    }
    bool timedOut = false;
    if (timeout && !waitUntil(pid, Clock::now() + *timeout)) {
        timedOut = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    if (waitFor(pid, &status) < 0)
        return makeError(QStringLiteral("wait for %1: %2").arg(command.program, qt_error_string(errno)), errno);
    return outcomeOf(status, timedOut);
}

Status SystemLauncher::openDocument(const QString& path)
{
    if (!QFileInfo::exists(path))
        return makeError(QStringLiteral("open %1: the file does not exist").arg(path), ENOENT);
    const Status started = startDetached(Command{m_opener, {path}, {}});
    if (!started)
        return makeError(QStringLiteral("open %1: no program to open it with (%2)").arg(path, started.error().message),
                         started.error().code);
    return success();
}

} // namespace platform::process
