/*
 * Keeps a locked in-memory copy of the camera settings beside an ini file. load() fills the copy
 * from the file, the getters and setWord() work on the copy alone, and writeKey() changes the file
 * alone, so a setting that must last needs both setWord() and writeKey(). Block words are cut to
 * 16 bits but writeKey() writes the full number, so the file may hold a larger value than the
 * cache.
 */
#include "CameraSettings.h"

#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"

namespace lenscap {

namespace {

const QString section = QStringLiteral("Init Value");

int readKey(const QString& file, const char* key, int fallback)
{
    return platform::profile::getInt(file, section, QString::fromLatin1(key), fallback);
}

uint16_t low16(int value)
{
    // Keeps the low 16 bits, so out-of-range input wraps: -1 becomes 65535 and 70000 becomes 4464.
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

} // namespace

CameraSettings& CameraSettings::instance()
{
    static CameraSettings settings;
    return settings;
}

QString CameraSettings::filePath()
{
    // No separator is added here, so exeDir() has to end in one.
    return platform::paths::exeDir() + QStringLiteral("DI3310D.ini");
}

void CameraSettings::load()
{
    const QString file = filePath();
    ExtraSettings extras;
    SettingsBlock block{};
    {
        std::lock_guard lock(m_mutex);
        // Starting from the current block keeps the base gains, which have no key in the file.
        block = m_block;
    }
    // Read in the file's own key order.
    extras.redRatio = low16(readKey(file, "RRatio", 913));
    extras.greenRatio = low16(readKey(file, "GRatio", 985));
    extras.blueRatio = low16(readKey(file, "BRatio", 807));
    extras.sharpness = low16(readKey(file, "Sharpness", 2));
    extras.blackLevel = low16(readKey(file, "OB", 0));
    extras.saturation = low16(readKey(file, "Saturation", 1));
    extras.zoomPos = readKey(file, "ZoomPos", 0);
    block[Resolution] = low16(readKey(file, "res", 0));
    block[Compression] = low16(readKey(file, "comp", 0));
    block[MainFlashMode] = low16(readKey(file, "mflashmode", 0));
    block[SecondFlashMode] = low16(readKey(file, "iflashmode", 0));
    block[FocusMode] = low16(readKey(file, "focusmode", 0));
    block[Iso] = low16(readKey(file, "iso", 0));
    block[WhiteBalance] = low16(readKey(file, "wb", 0));
    block[Exposure] = low16(readKey(file, "exp", 0));
    block[AeMode] = low16(readKey(file, "ae", 0));
    block[Aperture] = low16(readKey(file, "aperture", 0));
    block[Shutter] = low16(readKey(file, "shutter", 0));

    // The base gains are never read from the camera, so they stay 0 and the
    // ratios scale nothing; the block is sent whole in any case.
    block[RedGain] = low16(block[BaseRedGain] * extras.redRatio / 1000);
    // Ratios are in thousandths and the result is rounded down: a base of 200 with ratio 913 gives
    // 182.
    block[GreenGain] = low16(block[BaseGreenGain] * extras.greenRatio / 1000);
    block[BlueGain] = low16(block[BaseBlueGain] * extras.blueRatio / 1000);

    // The file was read without the lock; storing the finished block in one step keeps block()
    // from returning a half-loaded mix.
    std::lock_guard lock(m_mutex);
    m_block = block;
    m_extras = extras;
}

uint16_t CameraSettings::word(SettingsWord index) const
{
    std::lock_guard lock(m_mutex);
    return m_block[index];
}

void CameraSettings::setWord(SettingsWord index, int value)
{
    std::lock_guard lock(m_mutex);
    m_block[index] = low16(value);
}

SettingsBlock CameraSettings::block() const
{
    std::lock_guard lock(m_mutex);
    return m_block;
}

ExtraSettings CameraSettings::extras() const
{
    std::lock_guard lock(m_mutex);
    return m_extras;
}

bool CameraSettings::writeKey(const char* key, int value)
{
    return platform::profile::writeString(filePath(), section, QString::fromLatin1(key), QString::number(value)).ok();
}

} // namespace lenscap
