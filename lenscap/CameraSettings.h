#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <mutex>

namespace lenscap {

// Words of the camera's settings block, mirrored one to one into the
// registers 0x9200 + index.
enum SettingsWord : size_t
{
    MainFlashMode = 0,
    FocusMode = 1,
    Resolution = 2,
    Compression = 3,
    WhiteBalance = 4,
    Exposure = 5,
    AeMode = 6,
    Shutter = 7,
    Aperture = 8,
    Iso = 9,
    RedGain = 10,
    GreenGain = 11,
    BlueGain = 12,
    BaseRedGain = 13,
    BaseGreenGain = 14,
    BaseBlueGain = 15,
    SecondFlashMode = 16,
};
inline constexpr size_t SettingsWordCount = 17;

using SettingsBlock = std::array<uint16_t, SettingsWordCount>;

// The values of the cache that are not block words.
struct ExtraSettings
{
    int32_t zoomPos = 0;
    uint16_t saturation = 0;
    uint16_t blackLevel = 0; // "OB"
    uint16_t sharpness = 0;
    uint16_t redRatio = 0;
    uint16_t greenRatio = 0;
    uint16_t blueRatio = 0;
};

// The process-wide cache of the camera settings (zero when the library is
// loaded) and its settings file DI3310D.ini in the program folder. Getters run
// on the caller's thread while a capture reads the cache on its worker, so
// every access takes the cache's own lock.
class CameraSettings
{
public:
    static CameraSettings& instance();

    // The file's path: DI3310D.ini in the program folder.
    static QString filePath();

    // Reads all 18 keys (missing ones take their defaults) into the cache and
    // computes the white-balance gains from the base gains and the ratios.
    void load();

    uint16_t word(SettingsWord index) const;
    void setWord(SettingsWord index, int value);
    SettingsBlock block() const;
    ExtraSettings extras() const;

    // Writes one key as a decimal number; true when the file was written.
    static bool writeKey(const char* key, int value);

private:
    CameraSettings() = default;

    mutable std::mutex m_mutex;
    SettingsBlock m_block{};
    ExtraSettings m_extras;
};

} // namespace lenscap
