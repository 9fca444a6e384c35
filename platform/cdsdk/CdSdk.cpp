// The exported calls of libcdsdk.so over the simulated camera. Each call
// checks its arguments first and runs inside one guard, so no exception
// leaves the library.
#include "cdsdk.h"

#include "SimCamera.h"
#include "cdsdk_sim.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <type_traits>

// Serves a C camera interface from one shared simulated camera. Almost all calls pass a small body
// to guarded, which locks the camera, counts the call by its ordinal and turns failures into a
// status; onCamera and onListing add the handle checks on top. A client starts the SDK, opens a
// source for a camera handle and enters release control, after which a release queues items that
// are then fetched one by one. Lists are walked with start, next and end calls that share a
// position kept in the camera. The CdSdkSim calls change or read the same state and work before
// the SDK is started.
static_assert(sizeof(CdSdkVersionRecord) == 40);
static_assert(sizeof(CdSdkSourceRecord) == 400);
// These records cross a C boundary, so their sizes and offsets are part of the contract with
// callers. A member that is added, widened or moved stops the build here instead of shifting the
// data that a caller reads.
static_assert(offsetof(CdSdkSourceRecord, name) == 8);
static_assert(sizeof(CdSdkPropertyRecord) == 12);
static_assert(offsetof(CdSdkReleaseItemInfo, kind) == 4);
static_assert(offsetof(CdSdkReleaseItemInfo, format) == 8);
// Standard layout is what makes offsetof well defined for these types and lets C code share them.
static_assert(std::is_standard_layout_v<CdSdkReleaseItemInfo>);
static_assert(std::is_standard_layout_v<CdSdkFileStream>);
static_assert(std::is_standard_layout_v<CdSdkStorageMedium>);

using platform::cdsdk::Listing;
using platform::cdsdk::ListingKind;
using platform::cdsdk::ReleasedItem;
using platform::cdsdk::SettingId;
using platform::cdsdk::sim;
using platform::cdsdk::SimCamera;
using Lock = std::unique_lock<std::mutex>;

namespace {

// Upper bound of one write to the caller's stream. An item of 150000 bytes goes out as 65536,
// 65536 and 18928 bytes.
constexpr uint32_t TransferChunk = 64 * 1024;
constexpr uint32_t OrientationEvent = 31;

// Runs one exported call: counts it, applies an injected fault, refuses it
// before the SDK was started, and keeps every exception inside.
template <typename Body> CdSdkStatus guarded(uint32_t ordinal, Body&& body, bool needsStart = true)
{
    // The order matters. The call is counted first, so refused and failed calls count too. A fault
    // comes next and hides the check for a started SDK. The body runs last, with the mutex held
    // until it returns.
    try {
        SimCamera& s = sim();
        Lock lock(s.mutex);
        ++s.calls[ordinal];
        // A fault is not used up: it answers all calls with this ordinal until it is removed, and
        // the body does not run, so the camera's state stays as it was.
        if (const auto it = s.faults.find(ordinal); it != s.faults.end())
            return it->second;
        if (needsStart && !s.started)
            return CDSDK_ERR_NOT_STARTED;
        // The body gets the lock object itself because stopViewfinder takes it as an argument. The
        // mutex is not recursive, so a body must not call another function that goes through
        // guarded.
        return body(s, lock);
    } catch (...) {
        // The lock lives inside the try block, so it has been released by the time this runs.
        return CDSDK_ERR_NOT_SUPPORTED;
    }
}

// Tells a wrong handle from a camera that is gone: a handle that is still open gives
// CDSDK_ERR_NO_CAMERA once the camera is no longer present.
CdSdkStatus checkCamera(const SimCamera& s, CdSdkHandle camera)
{
    // A value of 0 in s.camera means that none is open. Without the test for 0, a zero handle
    // would match a closed camera.
    if (camera == 0 || camera != s.camera)
        return CDSDK_ERR_BAD_HANDLE;
    return s.present ? CDSDK_OK : CDSDK_ERR_NO_CAMERA;
}

// guarded, for a call on an open camera.
template <typename Body> CdSdkStatus onCamera(uint32_t ordinal, CdSdkHandle camera, Body&& body)
{
    // The handle is checked before the body sees its own arguments, so a call with both a bad
    // handle and a null pointer reports the bad handle.
    return guarded(ordinal, [&](SimCamera& s, Lock& lock) -> CdSdkStatus {
        if (const CdSdkStatus st = checkCamera(s, camera))
            return st;
        return body(s, lock);
    });
}

// guarded, for a call on an open listing of the given kind.
template <typename Body> CdSdkStatus onListing(uint32_t ordinal, CdSdkHandle handle, ListingKind kind, Body&& body)
{
    // No open camera is asked for here, which lets sources be listed before one is opened. The
    // Listing pointer is for use within the body, while the lock is held.
    return guarded(ordinal, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        Listing* l = s.listing(handle, kind);
        if (!l)
            return CDSDK_ERR_BAD_HANDLE;
        return body(s, l);
    });
}

// The start of a listing on an open camera.
CdSdkStatus startListing(uint32_t ordinal, CdSdkHandle camera, Listing listing, CdSdkHandle* handle)
{
    // The output pointer is tested before the listing is made, so a refused call leaves no listing
    // behind that nobody could end.
    return onCamera(ordinal, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!handle)
            return CDSDK_ERR_BAD_ARGUMENT;
        *handle = s.newListing(listing);
        return CDSDK_OK;
    });
}

// Ends a listing of the given kind. The entry is erased, so ending the same handle twice gives
// CDSDK_ERR_BAD_HANDLE the second time. It does not check the camera, so a listing can still be
// ended after the camera has gone.
CdSdkStatus endListing(uint32_t ordinal, CdSdkHandle handle, ListingKind kind)
{
    return guarded(ordinal, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!s.listing(handle, kind))
            return CDSDK_ERR_BAD_HANDLE;
        s.listings.erase(handle);
        return CDSDK_OK;
    });
}

