// The camera bridge's pure rules: the zoom table and the camera clock.
#include "lenscap/CameraClock.h"
#include "lenscap/ZoomTable.h"

#include <gtest/gtest.h>

namespace {

struct ZoomCase
{
    uint16_t s;
    uint16_t step;
};

// clang-format off
const ZoomCase zoomCases[] = {
    {2600, 2663},   // below the table: the lowest input value itself
    {2663, 1758},   // exactly row 0's first input
    {2700, 1817},   // between rows 0 and 1
    {3052, 2320},   // exactly row 4's first input
    {4900, 3988},   // between rows 15 and 16
    {4921, 4006},   // the first column's last key
    {4922, 4921},   // between the columns: the first column's end
    {5618, 4921},
    {5619, 1758},   // the second column's first key
    {6000, 2038},   // between rows 1 and 2 of the second column
    {6440, 2320},   // exactly row 4's second input
    {7300, 2461 + (2601 - 2461) * (7300 - 6689) / (7959 - 6689)}, // row 6's 7959 is met before row 7's 7250
    {8000, 3022 + (3163 - 3022) * (8000 - 7902) / (8254 - 7902)},
    {10383, 4006},
    {10384, 10383}, // above the table: the highest input value itself
};
// clang-format on

TEST(ZoomTable, MapsChipValuesToLensSteps)
{
    for (const ZoomCase& c : zoomCases)
        EXPECT_EQ(lenscap::lensStepFor(c.s), c.step) << "s = " << c.s;
}

struct ClockCase
{
    QDateTime local;
    uint64_t count;
};

TEST(CameraClock, CountsQuarterSecondsSinceTheYear1001)
{
    const ClockCase cases[] = {
        {QDateTime(QDate(1001, 1, 1), QTime(0, 0)), 0},
        {QDateTime(QDate(1001, 1, 2), QTime(0, 0)), 21600},
        {QDateTime(QDate(1001, 1, 1), QTime(0, 0, 7)), 1},       // seconds are cut to whole quarters of the count
        {QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 8071971300}, // after a leap day
        {QDateTime(QDate(2023, 3, 1), QTime(9, 0)), 8071971300 - 366 * 21600}, // the year before has no leap day
    };
    for (const ClockCase& c : cases)
        EXPECT_EQ(lenscap::cameraClockCount(c.local), c.count) << c.local.toString(Qt::ISODate).toStdString();
}

} // namespace
