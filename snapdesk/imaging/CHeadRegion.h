#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace snapdesk::imaging {

// A holder of head-region lists: three lists of rectangles with room for ten
// each and eight counters, all empty. The main window keeps one for as long
// as it lives; nothing fills or reads it yet.
class CHeadRegion
{
public:
    struct Item
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    static constexpr int kListCount = 3;
    static constexpr int kInitialRoom = 10;

    CHeadRegion();
    virtual ~CHeadRegion();

    const std::vector<Item>& list(int index) const { return m_lists.at(static_cast<size_t>(index)); }
    const std::array<int, 8>& values() const { return m_values; }
    int growth() const { return m_growth; }

private:
    std::array<int, 8> m_values{};
    std::array<std::vector<Item>, kListCount> m_lists;
    int m_growth = kInitialRoom;
};

} // namespace snapdesk::imaging