// Shared body of the calls that read one setting. Unlike onCamera it tests the pointer first, so a
// null pointer wins over a bad handle in the status returned.
CdSdkStatus getSetting(uint32_t ordinal, CdSdkHandle camera, SettingId id, uint16_t* code)
{
    return guarded(ordinal, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!code)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (const CdSdkStatus st = checkCamera(s, camera))
            return st;
        *code = s.setting(id).current;
        return CDSDK_OK;
    });
}

// Starts a walk over the allowed values of one setting. The setting is stored in the listing
// beside the start position 0, which is how nextSettingValue knows what to read without being told
// again.
CdSdkStatus startSettingValues(uint32_t ordinal, CdSdkHandle camera, SettingId id, CdSdkHandle* handle)
{
    return guarded(ordinal, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!handle)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (const CdSdkStatus st = checkCamera(s, camera))
            return st;
        *handle = s.newListing({ListingKind::SettingValues, 0, id});
        return CDSDK_OK;
    });
}

// Hands out one allowed value and moves on. With allowed values 10 and 20 the calls give 10, then
// 20, then CDSDK_ERR_END_OF_LIST; the position stays at the end, so further calls repeat that
// status.
CdSdkStatus nextSettingValue(uint32_t ordinal, CdSdkHandle handle, uint16_t* code)
{
    return guarded(ordinal, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        Listing* l = s.listing(handle, ListingKind::SettingValues);
        // A bad handle is reported ahead of a null pointer when both are wrong.
        if (!l || !code)
            return l ? CDSDK_ERR_BAD_ARGUMENT : CDSDK_ERR_BAD_HANDLE;
        // The list is read from the camera at each step and not copied at the start, so a change
        // made by CdSdkSim_SetSetting shows up in the middle of a walk.
        const auto& allowed = s.setting(l->setting).allowed;
        if (l->position >= allowed.size())
            return CDSDK_ERR_END_OF_LIST;
        *code = allowed[l->position++];
        return CDSDK_OK;
    });
}

// Stores a new code for a setting, but just when it is among the allowed values; otherwise the
// current code is kept and the caller gets CDSDK_ERR_BAD_ARGUMENT.
CdSdkStatus setSetting(uint32_t ordinal, CdSdkHandle camera, SettingId id, uint16_t code)
{
    return guarded(ordinal, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (const CdSdkStatus st = checkCamera(s, camera))
            return st;
        auto& setting = s.setting(id);
        if (std::find(setting.allowed.begin(), setting.allowed.end(), code) == setting.allowed.end())
            return CDSDK_ERR_BAD_ARGUMENT;
        setting.current = code;
        return CDSDK_OK;
    });
}

// Maps a property code to the setting that backs it. An empty result does not mean an unknown
// property: orientation and the zoom ratio base have no setting and are handled by
// CdSdk_GetPropertyData itself.
std::optional<SettingId> settingOfProperty(uint32_t code)
{
    if (code == CDSDK_PROP_ISO)
        return SettingId::Iso;
    if (code == CDSDK_PROP_PHOTO_EFFECT)
        return SettingId::PhotoEffect;
    return std::nullopt;
}

// The properties in the order in which CdSdk_EnumPropertyNext reports them. A new entry here also
// needs a branch in CdSdk_GetPropertyData, or a listed property could not be read.
constexpr uint32_t ListedProperties[] = {
    CDSDK_PROP_ZOOM_RATIO_BASE, CDSDK_PROP_ORIENTATION, CDSDK_PROP_ISO, CDSDK_PROP_PHOTO_EFFECT};

// Copies text into a fixed buffer of capacity bytes, which must be at least 1 to leave room for
// the terminator.
void copyName(char* out, size_t capacity, const QString& text)
{
    // UTF-8, cut on a character boundary, always terminated.
    QByteArray bytes = text.toUtf8();
    // For a capacity of 5 and the text "abcé", which takes 5 bytes, n starts at 4. Byte 4 is the
    // second half of the "é", so n drops to 3 and "abc" is copied.
    qsizetype n = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(capacity) - 1);
    // Bytes of the form 10xxxxxx continue a character. If the first byte left out is one of them,
    // the cut falls inside a character and moves back to its start.
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    // Clearing the whole buffer supplies the terminator and leaves no old bytes behind the name.
    std::memset(out, 0, capacity);
    std::memcpy(out, bytes.constData(), static_cast<size_t>(n));
}

// Common path of the simulator's setters. It runs without a started SDK, so a test can prepare the
// camera beforehand. The status of guarded is dropped, so a setter does not report a failure.
template <typename Change> void configure(Change&& change)
{
    guarded(
        0,
        [&](SimCamera& s, Lock&) -> CdSdkStatus {
            // Set before the change runs, so the mark stays even if the change throws.
            s.configured = true;
            change(s);
            return CDSDK_OK;
        },
        false);
}

// Translates the public enumerator into the internal id. The value is used directly as an index,
// so the table must keep the order of CdSdkSimSetting, and callers must check the range first, as
// both do.
SettingId simSetting(CdSdkSimSetting setting)
{
    constexpr SettingId ids[] = {SettingId::ExposureComp,
                                 SettingId::FlashMode,
                                 SettingId::WhiteBalance,
                                 SettingId::Macro,
                                 SettingId::ExposureMode,
                                 SettingId::Aperture,
                                 SettingId::ShutterSpeed,
                                 SettingId::Iso,
                                 SettingId::PhotoEffect};
    return ids[setting];
}

// Reads a value under the lock by sending it back in place of a status. The result is therefore a
// plain number here and is not to be compared with the CDSDK codes.
template <typename Query> uint32_t query(Query&& q)
{
    return guarded(
        0, [&](SimCamera& s, Lock&) -> CdSdkStatus { return q(s); }, false);
}

} // namespace

