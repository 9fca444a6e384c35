/*
 * Checks spreadsheet headers, builds search patterns and photo paths, and runs the external
 * converter. The functions keep no state between calls; the converter's several ways of failing
 * are folded into one Status with a readable message.
 */
#include "RosterRules.h"

#include "platform/paths/Paths.h"
#include "platform/process/Launcher.h"
#include "platform/sheetio/Workbook.h"

namespace snapdesk {

bool CheckExcelHeader(QStringView header)
{
    for (const QChar c : header) {
        switch (c.unicode()) {
        case u' ':
        case u'+':
        case u'-':
        case u'*':
        case u'(':
        case u')':
        case u'.':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool spreadsheetHeaderRejected(const QString& path)
{
    const auto sheet = platform::sheetio::readFirstSheet(path);
    if (!sheet)
        return false;
    // Sheet rows and columns count from 1, and row 1 is the header. One bad cell rejects the
    // sheet.
    for (int column = 1; column <= sheet->columnCount(); ++column) {
        if (CheckExcelHeader(sheet->text(1, column)))
            return true;
    }
    return false;
}

QString containsPattern(QStringView text)
{
    QString pattern = QStringLiteral("%");
    for (const QChar c : text) {
        // The backslash is escaped as well, or it would swallow the character after it. The text
        // 50%_a becomes %50\%\_a%. The statement using the pattern must declare the backslash as
        // its escape character, as RosterSource::searchRoster does.
        if (c == u'%' || c == u'_' || c == u'\\')
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

QString searchedPhotoPath(const QString& folder, const QString& searchText)
{
    const QString trimmed = searchText.trimmed();
    // The size test keeps the index from going negative. "a12.jpg" has its dot at index 3 of 7 and
    // stays as it is; "1001" has "1" at index 0 and becomes "1001.jpg".
    const bool hasExtension = trimmed.size() >= 4 && trimmed.at(trimmed.size() - 4) == u'.';
    return folder.trimmed() + searchText + (hasExtension ? QString() : QStringLiteral(".jpg"));
}

platform::Status runSheetConverter(platform::process::Launcher& launcher,
                                   const QString& spreadsheetPath,
                                   const QString& dbfPath,
                                   std::chrono::milliseconds timeout)
{
    // Both paths travel in one argument, each led by "?", a character Windows file names cannot
    // contain: ?C:\in.xls?C:\out.dbf.
    const platform::process::Command command{platform::paths::executablePath(u"sheetconv.exe"),
                                             {QLatin1Char('?') + spreadsheetPath + QLatin1Char('?') + dbfPath},
                                             platform::paths::programDir()};
    auto outcome = launcher.runAndWait(command, timeout);
    if (!outcome)
        return outcome.error();
    // The exit status is looked at last, since it tells something about the conversion only when
    // the process ended by itself.
    if (outcome->timedOut)
        return platform::makeError(QStringLiteral("the converter did not finish in time and was stopped"));
    if (outcome->crashed)
        return platform::makeError(QStringLiteral("the converter ended abnormally"));
    if (outcome->exitCode != 0)
        return platform::makeError(QStringLiteral("the converter failed with status %1").arg(outcome->exitCode));
    return platform::success();
}

} // namespace snapdesk
