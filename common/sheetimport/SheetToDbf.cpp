/*
 * Converts a sheet in two passes, so that a bad header or value is found before a file is created.
 * The first row becomes a list of columns, and the remaining rows widen those columns to fit their
 * values. The table is then built under a part name from that list, filled row by row, and renamed
 * over temp.dbf. Errors travel back as results, and each failure after the create step removes the
 * part.
 */
#include "SheetToDbf.h"

#include "platform/dbf/DbfTable.h"
#include "platform/gbk/Gbk.h"
#include "platform/sheetio/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace common::sheetimport {

using platform::Error;
using platform::Result;
using platform::sheetio::Sheet;

namespace {

// Ties a table field to its source: sheetColumn is the 1-based position in the sheet, not the
// index among the fields, so skipped headers do not shift later values.
struct Column
{
    int sheetColumn = 0;
    QString name;
    int width = MinFieldWidth;
};

// Gives the code Failed to each error except a declined header cut, which lets a caller tell a
// refusal by the operator from a real failure.
Error failure(const QString& message)
{
    return Error{Failed, message};
}

bool isPlainName(const QString& name)
{
    for (const QChar c : name) {
        // Characters beyond ASCII pass here; headerColumns leaves them to the GBK check.
        if (c.unicode() >= 128)
            continue;
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    }
    return !name.isEmpty();
}

Result<std::vector<Column>> headerColumns(const Sheet& sheet, const Options& options)
{
    std::vector<Column> columns;
    QSet<QString> taken; // case-folded names already given to a field
    for (int k = 1; k <= sheet.columnCount(); ++k) {
        QString name = sheet.text(1, k);
        // Trimming serves only this test. The name itself keeps its blanks, so a header with a
        // trailing space is refused by isPlainName.
        if (name.trimmed().isEmpty())
            continue;
        // Tested before a column is added, so exactly MaxFieldCount named columns still pass, and
        // empty headers do not count.
        if (static_cast<int>(columns.size()) == platform::dbf::MaxFieldCount)
            return failure(
                QStringLiteral("电子表格的列名超过%1个，数据表最多只能有%1个字段").arg(platform::dbf::MaxFieldCount));
        if (!isPlainName(name))
            return failure(
                QStringLiteral("列名\"%1\"含有字段名不能使用的字符（只能用字母、数字、下划线和汉字）").arg(name));
        if (!platform::gbk::canEncode(name))
            return failure(QStringLiteral("列名\"%1\"含有GBK编码不能表示的字符").arg(name));
        if (platform::gbk::byteLength(name) > MaxFieldNameBytes) {
            if (options.acceptLongHeader && !options.acceptLongHeader(name))
                return Error{Cancelled, QStringLiteral("列名\"%1\"太长，转换已取消").arg(name)};
            name = platform::gbk::cutText(name, MaxFieldNameBytes);
        }
        // Duplicates are looked for after the cut, because cutting can create them: "Department1"
        // and "Department2" both become "Department". A set that does not grow on insert already
        // held the name.
        const qsizetype before = taken.size();
        taken.insert(name.toCaseFolded());
        if (taken.size() == before)
            return failure(QStringLiteral("有两列的字段名相同：\"%1\"").arg(name));
        columns.push_back(Column{k, name, MinFieldWidth});
    }
    if (columns.empty())
        return failure(QStringLiteral("电子表格的第一行没有列名"));
    return columns;
}

bool isBlankRow(const Sheet& sheet, int row, const std::vector<Column>& columns)
{
    // Looks only at columns that became fields, so a row whose sole text stands under an empty
    // header counts as blank.
    for (const Column& c : columns) {
        if (!sheet.text(row, c.sheetColumn).trimmed().isEmpty())
            return false;
    }
    return true;
}

// Checks every value against the code page and sizes the fields before
// anything is written.
platform::Status measureValues(const Sheet& sheet, std::vector<Column>& columns)
{
    // Row 1 holds the headers. Rows of mere spaces are measured too, although convertSheet later
    // skips them.
    for (int row = 2; row <= sheet.rowCount(); ++row) {
        for (Column& c : columns) {
            const QString value = sheet.text(row, c.sheetColumn);
            if (value.isEmpty())
                continue;
            auto bytes = platform::gbk::toGbk(value);
            if (!bytes)
                return failure(QStringLiteral("第%1行\"%2\"列的数据含有GBK编码不能表示的字符").arg(row).arg(c.name));
            // The limit counts GBK bytes, not characters: 127 Chinese characters of two bytes each
            // make 254 and fit, 128 make 256 and stop the conversion.
            if (bytes->size() > MaxFieldWidth)
                return failure(
                    QStringLiteral("第%1行\"%2\"列的数据超过%3字节").arg(row).arg(c.name).arg(MaxFieldWidth));
            // The width starts at 50 and only grows: values of 30 and 60 bytes give a field of 60.
            c.width = std::max(c.width, static_cast<int>(bytes->size()));
        }
    }
    return platform::success();
}

QString partPath(const QString& target)
{
    // Staying in the target's folder keeps the final rename within one directory. The process id
    // separates programs converting at the same time; within one process, conversions to the same
    // folder share this name and must not overlap.
    return target + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
}

void removePart(const QString& part)
{
    QFile::remove(part);
}

} // namespace

