/*
 * Carries out the queued camera work. A command makes its SDK calls in sequence, each depending on
 * the one before, stores what it read in the model and then raises events, so observers find the
 * model up to date. Results travel as one EosError until answer() or raiseError() turns them into
 * an event; answer() also decides whether the worker runs the command again. A retried command
 * starts from its first step, so its steps must bear repeating.
 */
#include "CameraCommands.h"

#include "CameraModel.h"
#include "ShutterLink.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace shutterlink {

namespace {

// Matches the largest frame the live-view box accepts for drawing.
constexpr uint64_t EvfStreamCapacity = 2 * 1024 * 1024;
constexpr uint32_t TextBufferSize = 256;
constexpr platform::clock::Milliseconds DepthOfFieldSettle{500};

// The seven properties read for id 0xFFFF, in this order.
constexpr std::array<uint32_t, 7> AllIds = {property::AEMode,
                                            property::Tv,
                                            property::Av,
                                            property::ISOSpeed,
                                            property::MeteringMode,
                                            property::ExposureCompensation,
                                            property::ImageQuality};

// Matters for a busy camera alone: Retry makes answer() return false so the command runs again,
// Drop makes it return true.
enum class OnBusy
{
    Retry,
    Drop
};

// Observers run before this returns, which is why callers may pass the address of a local.
void raise(CameraModel& model, std::string_view name, void* argument = nullptr)
{
    model.notifyObservers(ModelEvent{name, argument});
}

void raiseError(CameraModel& model, EosError result)
{
    if (result == EOS_OK)
        return;
    uint32_t code = result;
    raise(model, events::Error, &code);
}

// Tells the observers about a failed call and answers the worker: a busy
// camera is "DeviceBusy" (retried or dropped), anything else "error" (dropped).
// Reads compare only the low 16 bits with the busy code.
bool answer(CameraModel& model, EosError result, OnBusy onBusy, bool lowBitsOnly = false)
{
    if (result == EOS_OK)
        return true;
    // A result with the busy code in its low half and other bits above it is retried by a read,
    // but is a plain error to a write.
    const bool busy = lowBitsOnly ? (result & 0xFFFF) == EOS_ERR_DEVICE_BUSY : result == EOS_ERR_DEVICE_BUSY;
    if (busy) {
        raise(model, events::DeviceBusy);
        return onBusy == OnBusy::Drop;
    }
    raiseError(model, result);
    return true;
}

// The user-interface lock that older bodies need around a conversation.
class UiLock
{
public:
    // On a body that needs no lock the result stays EOS_OK with nothing held, so callers can test
    // result() without asking which kind it is.
    explicit UiLock(CameraModel& model)
        : m_camera(model.getCamera())
    {
        if (!model.isLegacy())
            return;
        m_result = EosSendStatusCommand(m_camera, EOS_STATUS_UI_LOCK, 0);
        m_held = m_result == EOS_OK;
    }
    ~UiLock()
    {
        // A failed lock is not paired with an unlock.
        if (m_held)
            EosSendStatusCommand(m_camera, EOS_STATUS_UI_UNLOCK, 0);
    }
    // A copy would unlock a second time.
    UiLock(const UiLock&) = delete;
    UiLock& operator=(const UiLock&) = delete;

