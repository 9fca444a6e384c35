#include "NamedMutex.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::process {

namespace {

// Opens the lock file; refuses one that is not a plain file of this user, so
// that a link or a file planted by someone else is never locked or written.
Result<int> openLockFile(const QString& path, bool create)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0)
        return paths::fileError(u"open the lock file", path, errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return makeError(QStringLiteral("the lock file %1 is not a file of this user").arg(path), EPERM);
    }
    return fd;
}

} // namespace

NamedMutex::~NamedMutex()
{
    release();
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

QString NamedMutex::lockPath(QStringView name)
{
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name.toString()));
    return QDir::tempPath() + QStringLiteral("/xw-mutex-%1-%2.lock").arg(::geteuid()).arg(encoded);
}

Result<NamedMutex> NamedMutex::acquire(QStringView name)
{
    const QString path = lockPath(name);
    const Result<int> fd = openLockFile(path, true);
    if (!fd)
        return fd.error();
    NamedMutex mutex;
    while (::flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(*fd);
        if (err == EWOULDBLOCK)
            return mutex;
        return paths::fileError(u"lock", path, err);
    }
    mutex.m_fd = *fd;
    return mutex;
}

bool NamedMutex::exists(QStringView name)
{
    const Result<int> fd = openLockFile(lockPath(name), false);
    if (!fd)
        return false;
    // A shared lock conflicts only with a holder's exclusive one.
    int result = 0;
    do {
        result = ::flock(*fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(*fd);
    return held;
}

void NamedMutex::release()
{
    // Closing the descriptor drops the lock. The file stays: removing it
    // would let two holders lock two different files of the same name.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace platform::process
