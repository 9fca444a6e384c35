#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

// Roster dates are texts ("2010-01-15", "2010/1/5 08:00:00"). The sheet
// printer and the entry program rewrite their separators before showing or
// parsing them. Plain functions, any thread.
namespace common::roster {

// Rewrites a date of the form four-digit year, separator, month of one or two
// digits, separator, day, so that both separators become `separator`; the
// text keeps its length. Returns false, leaving `out` untouched, for an empty
// text or separator, or when the first eight characters hold no digit.
// Texts of another form come out mangled (eight digits without separators
// become year, separator, two digits, separator), as the programs always did.
bool FormatDate(const QString& text, const QString& separator, QString& out);

// The system's short date text ("yyyy/MM/dd", whatever the machine's locale).
QString shortDateText(const QDate& date);

// A date and time as the programs write it into the roster (entry and print
// times): short date, a blank and the long time "H:mm:ss"; the date alone at
// exactly midnight.
QString dateTimeText(const QDateTime& time);

// False for an empty text; otherwise true with the number of characters '0'
// to '9' in `count`.
bool CountDigits(QStringView text, int& count);

} // namespace common::roster
