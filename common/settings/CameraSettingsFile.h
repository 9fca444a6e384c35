#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The camera settings file dispPic/xwcam.ini and its factory copy
// dispPic/xwdefaultcam.ini: GBK lines ended by CR LF, each a key in square
// brackets followed directly by its value, in a fixed order so that readers
// may take a line by its key or by its number. Not an INI file.
namespace common::settings {

// Line numbers, counted from 0.
enum CameraSettingsLine : int
{
    LineIso = 0,
    LinePhotoEffect = 1,
    LineExposureComp = 2,
    LineWhiteBalance = 3,
    LineFlash = 4,
    LineAutoFocus = 5,
    LineImageQualitySize = 6,
    LineQuality = 7,
    LineSize = 8,
    LineZoom = 9,
    LineMacro = 10,
    LineRotation = 11,
    LineSaveLocation = 12,
    LineTargetFolder = 13,
    LineNamingMode = 14,
    LineExposureMode = 15,
    LineJpgQuality = 16,
    LineAv = 17,
    LineTv = 18,
    LineKeepOriginal = 19,
    LineSaveTo = 20,
};

// The values of one file, in the writer's terms. Empty texts give a line
// holding its key alone (a camera of another kind has no PowerShot codes).
struct CameraSettings
{
    QString iso;
    QString photoEffect;
    QString exposureComp;
    QString whiteBalance;
    QString flash;
    QString autoFocus;
    QString imageQualitySize;
    QString quality;
    QString size;
    QString zoom;
    QString macro;
    QString rotation;
    QString saveLocation; // "仅计算机" or "先内存卡"
    QString targetFolder; // trimmed, ending in the folder separator
    QString namingMode;   // "按数据库", "自动命名" or "手工命名"
    QString exposureMode;
    QString jpgQuality;
    QString av;
    QString tv;
    QString keepOriginal;      // "是" or "否"
    std::optional<int> saveTo; // 2 or 3, only with an EOS camera
};

// The keys, in line order (SaveTo last).
QStringList cameraSettingsKeys();

// The file's lines: one per key ("[key]value"), "[SaveTo]n" only when saveTo
// is set, then the closing line " ".
QStringList cameraSettingsLines(const CameraSettings& settings);

// The part of the line after its last "]"; the whole line when it has none.
QString TextAfterBracket(QStringView line);

// The leading decimal digits of a value (the JPEG quality is stored as "85"
// or "85%"; only its digits count).
QString leadingDigits(QStringView value);

// The value of the first line whose bracketed key equals key (exact, case-
// sensitive): the text after the "]" that closes the key, up to the end of
// the line. Empty when no line has the key.
QString findCameraSetting(QStringView text, QStringView key);

// findCameraSetting on the file: empty when it cannot be read. The file is
// read whole, however long.
QString readCameraSettingFile(const QString& path, QStringView key);

// The value of one line of the file's lines: the text after "[key]" of the
// line at its number when that line carries its key, else of the first line
// that does (a file that lacks a line moves the ones after it), nothing when
// no line has the key. A value may itself hold "]" (a folder's name).
std::optional<QString> cameraSettingAt(const QStringList& lines, CameraSettingsLine line);

// The values of the file's lines, each found as cameraSettingAt finds it;
// a missing line gives the empty text.
CameraSettings cameraSettingsFrom(const QStringList& lines);

// Copies the values only a PowerShot camera gives (its codes, its image
// format codes and the zoom step) from `from` into `to`: a camera of another
// kind keeps those of the file.
void keepPowerShotValues(CameraSettings& to, const CameraSettings& from);

// The file's lines, or an error when it cannot be read.
platform::Result<QStringList> readCameraSettingsLines(const QString& path);

// Replaces the file whole with the lines (CR LF after each); the old file
// stays when the new one cannot be written.
platform::Status writeCameraSettingsLines(const QString& path, const QStringList& lines);

// Where the files are: dispPic/xwcam.ini, or with defaults dispPic/xwdefaultcam.ini,
// in the program folder (names looked up regardless of letter case).
QString cameraSettingsPath(bool defaults = false);

} // namespace common::settings