extern "C" {

// Starts the SDK if the caller was built for the same version record: both its size and the
// version number 7 must match. A repeated start is accepted.
CdSdkStatus CdSdk_StartSdk(const CdSdkVersionRecord* version, uint32_t)
{
    return guarded(
        254,
        [&](SimCamera& s, Lock&) -> CdSdkStatus {
            if (!version || version->size != sizeof(CdSdkVersionRecord) || version->version != 7)
                return CDSDK_ERR_VERSION;
            // Loaded before startStatus is looked at, so a start status that comes from the
            // configuration already applies to this call.
            s.loadProgramFolderConfig();
            if (s.startStatus != CDSDK_OK)
                return s.startStatus;
            s.started = true;
            return CDSDK_OK;
        },
        false);
}

// Ends the SDK and is accepted even if it was not started. The viewfinder is stopped before the
// reset, so that its thread is not at work on state that is being cleared.
CdSdkStatus CdSdk_FinishSdk(void)
{
    return guarded(
        0,
        [&](SimCamera& s, Lock& lock) -> CdSdkStatus {
            s.stopViewfinder(lock);
            s.resetRuntime();
            return CDSDK_OK;
        },
        false);
}

// Needs a started SDK but no camera: with none present the listing still opens and is simply
// empty.
CdSdkStatus CdSdk_EnumSourceStart(uint32_t, CdSdkHandle* listing)
{
    return guarded(61, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!listing)
            return CDSDK_ERR_BAD_ARGUMENT;
        *listing = s.newListing({ListingKind::Sources});
        return CDSDK_OK;
    });
}

// The count is taken from the camera at the time of the call, so it follows changes made after the
// listing was started.
CdSdkStatus CdSdk_GetSourceCount(CdSdkHandle listing, uint32_t* count)
{
    return onListing(140, listing, ListingKind::Sources, [&](SimCamera& s, Listing*) -> CdSdkStatus {
        if (!count)
            return CDSDK_ERR_BAD_ARGUMENT;
        *count = s.present ? s.sourceCount : 0;
        return CDSDK_OK;
    });
}

// Describes the source at the listing's position and steps forward. With the name "Cam" and two
// sources it gives "Cam #1" on port 0 and "Cam #2" on port 1; a single source keeps the plain
// name.
CdSdkStatus CdSdk_EnumSourceNext(CdSdkHandle listing, CdSdkSourceRecord* record)
{
    return onListing(56, listing, ListingKind::Sources, [&](SimCamera& s, Listing* l) -> CdSdkStatus {
        if (!record)
            return CDSDK_ERR_BAD_ARGUMENT;
        const uint32_t available = s.present ? s.sourceCount : 0;
        if (l->position >= available)
            return CDSDK_ERR_END_OF_LIST;
        // Clears the record first, so members that are not set below and padding hold zeros
        // instead of the caller's old memory.
        std::memset(record, 0, sizeof *record);
        record->usable = 1;
        // The position doubles as the port, which CdSdk_OpenSource later checks against the number
        // of sources.
        record->port = static_cast<uint32_t>(l->position);
        const QString label = available > 1 ? s.name + QStringLiteral(" #%1").arg(l->position + 1) : s.name;
        copyName(record->name, sizeof record->name, label);
        ++l->position;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumSourceEnd(CdSdkHandle listing)
{
    return endListing(60, listing, ListingKind::Sources);
}

// Opens the source that a record from CdSdk_EnumSourceNext describes. One camera can be open at a
// time; a second open gets CDSDK_ERR_BUSY until CdSdk_CloseSource is called.
CdSdkStatus CdSdk_OpenSource(const CdSdkSourceRecord* record, CdSdkHandle* camera)
{
    return guarded(216, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!record || !camera || record->usable == 0)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (!s.present || record->port >= s.sourceCount)
            return CDSDK_ERR_NO_CAMERA;
        if (s.camera != 0)
            return CDSDK_ERR_BUSY;
        // The camera handle is drawn from the same supply as listing handles and has an entry of
        // its own among the listings, which CdSdk_CloseSource must remove again.
        s.camera = s.newListing({ListingKind::Volume});
        s.openedPort = record->port;
        *camera = s.camera;
        return CDSDK_OK;
    });
}

// Closes the camera and drops what belongs to the session: the viewfinder, release control, the
// event callback, UI locks and unfetched items. Other listings stay until they are ended.
CdSdkStatus CdSdk_CloseSource(CdSdkHandle camera)
{
    return guarded(32, [&](SimCamera& s, Lock& lock) -> CdSdkStatus {
        // Compares the handle directly instead of using onCamera, because a camera that is no
        // longer present must still be closable.
        if (camera == 0 || camera != s.camera)
            return CDSDK_ERR_BAD_HANDLE;
        s.stopViewfinder(lock);
        // The entry has to go while s.camera still holds its key; the next line clears it.
        s.listings.erase(s.camera);
        s.camera = 0;
        s.releaseControl = false;
        s.eventCallback = nullptr;
        s.lockDepth = 0;
        s.released.clear();
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_DevicePropertyStart(CdSdkHandle camera, uint32_t, CdSdkHandle* query)
{
    return startListing(59, camera, Listing{ListingKind::DeviceQuery}, query);
}

// Answers two properties. On entry size holds the room in the buffer, on success the number of
// bytes that count as the answer.
CdSdkStatus CdSdk_GetDeviceProperty(CdSdkHandle camera, uint32_t property, uint32_t* size, void* buffer, uint32_t)
{
    return onCamera(142, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!size || !buffer)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (property == CDSDK_DEVICE_FLAGS) {
            if (*size < 4)
                return CDSDK_ERR_BAD_ARGUMENT;
            const uint32_t flags = s.viewfinderCapable ? 4u : 0u;
            // memcpy is used because the caller's buffer need not be aligned for a 32-bit value.
            std::memcpy(buffer, &flags, 4);
            *size = 4;
            return CDSDK_OK;
        }
        if (property == CDSDK_DEVICE_MODEL_NAME) {
            if (*size == 0)
                return CDSDK_ERR_BAD_ARGUMENT;
            // A name that is too long is shortened and not refused. The size reported afterwards
            // includes the terminator, so a caller sees 4 for "abc".
            copyName(static_cast<char*>(buffer), *size, s.name);
            *size = static_cast<uint32_t>(std::strlen(static_cast<char*>(buffer)) + 1);
            return CDSDK_OK;
        }
        return CDSDK_ERR_NOT_SUPPORTED;
    });
}

CdSdkStatus CdSdk_DevicePropertyEnd(CdSdkHandle query)
{
    return endListing(58, query, ListingKind::DeviceQuery);
}

// Switches on the mode that releasing needs. Calling it again is allowed and replaces the callback
// and its context. The callback may be null, in which case no events are sent.
CdSdkStatus CdSdk_EnterReleaseControl(CdSdkHandle camera, CdSdkCameraEventCallback callback, uintptr_t context)
{
    return onCamera(43, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        s.releaseControl = true;
        s.eventCallback = callback;
        s.eventContext = context;
        return CDSDK_OK;
    });
}

// Leaves release control and throws away items that have not been fetched, so a client must
// collect its pictures first.
CdSdkStatus CdSdk_ExitReleaseControl(CdSdkHandle camera)
{
    return onCamera(122, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!s.releaseControl)
            return CDSDK_ERR_BUSY;
        s.releaseControl = false;
        s.eventCallback = nullptr;
        s.released.clear();
        return CDSDK_OK;
    });
}

