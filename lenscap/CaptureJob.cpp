#include "CaptureJob.h"

#include "CameraSettings.h"
#include "ChannelSession.h"
#include "ChipProtocol.h"
#include "Mailbox.h"
#include "sensorbus.h"

#include <QSaveFile>
#include <QString>

#include <cstring>
#include <vector>

namespace lenscap {

namespace {

constexpr uint32_t PathLocation = 21;
constexpr uint32_t FileLocation = 29;
constexpr uint16_t CaptureSubCommand = 2;
constexpr uint16_t SaturationSubCommand = 10;
// The file operation the firmware gets after a fetched picture (and before a
// capture when the storage status's third word is 0); what it does is the
// firmware's business.
constexpr uint32_t FileOperationFlagA = 0x10, FileOperationFlagB = 0x40;

// The file's header fits its type: a JPEG starts FF D8, anything else is a
// RIFF file.
bool headerMatches(const Q5XFileAttributes& attributes, const std::vector<uint8_t>& data, uint32_t size)
{
    const std::string extension(attributes.name + 9, 3);
    if (extension == "JPG" || extension == "jpg")
        return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    return size >= 4 && std::memcmp(data.data(), "RIFF", 4) == 0;
}

} // namespace

const std::array<uint8_t, 16>& currentPathBytes()
{
    static const std::array<uint8_t, 16> path = [] {
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), "\\.CDMI1\\003K13 0", bytes.size());
        return bytes;
    }();
    return path;
}

CaptureJob::CaptureJob(std::string path)
    : m_path(std::move(path))
{}

int CaptureJob::run()
{
    ChannelSession channel;
    if (!channel.isOpen())
        return -1;
    return runOnOpenChannel();
}

int CaptureJob::runOnOpenChannel()
{
    Mailbox mailbox;
    const ExtraSettings settings = CameraSettings::instance().extras();
    uint16_t reply = 0;

    uint16_t storage[5] = {};
    Q5X_GetStorageMediaStatus(&storage[0], &storage[1], &storage[2], &storage[3], &storage[4]);
    if (storage[2] == 0) {
        mailbox.switchMode(48);
        Q5X_FileOperation(0, FileOperationFlagA, FileOperationFlagB, &reply);
    }
    if (!mailbox.enterMode64())
        return -1;
    if (!mailbox.command(SaturationSubCommand, {settings.saturation}))
        return -1;
    Q5X_SetEdgeEnhancement(settings.sharpness);
    if (settings.blackLevel != 0) {
        const uint32_t level = settings.blackLevel & 0xFF;
        Q5X_SetMeanBlackNoiseRGB(level, level, level);
    }
    if (!mailbox.command(CaptureSubCommand))
        return -1;

    uint16_t image = 0;
    if (Q5X_GetCurrentImage(&image) != 0 || image == 0)
        return -1;
    Q5X_SetCurrentImage(image);
    uint16_t dcf[4] = {};
    Q5X_GetDCFInfo(image, &dcf[0], &dcf[1], &dcf[2], &dcf[3]);
    Q5X_SetFileType(dcf[2]);
    Q5XFileAttributes attributes{};
    if (Q5X_GetFileAttributes(0, &reply, &attributes) != 0)
        return -1;
    // The size comes from the camera: check it before it sizes a buffer.
    if (attributes.size == 0 || attributes.size > MaxPictureBytes)
        return -1;
    std::vector<uint8_t> buffer(attributes.size + 2);

    // Written beside the target and renamed into place only when complete.
    QSaveFile file(QString::fromUtf8(m_path));
    if (!file.open(QIODevice::WriteOnly))
        return -1;

    if (!mailbox.switchMode(48))
        return -1;
    auto path = currentPathBytes();
    Q5X_SetMemLocationPtr(PathLocation, path.data(), static_cast<uint32_t>(path.size()));
    Q5X_SetCurrentPath();
    Q5X_SetFileType(1);
    Q5X_SetFileName(attributes.name);
    Q5X_SetMemLocationPtr(FileLocation, buffer.data(), static_cast<uint32_t>(buffer.size()));
    const bool transferred = Q5X_XMTFile(1, 0) == 0;
    uint32_t received = 0;
    Q5X_GetMemLocationPtrReadBytes(FileLocation, &received);
    // Neither location may keep pointing at our buffers once they are gone.
    Q5X_UnSetMemLocationPtr(FileLocation);
    Q5X_UnSetMemLocationPtr(PathLocation);
    uint16_t status = 0, second = 0;
    const bool statusRead = Q5X_QueryStatus(&status, &second) == 0;
    const bool complete = transferred && statusRead && (status & 0xFF) == sensorbus::protocol::TransferDone &&
                          received >= attributes.size;
    if (!complete)
        return -1;

    const bool good = headerMatches(attributes, buffer, attributes.size);
    bool written = false;
    if (good) {
        written = file.write(reinterpret_cast<const char*>(buffer.data()), attributes.size) ==
                      static_cast<qint64>(attributes.size) &&
                  file.commit();
    }

    Q5X_SetCurrentImage(image);
    mailbox.switchMode(48);
    if (good) {
        mailbox.switchMode(48);
        Q5X_FileOperation(0, FileOperationFlagA, FileOperationFlagB, &reply);
    }
    mailbox.switchMode(64);
    return written ? 0 : -1;
}

} // namespace lenscap
