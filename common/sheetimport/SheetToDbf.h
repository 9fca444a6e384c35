#pragma once

#include "platform/base/Result.h"
#include "platform/sheetio/Sheet.h"

#include <QString>

#include <functional>

// Turns the first sheet of a spreadsheet roster into the FoxPro free table
// `temp` that the programs open as a roster. One core for the converter
// program and for the main program's own refresh, with the rules that lose
// no data:
// - one Character field per non-empty header cell, in sheet order, named by
//   the header; the values of a column stay under their own header (a column
//   with an empty header is left out, and the columns behind it do not move);
// - a header is a plain name (letters, digits, "_", Chinese characters):
//   field names can only ever stand as names;
// - a header longer than the 10 bytes a field name holds is cut to 10 bytes
//   (on a character boundary) when the caller agrees;
// - one record per data row that holds a non-blank cell, every value the
//   cell's text exactly, blanks, quotes and line ends included;
// - fields are 50 bytes wide, wider where a value needs it (up to 254);
//   a longer value, or text the GBK code page cannot hold, stops the
//   conversion with a message naming the cell: nothing is ever cut silently;
// - the table is written beside the target under a private name and renamed
//   over it only when complete, so a failed conversion leaves the old file
//   exactly as it was.
namespace common::sheetimport {

constexpr int MinFieldWidth = 50;
constexpr int MaxFieldWidth = 254;
constexpr int MaxFieldNameBytes = 10;

enum ErrorCode
{
    Failed = 1,
    Cancelled = 2, // the operator refused to have a long header cut
};

struct Options
{
    // Asked for each header longer than a field name may be; true cuts it to
    // 10 bytes, false stops the conversion. Unset: cut without asking.
    std::function<bool(const QString& header)> acceptLongHeader;
    // Percent done (0..99) before each data row.
    std::function<void(int percent)> progress;
};

struct Summary
{
    QString tablePath;
    int fieldCount = 0;
    int recordCount = 0;
};

// The table is always named "temp": it is written as temp.dbf in the folder
// of `dbfPath`, whatever file name that path gives.
platform::Result<Summary> convertSheet(const platform::sheetio::Sheet& sheet, const QString& dbfPath, const Options& options = {});

// Reads the first sheet of the spreadsheet file, then converts it.
platform::Result<Summary> convertSpreadsheet(const QString& spreadsheetPath, const QString& dbfPath, const Options& options = {});

// The table file a conversion to `dbfPath` writes.
QString tablePathFor(const QString& dbfPath);

} // namespace common::sheetimport
