#pragma once

#include <QJsonObject>
#include <QString>

namespace testsupport {

// What an independent reader (Debian's python3-xlrd, through
// tests/fixtures/sheetio/xls_dump.py) sees in an .xls workbook: an object
// with "sheets", each with "name", "selected", "rows", "cols", "cells" (row,
// col, type, value, format), "merged", "widths" and "heights". An empty
// object, and a test failure, when the reader refuses the file.
QJsonObject readWithXlrd(const QString& path);

// Only each sheet's "name", "rows", "cols" and "last" (the value of the last
// cell of the last row), for workbooks too big to list cell by cell.
QJsonObject summaryWithXlrd(const QString& path);

// The cell of a sheet object at (row, column); an empty object when missing.
QJsonObject xlrdCell(const QJsonObject& sheet, int row, int column);

} // namespace testsupport