    EosError result() const { return m_result; }

private:
    EosRef m_camera;
    EosError m_result = EOS_OK;
    bool m_held = false;
};

// The model is left alone: its getters return the old value until the property is read back.
EosError setWord(CameraModel& model, uint32_t id, uint32_t value)
{
    return EosSetPropertyData(model.getCamera(), id, 0, sizeof value, &value);
}

// Reads into a buffer of the property type's own size; a property that
// reports more than that is refused rather than read past the buffer.
EosError readInto(EosRef ref, uint32_t id, uint32_t reported, void* buffer, uint32_t capacity)
{
    // A text reported as 300 bytes is refused against the 256-byte buffer.
    if (reported > capacity)
        return EOS_ERR_INVALID_LENGTH;
    return EosGetPropertyData(ref, id, 0, capacity, buffer);
}

EosError readOneProperty(CameraModel& model, uint32_t id)
{
    uint32_t type = 0;
    uint32_t size = 0;
    EosError r = EosGetPropertySize(model.getCamera(), id, 0, &type, &size);
    if (r != EOS_OK)
        return r;
    switch (type) {
    case EOS_TYPE_UINT32:
    case EOS_TYPE_INT32: {
        uint32_t value = 0;
        r = readInto(model.getCamera(), id, size, &value, sizeof value);
        if (r == EOS_OK)
            model.setPropertyValue(id, value);
        break;
    }
    case EOS_TYPE_STRING: {
        char text[TextBufferSize] = {};
        r = readInto(model.getCamera(), id, size, text, sizeof text);
        // strnlen also copes with a text that fills the whole buffer and has no terminator.
        if (r == EOS_OK)
            model.setPropertyText(id, std::string(text, strnlen(text, sizeof text)));
        break;
    }
    case EOS_TYPE_FOCUS_INFO: {
        EosFocusInfo info = {};
        r = readInto(model.getCamera(), id, size, &info, sizeof info);
        if (r == EOS_OK)
            model.setFocusInfo(info);
        break;
    }
    default:
        break; // kept by no one; the change is still announced
    }
    // Raised after the model has the value, because observers such as the live-view box read it
    // from there.
    if (r == EOS_OK)
        raise(model, events::PropertyChanged, &id);
    return r;
}

EosError readOneDesc(CameraModel& model, uint32_t id)
{
    EosPropertyDesc desc = {};
    const EosError r = EosGetPropertyDesc(model.getCamera(), id, &desc);
    if (r != EOS_OK)
        return r;
    // Keeps later loops over the list inside its 128 entries; a negative count becomes an empty
    // list.
    desc.count = std::clamp(desc.count, 0, 128);
    model.setPropertyDesc(id, desc);
    raise(model, events::PropertyDescChanged, &id);
    return EOS_OK;
}

template <typename ReadOne> EosError readEach(CameraModel& model, uint32_t id, ReadOne readOne)
{
    if (id != property::All)
        return readOne(model, id);
    for (const uint32_t one : AllIds) {
        // If the third property is busy, the first two have already been announced; the retry
        // reads and announces them again.
        if (const EosError r = readOne(model, one))
            return r;
    }
    return EOS_OK;
}

// Runs a read under the interface lock; a failed lock is the result.
template <typename Read> bool lockedRead(CameraModel& model, Read read)
{
    EosError r;
    {
        // The inner block ends the lock before answer() reports a failure. Events for successful
        // reads are raised while it is still held.
        UiLock lock(model);
        r = lock.result();
        if (r == EOS_OK)
            r = read();
    }
    return answer(model, r, OnBusy::Retry, true);
}

void reportTransferFailure(CameraModel& model, EosError result)
{
    uint32_t code = result;
    raise(model, events::TransferFailed, &code);
}

} // namespace

bool OpenSessionCommand::execute()
{
    CameraModel& model = *m_model;
    EosError r = EosOpenSession(model.getCamera());
    if (model.isLegacy()) {
        if (r == EOS_OK)
            r = setWord(model, property::SaveTo, 2);
        // An older body announces nothing by itself: read everything now.
        GetPropertyCommand(m_model, property::All).execute();
        GetPropertyDescCommand(m_model, property::All).execute();
    } else if (r == EOS_OK) {
        r = setWord(model, property::SaveTo, 2);
        if (r == EOS_OK)
            r = EosSendStatusCommand(model.getCamera(), EOS_STATUS_UI_LOCK, 0);
        if (r == EOS_OK) {
            // The host's room for pictures: as much as the camera may count.
            r = EosSetCapacity(model.getCamera(), EosCapacity{0x7FFFFFFF, 0x1000, 1});
            // The unlock's own result is dropped so that r still tells how setting the capacity
            // went.
            EosSendStatusCommand(model.getCamera(), EOS_STATUS_UI_UNLOCK, 0);
        }
    }
    raiseError(model, r);
    return true;
}

bool CloseSessionCommand::execute()
{
    raiseError(*m_model, EosCloseSession(m_model->getCamera()));
    return true;
}

bool GetPropertyCommand::execute()
{
    return lockedRead(*m_model, [this] { return readEach(*m_model, m_id, readOneProperty); });
}

