#include "PowerShotTransfer.h"

#include "SdkFileStream.h"

#include "platform/paths/Paths.h"

#include <QDir>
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

namespace {

// Takes `count` items off the camera's queue without keeping them: each goes
// through a work file that is deleted at once. Stops when the camera has no
// item to give.
void discardReleasedItems(CdSdkHandle camera, uint32_t count)
{
    const QString workFile =
        QDir(platform::paths::workDir().valueOr(QDir::tempPath())).filePath(u"discarded-item.tmp"_qs);
    for (uint32_t i = 0; i < count; ++i) {
        CdSdkReleaseItemInfo info{};
        if (CdSdk_GetReleasedData(camera, nullptr, 0, 0, &info, nullptr) != 0)
            return;
        QFile::remove(workFile);
        CdSdkFileStream stream{};
        if (!InitFileStream(stream, workFile))
            return;
        CdSdkStorageMedium medium{CDSDK_MEDIUM_FILE_STREAM, &stream};
        CdSdk_GetReleasedData(camera, nullptr, 0, 3, &info, &medium);
        FreeFileStream(stream);
        QFile::remove(workFile);
    }
}

} // namespace

ReleasedTransfer transferReleasedItems(CdSdkHandle camera,
                                       uint32_t count,
                                       const QString& folder,
                                       int& sequence,
                                       CdSdkProgressCallback progress,
                                       uintptr_t context)
{
    // Every item of this release leaves the camera here, kept or discarded:
    // none may stay queued for the next shot to take as its own.
    ReleasedTransfer result;
    uint32_t taken = 0;
    auto fail = [&] {
        discardReleasedItems(camera, count - taken);
        for (const QString& file : result.files)
            QFile::remove(file);
        result.ok = false;
        result.files.clear();
        result.picture.clear();
        return result;
    };
    char folderBuffer[FolderBufferSize];
    if (count == 0 || !CopyTextToBuffer(folderBuffer, folder))
        return fail();
    const QString target = QString::fromUtf8(folderBuffer);

    QString thumbnail;
    while (taken < count) {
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
        // The camera lets go of an item it was asked for, whatever came of it.
        ++taken;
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
    // Every item file is kept: the camera's originals of the shot.
    result.ok = true;
    return result;
}

} // namespace snapdesk::capture
