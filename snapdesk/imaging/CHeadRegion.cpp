/*
 * Reserves room in each rectangle list up front; the lists stay empty.
 */
#include "CHeadRegion.h"

namespace snapdesk::imaging {

CHeadRegion::CHeadRegion()
{
    for (std::vector<Item>& items : m_lists)
        items.reserve(kInitialRoom);
}

CHeadRegion::~CHeadRegion() = default;

} // namespace snapdesk::imaging
