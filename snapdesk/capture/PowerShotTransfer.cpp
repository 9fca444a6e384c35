#include "PowerShotTransfer.h"

#include "SdkFileStream.h"

#include <QFile>

namespace snapdesk::capture {

namespace {

constexpr uint32_t ThumbnailKind = 16;
constexpr uint32_t PictureKind = 32;
constexpr uint32_t JpegKind = 80;

bool failed(CdSdkStatus status)
{
    return (status & 0xFFFF) != 0;
}

} // namespace

QString releasedItemFileName(const QString& folder, uint32_t kind, uint8_t format, int sequence)
{
    QString prefix = u"IT"_qs;
    QString extension = u"DAT"_qs;
    if (kind == ThumbnailKind || kind == JpegKind) {
        prefix = kind == ThumbnailKind ? u"TH"_qs : u"FP"_qs;
        extension = u"JPG"_qs;
    } else if (kind == PictureKind) {
        prefix = u"FV"_qs;
        extension = format == 1 ? u"JPG"_qs : u"CRW"_qs;
    }
    return folder + prefix + QStringLiteral("%1").arg(sequence, 6, 10, QLatin1Char('0')) + u'.' + extension;
}

bool isJpegItem(uint32_t kind, uint8_t format)
{
    return kind == ThumbnailKind || kind == JpegKind || (kind == PictureKind && format == 1);
}

ReleasedTransfer transferReleasedItems(CdSdkHandle camera,
                                       uint32_t count,
                                       const QString& folder,
                                       int& sequence,
                                       CdSdkProgressCallback progress,
                                       uintptr_t context)
{
    ReleasedTransfer result;
    char folderBuffer[FolderBufferSize];
    if (count == 0 || !CopyTextToBuffer(folderBuffer, folder))
        return result;
    const QString target = QString::fromUtf8(folderBuffer);

    QString thumbnail;
    auto fail = [&result] {
        for (const QString& file : result.files)
            QFile::remove(file);
        result.files.clear();
        result.picture.clear();
        return result;
    };
    for (uint32_t i = 0; i < count; ++i) {
        CdSdkReleaseItemInfo info{};
        result.sdkResult = CdSdk_GetReleasedData(camera, nullptr, 0, 0, &info, nullptr);
        if (result.sdkResult != 0)
            return fail();

        QString path = releasedItemFileName(target, info.kind, info.format, sequence);
        while (QFile::exists(path))
            path = releasedItemFileName(target, info.kind, info.format, ++sequence);
        ++sequence;

        CdSdkFileStream stream{};
        if (!InitFileStream(stream, path))
            return fail();
        CdSdkStorageMedium medium{CDSDK_MEDIUM_FILE_STREAM, &stream};
        result.sdkResult = CdSdk_GetReleasedData(camera, progress, context, 3, &info, &medium);
        FreeFileStream(stream);
        if (QFile::exists(path))
            result.files << path;
        if (failed(result.sdkResult))
            return fail();

        if (!isJpegItem(info.kind, info.format))
            continue;
        if (info.kind == ThumbnailKind) {
            if (thumbnail.isEmpty())
                thumbnail = path;
        } else if (result.picture.isEmpty()) {
            result.picture = path;
        }
    }
    if (result.picture.isEmpty())
        result.picture = thumbnail;
    if (result.picture.isEmpty())
        return fail();
    for (const QString& file : result.files) {
        if (file != result.picture)
            QFile::remove(file);
    }
    result.files = QStringList{result.picture};
    result.ok = true;
    return result;
}

} // namespace snapdesk::capture
