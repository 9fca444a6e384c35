#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

namespace sheetconv {

// The converter's command line: "?" spreadsheet path "?" table path. The
// spreadsheet path is the text between the first and the second "?", the
// table path everything behind the second "?". The arguments are joined with
// blanks first, so a path with blanks that a shell split up is whole again.
struct ConversionPaths
{
    QString spreadsheet;
    QString table;
};

constexpr int MaxPathBytes = 1023;

platform::Result<ConversionPaths> parseCommandLine(const QStringList& arguments);

} // namespace sheetconv
