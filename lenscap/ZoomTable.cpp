/*
 * Turns a zoom input into a lens step by limiting it to the table's range and then walking one
 * column at a time. Inputs up to 4921 are answered by the first column, the rest by the second.
 */
#include "ZoomTable.h"

#include <array>
#include <cstddef>

namespace lenscap {

namespace {

// One lens step and the two inputs that give it: 2663 and 5619 both lead to step 1758.
struct ZoomRow
{
    int step;
    int firstInput;
    int secondInput;
};

// clang-format off
constexpr std::array<ZoomRow, 17> zoomTable = {{
    {1758, 2663, 5619}, {1899, 2751, 5805}, {2039, 2844, 6001}, {2180, 2944, 6212},
    {2320, 3052, 6440}, {2461, 3170, 6689}, {2601, 3298, 7959}, {2742, 3436, 7250},
    {2882, 3575, 7543}, {3022, 3745, 7902}, {3163, 3912, 8254}, {3303, 4079, 8607},
    {3444, 4243, 8953}, {3584, 4405, 9295}, {3725, 4578, 9660}, {3865, 4751, 10025},
    {4006, 4921, 10383},
}};
// clang-format on

constexpr int lowest = 2663, highest = 10383, firstColumnEnd = 4921, secondColumnStart = 5619;

} // namespace

uint16_t lensStepFor(uint16_t s)
{
    // Out of range, and the gap between the columns: the input value itself.
    if (s < lowest)
        return lowest;
    if (s > highest)
        return highest;
    if (s > firstColumnEnd && s < secondColumnStart)
        return firstColumnEnd;

    for (const int ZoomRow::*column : {&ZoomRow::firstInput, &ZoomRow::secondInput}) {
        for (std::size_t r = 0; r < zoomTable.size(); ++r) {
            const int key = zoomTable[r].*column;
            // The walk stops at the first key that is not below s, so the order of the rows
            // decides which pair is interpolated.
            if (s > key)
                continue;
            // The test for row 0 also keeps r - 1 below inside the table.
            if (s == key || r == 0)
                return static_cast<uint16_t>(zoomTable[r].step);
            const int previousKey = zoomTable[r - 1].*column;
            const int previousStep = zoomTable[r - 1].step;
            // Multiplying before dividing keeps the precision; the fraction is then dropped. For s
            // = 2700 the keys are 2663 and 2751: 1758 + 141 * 37 / 88 = 1817.
            const int step =
                previousStep + (zoomTable[r].step - previousStep) * (s - previousKey) / (key - previousKey);
            return static_cast<uint16_t>(step);
        }
    }
    return highest; // not reached: s <= highest ends the second column's walk
}

} // namespace lenscap
