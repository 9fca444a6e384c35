#pragma once

#include "platform/process/Launcher.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

// A Launcher for tests: starts nothing, records every call, and answers as
// the test scripted it. An action can stand in for the started program (make
// the file sheetconv would make, say). Safe to call from a job thread while
// the test reads the calls afterwards.
class ScriptedLauncher final : public platform::process::Launcher
{
public:
    enum class Kind
    {
        Detached,
        Waited,
        Opened,
    };

    struct Call
    {
        Kind kind;
        platform::process::Command command;               // Opened: program empty, arguments = {path}
        std::optional<std::chrono::milliseconds> timeout; // Waited only
    };

    // Every call so far, in order.
    std::vector<Call> calls() const;

    // Makes every following call fail with this message (an empty message
    // makes them succeed again).
    void setFailure(const QString& message);

    // What runAndWait reports (default: exit status 0).
    void setOutcome(const platform::process::RunOutcome& outcome);

    // Runs for each started or waited-for command, before the call returns.
    void setAction(std::function<void(const platform::process::Command&)> action);

    platform::Status startDetached(const platform::process::Command& command) override;
    platform::Result<platform::process::RunOutcome>
    runAndWait(const platform::process::Command& command, std::optional<std::chrono::milliseconds> timeout) override;
    platform::Status openDocument(const QString& path) override;

private:
    // Records the call; returns the scripted failure, if any, and the action.
    std::optional<platform::Error> record(Call call, std::function<void(const platform::process::Command&)>* action);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    QString m_failure;
    platform::process::RunOutcome m_outcome{false, false, 0};
    std::function<void(const platform::process::Command&)> m_action;
};

} // namespace testsupport
