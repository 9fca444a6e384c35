#pragma once

#include "Sheet.h"

#include <QString>
#include <QStringView>

// How cell values become text, one rule for every workbook format:
// - text stays exactly as stored;
// - a whole number below 10^15 in magnitude is written with all its digits
//   ("18", "-3", "110101199001"), other numbers in the general form with 15
//   significant digits ("1.5", "0.1", "1.23456789012346E+17"), as the
//   spreadsheet itself shows them;
// - a number stored as an integer literal (xlsx writers that keep 18-digit
//   identity numbers exact) keeps every digit;
// - dates become "yyyy/MM/dd", with " H:mm:ss" when they carry a time of day,
//   and a time alone "H:mm:ss";
// - booleans become "True" or "False"; errors their code ("#N/A").
namespace platform::sheetio {

QString numberText(double value);

// Serial day number of the 1900 system (with its phantom 29 February 1900) or
// of the 1904 system, as text.
QString dateText(double serial, bool date1904);

// A number format string or built-in format index that shows dates or times.
bool isDateFormat(int builtInIndex);
bool isDateFormat(QStringView formatCode);

Cell numberCell(double value, bool isDate, bool date1904);
Cell textCell(QString text);
Cell boolCell(bool value);
Cell errorCell(QString code);

// The spreadsheet's text of an error code as BIFF stores it (0x07 is "#DIV/0!").
QString biffErrorText(int code);

} // namespace platform::sheetio
