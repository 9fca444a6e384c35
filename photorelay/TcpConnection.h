#pragma once

#include "platform/base/Result.h"
#include "platform/clock/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace photorelay {

// The error of the last failed socket call (errno), named after what was tried.
platform::Error lastSocketError(const QString& what);

// One accepted TCP connection, served by blocking calls on its own thread.
// Owns the socket and closes it when destroyed. Its reads and writes wait
// without a limit of their own: the server watches the connection's deadline
// and cuts the connection off once the deadline passes, as it does when it
// stops, which ends a blocked call at once.
class TcpConnection
{
public:
    // deadlineChanged runs on the serving thread whenever a deadline is set,
    // so that the server looks at the deadlines again.
    TcpConnection(int fd, QString peerAddress, std::function<void()> deadlineChanged = {});
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Waits for bytes and returns those that came. An empty result means the
    // peer has closed its side or the connection was cut off.
    platform::Result<QByteArray> readSome();

    // Writes every byte; a peer that has gone is an error, never a signal.
    platform::Status writeAll(QByteArrayView bytes);

    // The time, on the server's clock, by which what is under way must be
    // done; platform::clock::noDeadline lifts the limit.
    void setDeadline(std::uint64_t deadline);
    std::uint64_t deadline() const { return m_deadline.load(); }

    // Waits until the peer closes its side, the connection is cut off or
    // `wait` has passed, whichever comes first. Bytes the peer sends meanwhile
    // are read and dropped.
    void waitWhilePeerStays(std::chrono::milliseconds wait);

    // Ends both directions; a blocked read or write returns at once.
    void shutdown();

    // The peer's IPv4 address as dotted text.
    const QString& peerAddress() const { return m_peerAddress; }

private:
    int m_fd;
    QString m_peerAddress;
    std::function<void()> m_deadlineChanged;
    std::atomic<std::uint64_t> m_deadline = platform::clock::noDeadline;
};

} // namespace photorelay
