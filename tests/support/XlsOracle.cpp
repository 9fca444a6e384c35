/*
 * Runs a Python script on a workbook in a separate process and parses the JSON it prints. The two
 * readers differ only in the arguments they hand to runDump; xlrdCell then searches a sheet object
 * taken from the full listing.
 */
#include "XlsOracle.h"

#include "TestData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

QJsonObject runDump(const QStringList& arguments, const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{fixturePath(QStringLiteral("sheetio/xls_dump.py"))} + arguments + QStringList{path});
    // A failed start, a run over 60 seconds, a crash and a non-zero exit code all end in the same
    // test failure.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "xlrd refused " << path.toStdString() << ": " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

QJsonObject readWithXlrd(const QString& path)
{
    return runDump({}, path);
}

QJsonObject summaryWithXlrd(const QString& path)
{
    return runDump({QStringLiteral("--summary")}, path);
}

QJsonObject xlrdCell(const QJsonObject& sheet, int row, int column)
{
    // Scans in listed order, so the first match wins.
    for (const QJsonValue& cell : sheet.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject object = cell.toObject();
        if (object.value(QStringLiteral("row")).toInt() == row && object.value(QStringLiteral("col")).toInt() == column)
            return object;
    }
    return {};
}

} // namespace testsupport