// Chooses what a release does with its picture. Kinds 2 and 10 both queue items for fetching; with
// 10, CdSdk_Release also counts a picture on the card.
CdSdkStatus CdSdk_SelectReleaseDataKind(CdSdkHandle camera, uint32_t kind)
{
    return onCamera(227, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!s.releaseControl)
            return CDSDK_ERR_BUSY;
        if (kind != 2 && kind != 10)
            return CDSDK_ERR_BAD_ARGUMENT;
        s.releaseKind = kind;
        return CDSDK_OK;
    });
}

// Locks nest: the depth counts them, and as many unlocks bring it back to 0.
CdSdkStatus CdSdk_LockUI(CdSdkHandle camera)
{
    return onCamera(211, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        ++s.lockDepth;
        return CDSDK_OK;
    });
}

// An unlock without a matching lock succeeds and leaves the depth at 0.
CdSdkStatus CdSdk_UnlockUI(CdSdkHandle camera)
{
    return onCamera(257, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (s.lockDepth > 0)
            --s.lockDepth;
        return CDSDK_OK;
    });
}

// Takes a picture by adding one or two items to the queue that CdSdk_GetReleasedData empties.
CdSdkStatus CdSdk_Release(CdSdkHandle camera, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* count)
{
    return onCamera(225, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!count)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (!s.releaseControl)
            return CDSDK_ERR_BUSY;
        // Fetched once per release, so a shot with two items still uses up a single picture.
        const QByteArray jpeg = s.nextPictureBytes();
        if (s.itemsPerShot > 1) {
            // The raw picture comes first, its JPEG after it.
            s.released.push_back(ReleasedItem{32, 0, QByteArray("simulated raw picture")});
            s.released.push_back(ReleasedItem{80, 1, jpeg});
        } else {
            s.released.push_back(ReleasedItem{32, 1, jpeg});
        }
        // One picture is counted per shot, even when the shot made two items. The count returned
        // below is the length of the whole queue: two shots of two items with nothing fetched give
        // 4.
        if (s.releaseKind == 10)
            s.picturesOnCard += 1;
        *count = static_cast<uint32_t>(s.released.size());
        return CDSDK_OK;
    });
}

// Works in two steps. Without a medium it describes the front item and leaves it queued; with one
// it removes that item and writes it to the caller's stream. The info pointer is required in both
// cases but is filled in just the first.
CdSdkStatus CdSdk_GetReleasedData(CdSdkHandle camera,
                                  CdSdkProgressCallback progress,
                                  uintptr_t context,
                                  uint32_t,
                                  CdSdkReleaseItemInfo* info,
                                  const CdSdkStorageMedium* medium)
{
    // The item and the failure point are taken out under the lock and kept here, so the transfer
    // below does not touch the shared camera.
    ReleasedItem item;
    uint32_t breakAfter = 0;
    const CdSdkStatus found = onCamera(191, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!info)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (s.released.empty())
            return CDSDK_ERR_BUSY;
        if (!medium) {
            const ReleasedItem& next = s.released.front();
            std::memset(info, 0, sizeof *info);
            // The index of the front item; it grows by one when an item is taken, so it keeps
            // counting across shots.
            info->index = s.releasedIndex;
            info->kind = next.kind;
            info->format = next.format;
            info->byteSize = static_cast<uint32_t>(next.bytes.size());
            return CDSDK_OK;
        }
        // The stream is checked before the item is removed, so a call with an incomplete medium
        // does not cost the caller a picture.
        if (medium->type != CDSDK_MEDIUM_FILE_STREAM || !medium->stream || !medium->stream->open ||
            !medium->stream->write || !medium->stream->close)
            return CDSDK_ERR_BAD_ARGUMENT;
        // The item is used up by the transfer, whatever its outcome.
        item = std::move(s.released.front());
        s.released.pop_front();
        breakAfter = s.failTransferAfter;
        ++s.releasedIndex;
        return CDSDK_OK;
    });
    // Ends here on an error and also after a successful description, which has nothing to
    // transfer.
    if (found != CDSDK_OK || !medium)
        return found;

    // The caller's callbacks run without the camera's lock.
    try {
        const CdSdkFileStream& stream = *medium->stream;
        uint32_t error = 0;
        stream.open(stream.context, 2, &error);
        // A stream that failed to open is not closed. The item has already left the queue and
        // cannot be fetched again.
        if (error != 0)
            return CDSDK_ERR_STREAM;
        const auto total = static_cast<uint32_t>(item.bytes.size());
        uint32_t done = 0;
        CdSdkStatus result = CDSDK_OK;
        while (done < total) {
            // Simulates a camera lost in mid-transfer; 0 turns this off. The test sits inside the
            // loop, so an item no longer than breakAfter still arrives whole.
            if (breakAfter != 0 && done >= breakAfter) {
                result = CDSDK_ERR_NO_CAMERA;
                break;
            }
            uint32_t count = std::min(TransferChunk, total - done);
            // Shortens the last chunk to stop at the exact byte. With breakAfter 100000 and an
            // item of 200000 bytes, the writes are 65536 and 34464, and then the transfer fails.
            if (breakAfter != 0)
                count = std::min(count, breakAfter - done);
            // The count is passed by address: it goes in as the bytes offered and comes back as
            // the bytes taken. A short write is fine, since the next round goes on from there.
            stream.write(stream.context, item.bytes.constData() + done, &count, &error);
            // A write that takes nothing counts as an error, because the loop would otherwise
            // never advance.
            if (error != 0 || count == 0) {
                result = CDSDK_ERR_STREAM;
                break;
            }
            done += count;
            // The percentage is computed in 64 bits, as done * 100 would overflow 32 bits from
            // about 43 million bytes on. A nonzero answer from the callback cancels the transfer,
            // even after the last chunk.
            if (progress && progress(static_cast<uint32_t>(uint64_t{done} * 100 / total), 0, context) != 0) {
                result = CDSDK_ERR_BUSY;
                break;
            }
        }
        // The stream is closed after a broken or cancelled transfer too. An error on closing is
        // reported just when nothing failed earlier, so the first cause is kept.
        uint32_t closeError = 0;
        stream.close(stream.context, &closeError);
        if (result == CDSDK_OK && closeError != 0)
            result = CDSDK_ERR_STREAM;
        return result;
    } catch (...) {
        return CDSDK_ERR_STREAM;
    }
}

