#pragma once

#include "Sheet.h"
#include "platform/base/Result.h"

#include <QString>

namespace platform::sheetio {

// The first sheet of a spreadsheet file, whatever its format: an .xls
// workbook, an .xlsx workbook (told apart by their contents, not their
// names) or a comma-separated text file (by its ".csv" name).
Result<Sheet> readFirstSheet(const QString& path);

} // namespace platform::sheetio
