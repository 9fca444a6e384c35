/*
 * Prepares demo ID photos by calling the head-crop library found in a program folder, and gives
 * such a folder its first head-crop settings. The two functions meet only in headextract.cf:
 * switchOnHeadExtraction writes it when absent, and makeIdPhoto reads its crop sizes and ratios.
 * Both report failure through the returned Status.
 */
#include "DemoPhotos.h"

#include "common/settings/CameraSettingsFile.h"
#include "common/settings/HeadExtractFile.h"
#include "platform/dynlib/Library.h"
#include "platform/headcrop/HeadCrop.h"
#include "platform/paths/Paths.h"

#include <QFileInfo>

namespace snapdesk::demo {

namespace {

// The JPEG quality of a camera settings file without a usable value.
constexpr int DefaultQuality = 80;

} // namespace

platform::Status makeIdPhoto(const QString& programDir, const QString& source, const QString& target)
{
    const QString libraryPath = platform::paths::join(programDir, u"libheadcrop.so");
    auto library = platform::dynlib::Library::load(libraryPath);
    if (!library)
        return library.error();
    // The pointer types come from the library's own header, so the calls below are checked against
    // its declarations. The library object must stay in scope until the last call through them.
    decltype(&::HeadCropByRatio) headCrop = nullptr;
    decltype(&::HeadCrop_GetErrorStr) reason = nullptr;
    if (!library->resolve({{"HeadCropByRatio", &headCrop}, {"HeadCrop_GetErrorStr", &reason}}).isEmpty())
        return platform::makeError(libraryPath + QStringLiteral(": not the head-crop library"));

    const auto record = common::settings::readHeadExtract(platform::paths::join(programDir, u"headextract.cf"));
    // Any failed read, not just a missing file, falls back to the defaults.
    const common::settings::HeadCropSettings crop =
        record ? record->crop : common::settings::HeadCropSettings::defaults();
    bool numeric = false;
    int quality =
        common::settings::readCameraSettingFile(platform::paths::join(programDir, u"dispPic/xwcam.ini"), u"JPG品质")
            .toInt(&numeric);
    // Missing or non-numeric text, 0 and 101 all end up as 80.
    if (!numeric || quality < 1 || quality > 100)
        quality = DefaultQuality;

    // The byte arrays are named because the library receives bare pointers into them, which must
    // stay valid throughout the call.
    const QByteArray from = source.toUtf8();
    const QByteArray to = target.toUtf8();
    const QByteArray model = platform::paths::join(programDir, u"res.dat").toUtf8();
    if (headCrop(from.constData(),
                 to.constData(),
                 model.constData(),
                 crop.photoWidth,
                 crop.photoHeight,
                 crop.widthRatio,
                 crop.topRatio,
                 quality,
                 crop.photoDpi,
                 1,
                 1) != HEADCROP_OK)
        return platform::makeError(source + QStringLiteral(": ") + QString::fromUtf8(reason()));
    return platform::success();
}

platform::Status switchOnHeadExtraction(const QString& programDir)
{
    const QString path = platform::paths::join(programDir, u"headextract.cf");
    // Existence alone decides: a file that cannot be parsed is also left as it is.
    if (QFileInfo::exists(path))
        return platform::success();
    common::settings::HeadExtractRecord record;
    record.crop.autoExtract = 1;
    return common::settings::writeHeadExtract(path, record, common::settings::HeadExtractForm::Long);
}

} // namespace snapdesk::demo
