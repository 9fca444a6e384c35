#pragma once

#include "Book.h"
#include "Sheet.h"

#include "platform/base/Result.h"

#include <QByteArray>

namespace platform::sheetio {

// The first sheet of a BIFF8 workbook (.xls, Excel 97 and later) from the
// bytes of its "Workbook" stream: shared strings across CONTINUE records,
// RK, MULRK, NUMBER, LABELSST, LABEL, BOOLERR and the cached results of
// FORMULA cells, dates recognised by their number format. An encrypted
// workbook is refused.
Result<Sheet> readBiffFirstSheet(const QByteArray& workbookStream);

// The first sheet of an .xls file's bytes (the compound file around the stream).
Result<Sheet> readXls(QByteArray fileBytes);

// Every worksheet of a BIFF8 workbook, with the cell formats, column widths,
// row heights and merged areas, and which sheet is active. Formulas keep
// their cached results; number formats are kept by index and code.
Result<Book> readBiffBook(const QByteArray& workbookStream);
Result<Book> readXlsBook(QByteArray fileBytes);

} // namespace platform::sheetio
