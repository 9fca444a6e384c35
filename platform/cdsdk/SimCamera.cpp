/*
 * Holds the state of one simulated camera and supplies its pictures. Set-up values come from
 * built-in defaults or an ini file, while running state is reset separately and refers to open
 * listings by number. Shots take the stored JPEGs in turn, and a generated card stands in when
 * there are none. The viewfinder runs on its own thread, which shares the stop flag with the
 * stopping caller under the mutex and gives the mutex up around each callback.
 */
#include "SimCamera.h"

#include "platform/base/CoverFrame.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <chrono>

namespace platform::cdsdk {

namespace {

constexpr auto ConfigSection = u"camera";

// A picture for a camera that has been given none: a grey card with a frame,
// so that a shot still yields a real JPEG.
QImage generatedPicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(200, 200, 200));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, 8));
    painter.drawRect(40, 40, 560, 400);
    return image;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A viewfinder frame: the picture scaled to 320 x 240, as a 24-bit BMP file
// image.
QByteArray viewfinderFrame(const QByteArray& jpeg)
{
    // Empty or undecodable bytes both end in the generated card, so a frame is produced even for a
    // damaged picture file.
    QImage image;
    if (jpeg.isEmpty() || !image.loadFromData(jpeg, "JPG"))
        image = generatedPicture();
    // A plain scaling: the smooth one fans out over Qt's thread pool, which
    // buys nothing for one small frame and hides the library's own threading
    // from the thread checker.
    const QImage frame =
        platform::coverFrame(image, 320, 240, Qt::FastTransformation).convertToFormat(QImage::Format_RGB888);
    return encode(frame, "BMP");
}

} // namespace

SimCamera& sim()
{
    static SimCamera camera;
    return camera;
}

SimCamera::SimCamera()
{
    resetSetup();
    resetRuntime();
}

// Destroying a std::thread that is still joinable terminates the process, so the viewfinder is
// joined before the members go.
SimCamera::~SimCamera()
{
    std::unique_lock lock(mutex);
    stopViewfinder(lock);
}

void SimCamera::resetSetup()
{
    configured = false;
    present = true;
    sourceCount = 1;
    name = QStringLiteral("PowerShot (simulated)");
    startStatus = CDSDK_OK;
    viewfinderCapable = true;
    itemsPerShot = 1;
    pictures.clear();
    nextPicture = 0;
    faults.clear();
    failTransferAfter = 0;
    calls.clear();
}

// Leaves the set-up and the viewfinder members alone; a running viewfinder thread is ended only by
// stopViewfinder.
void SimCamera::resetRuntime()
{
    started = false;
    camera = 0;
    openedPort = 0;
    releaseControl = false;
    eventCallback = nullptr;
    eventContext = 0;
    lockDepth = 0;
    releaseKind = 2;
    autoFocusLocked = false;
    orientation = 0;
    zoomPosition = 0;
    released.clear();
    releasedIndex = 0;
    // Drops every open listing, but nextHandle keeps counting, so a handle from before the reset
    // is not found afterwards instead of matching a newer listing.
    listings.clear();
    picturesOnCard = 0;

    // Values a compact camera of the kind typically allows.
    // clang-format off
    setting(SettingId::ExposureComp) = {24, {0, 3, 5, 8, 11, 13, 16, 19, 21, 24, 27, 29, 32, 35, 37, 40, 43, 45, 48}};
    setting(SettingId::FlashMode)    = {0, {0, 1, 2, 3, 4}};
    setting(SettingId::WhiteBalance) = {0, {0, 1, 2, 3, 4, 5, 6}};
    setting(SettingId::Macro)        = {1, {1, 3}};
    setting(SettingId::ExposureMode) = {1, {0, 1, 2, 3, 4, 108}};
    setting(SettingId::Aperture)     = {40, {32, 35, 37, 40, 43, 45, 48, 51, 53, 56}};
    setting(SettingId::ShutterSpeed) = {96, {56, 64, 72, 80, 88, 96, 104, 112, 120, 128}};
    setting(SettingId::Iso)          = {0, {0, 72, 80, 88, 96}};
    setting(SettingId::PhotoEffect)  = {0, {0, 1, 2, 3, 4, 5}};
    // clang-format on
    formats = {{3, 0}, {2, 0}, {3, 1}, {2, 1}, {3, 2}, {1, 2}};
    format = {3, 0};
}

