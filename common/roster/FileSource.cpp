/*
 * Turns the path of a chosen roster file into a connection string, choosing the provider by the
 * file's extension. The path is only taken apart as text and the disk is never touched, so a file
 * that does not exist gets a source too. Values from outside pass through connectionValue before
 * they join a string.
 */
#include "FileSource.h"

#include <algorithm>

namespace common::roster {

namespace {

qsizetype lastSeparator(QStringView path)
{
    // Either kind of slash counts, whichever comes later; with neither the result is -1, which the
    // callers rely on.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

QString folderOf(QStringView path)
{
    const qsizetype cut = lastSeparator(path);
    if (cut < 0)
        return QString();
    if (cut == 0)
        return path.first(1).toString();
    QString folder = path.first(cut).toString();
    // A drive of a path written on Windows keeps its backslash ("C:\").
    if (folder.size() == 2 && folder.at(1) == QLatin1Char(':'))
        folder += path.at(cut);
    return folder;
}

QString baseNameOf(QStringView path)
{
    // Without a separator this is -1 + 1 = 0, the whole path. Only the last dot cuts: "a.b.xls"
    // gives "a.b".
    QStringView name = path.sliced(lastSeparator(path) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.first(dot);
    return name.toString();
}

QString connectionValue(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
                       !value.contains(QLatin1Char('\'')) && value.trimmed() == value;
    if (plain)
        return value;
    // For example a;b"c becomes "a;b""c".
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString foxProConnectionString(const QString& folder)
{
    return QStringLiteral("Provider=VFPOLEDB;Data Source=") + connectionValue(folder) +
           QStringLiteral(";Password=\"\";Collating Sequence=\"\"");
}

FileSource fileSourceFor(const QString& path, const QString& programDir)
{
    FileSource source;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name is no extension: in "/data.d/roster" the dot is at 5 and the last
    // separator at 7, so the source stays empty.
    if (dot < 0 || dot < lastSeparator(path))
        return source;
    source.extension = path.sliced(dot + 1).toLower();
    source.fileType = source.extension == u"xlsx" ? QStringLiteral("xls") : source.extension;

    const QString& ext = source.extension;
    if (ext == u"dbf") {
        source.connectionString = foxProConnectionString(folderOf(path));
        source.tableText = baseNameOf(path);
    } else if (ext == u"mdb") {
        source.connectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                                  connectionValue(path) + QStringLiteral(";Persist Security Info=False");
    } else if (ext == u"accdb") {
        source.connectionString = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") +
                                  connectionValue(path) + QStringLiteral(";Persist Security Info=False");
    } else if (ext == u"xls" || ext == u"xlsx") {
        // The connection goes to the program folder, where the conversion table lies, while the
        // table text still shows the spreadsheet's own name.
        source.connectionString = foxProConnectionString(programDir);
        source.tableText = baseNameOf(path);
        source.spreadsheet = true;
    } else if (ext == u"gdb") {
        source.connectionString =
            QStringLiteral("Provider=IBOLE.Provider.v4;Persist Security Info=False;Data Source=") +
            connectionValue(path);
    }
    // An unknown extension arrives here with its extension and file type set but no connection
    // string.
    return source;
}

} // namespace common::roster