// Starts the viewfinder with the caller's callback. A zero for on is refused and does not stop it;
// CdSdk_StopViewfinder does that.
CdSdkStatus CdSdk_StartViewfinder(CdSdkHandle camera, uint32_t on, CdSdkViewfinderCallback callback, uintptr_t context)
{
    return onCamera(255, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!callback || on == 0)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (!s.viewfinderCapable)
            return CDSDK_ERR_NOT_SUPPORTED;
        // A joinable thread marks a viewfinder that was started and not yet stopped. Starting over
        // it would be fatal, since assigning to a joinable std::thread ends the program.
        if (s.viewfinderThread.joinable())
            return CDSDK_ERR_BUSY;
        s.startViewfinder(callback, context);
        return CDSDK_OK;
    });
}

// Stopping a viewfinder that is not running is an error here, whereas closing the camera or
// finishing the SDK calls stopViewfinder without that check.
CdSdkStatus CdSdk_StopViewfinder(CdSdkHandle camera)
{
    return onCamera(256, camera, [&](SimCamera& s, Lock& lock) -> CdSdkStatus {
        if (!s.viewfinderThread.joinable())
            return CDSDK_ERR_BUSY;
        s.stopViewfinder(lock);
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_GetZoomBounds(CdSdkHandle camera, uint32_t* maxPosition, uint32_t* maxOptical)
{
    return onCamera(178, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!maxPosition || !maxOptical)
            return CDSDK_ERR_BAD_ARGUMENT;
        *maxPosition = s.zoomMax;
        *maxOptical = s.zoomOptical;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_GetZoomPosition(CdSdkHandle camera, uint32_t* position)
{
    return onCamera(207, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!position)
            return CDSDK_ERR_BAD_ARGUMENT;
        *position = s.zoomPosition;
        return CDSDK_OK;
    });
}

// Positions run from 0 to zoomMax, both included; a value beyond that is refused and not clamped.
CdSdkStatus CdSdk_SetZoomPosition(CdSdkHandle camera, uint32_t position)
{
    return onCamera(251, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (position > s.zoomMax)
            return CDSDK_ERR_BAD_ARGUMENT;
        s.zoomPosition = position;
        return CDSDK_OK;
    });
}

// Reads a property as a 16-bit value. The buffer may be larger than 2 bytes; size is set to the 2
// bytes written. Settings are looked up first, then the two values that the camera keeps or
// computes outside its settings.
CdSdkStatus CdSdk_GetPropertyData(CdSdkHandle camera, uint32_t code, uint32_t* size, void* value)
{
    return onCamera(188, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!size || !value || *size < 2)
            return CDSDK_ERR_BAD_ARGUMENT;
        uint16_t v = 0;
        if (const auto id = settingOfProperty(code))
            v = s.setting(*id).current;
        else if (code == CDSDK_PROP_ORIENTATION)
            v = s.orientation;
        else if (code == CDSDK_PROP_ZOOM_RATIO_BASE)
            v = s.zoomRatioBase();
        else
            return CDSDK_ERR_NOT_SUPPORTED;
        std::memcpy(value, &v, 2);
        *size = 2;
        return CDSDK_OK;
    });
}

