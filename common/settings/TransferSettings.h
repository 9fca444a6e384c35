#pragma once

#include "platform/base/Result.h"

#include <QString>

// xwip.ini in the program folder, section [handnaming]: whether photos are
// sent to the transfer listener, and its address and port.
namespace common::settings {

struct TransferSettings
{
    bool open = false; // "1" in the file
    QString ip;
    QString port;

    friend bool operator==(const TransferSettings&, const TransferSettings&) = default;
};

// Each value as a 100-byte buffer holds it; missing values are empty.
TransferSettings readTransferSettings(const QString& path);

// Writes the three keys, keeping the file's other lines. Fails at the first
// key that cannot be written.
platform::Status writeTransferSettings(const QString& path, const TransferSettings& settings);

} // namespace common::settings
