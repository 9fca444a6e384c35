#pragma once

#include "Book.h"

#include "platform/base/Result.h"

#include <QString>

namespace platform::sheetio {

// A whole .xls workbook from a file (Excel 97 and later).
Result<Book> loadXlsBook(const QString& path);

// Writes the book as an .xls workbook. The file is replaced in one piece: a
// failure leaves any old file as it was.
Status saveXlsBook(const Book& book, const QString& path);

} // namespace platform::sheetio
