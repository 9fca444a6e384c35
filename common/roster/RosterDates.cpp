/*
 * Rewrites date separators by character position, without parsing the date, and writes dates and
 * times in fixed patterns.
 */
#include "RosterDates.h"

#include <algorithm>

namespace common::roster {

namespace {

// The string routines the programs were written with: positions past the end
// insert at the end and delete nothing.
void insertAt(QString& text, qsizetype index, const QString& what)
{
    text.insert(std::min(index, text.size()), what);
}

void deleteAt(QString& text, qsizetype index)
{
    if (index < text.size())
        text.remove(index, 1);
}

} // namespace

bool FormatDate(const QString& text, const QString& separator, QString& out)
{
    if (text.isEmpty() || separator.isEmpty())
        return false;
    QString date = text;
    // With "-", "2010/1/5" becomes "2010-1/5" after the first two steps and "2010-1/-5" after the
    // third. The old second separator now stands beside the new one, before or after it depending
    // on the length of the month.
    insertAt(date, 4, separator);
    deleteAt(date, 5);
    insertAt(date, 7, separator);
    int digits = 0;
    if (!CountDigits(date.first(std::min<qsizetype>(8, date.size())).trimmed(), digits) || digits == 0)
        return false;
    // Six digits among the first eight characters mean a two-digit month, as in "2010-01-/15",
    // where the old separator is at 8. With a one-digit month there are five, and it is at 6.
    deleteAt(date, digits == 6 ? 8 : 6);
    // Set only on success, and last, so `out` may be the same string as `text`.
    out = date;
    return true;
}

bool CountDigits(QStringView text, int& count)
{
    if (text.isEmpty())
        return false;
    count = static_cast<int>(std::count_if(
        text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }));
    return true;
}

QString shortDateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

QString dateTimeText(const QDateTime& time)
{
    const QString date = shortDateText(time.date());
    // Milliseconds count here: half a second past midnight is still written with "0:00:00".
    if (time.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + time.time().toString(QStringLiteral("H:mm:ss"));
}

} // namespace common::roster
