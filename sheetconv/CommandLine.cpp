/*
 * Turns the program's arguments into two non-empty paths, or into an error whose message the
 * window shows unchanged.
 */
#include "CommandLine.h"

namespace sheetconv {

platform::Result<ConversionPaths> parseCommandLine(const QStringList& arguments)
{
    const QString line = arguments.join(QLatin1Char(' '));
    const qsizetype first = line.indexOf(QLatin1Char('?'));
    const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char('?'), first + 1);
    if (second < 0)
        return platform::makeError(QStringLiteral("命令行应为：sheetconv ?电子表格文件?数据表文件"));
    // With "?a.xls?b.dbf", first is 0 and second is 6, so mid(1, 5) gives "a.xls" and mid(7) gives
    // "b.dbf".
    ConversionPaths paths{line.mid(first + 1, second - first - 1), line.mid(second + 1)};
    if (paths.spreadsheet.isEmpty() || paths.table.isEmpty())
        return platform::makeError(QStringLiteral("命令行缺少电子表格文件或数据表文件"));
    for (const QString* path : {&paths.spreadsheet, &paths.table}) {
        if (path->toUtf8().size() > MaxPathBytes)
            return platform::makeError(QStringLiteral("路径超过%1字节：%2").arg(MaxPathBytes).arg(*path));
    }
    return paths;
}

} // namespace sheetconv