bool GetPropertyDescCommand::execute()
{
    return lockedRead(*m_model, [this] { return readEach(*m_model, m_id, readOneDesc); });
}

bool SetPropertyCommand::execute()
{
    EosError r;
    {
        // Unlocks before the answer, as the reads do; here the whole result is compared with the
        // busy code.
        UiLock lock(*m_model);
        r = lock.result();
        if (r == EOS_OK)
            r = setWord(*m_model, m_id, m_value);
    }
    return answer(*m_model, r, OnBusy::Retry);
}

bool TakePictureCommand::execute()
{
    EosError r;
    {
        // The shot is tried even when the lock failed.
        UiLock lock(*m_model);
        r = EosSendCommand(m_model->getCamera(), EOS_COMMAND_TAKE_PICTURE, 0);
    }
    answer(*m_model, r, OnBusy::Drop);
    // A failed shot brings no picture, so the caller's window would wait for an end that never
    // comes. A busy camera therefore raises both DeviceBusy and TransferFailed. On success the end
    // comes from the later download.
    if (r != EOS_OK)
        reportTransferFailure(*m_model, r);
    return true;
}

DownloadCommand::~DownloadCommand()
{
    // For a command destroyed before it ran; execute() clears m_item after its own release.
    if (m_item)
        EosRelease(m_item);
}

EosError DownloadCommand::progress(uint32_t percent, void* context, int32_t* cancel)
{
    // The context is the `this` given to EosSetProgressCallback. Cancelling goes through the flag
    // that observers may write, not through the return value.
    auto* self = static_cast<DownloadCommand*>(context);
    ProgressReport report{percent, cancel};
    self->m_model->notifyObservers(ModelEvent{events::ProgressReport, &report});
    return EOS_OK;
}

EosError DownloadCommand::download(const std::string& temporaryPath, uint64_t size)
{
    EosRef stream = nullptr;
    EosError r = EosCreateFileStream(temporaryPath.c_str(), EOS_FILE_CREATE_ALWAYS, EOS_ACCESS_READ_WRITE, &stream);
    if (r == EOS_OK)
        r = EosSetProgressCallback(stream, &DownloadCommand::progress, EOS_PROGRESS_PERIODICALLY, this);
    if (r == EOS_OK)
        r = EosDownload(m_item, size, stream);
    if (r == EOS_OK)
        r = EosDownloadComplete(m_item);
    // Runs after a failure too, and before execute() renames or removes the file, which must be
    // closed by then.
    if (stream)
        EosRelease(stream); // closes the file
    return r;
}

bool DownloadCommand::execute()
{
    EosDirectoryItemInfo info = {};
    EosError r = EosGetDirectoryItemInfo(m_item, &info);
    if (r == EOS_OK)
        raise(*m_model, events::DownloadStart);
    // Checked after DownloadStart, so a missing path is still seen as a transfer that began and
    // failed.
    if (r == EOS_OK && m_targetPath.empty())
        r = SHUTTERLINK_FAIL_PATH;
    if (r == EOS_OK) {
        // "a.jpg" is first written as "a.jpg.part"; in the same folder the rename needs no copy
        // between file systems.
        const std::string temporaryPath = m_targetPath + ".part";
        r = download(temporaryPath, info.size);
        if (r == EOS_OK && std::rename(temporaryPath.c_str(), m_targetPath.c_str()) != 0)
            r = SHUTTERLINK_FAIL_WRITE;
        // Covers a failed rename as well as a failed download, so no partial file is left under
        // the target's folder by either.
        if (r != EOS_OK)
            std::remove(temporaryPath.c_str());
    }
    EosRelease(m_item);
    // Keeps the destructor from releasing the item a second time.
    m_item = nullptr;

    if (r == EOS_OK) {
        uint32_t code = r;
        raise(*m_model, events::DownloadComplete, &code);
    } else {
        raiseError(*m_model, r);
        // The two events have different uses: Error reports the failure in general, TransferFailed
        // makes the control object post the end that is owed.
        reportTransferFailure(*m_model, r);
    }
    return true;
}

