#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringView>

#include <chrono>

namespace platform::process {
class Launcher;
}

// Small rules of the roster commands of the main window, free of widgets.
namespace snapdesk {

// True when a spreadsheet header holds a character that cannot stand in a
// roster column name: a space, "+", "-", "*", "(", ")" or ".".
bool CheckExcelHeader(QStringView header);

// True when a header cell of the spreadsheet's first sheet fails
// CheckExcelHeader. A spreadsheet that cannot be read has no header to
// reject: the conversion then reports it.
bool spreadsheetHeaderRejected(const QString& path);

// The LIKE pattern that finds `text` anywhere in a value, with "\" as the
// escape character: "%", "_" and "\" in the text match only themselves.
QString containsPattern(QStringView text);

// The photo file a search text names when no roster is open: the folder
// (trimmed) + the text as typed, with ".jpg" added unless the trimmed text
// already ends in a dot and a three-letter extension.
QString searchedPhotoPath(const QString& folder, const QString& searchText);

// How long the converter may take before it is stopped; it may wait for the
// operator's answer about long headers.
constexpr std::chrono::minutes SheetConverterTimeout{10};

// Runs the converter program of the program folder on the spreadsheet,
// writing the conversion table at `dbfPath`, and waits for it. Succeeds only
// when the converter ended by itself with exit status 0: then, and only then,
// the table holds the spreadsheet.
platform::Status runSheetConverter(platform::process::Launcher& launcher,
                                   const QString& spreadsheetPath,
                                   const QString& dbfPath,
                                   std::chrono::milliseconds timeout = SheetConverterTimeout);

} // namespace snapdesk
