/*
 * Carries a record between a roster row and IDINFORMATION, and holds the text rules around that.
 * ReadRecord fills the fields from a query row and saveStatement turns them back into one UPDATE,
 * both walking the field indexes in order. oversizeValue is the check to run before such a save,
 * since it names the field that does not fit. ParseDate reads date texts strictly, and statusText
 * and currentNumberOf write and read back the same status line.
 */
#include "RecordRules.h"

#include "platform/db/Query.h"
#include "platform/gbk/Gbk.h"

#include <QRegularExpression>
#include <QStringList>

namespace entrydesk {

platform::Result<IDINFORMATION> ReadRecord(const platform::db::Query& query)
{
    IDINFORMATION record;
    for (int field = 0; field < ReadFieldCount; ++field) {
        const QString column = readColumnName(field);
        // Columns are looked up by name, so their order in the query does not matter and further
        // columns do no harm.
        const int index = query.fieldIndex(column);
        if (index < 0)
            return platform::makeError(QStringLiteral("the record has no column \"%1\"").arg(column));
        // Trimming comes first, so "(null)" with blanks around it is also read as empty.
        QString text = query.value(index).toString().trimmed();
        if (text == u"(null)")
            text.clear();
        record[field] = text;
    }
    return record;
}

namespace {

// A whole number of decimal digits only, as the date parts are written.
std::optional<int> number(QStringView text)
{
    // Four digits at most keep the value far from overflow. "08" gives 8, while "+5" and "-1" fail
    // the digit test below, though toInt would take them.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

std::optional<QTime> parseTime(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    // Seconds left out stay 0: "8:30" becomes 8:30:00. "8:30:" has three parts, the last one
    // empty, and is refused.
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto value = number(parts[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const QTime time(values[0], values[1], values[2]);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace

std::optional<QDateTime> ParseDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The text is already trimmed, so a blank found here has something after it. "2021/3/5 8:30"
    // splits into "2021/3/5" and "8:30"; further blanks between the two are trimmed away.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QStringView datePart = QStringView(trimmed).first(blank < 0 ? trimmed.size() : blank);
    const QList<QStringView> parts = datePart.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto year = number(parts[0]);
    const auto month = number(parts[1]);
    const auto day = number(parts[2]);
    if (!year || !month || !day || *year < 1)
        return std::nullopt;
    // QDate knows the length of each month, so 2021/2/29 is refused and 2020/2/29 accepted.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (blank >= 0) {
        const auto parsed = parseTime(QStringView(trimmed).sliced(blank + 1).trimmed());
        if (!parsed)
            return std::nullopt;
        time = *parsed;
    }
    return QDateTime(date, time);
}

platform::Result<Statement>
saveStatement(const RosterDatabase& database, const QString& tableName, const IDINFORMATION& record, int id)
{
    const auto table = database.quotedTable(tableName);
    if (!table)
        return table.error();
    const auto columns = database.columns(tableName);
    if (!columns)
        return columns.error();
    // Finds the catalog's spelling without regard to case: "SHI" matches a column "shi", and that
    // spelling is what gets quoted.
    const auto quotedColumn = [&](const QString& name) -> platform::Result<QString> {
        for (const platform::db::Column& column : *columns) {
            if (column.name.compare(name, Qt::CaseInsensitive) == 0)
                return database.quote(column.name);
        }
        return platform::makeError(
            QStringLiteral("the column \"%1\" does not exist in the table \"%2\"").arg(name, tableName));
    };

    QStringList assignments;
    Statement statement;
    for (int field = 0; field < IDINFORMATION::FieldCount; ++field) {
        const auto column = quotedColumn(writeColumnName(field));
        if (!column)
            return column.error();
        // Each placeholder and its value are appended in the same pass; the two lists must stay in
        // step because binding goes by position.
        assignments.append(*column + QStringLiteral("=?"));
        statement.values.append(record[field]);
    }
    const auto idColumn = quotedColumn(QStringLiteral("id"));
    if (!idColumn)
        return idColumn.error();
    statement.sql = QStringLiteral("update %1 set %2 where %3=?").arg(*table, assignments.join(u", "), *idColumn);
    // The id belongs to the last placeholder, in the where clause, so it follows the 43 field
    // values.
    statement.values.append(id);
    return statement;
}

std::optional<OversizeValue>
oversizeValue(RosterDatabase& database, const QString& tableName, const IDINFORMATION& record)
{
    if (database.connection().provider() != platform::db::Provider::Dbf)
        return std::nullopt;
    const auto columns = database.columns(tableName);
    if (!columns)
        return std::nullopt; // the save reports it
    static const QRegularExpression characterType(QStringLiteral("^CHARACTER\\((\\d+)\\)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (int field = 0; field < IDINFORMATION::FieldCount; ++field) {
        const QString name = writeColumnName(field);
        for (const platform::db::Column& column : *columns) {
            if (column.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // A column of any other declared type does not match and is passed over. With
            // CHARACTER(20), eleven Chinese characters make 22 GBK bytes and are reported as 22
            // against 20, though they are only eleven characters.
            const QRegularExpressionMatch width = characterType.match(column.declaredType.trimmed());
            const qsizetype bytes = platform::gbk::byteLength(record[field]);
            if (width.hasMatch() && bytes > width.captured(1).toInt())
                return OversizeValue{field, bytes, width.captured(1).toInt()};
        }
    }
    return std::nullopt;
}

QString statusText(const QString& scope, int id)
{
    const QString trimmed = scope.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("  录入范围：无     当前编号：%1").arg(id);
    return QStringLiteral("  录入范围：%1    当前编号：%2").arg(trimmed).arg(id);
}

QString currentNumberOf(const QString& statusLine)
{
    // From "录入范围：当前    当前编号：12" the first pass leaves "当前    当前编号：12" and the second "12". The
    // colon is the full-width one that statusText writes.
    QString rest = statusLine.trimmed();
    for (int i = 0; i < 2; ++i) {
        const qsizetype colon = rest.indexOf(QStringLiteral("："));
        if (colon >= 0)
            rest = rest.sliced(colon + 1);
    }
    return rest.trimmed();
}

} // namespace entrydesk
