#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace photorelay {

// The error of the last failed socket call (errno), named after what was tried.
platform::Error lastSocketError(const QString& what);

// One accepted TCP connection, served by blocking calls on its own thread.
// Owns the socket and closes it when destroyed. shutdown() may be called from
// another thread to end a blocked read, which is how the server stops.
class TcpConnection
{
public:
    TcpConnection(int fd, QString peerAddress);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Waits up to timeoutMs for bytes and returns those that came (at most
    // maxBytes). An empty result means the peer has closed its side; a wait
    // that times out or a failed read is an error.
    platform::Result<QByteArray> readSome(int timeoutMs, qsizetype maxBytes = 64 * 1024);

    // Writes every byte; a peer that has gone is an error, never a signal.
    platform::Status writeAll(QByteArrayView bytes);

    // Ends both directions; a blocked read returns at once.
    void shutdown();

    // The peer's IPv4 address as dotted text.
    const QString& peerAddress() const { return m_peerAddress; }

private:
    int m_fd;
    QString m_peerAddress;
};

} // namespace photorelay