// Writes a property from a 16-bit value, whose size must be exactly 2. ISO and photo effect can be
// changed, within their allowed values; orientation and the zoom ratio base give
// CDSDK_ERR_NOT_SUPPORTED.
CdSdkStatus CdSdk_SetPropertyData(CdSdkHandle camera, uint32_t code, uint32_t size, const void* value)
{
    return onCamera(246, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!value || size != 2)
            return CDSDK_ERR_BAD_ARGUMENT;
        uint16_t v = 0;
        std::memcpy(&v, value, 2);
        // The orientation reset is accepted with any value and changes nothing in the simulated
        // camera.
        if (code == CDSDK_PROP_ORIENTATION_RESET)
            return CDSDK_OK;
        const auto id = settingOfProperty(code);
        if (!id)
            return CDSDK_ERR_NOT_SUPPORTED;
        auto& setting = s.setting(*id);
        if (std::find(setting.allowed.begin(), setting.allowed.end(), v) == setting.allowed.end())
            return CDSDK_ERR_BAD_ARGUMENT;
        setting.current = v;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumPropertyStart(CdSdkHandle camera, CdSdkHandle* listing)
{
    return startListing(106, camera, Listing{ListingKind::Properties}, listing);
}

// Walks the fixed table ListedProperties, so the camera's state has no influence on what is
// listed.
CdSdkStatus CdSdk_EnumPropertyNext(CdSdkHandle listing, CdSdkPropertyRecord* record)
{
    return onListing(104, listing, ListingKind::Properties, [&](SimCamera&, Listing* l) -> CdSdkStatus {
        if (!record)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (l->position >= std::size(ListedProperties))
            return CDSDK_ERR_END_OF_LIST;
        *record = CdSdkPropertyRecord{ListedProperties[l->position++], 2, 1};
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumPropertyEnd(CdSdkHandle listing)
{
    return endListing(105, listing, ListingKind::Properties);
}

// Lists the allowed values of a property that is backed by a setting; others are refused. The
// value size given out is the one that CdSdk_EnumPropertyValueNext then insists on.
CdSdkStatus CdSdk_EnumPropertyValueStart(CdSdkHandle camera, uint32_t code, CdSdkHandle* listing, uint32_t* valueSize)
{
    return onCamera(103, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!listing || !valueSize)
            return CDSDK_ERR_BAD_ARGUMENT;
        const auto id = settingOfProperty(code);
        if (!id)
            return CDSDK_ERR_NOT_SUPPORTED;
        *listing = s.newListing({ListingKind::PropertyValues, 0, *id});
        *valueSize = 2;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumPropertyValueNext(CdSdkHandle listing, uint32_t size, void* value)
{
    return onListing(101, listing, ListingKind::PropertyValues, [&](SimCamera& s, Listing* l) -> CdSdkStatus {
        if (!value || size != 2)
            return CDSDK_ERR_BAD_ARGUMENT;
        const auto& allowed = s.setting(l->setting).allowed;
        if (l->position >= allowed.size())
            return CDSDK_ERR_END_OF_LIST;
        const uint16_t v = allowed[l->position++];
        std::memcpy(value, &v, 2);
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumPropertyValueEnd(CdSdkHandle listing)
{
    return endListing(102, listing, ListingKind::PropertyValues);
}

// clang-format off
CdSdkStatus CdSdk_GetExposureComp(CdSdkHandle camera, uint16_t* code) { return getSetting(147, camera, SettingId::ExposureComp, code); }
CdSdkStatus CdSdk_GetWhiteBalance(CdSdkHandle camera, uint16_t* code) { return getSetting(205, camera, SettingId::WhiteBalance, code); }
CdSdkStatus CdSdk_GetMacro(CdSdkHandle camera, uint16_t* code) { return getSetting(129, camera, SettingId::Macro, code); }
CdSdkStatus CdSdk_GetExposureMode(CdSdkHandle camera, uint16_t* code) { return getSetting(193, camera, SettingId::ExposureMode, code); }
CdSdkStatus CdSdk_GetAperture(CdSdkHandle camera, uint16_t* code) { return getSetting(131, camera, SettingId::Aperture, code); }
CdSdkStatus CdSdk_GetShutterSpeed(CdSdkHandle camera, uint16_t* code) { return getSetting(200, camera, SettingId::ShutterSpeed, code); }

// All setting listings below share one kind, and the setting is held in the listing. The next and
// end calls therefore differ in their ordinals, which keeps counts and faults separate for each
// exported call.
CdSdkStatus CdSdk_EnumExposureCompStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(67, camera, SettingId::ExposureComp, l); }
CdSdkStatus CdSdk_EnumExposureCompNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(65, l, code); }
CdSdkStatus CdSdk_EnumExposureCompEnd(CdSdkHandle l) { return endListing(66, l, ListingKind::SettingValues); }
CdSdkStatus CdSdk_EnumFlashModeStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(73, camera, SettingId::FlashMode, l); }
CdSdkStatus CdSdk_EnumFlashModeNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(71, l, code); }
CdSdkStatus CdSdk_EnumFlashModeEnd(CdSdkHandle l) { return endListing(72, l, ListingKind::SettingValues); }
CdSdkStatus CdSdk_EnumWhiteBalanceStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(121, camera, SettingId::WhiteBalance, l); }
CdSdkStatus CdSdk_EnumWhiteBalanceNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(119, l, code); }
CdSdkStatus CdSdk_EnumWhiteBalanceEnd(CdSdkHandle l) { return endListing(120, l, ListingKind::SettingValues); }
CdSdkStatus CdSdk_EnumMacroStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(46, camera, SettingId::Macro, l); }
CdSdkStatus CdSdk_EnumMacroNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(44, l, code); }
CdSdkStatus CdSdk_EnumMacroEnd(CdSdkHandle l) { return endListing(45, l, ListingKind::SettingValues); }
CdSdkStatus CdSdk_EnumExposureModeStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(109, camera, SettingId::ExposureMode, l); }
CdSdkStatus CdSdk_EnumExposureModeNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(107, l, code); }
CdSdkStatus CdSdk_EnumExposureModeEnd(CdSdkHandle l) { return endListing(108, l, ListingKind::SettingValues); }
CdSdkStatus CdSdk_EnumApertureStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(49, camera, SettingId::Aperture, l); }
CdSdkStatus CdSdk_EnumApertureNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(47, l, code); }
CdSdkStatus CdSdk_EnumApertureEnd(CdSdkHandle l) { return endListing(48, l, ListingKind::SettingValues); }
CdSdkStatus CdSdk_EnumShutterSpeedStart(CdSdkHandle camera, CdSdkHandle* l) { return startSettingValues(115, camera, SettingId::ShutterSpeed, l); }
CdSdkStatus CdSdk_EnumShutterSpeedNext(CdSdkHandle l, uint16_t* code) { return nextSettingValue(113, l, code); }
CdSdkStatus CdSdk_EnumShutterSpeedEnd(CdSdkHandle l) { return endListing(114, l, ListingKind::SettingValues); }

CdSdkStatus CdSdk_SetExposureComp(CdSdkHandle camera, uint16_t code) { return setSetting(236, camera, SettingId::ExposureComp, code); }
CdSdkStatus CdSdk_SetWhiteBalance(CdSdkHandle camera, uint16_t code) { return setSetting(250, camera, SettingId::WhiteBalance, code); }
CdSdkStatus CdSdk_SetMacro(CdSdkHandle camera, uint16_t code) { return setSetting(230, camera, SettingId::Macro, code); }
CdSdkStatus CdSdk_SetExposureMode(CdSdkHandle camera, uint16_t code) { return setSetting(247, camera, SettingId::ExposureMode, code); }
CdSdkStatus CdSdk_SetAperture(CdSdkHandle camera, uint16_t code) { return setSetting(231, camera, SettingId::Aperture, code); }
CdSdkStatus CdSdk_SetShutterSpeed(CdSdkHandle camera, uint16_t code) { return setSetting(248, camera, SettingId::ShutterSpeed, code); }
// clang-format on

