#pragma once

#include <cstdint>

namespace lenscap {

// The lens step for the zoom chip value s (position x 22 + 2700), by the
// camera's 17-row zoom table: exact keys give their row's step, values
// between two keys of a column are interpolated. The table's second column
// is not monotonic (row 6 holds 7959, above row 7's 7250); the walk takes the
// rows as they stand, as the camera's own software did.
uint16_t lensStepFor(uint16_t s);

} // namespace lenscap
