#include "TcpConnection.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace photorelay {

platform::Error lastSocketError(const QString& what)
{
    const int code = errno;
    return platform::makeError(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))), code);
}

TcpConnection::TcpConnection(int fd, QString peerAddress)
    : m_fd(fd)
    , m_peerAddress(std::move(peerAddress))
{}

TcpConnection::~TcpConnection()
{
    ::close(m_fd);
}

platform::Result<QByteArray> TcpConnection::readSome(int timeoutMs, qsizetype maxBytes)
{
    pollfd p{m_fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return lastSocketError(QStringLiteral("poll"));
    if (ready == 0)
        return platform::makeError(QStringLiteral("no data within %1 ms").arg(timeoutMs), ETIMEDOUT);
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    ssize_t got = 0;
    do {
        got = ::recv(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return lastSocketError(QStringLiteral("recv"));
    bytes.truncate(got);
    return bytes;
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

void TcpConnection::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace photorelay