CdSdkStatus CdSdk_GetFlashMode(CdSdkHandle camera, uint16_t* code, uint16_t* second)
{
    // The second value is cleared before anything is checked, so it is 0 even when the call fails.
    if (second)
        *second = 0;
    return getSetting(154, camera, SettingId::FlashMode, code);
}

CdSdkStatus CdSdk_SetFlashMode(CdSdkHandle camera, uint16_t code, uint32_t)
{
    return setSetting(237, camera, SettingId::FlashMode, code);
}

CdSdkStatus CdSdk_SetAutoFocusLock(CdSdkHandle camera, uint32_t on)
{
    return onCamera(26, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        s.autoFocusLocked = on != 0;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_GetImageFormat(CdSdkHandle camera, uint16_t* quality, uint16_t* size)
{
    return onCamera(163, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        if (!quality || !size)
            return CDSDK_ERR_BAD_ARGUMENT;
        *quality = s.format.quality;
        *size = s.format.size;
        return CDSDK_OK;
    });
}

// Quality and size must occur together in one entry of the format list. Two values that are valid
// in different entries are refused, and the current format is kept.
CdSdkStatus CdSdk_SetImageFormat(CdSdkHandle camera, uint16_t quality, uint16_t size)
{
    return onCamera(239, camera, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        for (const auto& f : s.formats) {
            if (f.quality == quality && f.size == size) {
                s.format = f;
                return CDSDK_OK;
            }
        }
        return CDSDK_ERR_BAD_ARGUMENT;
    });
}

CdSdkStatus CdSdk_EnumImageFormatStart(CdSdkHandle camera, CdSdkHandle* listing)
{
    return startListing(82, camera, Listing{ListingKind::ImageFormats}, listing);
}

