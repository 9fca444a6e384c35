#pragma once

#include <QString>

#include <cstdint>

namespace snapdesk::capture {

// The nine PowerShot settings the tools dialog lists, in the order the
// property refresh fills them.
enum class PowerShotSetting
{
    ExposureComp,
    Flash,
    Iso,
    PhotoEffect,
    WhiteBalance,
    Macro,
    ExposureMode,
    Aperture,
    ShutterSpeed,
};

// The text the tools dialog shows for a camera value code of a setting; a
// code the setting does not know gives the setting's error text.
QString powerShotValueText(PowerShotSetting setting, uint16_t code);

// The texts of the PowerShot image formats: quality codes and size codes.
// Unknown codes give "未知"; knownImageQuality/knownImageSize say whether a
// code has a text of its own.
QString imageQualityText(uint16_t code);
QString imageSizeText(uint16_t code);
bool knownImageQuality(uint16_t code);
bool knownImageSize(uint16_t code);

} // namespace snapdesk::capture
