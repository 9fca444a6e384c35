#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Starting other programs, as the programs did with WinExec, ShellExecute and
// CreateProcess. Always with an argument list, never through a shell, so no
// value can change what is run. Code that starts programs receives a
// Launcher; production passes a SystemLauncher, tests a scripted one.
namespace platform::process {

// What to start: the program (an absolute path, or a bare name looked up in
// PATH; a relative path is refused), its arguments (without the program itself) and the folder it starts
// in (empty: the caller's).
struct Command
{
    QString program;
    QStringList arguments;
    QString workingDir;
};

// How a waited-for program ended.
struct RunOutcome
{
    bool timedOut = false; // killed because the time-out passed
    bool crashed = false;  // ended by a signal (the kill after a time-out included)
    int exitCode = -1;     // its exit status when it ended normally
};

// Waits without limit.
inline constexpr std::optional<std::chrono::milliseconds> NoTimeout = std::nullopt;

class Launcher
{
public:
    virtual ~Launcher() = default;

    // Starts the program and returns at once; it is not waited for and
    // leaves no zombie. Fails when the program cannot be started.
    virtual Status startDetached(const Command& command) = 0;

    // Starts the program and waits for it to end. With a time-out, a program
    // still running when it passes is killed (with every process it started
    // in its group) and the outcome says so. Fails only when it cannot be
    // started.
    virtual Result<RunOutcome> runAndWait(const Command& command, std::optional<std::chrono::milliseconds> timeout) = 0;

    // Opens a document (help page, data file) with the desktop's handler,
    // without waiting. A missing handler is an error for the caller to
    // report or ignore; never fatal.
    virtual Status openDocument(const QString& path) = 0;
};

} // namespace platform::process
