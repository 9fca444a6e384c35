#pragma once

#include "Book.h"

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>

namespace platform::sheetio {

// The most characters a cell text and a sheet name may hold in a .xls workbook.
inline constexpr int MaxCellTextLength = 32767;
inline constexpr int MaxSheetNameLength = 31;
inline constexpr int MaxFontNameLength = 31;

// Whether the .xls format can hold this sheet name: 1 to 31 characters, none
// of : \ / ? * [ ].
bool isValidSheetName(const QString& name);

// The "Workbook" stream (BIFF8) of a book: every sheet with its cells (texts
// in the shared string table, numbers, logical values and errors, formatted
// blanks), cell formats, column widths, row heights and merged areas, and
// the active sheet. A book the format cannot hold (no sheet, a bad or
// repeated sheet name, a text that is too long) is refused.
Result<QByteArray> writeBiffBook(const Book& book);

// The bytes of an .xls file holding the book.
Result<QByteArray> writeXlsBook(const Book& book);

} // namespace platform::sheetio
