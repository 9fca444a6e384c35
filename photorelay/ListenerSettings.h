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
    int readTimeoutMs = 30000; // ReadTimeoutMs: the longest wait for the next request bytes
    int pauseMs = 5000;        // PauseMs: the pause after the reply, connection still open
};

// Reads section [listener] of the settings file; a missing file, key or a
// value outside its range gives the default.
ListenerSettings readListenerSettings(const QString& iniPath);

} // namespace photorelay
