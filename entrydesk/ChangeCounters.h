#pragma once

#include <array>

namespace entrydesk {

// Decides whether the shown record may have been edited, from how often each
// entry control reported a change. The display of a record changes controls
// too; the baseline taken right after it records how many controls it
// changed once and how many more often, and a record counts as edited when
// those two numbers differ at the question. Owned by the main window.
struct ChangeCounters
{
    // One counter per entry control: the 42 fields' controls, the e-mail
    // field having two.
    static constexpr int ControlCount = 43;

    std::array<int, ControlCount> changeCounters{};
    int baselineOnes = 0;
    int baselineMany = 0;
    int checkOnes = 0;
    int checkMany = 0;

    void bump(int control) { ++changeCounters[static_cast<std::size_t>(control)]; }
    void setOne(int control) { changeCounters[static_cast<std::size_t>(control)] = 1; }

    // Adds the counts of counters at 1 and above 1 to the baseline.
    void takeBaseline();
    // Counts the counters into checkOnes and checkMany; true when the counts
    // differ from the baseline.
    bool checkAgainstBaseline();
    // All counters and counts back to 0.
    void clear();
};

} // namespace entrydesk
