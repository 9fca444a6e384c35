/*
 * Stores what was last read from the camera and hands out copies. A property id becomes an array
 * slot by a search in a fixed table; ids outside it are ignored on writing and give 0 or an empty
 * list on reading. Single values are atomic words read without the lock, while the lists, the
 * product name and the focus data go through one mutex.
 */
#include "CameraModel.h"

#include <algorithm>
#include <array>

namespace shutterlink {

namespace {

// clang-format off
constexpr std::array<uint32_t, 14> ValueIds = {
    property::SaveTo, property::ImageQuality, property::WhiteBalance, property::PictureStyle,
    property::AEMode, property::ISOSpeed, property::MeteringMode, property::Av, property::Tv,
    property::ExposureCompensation, property::EvfOutputDevice, property::EvfMode,
    property::EvfDepthOfFieldPreview, property::EvfAFMode};
// A position here is an index into m_descs, so the length must equal DescCount, as that of
// ValueIds must equal ValueCount. The two tables number the same id differently: Av is slot 7
// among the values and slot 6 among the lists.
constexpr std::array<uint32_t, 10> DescIds = {
    property::ImageQuality, property::WhiteBalance, property::PictureStyle, property::AEMode,
    property::ISOSpeed, property::MeteringMode, property::Av, property::Tv,
    property::ExposureCompensation, property::EvfAFMode};
// clang-format on

template <size_t N> int slotOf(const std::array<uint32_t, N>& ids, uint32_t id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

} // namespace

int CameraModel::valueSlot(uint32_t id)
{
    return slotOf(ValueIds, id);
}

int CameraModel::descSlot(uint32_t id)
{
    return slotOf(DescIds, id);
}

void CameraModel::setPropertyValue(uint32_t id, uint32_t value)
{
    if (const int slot = valueSlot(id); slot >= 0)
        m_values[slot].store(value);
}

uint32_t CameraModel::propertyValue(uint32_t id) const
{
    const int slot = valueSlot(id);
    return slot >= 0 ? m_values[slot].load() : 0;
}

// Keeps the product name only, cut to 255 bytes; text for other ids is dropped.
void CameraModel::setPropertyText(uint32_t id, const std::string& text)
{
    if (id != property::ProductName)
        return;
    std::lock_guard lock(m_mutex);
    m_productName = text.substr(0, 255);
}

std::string CameraModel::productName() const
{
    std::lock_guard lock(m_mutex);
    return m_productName;
}

void CameraModel::setPropertyDesc(uint32_t id, const EosPropertyDesc& desc)
{
    const int slot = descSlot(id);
    if (slot < 0)
        return;
    std::lock_guard lock(m_mutex);
    m_descs[slot] = desc;
}

// The record is cleared for an id without a slot, so a caller that ignores the answer still sees
// no entries.
bool CameraModel::getPropertyDesc(uint32_t id, EosPropertyDesc& out) const
{
    const int slot = descSlot(id);
    if (slot < 0) {
        out = {};
        return false;
    }
    std::lock_guard lock(m_mutex);
    out = m_descs[slot];
    return true;
}

void CameraModel::setFocusInfo(const EosFocusInfo& info)
{
    std::lock_guard lock(m_mutex);
    m_focusInfo = info;
}

EosFocusInfo CameraModel::getFocusInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_focusInfo;
}

void CameraModel::setEvfZoomPosition(int32_t x, int32_t y)
{
    std::lock_guard lock(m_mutex);
    m_evfZoomPosition[0] = x;
    m_evfZoomPosition[1] = y;
}

void CameraModel::setEvfZoomRect(const int32_t rect[4])
{
    std::lock_guard lock(m_mutex);
    std::copy_n(rect, 4, m_evfZoomRect);
}

} // namespace shutterlink
