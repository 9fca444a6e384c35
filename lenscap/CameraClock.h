#pragma once

#include <QDateTime>

#include <cstdint>

namespace lenscap {

// The camera clock's count for a local date and time: quarter seconds since
// 1 January 1001, 00:00, on the proleptic Gregorian calendar (48 bits).
uint64_t cameraClockCount(const QDateTime& local);

} // namespace lenscap
