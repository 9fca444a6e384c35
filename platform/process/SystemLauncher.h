#pragma once

#include "Launcher.h"

namespace platform::process {

// The real launcher: fork and exec with argument lists. Documents open with
// the opener program, "xdg-open" unless another is given. Stateless; any
// thread may use it.
class SystemLauncher final : public Launcher
{
public:
    explicit SystemLauncher(QString opener = QStringLiteral("xdg-open"));

    Status startDetached(const Command& command) override;
    Result<RunOutcome> runAndWait(const Command& command, std::optional<std::chrono::milliseconds> timeout) override;
    Status openDocument(const QString& path) override;

private:
    QString m_opener;
};

} // namespace platform::process
