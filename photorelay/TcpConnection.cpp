#include "TcpConnection.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace photorelay {

namespace {

// The most taken from the socket at once; the bytes are copied out, so a
// connection holds only what has arrived.
constexpr size_t ReadChunk = 16 * 1024;

} // namespace

platform::Error lastSocketError(const QString& what)
{
    const int code = errno;
    return platform::makeError(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))), code);
}

TcpConnection::TcpConnection(int fd, QString peerAddress, std::function<void()> deadlineChanged)
    : m_fd(fd)
    , m_peerAddress(std::move(peerAddress))
    , m_deadlineChanged(std::move(deadlineChanged))
{}

TcpConnection::~TcpConnection()
{
    ::close(m_fd);
}

platform::Result<QByteArray> TcpConnection::readSome()
{
    char chunk[ReadChunk];
    ssize_t got = 0;
    do {
        got = ::recv(m_fd, chunk, sizeof chunk, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return lastSocketError(QStringLiteral("recv"));
    return QByteArray(chunk, got);
}

platform::Status TcpConnection::writeAll(QByteArrayView bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastSocketError(QStringLiteral("send"));
        sent += n;
    }
    return platform::success();
}

void TcpConnection::setDeadline(std::uint64_t deadline)
{
    m_deadline = deadline;
    if (m_deadlineChanged)
        m_deadlineChanged();
}

void TcpConnection::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace photorelay
