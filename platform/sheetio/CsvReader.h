#pragma once

#include "Sheet.h"
#include "platform/base/Result.h"

#include <QByteArray>

namespace platform::sheetio {

// A comma-separated file as a sheet: fields quoted with double quotes
// (doubled inside), line ends LF or CR LF, quoted fields may hold line ends.
// The text is UTF-8 when it has a byte-order mark or is valid UTF-8, else GBK
// (what spreadsheets on Chinese Windows write). Every value is text, kept
// exactly as written.
Result<Sheet> readCsv(const QByteArray& fileBytes);

} // namespace platform::sheetio