bool NotifyCommand::execute()
{
    // The argument is null, so the name must be one whose observers do not read it, unlike
    // PropertyChanged.
    raise(*m_model, m_name);
    return true;
}

bool StartEvfCommand::execute()
{
    CameraModel& model = *m_model;
    EosError r = EOS_OK;
    if (model.evfMode() == 0)
        r = setWord(model, property::EvfMode, 1);
    // ORs the bit in, leaving the other output devices as they were.
    if (r == EOS_OK)
        r = setWord(model, property::EvfOutputDevice, model.evfOutputDevice() | property::EvfOutputToComputer);
    return answer(model, r, OnBusy::Retry);
}

bool EndEvfCommand::execute()
{
    CameraModel& model = *m_model;
    // Already off: finished without a camera call.
    if ((model.evfOutputDevice() & property::EvfOutputToComputer) == 0)
        return true;
    EosError r = EOS_OK;
    if (model.evfDepthOfFieldPreview() != 0) {
        // The preview is switched off first and given 500 ms to settle; the sleep holds up the
        // worker and whatever is queued behind this command.
        r = setWord(model, property::EvfDepthOfFieldPreview, 0);
        if (r == EOS_OK)
            m_sleeper.sleep(DepthOfFieldSettle);
    }
    if (r == EOS_OK)
        r = setWord(model, property::EvfOutputDevice, model.evfOutputDevice() & ~property::EvfOutputToComputer);
    // Live view left running would keep the camera streaming: every failure
    // is tried again.
    answer(model, r, OnBusy::Retry);
    return r == EOS_OK;
}

bool DownloadEvfCommand::execute()
{
    CameraModel& model = *m_model;
    // This is where the frame loop ends: no EvfDataChanged is raised, so the live-view box does
    // not ask for another frame.
    if ((model.evfOutputDevice() & property::EvfOutputToComputer) == 0)
        return true;
    EosRef stream = nullptr;
    EosRef image = nullptr;
    EosError r = EosCreateMemoryStream(EvfStreamCapacity, &stream);
    if (r == EOS_OK)
        r = EosCreateEvfImageRef(stream, &image);
    if (r == EOS_OK)
        r = EosDownloadEvfImage(model.getCamera(), image);
    if (r == EOS_OK) {
        EvfDataSet frame = {};
        // Observers get the stream as a number without a reference of their own; it is good until
        // the release below.
        frame.stream = reinterpret_cast<uintptr_t>(stream);
        // Results of these reads are ignored: a value the camera does not give stays zero and the
        // picture is still shown.
        EosGetPropertyData(image, property::EvfZoom, 0, sizeof frame.zoom, &frame.zoom);
        EosGetPropertyData(image, property::EvfImagePosition, 0, sizeof frame.imagePosition, frame.imagePosition);
        EosGetPropertyData(image, property::EvfHistogram, 0, sizeof frame.histogram, frame.histogram);
        EosGetPropertyData(image, property::EvfZoomRect, 0, sizeof frame.zoomRect, frame.zoomRect);
        EosGetPropertyData(
            image, property::EvfCoordinateSystem, 0, sizeof frame.coordinateSystem, frame.coordinateSystem);
        model.setEvfZoom(frame.zoom);
        model.setEvfZoomPosition(frame.zoomRect[0], frame.zoomRect[1]);
        model.setEvfZoomRect(frame.zoomRect);
        raise(model, events::EvfDataChanged, &frame);
    }
    // The image was created on the stream, so it is released first.
    if (image)
        EosRelease(image);
    if (stream)
        EosRelease(stream);
    // No frame yet is normal while live view starts: try again without raising an event.
    if (r == EOS_ERR_OBJECT_NOTREADY)
        return false;
    return answer(model, r, OnBusy::Retry);
}

bool DoEvfAFCommand::execute()
{
    // Dropped when busy, since a late autofocus step would act on a request that has passed.
    return answer(*m_model, EosSendCommand(m_model->getCamera(), EOS_COMMAND_EVF_AF, m_parameter), OnBusy::Drop);
}

bool FlashCommand::execute()
{
    return answer(*m_model, EosSendCommand(m_model->getCamera(), EOS_COMMAND_FLASH, m_parameter), OnBusy::Drop);
}

} // namespace shutterlink
