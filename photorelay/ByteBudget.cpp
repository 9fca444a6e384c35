/*
 * Counts each lease's bytes in the shared total under one lock, so that check and change are one
 * step.
 */
#include "ByteBudget.h"

namespace photorelay {

bool ByteBudget::Lease::take(std::int64_t bytes)
{
    std::lock_guard guard(m_budget.m_lock);
    if (bytes > m_budget.m_limit - m_budget.m_used)
        return false;
    m_budget.m_used += bytes;
    m_held += bytes;
    return true;
}

void ByteBudget::Lease::release()
{
    std::lock_guard guard(m_budget.m_lock);
    m_budget.m_used -= m_held;
    // Zeroing lets the destructor follow an explicit release without giving bytes back twice.
    m_held = 0;
}

} // namespace photorelay
