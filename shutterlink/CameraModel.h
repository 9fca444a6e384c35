#pragma once

#include "Observer.h"

#include "platform/eossdk/EosSdk.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace shutterlink {

// Camera property ids the bridge uses.
namespace property {
inline constexpr uint32_t ProductName = 0x0002;
inline constexpr uint32_t SaveTo = 0x000B;
inline constexpr uint32_t ImageQuality = 0x0100;
inline constexpr uint32_t FocusInfo = 0x0104;
inline constexpr uint32_t WhiteBalance = 0x0106;
inline constexpr uint32_t PictureStyle = 0x0114;
inline constexpr uint32_t AEMode = 0x0400;
inline constexpr uint32_t ISOSpeed = 0x0402;
inline constexpr uint32_t MeteringMode = 0x0403;
inline constexpr uint32_t Av = 0x0405;
inline constexpr uint32_t Tv = 0x0406;
inline constexpr uint32_t ExposureCompensation = 0x0407;
inline constexpr uint32_t EvfOutputDevice = 0x0500;
inline constexpr uint32_t EvfMode = 0x0501;
inline constexpr uint32_t EvfDepthOfFieldPreview = 0x0504;
inline constexpr uint32_t EvfZoom = 0x0507;
inline constexpr uint32_t EvfHistogram = 0x050A;
inline constexpr uint32_t EvfImagePosition = 0x050B;
inline constexpr uint32_t EvfAFMode = 0x050E;
inline constexpr uint32_t EvfCoordinateSystem = 0x0540;
inline constexpr uint32_t EvfZoomRect = 0x0541;
inline constexpr uint32_t All = 0xFFFF;
// Bit of the live-view output device: the picture goes to the computer.
inline constexpr uint32_t EvfOutputToComputer = 2;
} // namespace property

// The bridge's picture of the connected camera: last values read, allowed
// values, focus information and live-view zoom. Written by commands on the
// worker; read by the exports on the caller's thread. Each value is one atomic
// word; records are copied whole under the model's lock, so a reader never
// sees half an old and half a new list. Owned by the connection.
class CameraModel : public Observable
{
public:
    explicit CameraModel(EosRef camera)
        : m_camera(camera)
    {}
    ~CameraModel() override = default;

    // Older bodies need a user-interface lock around their calls and announce
    // nothing by themselves.
    virtual bool isLegacy() const { return false; }

    EosRef getCamera() const { return m_camera; }

    void setPropertyValue(uint32_t id, uint32_t value);
    void setPropertyText(uint32_t id, const std::string& text);
    void setPropertyDesc(uint32_t id, const EosPropertyDesc& desc);
    void setFocusInfo(const EosFocusInfo& info);
    void setEvfZoom(uint32_t zoom) { m_evfZoom = zoom; }
    void setEvfZoomPosition(int32_t x, int32_t y);
    void setEvfZoomRect(const int32_t rect[4]);

    // Value of a kept property (0 for others, and before the first read).
    uint32_t propertyValue(uint32_t id) const;
    // Copy of a kept allowed-value list; false (and count 0) for others.
    bool getPropertyDesc(uint32_t id, EosPropertyDesc& out) const;
    std::string productName() const;
    EosFocusInfo getFocusInfo() const;

    uint32_t aeMode() const { return propertyValue(property::AEMode); }
    uint32_t av() const { return propertyValue(property::Av); }
    uint32_t tv() const { return propertyValue(property::Tv); }
    uint32_t iso() const { return propertyValue(property::ISOSpeed); }
    uint32_t exposureComp() const { return propertyValue(property::ExposureCompensation); }
    uint32_t imageQuality() const { return propertyValue(property::ImageQuality); }
    uint32_t whiteBalance() const { return propertyValue(property::WhiteBalance); }
    uint32_t pictureStyle() const { return propertyValue(property::PictureStyle); }
    uint32_t evfAFMode() const { return propertyValue(property::EvfAFMode); }
    uint32_t saveTo() const { return propertyValue(property::SaveTo); }
    uint32_t evfMode() const { return propertyValue(property::EvfMode); }
    uint32_t evfOutputDevice() const { return propertyValue(property::EvfOutputDevice); }
    uint32_t evfDepthOfFieldPreview() const { return propertyValue(property::EvfDepthOfFieldPreview); }
    uint32_t evfZoom() const { return m_evfZoom; }

private:
    static int valueSlot(uint32_t id);
    static int descSlot(uint32_t id);

    static constexpr int ValueCount = 14;
    static constexpr int DescCount = 10;

    const EosRef m_camera;
    std::atomic<uint32_t> m_values[ValueCount] = {};
    std::atomic<uint32_t> m_evfZoom{0};

    mutable std::mutex m_mutex; // guards the records below
    EosPropertyDesc m_descs[DescCount] = {};
    std::string m_productName;
    EosFocusInfo m_focusInfo = {};
    int32_t m_evfZoomPosition[2] = {};
    int32_t m_evfZoomRect[4] = {};
};

class CameraModelLegacy final : public CameraModel
{
public:
    using CameraModel::CameraModel;
    bool isLegacy() const override { return true; }
};

} // namespace shutterlink
