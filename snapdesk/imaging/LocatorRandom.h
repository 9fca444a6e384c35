#pragma once

#include <cstdint>

namespace snapdesk::imaging {

// The face search's random source: a 32-bit linear congruential generator
// whose draws are bits 16 to 30 of the new state (0 … 32767). It is seeded
// with a fixed value on its first use, so a search is repeatable: the same
// calls in the same order draw the same values in every run of the program.
// Owned by one FaceLocator; one thread at a time.
class LocatorRandom
{
public:
    static constexpr uint32_t kSeed = 4711;
    static constexpr int kMax = 32767;

    // Seeds on the first draw: the state becomes the seed and one value is
    // drawn and discarded.
    void SeedRandom()
    {
        if (m_seeded)
            return;
        m_seeded = true;
        m_state = kSeed;
        draw();
    }

    // The next raw value, 0 … 32767.
    int next()
    {
        SeedRandom();
        return draw();
    }

    // a … b, both ends included.
    int RandomInt(int a, int b) { return a + next() % (b - a + 1); }
    // a … b, both ends possible.
    double RandomReal(double a, double b) { return a + next() * (1.0 / kMax) * (b - a); }
    bool RandomChance(double p) { return RandomReal(0, 1) < p; }

private:
    int draw()
    {
        m_state = m_state * 22695477u + 1u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

    uint32_t m_state = 0;
    bool m_seeded = false;
};

} // namespace snapdesk::imaging
