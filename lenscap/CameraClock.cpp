/*
 * Builds a 48-bit count from a date's elapsed days and its time of day, taking the fields as they
 * stand with no time zone conversion.
 */
#include "CameraClock.h"

namespace lenscap {

namespace {

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

uint64_t cameraClockCount(const QDateTime& local)
{
    static constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const QDate date = local.date();
    const QTime time = local.time();

    const int64_t a = date.year() - 1001;
    int64_t days = 365 * a + a / 4 - a / 100 + a / 400;
    // Only finished months count: 1 March of a leap year adds 31 + 29 = 60 days.
    for (int m = 1; m < date.month(); ++m)
        days += monthDays[m - 1] + (m == 2 && isLeapYear(date.year()) ? 1 : 0);
    days += date.day() - 1;

    const int64_t seconds = days * 86400 + time.hour() * 3600 + time.minute() * 60 + time.second();
    return static_cast<uint64_t>(seconds / 4) & 0xFFFFFFFFFFFFull;
}

} // namespace lenscap
