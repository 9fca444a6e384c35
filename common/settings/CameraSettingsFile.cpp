/*
 * Converts camera settings between a CameraSettings value and bracketed text lines, in both
 * directions. Everything rests on one shared order: the key list, the field pointers from textsOf
 * and the CameraSettingsLine numbers must agree position by position. Writing pairs keys and
 * fields by index, while reading looks up each key in lines already split. A second route finds a
 * single key directly in a file's decoded text, without building lines or a CameraSettings.
 */
#include "CameraSettingsFile.h"

#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"

#include <array>

namespace common::settings {

// An entry's position is its line number: cameraSettingsLines and cameraSettingAt both index this
// list, so moving one entry here alone would pair keys with the wrong fields.
QStringList cameraSettingsKeys()
{
    return {
        QStringLiteral("ISO"),          QStringLiteral("照片效果"),     QStringLiteral("曝光补偿"),
        QStringLiteral("白平衡"),       QStringLiteral("闪光灯"),       QStringLiteral("自动对焦"),
        QStringLiteral("图象质量"),     QStringLiteral("质量"),         QStringLiteral("大小"),
        QStringLiteral("焦距"),         QStringLiteral("微距"),         QStringLiteral("旋转角度"),
        QStringLiteral("图象保存位置"), QStringLiteral("目标文件夹"),   QStringLiteral("命名方式"),
        QStringLiteral("曝光模式"),     QStringLiteral("JPG品质"),      QStringLiteral("Av"),
        QStringLiteral("Tv"),           QStringLiteral("保存原始图片"), QStringLiteral("SaveTo"),
    };
}

namespace {

// The settings' texts in line order (SaveTo aside).
std::array<QString*, LineSaveTo> textsOf(CameraSettings& s)
{
    // The pointers refer into s and are good only while it lives. The array has LineSaveTo, that
    // is 20, places; leaving out an initializer would still compile and end it with a null pointer
    // that the callers dereference.
    return {
        &s.iso,          &s.photoEffect,      &s.exposureComp, &s.whiteBalance, &s.flash,
        &s.autoFocus,    &s.imageQualitySize, &s.quality,      &s.size,         &s.zoom,
        &s.macro,        &s.rotation,         &s.saveLocation, &s.targetFolder, &s.namingMode,
        &s.exposureMode, &s.jpgQuality,       &s.av,           &s.tv,           &s.keepOriginal,
    };
}

} // namespace

QStringList cameraSettingsLines(const CameraSettings& settings)
{
    const QStringList keys = cameraSettingsKeys();
    // textsOf hands out writable pointers, so it gets a copy of the const argument.
    CameraSettings s = settings;
    const auto values = textsOf(s);
    QStringList lines;
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        lines.append(QLatin1Char('[') + keys[i] + QLatin1Char(']') + *values[static_cast<size_t>(i)]);
    // With SaveTo the list has 22 lines, without it 21, and the closing blank line then stands at
    // index 20, the number of SaveTo. cameraSettingAt checks the key as well as the number, so it
    // does not take that blank line for a value.
    if (s.saveTo)
        lines.append(QStringLiteral("[SaveTo]%1").arg(*s.saveTo));
    lines.append(QStringLiteral(" "));
    return lines;
}

QString leadingDigits(QStringView value)
{
    // Only ASCII digits count, so a sign or a leading blank gives an empty text: "-5" yields
    // nothing.
    qsizetype n = 0;
    while (n < value.size() && value[n] >= u'0' && value[n] <= u'9')
        ++n;
    return value.left(n).toString();
}

QString TextAfterBracket(QStringView line)
{
    // Searching from the end means a value with its own bracket loses its front: "[key]a]b" gives
    // "b". cameraSettingAt cuts by the key's length instead and gives "a]b".
    const qsizetype bracket = line.lastIndexOf(QLatin1Char(']'));
    return (bracket < 0 ? line : line.mid(bracket + 1)).toString();
}

QString findCameraSetting(QStringView text, QStringView key)
{
    // Works on characters, not GBK bytes: the second byte of a Chinese
    // character may be 0x5B or 0x5D, which a byte walk would take for a
    // bracket.
    qsizetype keyStart = -1;
    // Looking for Tv in "[Av]5\r\n[Tv]8": the first pair encloses "Av", which differs, so keyStart
    // goes back to -1. The second "[" at 7 sets keyStart to 8, and the "]" at 10 closes "Tv". No
    // line feed follows, so the value is the rest, "8".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('[')) {
            // A further "[" before any "]" restarts the key, so the innermost opening bracket
            // counts.
            keyStart = i + 1;
        } else if (c == QLatin1Char(']') && keyStart >= 0 && keyStart <= i) {
            if (text.mid(keyStart, i - keyStart) == key) {
                const qsizetype end = text.indexOf(QLatin1Char('\n'), i + 1);
                QStringView value = text.mid(i + 1, end < 0 ? -1 : end - i - 1);
                // The file is read in text mode: CR LF ends a line as LF does.
                if (value.endsWith(QLatin1Char('\r')))
                    value.chop(1);
                return value.toString();
            }
            // Until another "[" comes, further closing brackets are ignored.
            keyStart = -1;
        }
    }
    // An absent key and a key with no value both look empty to the caller; cameraSettingAt is the
    // lookup that tells them apart.
    return {};
}

