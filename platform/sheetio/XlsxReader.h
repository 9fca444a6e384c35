#pragma once

#include "Sheet.h"
#include "platform/base/Result.h"

#include <QByteArray>

namespace platform::sheetio {

// The first sheet of an Office Open XML workbook (.xlsx): shared and inline
// strings, numbers, booleans, errors, cached formula results, and dates
// recognised by the cell's style.
Result<Sheet> readXlsx(QByteArray fileBytes);

} // namespace platform::sheetio