bool SimCamera::loadConfig(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    using platform::profile::getInt;
    using platform::profile::getString;
    // Set only once the file is known to exist; a missing file leaves the flag as it was, so
    // loadProgramFolderConfig tries again next time.
    configured = true;
    present = getInt(path, ConfigSection, u"present", 1) != 0;
    // Clamped while still signed: -1 becomes 0 rather than a huge unsigned count, and 9 becomes 4.
    sourceCount = static_cast<uint32_t>(std::clamp(getInt(path, ConfigSection, u"sources", 1), 0, 4));
    const QString model = getString(path, ConfigSection, u"name", name, 32).trimmed();
    if (!model.isEmpty())
        name = model;
    startStatus = static_cast<CdSdkStatus>(getInt(path, ConfigSection, u"startstatus", 0));
    viewfinderCapable = getInt(path, ConfigSection, u"viewfinder", 1) != 0;
    itemsPerShot = static_cast<uint32_t>(std::clamp(getInt(path, ConfigSection, u"items", 1), 1, 2));

    const QString folder = getString(path, ConfigSection, u"pictures", u"", platform::profile::Unbounded);
    if (!folder.isEmpty()) {
        // A relative folder is resolved against the ini file's own directory, not the process's
        // working directory.
        const QString dir = platform::paths::join(QFileInfo(path).absolutePath(), folder);
        const QStringList names = QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        for (const QString& file : names) {
            QFile f(QDir(dir).filePath(file));
            if (f.open(QIODevice::ReadOnly))
                pictures.push_back(f.readAll());
        }
    }
    return true;
}

void SimCamera::loadProgramFolderConfig()
{
    if (!configured)
        loadConfig(platform::paths::inProgramDir(u"sim/powershot.ini"));
}

CdSdkHandle SimCamera::newListing(Listing l)
{
    const CdSdkHandle handle = ++nextHandle;
    listings.emplace(handle, l);
    return handle;
}

// A handle of the wrong kind is treated like an unknown one, so a volume listing cannot be stepped
// as a property listing.
Listing* SimCamera::listing(CdSdkHandle handle, ListingKind kind)
{
    const auto it = listings.find(handle);
    if (it == listings.end() || it->second.kind != kind)
        return nullptr;
    return &it->second;
}

QByteArray SimCamera::nextPictureBytes()
{
    if (pictures.empty())
        return encode(generatedPicture(), "JPG");
    // The counter itself is never wrapped, only the index: with three pictures, the fourth shot
    // has counter 3 and delivers picture 0 again.
    const QByteArray bytes = pictures[nextPicture % pictures.size()];
    ++nextPicture;
    return bytes;
}

uint16_t SimCamera::zoomRatioBase() const
{
    // Falls as the digital zoom grows, so that the reading at the optical
    // bound over the reading at a position gives the digital-zoom factor.
    const uint32_t position = std::max(zoomPosition, std::max<uint32_t>(zoomOptical, 1));
    // With zoomOptical 6, positions 0 to 6 give 240 and position 12 gives 240 * 6 / 12 = 120,
    // hence a factor of 240 / 120 = 2. The lower bound of 1 keeps the divisor from being zero.
    return static_cast<uint16_t>(240 * std::max<uint32_t>(zoomOptical, 1) / position);
}

void SimCamera::startViewfinder(CdSdkViewfinderCallback callback, uintptr_t context)
{
    viewfinderStop = false;
    viewfinderRunning = true;
    // Peeks without advancing nextPicture, so the viewfinder shows what the next shot will
    // deliver. The thread gets its own copy and does not depend on the list later.
    const QByteArray picture = pictures.empty() ? QByteArray() : pictures[nextPicture % pictures.size()];
    viewfinderThread = std::thread([this, callback, context, picture] {
        const QByteArray frame = viewfinderFrame(picture);
        std::unique_lock lock(mutex);
        while (!viewfinderStop) {
            lock.unlock();
            callback(frame.constData(), static_cast<uint32_t>(frame.size()), 1, context);
            lock.lock();
            // Waits up to 100 ms between frames, but a stop request wakes it at once. The same
            // encoded frame is sent each time.
            viewfinderWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return viewfinderStop; });
        }
    });
}

// Expects the lock to be held and returns with it held, but releases it while joining, so shared
// state may change meanwhile. Calling it from the viewfinder callback would make the thread join
// itself.
void SimCamera::stopViewfinder(std::unique_lock<std::mutex>& lock)
{
    if (!viewfinderThread.joinable())
        return;
    viewfinderStop = true;
    viewfinderWake.notify_all();
    // Moving the thread out under the lock means a second stop arriving during the join finds
    // nothing joinable and returns.
    std::thread thread = std::move(viewfinderThread);
    lock.unlock();
    thread.join();
    lock.lock();
    viewfinderRunning = false;
}

} // namespace platform::cdsdk
