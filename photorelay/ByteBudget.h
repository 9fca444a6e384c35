#pragma once

#include <cstdint>
#include <mutex>

namespace photorelay {

// A bound on the bytes that all connections together hold for requests they
// are still receiving or carrying out. Each connection takes its bytes through
// a Lease as they arrive and gives them back when done with them. Thread-safe;
// owned by the listener and shared by its connection threads.
class ByteBudget
{
public:
    explicit ByteBudget(std::int64_t limit)
        : m_limit(limit)
    {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // What one connection holds of the budget; gives it back when destroyed.
    class Lease
    {
    public:
        explicit Lease(ByteBudget& budget)
            : m_budget(budget)
        {}
        ~Lease() { release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Takes `bytes` more; false, taking nothing, when the budget cannot hold them.
        bool take(std::int64_t bytes);
        void release();

    private:
        ByteBudget& m_budget;
        std::int64_t m_held = 0;
    };

private:
    std::mutex m_lock;
    const std::int64_t m_limit;
    std::int64_t m_used = 0;
};

} // namespace photorelay
