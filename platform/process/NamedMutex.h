#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringView>

// A named mutex between processes, as the programs that must not run twice
// used one: a lock file per name in the system temp folder, locked with
// flock while the object lives. The lock goes with the process, so a program
// that crashes frees its name. Names are per user, like the session-local
// names of Windows.
namespace platform::process {

class NamedMutex
{
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the name without waiting. When another holder (in this or
    // another process) has it, the object is returned without owning it:
    // owned() is false, as with a mutex that "already exists".
    static Result<NamedMutex> acquire(QStringView name);

    // True when some holder has the name now.
    static bool exists(QStringView name);

    bool owned() const { return m_fd >= 0; }

    // Gives the name up now.
    void release();

    // The lock file that stands for the name.
    static QString lockPath(QStringView name);

private:
    int m_fd = -1;
};

} // namespace platform::process