CdSdkStatus CdSdk_EnumImageFormatNext(CdSdkHandle listing, uint16_t* quality, uint16_t* size)
{
    return onListing(80, listing, ListingKind::ImageFormats, [&](SimCamera& s, Listing* l) -> CdSdkStatus {
        if (!quality || !size)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (l->position >= s.formats.size())
            return CDSDK_ERR_END_OF_LIST;
        *quality = s.formats[l->position].quality;
        *size = s.formats[l->position].size;
        // The position moves after both halves of the pair have been read from the same entry.
        ++l->position;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumImageFormatEnd(CdSdkHandle listing)
{
    return endListing(81, listing, ListingKind::ImageFormats);
}

CdSdkStatus CdSdk_EnumVolumeStart(CdSdkHandle camera, CdSdkHandle* listing)
{
    return startListing(118, camera, Listing{ListingKind::Volumes}, listing);
}

// The simulated camera has exactly one card, so the count is fixed and agrees with the single step
// in CdSdk_EnumVolumeNext.
CdSdkStatus CdSdk_GetVolumeCount(CdSdkHandle listing, uint32_t* count)
{
    return onListing(202, listing, ListingKind::Volumes, [&](SimCamera&, Listing*) -> CdSdkStatus {
        if (!count)
            return CDSDK_ERR_BAD_ARGUMENT;
        *count = 1;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumVolumeNext(CdSdkHandle listing, CdSdkHandle* volume)
{
    return onListing(116, listing, ListingKind::Volumes, [&](SimCamera& s, Listing* l) -> CdSdkStatus {
        if (!volume)
            return CDSDK_ERR_BAD_ARGUMENT;
        if (l->position >= 1)
            return CDSDK_ERR_END_OF_LIST;
        ++l->position;
        // The camera's one card is addressed by the camera handle.
        *volume = s.camera;
        return CDSDK_OK;
    });
}

// Takes the volume handle from CdSdk_EnumVolumeNext, which is the camera handle, and so can use
// the camera check. Formatting sets the picture count to 0 but keeps items that wait to be
// fetched.
CdSdkStatus CdSdk_FormatVolume(CdSdkHandle volume)
{
    return onCamera(127, volume, [&](SimCamera& s, Lock&) -> CdSdkStatus {
        s.picturesOnCard = 0;
        return CDSDK_OK;
    });
}

CdSdkStatus CdSdk_EnumVolumeEnd(CdSdkHandle listing)
{
    return endListing(117, listing, ListingKind::Volumes);
}

// Simulator control.

void CdSdkSim_Reset(void)
{
    // Brings back both the setup and the running state. As in CdSdk_FinishSdk, the viewfinder is
    // stopped before anything is reset.
    guarded(
        0,
        [](SimCamera& s, Lock& lock) -> CdSdkStatus {
            s.stopViewfinder(lock);
            s.resetSetup();
            s.resetRuntime();
            return CDSDK_OK;
        },
        false);
}

int CdSdkSim_LoadConfig(const char* path)
{
    if (!path)
        return 0;
    // Success travels as the number 1 through the status. Any other result, such as an injected
    // fault or the status for a caught exception, makes the comparison false and the call return
    // 0.
    return guarded(
               0,
               [&](SimCamera& s, Lock&) -> CdSdkStatus { return s.loadConfig(QString::fromUtf8(path)) ? 1u : 0u; },
               false) == 1u;
}

void CdSdkSim_SetPresent(int present)
{
    configure([&](SimCamera& s) { s.present = present != 0; });
}

// Counts above 4 are cut to 4. A count of 0 is kept and leaves the source list empty.
void CdSdkSim_SetSourceCount(uint32_t count)
{
    configure([&](SimCamera& s) { s.sourceCount = std::min<uint32_t>(count, 4); });
}

void CdSdkSim_SetStartStatus(CdSdkStatus status)
{
    configure([&](SimCamera& s) { s.startStatus = status; });
}

void CdSdkSim_SetViewfinderCapable(int capable)
{
    configure([&](SimCamera& s) { s.viewfinderCapable = capable != 0; });
}

// Brings the number into the range 1 to 2: 0 becomes 1, and 5 becomes 2.
void CdSdkSim_SetItemsPerShot(uint32_t items)
{
    configure([&](SimCamera& s) { s.itemsPerShot = std::clamp<uint32_t>(items, 1, 2); });
}

// Makes the exported call with this ordinal return the status from now on. CDSDK_OK removes the
// fault, so it cannot be used to force a success.
void CdSdkSim_FailCall(uint32_t ordinal, CdSdkStatus status)
{
    configure([&](SimCamera& s) {
        if (status == CDSDK_OK)
            s.faults.erase(ordinal);
        else
            s.faults[ordinal] = status;
    });
}

void CdSdkSim_ClearPictures(void)
{
    configure([](SimCamera& s) {
        s.pictures.clear();
        // The index goes back together with the list, as it would otherwise point past the end of
        // the emptied one.
        s.nextPicture = 0;
    });
}

int CdSdkSim_AddPicture(const char* path)
{
    if (!path)
        return 0;
    // The file is read before the lock is taken, so slow storage does not hold up other calls. The
    // content is not checked to be a picture.
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    configure([&](SimCamera& s) { s.pictures.push_back(bytes); });
    return 1;
}

// Turns the simulated camera and, in release control, tells the client about it. The event is sent
// even if the orientation is the same as before.
void CdSdkSim_SetOrientation(uint16_t orientation)
{
    CdSdkCameraEventCallback callback = nullptr;
    uintptr_t context = 0;
    // Callback and context are copied under the lock and used after it is released. A callback
    // that calls back into the library would otherwise wait forever for a mutex its own thread
    // holds.
    configure([&](SimCamera& s) {
        s.orientation = orientation;
        if (s.releaseControl) {
            callback = s.eventCallback;
            context = s.eventContext;
        }
    });
    if (callback) {
        uint8_t data[8] = {};
        // The orientation sits in bytes 4 and 5 in the machine's byte order, and the rest stays
        // zero. On a little-endian machine the value 3 gives 00 00 00 00 03 00 00 00.
        std::memcpy(data + 4, &orientation, 2);
        callback(OrientationEvent, data, sizeof data, context);
    }
}

// Replaces a setting's current code and its allowed values together. The current code need not be
// among the allowed ones. An empty list is accepted and makes later attempts to set the value
// fail.
void CdSdkSim_SetSetting(CdSdkSimSetting setting, uint16_t current, const uint16_t* allowed, uint32_t count)
{
    if (setting < CDSDK_SIM_EXPOSURE_COMP || setting > CDSDK_SIM_PHOTO_EFFECT || (count > 0 && !allowed))
        return;
    // At most 256 values are copied. The copy is made before the lock is taken and then moved in,
    // so the caller's array is not needed afterwards.
    std::vector<uint16_t> values(allowed, allowed + std::min<uint32_t>(count, 256));
    configure([&](SimCamera& s) { s.setting(simSetting(setting)) = {current, std::move(values)}; });
}

// Returns 0 for a setting out of range, which a caller cannot tell from a current code of 0.
uint16_t CdSdkSim_Setting(CdSdkSimSetting setting)
{
    if (setting < CDSDK_SIM_EXPOSURE_COMP || setting > CDSDK_SIM_PHOTO_EFFECT)
        return 0;
    return static_cast<uint16_t>(query([&](SimCamera& s) { return s.setting(simSetting(setting)).current; }));
}

void CdSdkSim_FailTransferAfter(uint32_t bytes)
{
    configure([&](SimCamera& s) { s.failTransferAfter = bytes; });
}

// Either pointer may be null if the caller wants just one half of the format.
void CdSdkSim_ImageFormat(uint16_t* quality, uint16_t* size)
{
    query([&](SimCamera& s) {
        if (quality)
            *quality = s.format.quality;
        if (size)
            *size = s.format.size;
        return 0u;
    });
}

uint32_t CdSdkSim_ZoomPosition(void)
{
    return query([](SimCamera& s) { return s.zoomPosition; });
}

int CdSdkSim_AutoFocusLocked(void)
{
    return static_cast<int>(query([](SimCamera& s) { return s.autoFocusLocked ? 1u : 0u; }));
}

uint32_t CdSdkSim_PicturesOnCard(void)
{
    return query([](SimCamera& s) { return s.picturesOnCard; });
}

int CdSdkSim_IsStarted(void)
{
    return static_cast<int>(query([](SimCamera& s) { return s.started ? 1u : 0u; }));
}

int CdSdkSim_IsOpen(void)
{
    return static_cast<int>(query([](SimCamera& s) { return s.camera != 0 ? 1u : 0u; }));
}

int CdSdkSim_InReleaseControl(void)
{
    return static_cast<int>(query([](SimCamera& s) { return s.releaseControl ? 1u : 0u; }));
}

// Tells whether a viewfinder was started and not yet stopped. The thread stays joinable until it
// is joined, even if its function has already returned.
int CdSdkSim_ViewfinderRunning(void)
{
    return static_cast<int>(query([](SimCamera& s) { return s.viewfinderThread.joinable() ? 1u : 0u; }));
}

int CdSdkSim_LockDepth(void)
{
    return static_cast<int>(query([](SimCamera& s) { return static_cast<uint32_t>(s.lockDepth); }));
}

// Gives how often a call was made, with refused and failed ones included. Ordinal 0 is shared by
// CdSdk_FinishSdk and the simulator calls that go through guarded, so its count mixes them.
uint32_t CdSdkSim_CallCount(uint32_t ordinal)
{
    // Read without counting the query itself.
    SimCamera& s = sim();
    Lock lock(s.mutex);
    // find adds no entry for an ordinal that was never called, as operator[] would.
    const auto it = s.calls.find(ordinal);
    return it == s.calls.end() ? 0 : it->second;
}

} // extern "C"
