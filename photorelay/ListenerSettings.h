#pragma once

#include "common/transfer/TransferProtocol.h"

#include <QString>

#include <cstdint>

namespace photorelay {

// The listener's settings, section [listener] of photorelay.ini in its program
// folder. A missing file or key means the default.
struct ListenerSettings
{
    QString address = QStringLiteral("127.0.0.1");                       // Address: the one local IPv4 address bound
    quint16 port = 9080;                                                 // Port (0: any free port)
    std::int64_t maxPhotoBytes = common::transfer::DefaultMaxPhotoBytes; // MaxPhotoBytes
    // RequestTimeoutMs: the time a peer has to send its whole request, and
    // again to take the reply; a slow peer is cut off when it runs out.
    int requestTimeoutMs = 30000;
    int pauseMs = 5000;       // PauseMs: the pause after the reply, connection still open
    int maxConnections = 600; // MaxConnections: served at once; one more is closed at once
    // MaxConnectionsPerAddress: served at once for one peer address, so that
    // one peer cannot take every slot; one more from it is closed at once.
    int maxConnectionsPerAddress = 60;
    // MaxBufferedBytes: the request bytes all connections together may hold;
    // a connection whose bytes would pass it is closed without a reply.
    std::int64_t maxBufferedBytes = 64 * 1024 * 1024;
};

// Reads section [listener] of the settings file; a missing file, key or a
// value outside its range gives the default.
ListenerSettings readListenerSettings(const QString& iniPath);

} // namespace photorelay