QString readCameraSettingFile(const QString& path, QStringView key)
{
    const auto bytes = platform::textfile::readSettingsBytes(path);
    if (!bytes || bytes->isEmpty())
        return {};
    return findCameraSetting(platform::gbk::fromGbkLossy(*bytes), key);
}

std::optional<QString> cameraSettingAt(const QStringList& lines, CameraSettingsLine line)
{
    const QString prefix = QLatin1Char('[') + cameraSettingsKeys().at(line) + QLatin1Char(']');
    // Skips exactly the prefix that startsWith has confirmed, so brackets inside the value
    // survive.
    auto valueOf = [&prefix](const QString& text) { return text.mid(prefix.size()); };
    // The length test must come first, since at() requires a valid index and a short file may have
    // fewer lines.
    if (line < lines.size() && lines.at(line).startsWith(prefix))
        return valueOf(lines.at(line));
    for (const QString& text : lines) {
        if (text.startsWith(prefix))
            return valueOf(text);
    }
    return std::nullopt;
}

CameraSettings cameraSettingsFrom(const QStringList& lines)
{
    CameraSettings settings;
    const auto values = textsOf(settings);
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        *values[static_cast<size_t>(i)] =
            cameraSettingAt(lines, static_cast<CameraSettingsLine>(i)).value_or(QString());
    if (const auto saveTo = cameraSettingAt(lines, LineSaveTo)) {
        // The flag separates a real 0 from text that is no number. An "[SaveTo]" line without a
        // number leaves saveTo unset, and cameraSettingsLines then writes no such line.
        bool number = false;
        if (const int n = saveTo->toInt(&number); number)
            settings.saveTo = n;
    }
    return settings;
}

void keepPowerShotValues(CameraSettings& to, const CameraSettings& from)
{
    // Fields not listed keep what `to` already holds: autofocus, imageQualitySize, rotation, the
    // save and naming choices, jpgQuality, keepOriginal and saveTo. A new field has to be added
    // here if it should follow the camera.
    for (QString CameraSettings::*value : {&CameraSettings::iso,
                                           &CameraSettings::photoEffect,
                                           &CameraSettings::exposureComp,
                                           &CameraSettings::whiteBalance,
                                           &CameraSettings::flash,
                                           &CameraSettings::quality,
                                           &CameraSettings::size,
                                           &CameraSettings::zoom,
                                           &CameraSettings::macro,
                                           &CameraSettings::exposureMode,
                                           &CameraSettings::av,
                                           &CameraSettings::tv})
        to.*value = from.*value;
}

platform::Result<QStringList> readCameraSettingsLines(const QString& path)
{
    return platform::textfile::readLines(path);
}

platform::Status writeCameraSettingsLines(const QString& path, const QStringList& lines)
{
    return platform::textfile::writeLines(path, lines);
}

QString cameraSettingsPath(bool defaults)
{
    return platform::paths::inProgramDir(defaults ? u"dispPic/xwdefaultcam.ini" : u"dispPic/xwcam.ini");
}

} // namespace common::settings
