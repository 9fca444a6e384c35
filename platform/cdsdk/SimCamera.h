#pragma once

#include "cdsdk.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::cdsdk {

// One adjustable setting of the camera: its value and the values allowed now.
struct Setting
{
    uint16_t current = 0;
    std::vector<uint16_t> allowed;
};

enum class SettingId
{
    ExposureComp,
    FlashMode,
    WhiteBalance,
    Macro,
    ExposureMode,
    Aperture,
    ShutterSpeed,
    Iso,
    PhotoEffect,
    Count
};

enum class ListingKind
{
    Sources,
    DeviceQuery,
    Properties,
    PropertyValues,
    SettingValues,
    ImageFormats,
    Volumes,
    Volume
};

struct Listing
{
    ListingKind kind;
    size_t position = 0;
    SettingId setting = SettingId::Count;
};

struct ReleasedItem
{
    uint32_t kind = 32;
    uint8_t format = 1;
    QByteArray bytes;
};

struct ImageFormat
{
    uint16_t quality;
    uint16_t size;
};

// The simulated camera and the SDK's bookkeeping. One instance for the
// process; every exported call takes `mutex` for its whole run, except where
// it calls back into the caller (stream, progress, viewfinder and event
// callbacks), which run without it.
struct SimCamera
{
    std::mutex mutex;

    // Set-up.
    bool configured = false;
    bool present = true;
    uint32_t sourceCount = 1;
    QString name = QStringLiteral("PowerShot (simulated)");
    CdSdkStatus startStatus = CDSDK_OK;
    bool viewfinderCapable = true;
    uint32_t itemsPerShot = 1;
    std::vector<QByteArray> pictures;
    size_t nextPicture = 0;
    std::map<uint32_t, CdSdkStatus> faults;
    uint32_t failTransferAfter = 0;
    std::map<uint32_t, uint32_t> calls;

    // Running state.
    bool started = false;
    CdSdkHandle camera = 0;
    uint32_t openedPort = 0;
    bool releaseControl = false;
    CdSdkCameraEventCallback eventCallback = nullptr;
    uintptr_t eventContext = 0;
    int lockDepth = 0;
    uint32_t releaseKind = 2;
    bool autoFocusLocked = false;
    uint16_t orientation = 0;
    uint32_t zoomMax = 12;
    uint32_t zoomOptical = 6;
    uint32_t zoomPosition = 0;
    std::array<Setting, static_cast<size_t>(SettingId::Count)> settings;
    std::vector<ImageFormat> formats;
    ImageFormat format{3, 0};
    uint32_t picturesOnCard = 0;
    std::deque<ReleasedItem> released;
    uint32_t releasedIndex = 0;
    std::map<CdSdkHandle, Listing> listings;
    CdSdkHandle nextHandle = 0x1000;

    // Viewfinder.
    std::thread viewfinderThread;
    std::condition_variable viewfinderWake;
    bool viewfinderStop = false;
    std::atomic<bool> viewfinderRunning{false};

    SimCamera();
    ~SimCamera();

    void resetSetup();
    void resetRuntime();
    bool loadConfig(const QString& path);
    void loadProgramFolderConfig();

    CdSdkHandle newListing(Listing listing);
    Listing* listing(CdSdkHandle handle, ListingKind kind);

    Setting& setting(SettingId id) { return settings[static_cast<size_t>(id)]; }
    QByteArray nextPictureBytes();
    uint16_t zoomRatioBase() const;

    void startViewfinder(CdSdkViewfinderCallback callback, uintptr_t context);
    // Called without holding `mutex`; joins the thread.
    void stopViewfinder(std::unique_lock<std::mutex>& lock);
};

SimCamera& sim();

} // namespace platform::cdsdk
