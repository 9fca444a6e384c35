/*
 * Wraps one connected socket in blocking reads and writes that carry no time limit. Progress
 * depends on another thread: setDeadline publishes a time and runs the callback, and shutdown,
 * called from outside, makes a blocked recv, send or poll return. The descriptor stays open until
 * the destructor, so a cut-off connection still has a valid m_fd for the thread using it.
 */
#include "TcpConnection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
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
    // Read errno before anything else; the string work below may overwrite it.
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
        // send may take only part: of 10 bytes it may accept 4, and the next pass offers the 6
        // from offset 4.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastSocketError(QStringLiteral("send"));
        sent += n;
    }
    return platform::success();
}

void TcpConnection::waitWhilePeerStays(std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    char chunk[ReadChunk];
    for (;;) {
        // Rounded up, so 0.4 ms left polls for 1 ms; rounding down would give 0 and return early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
        const int ready =
            ::poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
        if (ready == 0)
            return;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Readable: the peer's end of the stream, an error, or bytes nobody
        // asked for, which are dropped.
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // An interrupted or empty read goes round again with the time left recomputed, so the
        // total wait doesn't grow.
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return;
    }
}

void TcpConnection::setDeadline(std::uint64_t deadline)
{
    // Stored before the callback, so that whoever it wakes reads the new deadline.
    m_deadline = deadline;
    if (m_deadlineChanged)
        m_deadlineChanged();
}

void TcpConnection::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace photorelay
