/*
 * Stands in for a process launcher: each request is recorded and answered from what the test has
 * set, and no process is started. The three launch methods pass through record(), which stores the
 * call and yields either the scripted failure or the action to run. One mutex guards the shared
 * state.
 */
#include "ScriptedLauncher.h"

namespace testsupport {

using platform::process::Command;
using platform::process::RunOutcome;

std::vector<ScriptedLauncher::Call> ScriptedLauncher::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

void ScriptedLauncher::setFailure(const QString& message)
{
    const std::lock_guard lock(m_mutex);
    m_failure = message;
}

void ScriptedLauncher::setOutcome(const RunOutcome& outcome)
{
    const std::lock_guard lock(m_mutex);
    m_outcome = outcome;
}

void ScriptedLauncher::setAction(std::function<void(const Command&)> action)
{
    const std::lock_guard lock(m_mutex);
    m_action = std::move(action);
}

std::optional<platform::Error> ScriptedLauncher::record(Call call, std::function<void(const Command&)>* action)
{
    const std::lock_guard lock(m_mutex);
    // Stored before the failure check, so refused calls also appear in calls().
    m_calls.push_back(std::move(call));
    if (!m_failure.isEmpty())
        return platform::makeError(m_failure);
    if (action)
        *action = m_action;
    return std::nullopt;
}

platform::Status ScriptedLauncher::startDetached(const Command& command)
{
    std::function<void(const Command&)> action;
    if (auto failure = record(Call{Kind::Detached, command, std::nullopt}, &action))
        return *failure;
    // The action runs on a copy, after record() has released the mutex, so it may itself use
    // calls() or the setters.
    if (action)
        action(command);
    return platform::success();
}

platform::Result<RunOutcome> ScriptedLauncher::runAndWait(const Command& command,
                                                          std::optional<std::chrono::milliseconds> timeout)
{
    std::function<void(const Command&)> action;
    if (auto failure = record(Call{Kind::Waited, command, timeout}, &action))
        return *failure;
    if (action)
        action(command);
    // Read after the action, so an outcome set by the action applies to this same run.
    const std::lock_guard lock(m_mutex);
    return m_outcome;
}

platform::Status ScriptedLauncher::openDocument(const QString& path)
{
    if (auto failure = record(Call{Kind::Opened, Command{{}, {path}, {}}, std::nullopt}, nullptr))
        return *failure;
    return platform::success();
}

} // namespace testsupport