QString tablePathFor(const QString& dbfPath)
{
    return QFileInfo(dbfPath).dir().filePath(QStringLiteral("temp.dbf"));
}

Result<Summary> convertSheet(const Sheet& sheet, const QString& dbfPath, const Options& options)
{
    auto header = headerColumns(sheet, options);
    if (!header)
        return header.error();
    std::vector<Column> columns = std::move(header.value());
    // Must run before the field list is built, since it sets the final widths in columns.
    if (auto measured = measureValues(sheet, columns); !measured)
        return measured.error();

    QList<platform::dbf::FieldDef> fields;
    for (const Column& c : columns) {
        platform::dbf::FieldDef f;
        f.name = c.name;
        f.type = 'C';
        f.length = c.width;
        fields.append(f);
    }

    Summary summary;
    summary.tablePath = tablePathFor(dbfPath);
    summary.fieldCount = static_cast<int>(columns.size());
    const QString part = partPath(summary.tablePath);
    if (auto created = platform::dbf::Table::create(part, fields); !created) {
        removePart(part);
        return failure(QStringLiteral("不能建立数据表：") + created.error().message);
    }

    {
        // The table object lives only in this block, so it is gone before the part is renamed.
        auto table = platform::dbf::Table::open(part);
        if (!table) {
            removePart(part);
            return failure(QStringLiteral("不能打开新建的数据表：") + table.error().message);
        }
        const int rows = sheet.rowCount();
        for (int row = 2; row <= rows; ++row) {
            // Called for blank rows too. With 4 rows in the sheet the calls give 0, 25 and 50; row
            // - 2 is always less than rows, so 100 is not reached.
            if (options.progress)
                options.progress((row - 2) * 100 / rows);
            if (isBlankRow(sheet, row, columns))
                continue;
            QVariantList values;
            values.reserve(static_cast<qsizetype>(columns.size()));
            // Values follow the order of columns, the same order in which the fields were defined.
            for (const Column& c : columns)
                values.append(sheet.text(row, c.sheetColumn));
            if (auto appended = table.value()->append(values); !appended) {
                // The table is released first, so that the part is not removed while this object
                // still holds it.
                table.value().reset();
                removePart(part);
                return failure(QStringLiteral("第%1行数据不能写入：%2").arg(row).arg(appended.error().message));
            }
            ++summary.recordCount;
        }
    }

    // rename() replaces the old table in one step: readers see the old
    // table or the new one, never a half-written file.
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(summary.tablePath);
    if (std::rename(from.constData(), to.constData()) != 0) {
        // The reason is taken before removePart, whose own system calls may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        removePart(part);
        return failure(QStringLiteral("不能替换%1：%2").arg(summary.tablePath, reason));
    }
    return summary;
}

Result<Summary> convertSpreadsheet(const QString& spreadsheetPath, const QString& dbfPath, const Options& options)
{
    auto sheet = platform::sheetio::readFirstSheet(spreadsheetPath);
    if (!sheet)
        return failure(QStringLiteral("不能读取电子表格：") + sheet.error().message);
    // Errors from convertSheet pass through unchanged, so Cancelled still reaches the caller.
    return convertSheet(sheet.value(), dbfPath, options);
}

} // namespace common::sheetimport
