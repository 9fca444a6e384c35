/*
 * Reads the whole file into memory, picks the reader by content first and by name last, and puts
 * the path in front of a reader's error.
 */
#include "Workbook.h"

#include "BiffReader.h"
#include "CompoundFile.h"
#include "CsvReader.h"
#include "XlsxReader.h"
#include "ZipArchive.h"

#include <QFile>

namespace platform::sheetio {

Result<Sheet> readFirstSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    QByteArray data = file.readAll();
    // readAll() returns whatever it got, so a failed read shows only here.
    if (file.error() != QFileDevice::NoError)
        return makeError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));

    Result<Sheet> sheet = makeError(QString());
    // Signatures come before the name, so a workbook renamed to .csv is still read as a workbook.
    if (CompoundFile::hasSignature(data))
        sheet = readXls(std::move(data));
    else if (ZipArchive::hasSignature(data))
        sheet = readXlsx(std::move(data));
    else if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        sheet = readCsv(data);
    else
        return makeError(QStringLiteral("%1 is not a spreadsheet").arg(path));
    if (!sheet)
        return makeError(QStringLiteral("%1: %2").arg(path, sheet.error().message));
    return sheet;
}

} // namespace platform::sheetio
