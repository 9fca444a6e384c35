#pragma once

#include <QByteArray>
#include <QString>

namespace platform::sheetio {

// A compound file (version 3, 512-byte sectors) holding one stream under the
// root storage, as .xls workbooks are stored. A stream shorter than the
// mini-stream cutoff is padded with zero bytes up to it, so that it lives in
// ordinary sectors (readers of workbooks stop at the end records).
QByteArray writeCompoundFile(const QString& streamName, QByteArray stream);

} // namespace platform::sheetio
