/*
 * Compares two tallies of the change counters, those at exactly 1 and those above 1, with the
 * tallies stored as a baseline.
 */
#include "ChangeCounters.h"

#include <algorithm>

namespace entrydesk {

namespace {

int countOnes(const std::array<int, ChangeCounters::ControlCount>& counters)
{
    return static_cast<int>(std::count(counters.begin(), counters.end(), 1));
}

int countMany(const std::array<int, ChangeCounters::ControlCount>& counters)
{
    return static_cast<int>(std::count_if(counters.begin(), counters.end(), [](int n) { return n > 1; }));
}

} // namespace

void ChangeCounters::takeBaseline()
{
    // Adds to the old baseline, so clear() has to come before a fresh one.
    baselineOnes += countOnes(changeCounters);
    baselineMany += countMany(changeCounters);
}

bool ChangeCounters::checkAgainstBaseline()
{
    checkOnes = countOnes(changeCounters);
    checkMany = countMany(changeCounters);
    // Example: a control going from 1 to 2 lowers the first tally and raises the second.
    return checkOnes != baselineOnes || checkMany != baselineMany;
}

void ChangeCounters::clear()
{
    changeCounters.fill(0);
    baselineOnes = 0;
    baselineMany = 0;
    checkOnes = 0;
    checkMany = 0;
}

} // namespace entrydesk
