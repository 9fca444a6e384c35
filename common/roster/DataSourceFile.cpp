/*
 * Moves the data-source settings between disk and a list of lines, and picks the file roster out
 * of such a list by line number. Reading and writing treat the file as a whole, so a caller that
 * changes one setting passes all lines back. Failures travel as error results and nothing is shown
 * to the user here.
 */
#include "DataSourceFile.h"

#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"

#include <QFileInfo>

namespace common::roster {

QString dataSourceSettingsPath()
{
    return platform::paths::inProgramDir(u"dispPic/xwdata.ini");
}

platform::Result<QStringList> readDataSourceLines(const QString& path)
{
    const QFileInfo info(path);
    // A missing file passes this test, so that its error comes from the read.
    if (info.exists() && info.size() > MaxDataSourceFileSize)
        return platform::makeError(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MaxDataSourceFileSize));
    auto bytes = platform::textfile::readBytes(path);
    if (!bytes)
        return bytes.error();
    // The size may have changed between the look and the read.
    if (bytes->size() > MaxDataSourceFileSize)
        return platform::makeError(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MaxDataSourceFileSize));
    return platform::textfile::splitLines(*bytes);
}

platform::Status writeDataSourceLines(const QString& path, const QStringList& lines)
{
    // Encoding comes first: a line that fails here leaves the old file in place.
    auto bytes = platform::textfile::joinLines(lines);
    if (!bytes)
        return bytes.error();
    return platform::textfile::replacePrivateFile(path, *bytes);
}

platform::Result<FileRoster> fileRosterOf(const QStringList& lines)
{
    if (platform::textfile::lineAt(lines, LineSourceKind) != SourceKindFile)
        return platform::makeError(QStringLiteral("the data-source settings name no data file"));
    return FileRoster{platform::textfile::lineAt(lines, LineConnection), platform::textfile::lineAt(lines, LineTable)};
}

} // namespace common::roster
