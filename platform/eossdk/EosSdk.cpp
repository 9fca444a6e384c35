/*
 * Answers a camera-control C API from memory, with no hardware behind it. A caller initializes,
 * takes a camera list and a camera ref from it, registers handlers and opens a session. It can
 * then read and write properties, receive pictures as items through the object handler, write them
 * to a file stream, or pull live-view frames into a memory stream wrapped by an image object. Refs
 * are plain EosObject pointers that count as valid only while they are in the shared live set. The
 * EosSim_ functions work on the same locked state from the other side: they script failures,
 * change properties, unplug the body and read back call logs.
 */
#include "EosSdk.h"

#include "SimPictures.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The simulated camera: one body behind one process-wide state. The state owns
// no thread; events are delivered on the thread of the call that raised them,
// after the state's lock has been let go, so a handler may call back in.

struct EosObject
{
    // The kind is fixed at construction and decides which of the field groups below are in use.
    // Entry points test it through Sim::isLive or checkCamera before they touch those fields.
    enum class Kind
    {
        CameraList,
        Camera,
        Item,
        FileStream,
        MemoryStream,
        EvfImage
    };

    explicit EosObject(Kind k)
        : kind(k)
    {}

    Kind kind;
    // Reference count, starting with the one hold that belongs to the creator. An EvfImage adds a
    // hold on its stream; Sim::release deletes the object when the count reaches zero.
    int holds = 1;
    uint64_t generation = 0; // camera: the connection it belongs to

    // Item
    std::shared_ptr<const QByteArray> data;
    std::string fileName;

    // FileStream
    std::FILE* file = nullptr;
    EosProgressCallback progress = nullptr;
    void* progressContext = nullptr;

    // MemoryStream
    std::vector<uint8_t> bytes;
    // The largest frame in bytes that EosDownloadEvfImage may store here. It is only a limit;
    // nothing is allocated for it in advance.
    uint64_t capacity = 0;

    // EvfImage
    EosObject* stream = nullptr;
    // Filled anew with each downloaded frame and read through EosGetPropertySize and
    // EosGetPropertyData with the image as the ref.
    std::map<uint32_t, std::vector<uint8_t>> evfProperties;
};

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for the wait in EosDownloadEvfImage. Both places that take an interval from outside,
// resetLocked and EosSim_SetFrameInterval, clamp to it.
constexpr uint32_t MaxFrameIntervalMs = 1000;

// A property value as raw bytes plus its type tag. The tag matters for writing: EosSetPropertyData
// accepts only EOS_TYPE_UINT32, while the other types can be changed only through
// EosSim_SetPropertyBytes.
struct Property
{
    uint32_t type = EOS_TYPE_UINT32;
    std::vector<uint8_t> bytes;
};

// A scripted result for one operation. A positive count is used up call by call, zero means no
// failure, and a negative count never runs out.
struct Failure
{
    EosError code = EOS_OK;
    int times = 0;
};

// There is one set for the whole process, not one per camera ref, so a later registration through
// any camera ref replaces the earlier one.
struct Handlers
{
    EosPropertyEventHandler property = nullptr;
    void* propertyContext = nullptr;
    EosObjectEventHandler object = nullptr;
    void* objectContext = nullptr;
    EosStateEventHandler state = nullptr;
    void* stateContext = nullptr;
};

// Stores the value in the machine's own byte order; Sim::word and callers of EosGetPropertyData
// copy it back the same way.
std::vector<uint8_t> wordBytes(uint32_t value)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &value, 4);
    return b;
}

// All shared state. The methods take no lock themselves, so callers must hold the mutex. It is not
// recursive: calling an exported function while holding it would deadlock.
class Sim
{
public:
    std::mutex mutex;
    int initCount = 0;
    bool present = false;
    bool sessionOpen = false;
    // Number of the current connection. A camera ref remembers the value from its creation, and
    // checkCamera reports it as not connected once the two differ.
    uint64_t generation = 1;
    uint32_t subType = 1;
    std::string product = "EOS Sim";
    std::map<uint32_t, Property> properties;
    std::map<uint32_t, std::vector<int32_t>> descs;
    Handlers handlers;
    std::array<Failure, EOS_SIM_OP_COUNT> failures{};
    std::array<int, EOS_SIM_OP_COUNT> counts{};
    std::vector<int32_t> log;
    uint32_t frameIntervalMs = 33;
    // Time of the last delivered frame; the next one is due frameIntervalMs after it.
    Clock::time_point lastFrame{};
    int framesDelivered = 0;
    // Counts pictures taken, wherever they were saved. It selects the next picture and gives the
    // next file name its number.
    int shots = 0;
    // Every object not yet deleted. A ref is looked up here before it is dereferenced, so null or
    // a released pointer is refused without reading its memory.
    std::set<EosObject*> live;
    eossdk::SimPictures pictures;

    Sim() { resetLocked(); }

    // Restores the configured starting state. Handlers, the initialization count and live objects
    // are kept, so callers can still release what they hold, but the new generation makes every
    // older camera ref answer as not connected.
    void resetLocked()
    {
        const eossdk::SimSetup setup = eossdk::readSimSetup();
        present = setup.present;
        subType = setup.subType;
        frameIntervalMs = std::min(setup.frameIntervalMs, MaxFrameIntervalMs);
        product = setup.product;
        sessionOpen = false;
        ++generation;
        failures = {};
        counts = {};
        log.clear();
        framesDelivered = 0;
        shots = 0;
        lastFrame = {};
        pictures.reset();
        // Must come after product is set, because the product name becomes the value of property
        // 0x0002.
        defaultProperties();
    }

    void defaultProperties()
    {
        properties.clear();
        descs.clear();
        auto word = [this](uint32_t id, uint32_t value) {
            properties[id] = Property{EOS_TYPE_UINT32, wordBytes(value)};
        };
        properties[0x0002] = Property{EOS_TYPE_STRING, std::vector<uint8_t>(product.begin(), product.end())};
        // The terminating zero is part of the value, so the reported size includes it: "EOS Sim"
        // has 7 characters and takes 8 bytes.
        properties[0x0002].bytes.push_back(0);
        word(0x000B, 1);          // save to the card
        word(0x0100, 0x0013FF0F); // large, fine
        word(0x0106, 0x00);       // auto white balance
        word(0x0114, 0x81);       // standard
        word(0x0400, 0x02);       // Av
        word(0x0402, 0x48);       // ISO 100
        word(0x0403, 0x03);
        word(0x0405, 0x30); // 5.6
        word(0x0406, 0x68); // 1/60
        word(0x0407, 0x00);
        word(0x0500, 0x01); // live view on the camera's own screen
        word(0x0501, 0x00);
        word(0x0504, 0x00);
        word(0x050E, 0x00);
        properties[0x0104] = Property{EOS_TYPE_FOCUS_INFO, std::vector<uint8_t>(sizeof(EosFocusInfo), 0)};
        properties[0x0108] = Property{EOS_TYPE_INT32_ARRAY, std::vector<uint8_t>(8, 0)};

        // The values offered for each property. They are only reported by EosGetPropertyDesc; a
        // write is not compared with them.
        descs[0x0100] = {0x0013FF0F, 0x0012FF0F, 0x0113FF0F, 0x0213FF0F, 0x00640013};
        descs[0x0106] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09};
        descs[0x0114] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x41};
        descs[0x0400] = {0x00, 0x01, 0x02, 0x03, 0x04};
        descs[0x0402] = {0x00, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88};
        descs[0x0403] = {0x01, 0x03, 0x04, 0x05};
        descs[0x0405] = {0x20, 0x23, 0x25, 0x28, 0x2B, 0x2D, 0x30, 0x35, 0x38, 0x40, 0x48, 0x50, 0x58};
        descs[0x0406] = {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x98, 0xA0};
        descs[0x0407] = {0xF0, 0xF3, 0xF5, 0xF8, 0xFB, 0xFD, 0x00, 0x03, 0x05, 0x08, 0x0B, 0x0D, 0x10};
        descs[0x050E] = {0x00, 0x01, 0x02};
    }

    // Counts and logs a call and answers a scripted failure, if any.
    EosError enter(EosSimOp op)
    {
        // Counted before the failure is looked up, so failed calls appear in the counts and the
        // log too.
        ++counts[op];
        log.push_back(op);
        Failure& f = failures[op];
        if (f.times == 0)
            return EOS_OK;
        // With times = 2 the next two calls return the code and the third succeeds. A negative
        // value is left alone and so fails every call until it is replaced or reset.
        if (f.times > 0)
            --f.times;
        return f.code;
    }

    // The common gate for calls on a camera ref. An unknown ref is refused without being logged.
    // After that the call is always counted, and the errors rank in this order: lost connection,
    // scripted failure, missing session.
    EosError checkCamera(EosRef ref, EosSimOp op, bool needSession)
    {
        if (!live.count(ref) || ref->kind != EosObject::Kind::Camera)
            return EOS_ERR_INVALID_HANDLE;
        // Taken before the connection test, so a call on an unplugged camera is still logged and
        // still uses up one scripted failure, even though it reports not connected.
        const EosError scripted = enter(op);
        if (ref->generation != generation || !present)
            return EOS_ERR_NOT_CONNECTED;
        if (scripted != EOS_OK)
            return scripted;
        if (needSession && !sessionOpen)
            return EOS_ERR_SESSION_NOT_OPEN;
        return EOS_OK;
    }

    // The set lookup must stay first: it keeps the kind from being read through a pointer that is
    // no longer valid.
    bool isLive(EosRef ref, EosObject::Kind kind) const { return live.count(ref) && ref->kind == kind; }

    // The returned object carries one hold, which passes to whoever receives the ref and must be
    // given back through release.
    EosObject* make(EosObject::Kind kind)
    {
        auto* o = new EosObject(kind);
        live.insert(o);
        return o;
    }

    // Drops one hold and destroys the object with the last one. The object leaves the live set
    // before it is deleted, so its address stops being a valid ref at that moment.
    void release(EosObject* o)
    {
        if (--o->holds > 0)
            return;
        live.erase(o);
        if (o->file)
            std::fclose(o->file);
        // Gives back the hold taken in EosCreateEvfImageRef. If the caller has already released
        // the stream, this deletes it as well.
        if (o->stream)
            release(o->stream);
        delete o;
    }

    // Reads a property as a 32-bit number. A missing property and one shorter than 4 bytes both
    // give 0, so the result alone does not tell absent from zero.
    uint32_t word(uint32_t id) const
    {
        auto it = properties.find(id);
        if (it == properties.end() || it->second.bytes.size() < 4)
            return 0;
        uint32_t v = 0;
        std::memcpy(&v, it->second.bytes.data(), 4);
        return v;
    }
};

Sim& sim()
{
    // Never destroyed: a caller's late EosRelease at exit must not meet a
    // destroyed state.
    static Sim* instance = new Sim;
    return *instance;
}

// Events collected under the lock and delivered after it.
struct PendingEvents
{
    // Copied while the lock is held, so delivery uses the handlers registered when the event
    // arose, even if another thread changes them meanwhile.
    Handlers handlers;
    std::vector<std::pair<uint32_t, uint32_t>> property; // event, id
    std::vector<std::pair<uint32_t, EosRef>> object;
    std::vector<uint32_t> state;

    // Must be called without the mutex: handlers may call the API, and the branch without an
    // object handler locks it itself. Property events go first, then objects, then state.
    void deliver()
    {
        for (auto [event, id] : property) {
            if (handlers.property)
                handlers.property(event, id, 0, handlers.propertyContext);
        }
        for (auto [event, ref] : object) {
            if (handlers.object) {
                // The item's only hold passes to the handler's side, which has to call EosRelease
                // when it is done with the item.
                handlers.object(event, ref, handlers.objectContext);
            } else {
                // Nobody will receive this item, so its hold is dropped here; otherwise it would
                // stay in the live set for good.
                std::lock_guard lock(sim().mutex);
                sim().release(ref);
            }
        }
        for (uint32_t event : state) {
            if (handlers.state)
                handlers.state(event, 0, handlers.stateContext);
        }
    }
};

// Creates the item for the next picture. The picture index starts at 0 and the name at 1, so the
// first shot after a reset is picture 0, named IMG_0001.JPG. The caller must hold the lock and
// becomes responsible for the item's hold.
EosRef newItemLocked(Sim& s)
{
    EosObject* item = s.make(EosObject::Kind::Item);
    item->data = s.pictures.shot(s.shots);
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", s.shots + 1);
    item->fileName = name;
    ++s.shots;
    return item;
}

// Cuts the text to fit and always terminates it: with a capacity of 4, "abcdef" becomes "abc". The
// capacity must be at least 1, since 0 - 1 would wrap to a huge length.
void copyText(char* out, size_t capacity, const std::string& text)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void putEvfProperty(EosObject* image, uint32_t id, const void* data, size_t size)
{
    auto& v = image->evfProperties[id];
    v.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

} // namespace

extern "C" {

// Calls are counted, so each one needs its own EosTerminate.
EOSSDK_API EosError EosInitialize(void)
{
    std::lock_guard lock(sim().mutex);
    ++sim().initCount;
    return EOS_OK;
}

EOSSDK_API EosError EosTerminate(void)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (s.initCount == 0)
        return EOS_ERR_NOT_INITIALIZED;
    // Only the last terminate drops the handlers and closes the session. Live objects are left
    // alone, and EosRelease still works on them afterwards.
    if (--s.initCount == 0) {
        s.handlers = {};
        s.sessionOpen = false;
    }
    return EOS_OK;
}

EOSSDK_API EosError EosGetCameraList(EosRef* list)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!list)
        return EOS_ERR_INVALID_PARAMETER;
    // The initialization count is tested here, at the start of the path to a camera; the calls
    // further along rely on valid refs instead.
    if (s.initCount == 0)
        return EOS_ERR_NOT_INITIALIZED;
    if (const EosError e = s.enter(EOS_SIM_OP_GET_CAMERA_LIST))
        return e;
    *list = s.make(EosObject::Kind::CameraList);
    return EOS_OK;
}

// Looks at whether the body is present now, not when the list was made, so one list can give 0 and
// later 1.
EOSSDK_API EosError EosGetChildCount(EosRef list, uint32_t* count)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!count || !s.isLive(list, EosObject::Kind::CameraList))
        return EOS_ERR_INVALID_HANDLE;
    *count = s.present ? 1 : 0;
    return EOS_OK;
}

EOSSDK_API EosError EosGetChildAtIndex(EosRef list, int32_t index, EosRef* child)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!child || !s.isLive(list, EosObject::Kind::CameraList))
        return EOS_ERR_INVALID_HANDLE;
    if (!s.present || index != 0)
        return EOS_ERR_INVALID_PARAMETER;
    // Each call makes a separate camera object that needs its own release, even though all of them
    // stand for the same body.
    EosObject* camera = s.make(EosObject::Kind::Camera);
    // Ties the ref to this connection. After the body goes away and comes back, the caller must
    // fetch a new ref.
    camera->generation = s.generation;
    *child = camera;
    return EOS_OK;
}

EOSSDK_API EosError EosGetDeviceInfo(EosRef camera, EosDeviceInfo* info)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!info)
        return EOS_ERR_INVALID_PARAMETER;
    if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_GET_DEVICE_INFO, false))
        return e;
    std::memset(info, 0, sizeof *info);
    copyText(info->portName, sizeof info->portName, "sim:eos");
    copyText(info->description, sizeof info->description, s.product);
    info->deviceSubType = s.subType;
    return EOS_OK;
}

EOSSDK_API EosError EosRelease(EosRef ref)
{
    std::lock_guard lock(sim().mutex);
    if (!sim().live.count(ref))
        return EOS_ERR_INVALID_HANDLE;
    sim().release(ref);
    return EOS_OK;
}

EOSSDK_API EosError EosSetPropertyEventHandler(EosRef camera,
                                               uint32_t kind,
                                               EosPropertyEventHandler handler,
                                               void* context)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    // Registration needs neither a session nor a current connection and is not logged. A null
    // handler is accepted and stops delivery.
    if (!s.isLive(camera, EosObject::Kind::Camera) || kind != EOS_PROPERTY_EVENT_ALL)
        return EOS_ERR_INVALID_PARAMETER;
    s.handlers.property = handler;
    s.handlers.propertyContext = context;
    return EOS_OK;
}

EOSSDK_API EosError EosSetObjectEventHandler(EosRef camera, uint32_t kind, EosObjectEventHandler handler, void* context)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!s.isLive(camera, EosObject::Kind::Camera) || kind != EOS_OBJECT_EVENT_ALL)
        return EOS_ERR_INVALID_PARAMETER;
    // With a null handler, later items are released by PendingEvents::deliver instead of being
    // passed on.
    s.handlers.object = handler;
    s.handlers.objectContext = context;
    return EOS_OK;
}

EOSSDK_API EosError EosSetCameraStateEventHandler(EosRef camera,
                                                  uint32_t kind,
                                                  EosStateEventHandler handler,
                                                  void* context)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!s.isLive(camera, EosObject::Kind::Camera) || kind != EOS_STATE_EVENT_ALL)
        return EOS_ERR_INVALID_PARAMETER;
    s.handlers.state = handler;
    s.handlers.stateContext = context;
    return EOS_OK;
}

// Opening an already open session succeeds and announces everything again. The events arrive
// before this call returns, so handlers must be registered beforehand to see them.
EOSSDK_API EosError EosOpenSession(EosRef camera)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_OPEN_SESSION, false))
            return e;
        s.sessionOpen = true;
        // A newer body announces its properties by itself; an older one
        // waits to be asked.
        if (s.subType != 0) {
            events.handlers = s.handlers;
            // Ids go out in ascending map order, all values before all descriptions. With the
            // values from defaultProperties that makes 17 changed events followed by 10
            // description events.
            for (const auto& [id, p] : s.properties)
                events.property.emplace_back(EOS_PROPERTY_EVENT_CHANGED, id);
            for (const auto& [id, d] : s.descs)
                events.property.emplace_back(EOS_PROPERTY_EVENT_DESC_CHANGED, id);
        }
    }
    events.deliver();
    return EOS_OK;
}

EOSSDK_API EosError EosCloseSession(EosRef camera)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_CLOSE_SESSION, true))
        return e;
    s.sessionOpen = false;
    return EOS_OK;
}

EOSSDK_API EosError EosGetPropertySize(EosRef ref, uint32_t id, int32_t, uint32_t* dataType, uint32_t* size)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!dataType || !size)
        return EOS_ERR_INVALID_PARAMETER;
    // Image properties bypass checkCamera: they need no session, are not logged and cannot be made
    // to fail by a script.
    if (s.isLive(ref, EosObject::Kind::EvfImage)) {
        auto it = ref->evfProperties.find(id);
        if (it == ref->evfProperties.end())
            return EOS_ERR_NOT_SUPPORTED;
        *dataType = EOS_TYPE_UINT32;
        *size = static_cast<uint32_t>(it->second.size());
        return EOS_OK;
    }
    if (const EosError e = s.checkCamera(ref, EOS_SIM_OP_GET_PROPERTY_SIZE, true))
        return e;
    auto it = s.properties.find(id);
    if (it == s.properties.end())
        return EOS_ERR_NOT_SUPPORTED;
    *dataType = it->second.type;
    *size = static_cast<uint32_t>(it->second.bytes.size());
    return EOS_OK;
}

EOSSDK_API EosError EosGetPropertyData(EosRef ref, uint32_t id, int32_t, uint32_t size, void* data)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!data)
        return EOS_ERR_INVALID_PARAMETER;
    const std::vector<uint8_t>* bytes = nullptr;
    if (s.isLive(ref, EosObject::Kind::EvfImage)) {
        auto it = ref->evfProperties.find(id);
        if (it == ref->evfProperties.end())
            return EOS_ERR_NOT_SUPPORTED;
        bytes = &it->second;
    } else {
        if (const EosError e = s.checkCamera(ref, EOS_SIM_OP_GET_PROPERTY_DATA, true))
            return e;
        auto it = s.properties.find(id);
        if (it == s.properties.end())
            return EOS_ERR_NOT_SUPPORTED;
        bytes = &it->second.bytes;
    }
    // A larger buffer is fine and only the value's own bytes are written; a smaller one is refused
    // with nothing copied.
    if (size < bytes->size())
        return EOS_ERR_INVALID_LENGTH;
    std::memcpy(data, bytes->data(), bytes->size());
    return EOS_OK;
}

EOSSDK_API EosError EosSetPropertyData(EosRef camera, uint32_t id, int32_t, uint32_t size, const void* data)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        if (!data)
            return EOS_ERR_INVALID_PARAMETER;
        if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_SET_PROPERTY_DATA, true))
            return e;
        auto it = s.properties.find(id);
        // Only existing 32-bit properties can be written; this call neither creates a property nor
        // changes its type.
        if (it == s.properties.end() || it->second.type != EOS_TYPE_UINT32)
            return EOS_ERR_NOT_SUPPORTED;
        if (size < 4)
            return EOS_ERR_INVALID_LENGTH;
        uint32_t value = 0;
        std::memcpy(&value, data, 4);
        // The value is stored without being checked against the property's description, and the
        // event below is raised even when the value is unchanged.
        it->second.bytes = wordBytes(value);
        // The camera confirms every write with its own event.
        events.handlers = s.handlers;
        events.property.emplace_back(EOS_PROPERTY_EVENT_CHANGED, id);
    }
    events.deliver();
    return EOS_OK;
}

EOSSDK_API EosError EosGetPropertyDesc(EosRef camera, uint32_t id, EosPropertyDesc* desc)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!desc)
        return EOS_ERR_INVALID_PARAMETER;
    if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_GET_PROPERTY_DESC, true))
        return e;
    // Cleared first, so a property with no description succeeds with a count of 0 rather than
    // failing.
    std::memset(desc, 0, sizeof *desc);
    auto it = s.descs.find(id);
    if (it == s.descs.end())
        return EOS_OK;
    // Longer lists, which EosSim_SetPropertyDesc can store, are cut to their first 128 values.
    const size_t n = std::min<size_t>(it->second.size(), 128);
    desc->count = static_cast<int32_t>(n);
    std::copy_n(it->second.begin(), n, desc->values);
    return EOS_OK;
}

EOSSDK_API EosError EosSendCommand(EosRef camera, uint32_t command, int32_t)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_SEND_COMMAND, true))
            return e;
        // Tested after checkCamera, so an unsupported command is still counted. The autofocus and
        // flash commands succeed without changing any state.
        if (command != EOS_COMMAND_TAKE_PICTURE && command != EOS_COMMAND_EVF_AF && command != EOS_COMMAND_FLASH)
            return EOS_ERR_NOT_SUPPORTED;
        if (command == EOS_COMMAND_TAKE_PICTURE) {
            const uint32_t saveTo = s.word(0x000B);
            // These settings include sending the picture to the computer, so an item is created
            // and announced. The property can be changed between shots; it is read anew for each
            // one.
            if (saveTo == 2 || saveTo == 3) {
                events.handlers = s.handlers;
                events.object.emplace_back(EOS_OBJECT_EVENT_TRANSFER_REQUEST, newItemLocked(s));
            } else {
                // A picture saved only on the card raises no event but still uses a number: after
                // two of these, the next transferred picture is IMG_0003.JPG.
                ++s.shots;
            }
        }
    }
    events.deliver();
    return EOS_OK;
}

EOSSDK_API EosError EosSendStatusCommand(EosRef camera, uint32_t command, int32_t)
{
    std::lock_guard lock(sim().mutex);
    if (command != EOS_STATUS_UI_LOCK && command != EOS_STATUS_UI_UNLOCK)
        return EOS_ERR_NOT_SUPPORTED;
    // Lock and unlock are logged as different operations so their order can be read from the call
    // log. No lock state is kept, and a repeated lock succeeds.
    return sim().checkCamera(
        camera, command == EOS_STATUS_UI_LOCK ? EOS_SIM_OP_STATUS_LOCK : EOS_SIM_OP_STATUS_UNLOCK, true);
}

EOSSDK_API EosError EosSetCapacity(EosRef camera, EosCapacity capacity)
{
    std::lock_guard lock(sim().mutex);
    if (capacity.bytesPerSector <= 0)
        return EOS_ERR_INVALID_PARAMETER;
    // The capacity itself is not stored; it has no effect on later shots.
    return sim().checkCamera(camera, EOS_SIM_OP_SET_CAPACITY, true);
}

EOSSDK_API EosError EosGetDirectoryItemInfo(EosRef item, EosDirectoryItemInfo* info)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!info || !s.isLive(item, EosObject::Kind::Item))
        return EOS_ERR_INVALID_HANDLE;
    // Uses enter rather than checkCamera: an item holds its own data, so it can still be queried
    // and downloaded after the camera has gone.
    if (const EosError e = s.enter(EOS_SIM_OP_GET_ITEM_INFO))
        return e;
    std::memset(info, 0, sizeof *info);
    info->size = static_cast<uint64_t>(item->data->size());
    copyText(info->fileName, sizeof info->fileName, item->fileName);
    return EOS_OK;
}

EOSSDK_API EosError EosCreateFileStream(const char* path, uint32_t disposition, uint32_t access, EosRef* stream)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!path || !*path || !stream || disposition != EOS_FILE_CREATE_ALWAYS || access != EOS_ACCESS_READ_WRITE)
        return EOS_ERR_INVALID_PARAMETER;
    if (const EosError e = s.enter(EOS_SIM_OP_CREATE_FILE_STREAM))
        return e;
    // Creates the file or empties an existing one. The argument checks and the scripted failure
    // come first, so in those cases the file on disk is untouched.
    std::FILE* f = std::fopen(path, "wb+");
    if (!f)
        return EOS_ERR_FILE_OPEN;
    EosObject* o = s.make(EosObject::Kind::FileStream);
    o->file = f;
    *stream = o;
    return EOS_OK;
}

EOSSDK_API EosError EosSetProgressCallback(EosRef stream, EosProgressCallback callback, uint32_t option, void* context)
{
    std::lock_guard lock(sim().mutex);
    if (!sim().isLive(stream, EosObject::Kind::FileStream) || option != EOS_PROGRESS_PERIODICALLY)
        return EOS_ERR_INVALID_PARAMETER;
    // EosDownload copies the callback when it starts, so one set during a transfer takes effect
    // only with the next.
    stream->progress = callback;
    stream->progressContext = context;
    return EOS_OK;
}

// Copies what it needs under the lock and then writes without it, so the progress callback may
// call the API. The shared data outlives a release of the item, but the stream must be kept until
// this returns, because releasing it closes the file.
EOSSDK_API EosError EosDownload(EosRef item, uint64_t size, EosRef stream)
{
    std::shared_ptr<const QByteArray> data;
    std::FILE* file = nullptr;
    EosProgressCallback progress = nullptr;
    void* context = nullptr;
    EosError scripted = EOS_OK;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        if (!s.isLive(item, EosObject::Kind::Item) || !s.isLive(stream, EosObject::Kind::FileStream))
            return EOS_ERR_INVALID_HANDLE;
        scripted = s.enter(EOS_SIM_OP_DOWNLOAD);
        // The full size must be asked for; partial downloads are refused. The scripted failure has
        // already been used up by then.
        if (size != static_cast<uint64_t>(item->data->size()))
            return EOS_ERR_INVALID_LENGTH;
        data = item->data;
        file = stream->file;
        progress = stream->progress;
        context = stream->progressContext;
    }
    // Written in ten pieces with a report after each, as the camera's
    // transfer would arrive. A scripted failure strikes half-way.
    constexpr int Pieces = 10;
    const qsizetype total = data->size();
    int32_t cancel = 0;
    for (int i = 1; i <= Pieces; ++i) {
        // Pieces 1 to 5 are written and reported up to 50 percent, then the sixth round returns
        // the error, leaving a partial file behind.
        if (scripted != EOS_OK && i > Pieces / 2)
            return scripted;
        // Computing both ends from the total leaves no gap and no lost remainder: 25 bytes give
        // 0-2, 2-5, 5-7 and so on up to 22-25. With fewer than 10 bytes some pieces are simply
        // empty.
        const qsizetype from = total * (i - 1) / Pieces;
        const qsizetype to = total * i / Pieces;
        if (std::fwrite(data->constData() + from, 1, static_cast<size_t>(to - from), file) !=
            static_cast<size_t>(to - from))
            return EOS_ERR_FILE_WRITE;
        if (progress)
            progress(static_cast<uint32_t>(i * 100 / Pieces), context, &cancel);
        // Checked after every report including the last, so cancelling at 100 percent still
        // returns EOS_ERR_CANCELLED although all bytes were written.
        if (cancel)
            return EOS_ERR_CANCELLED;
    }
    // Pushes buffered data out so that late write errors are reported here. The file stays open
    // until the stream is released.
    return std::fflush(file) == 0 ? EOS_OK : EOS_ERR_FILE_WRITE;
}

EOSSDK_API EosError EosDownloadComplete(EosRef item)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!s.isLive(item, EosObject::Kind::Item))
        return EOS_ERR_INVALID_HANDLE;
    // Only records the call. The item stays valid, and its hold must still be released separately.
    return s.enter(EOS_SIM_OP_DOWNLOAD_COMPLETE);
}

EOSSDK_API EosError EosCreateMemoryStream(uint64_t capacity, EosRef* stream)
{
    std::lock_guard lock(sim().mutex);
    if (!stream || capacity == 0)
        return EOS_ERR_INVALID_PARAMETER;
    EosObject* o = sim().make(EosObject::Kind::MemoryStream);
    o->capacity = capacity;
    *stream = o;
    return EOS_OK;
}

EOSSDK_API EosError EosCreateEvfImageRef(EosRef stream, EosRef* image)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    if (!image || !s.isLive(stream, EosObject::Kind::MemoryStream))
        return EOS_ERR_INVALID_PARAMETER;
    EosObject* o = s.make(EosObject::Kind::EvfImage);
    o->stream = stream;
    // Lets the caller release its own stream ref before the image. The stream then has two holds
    // and goes only when both are given back.
    ++stream->holds;
    *image = o;
    return EOS_OK;
}

// Fetches one live-view frame in two locked steps with the wait between them unlocked, so other
// threads can use the API while this one sleeps.
EOSSDK_API EosError EosDownloadEvfImage(EosRef camera, EosRef image)
{
    Clock::time_point due;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        if (!s.isLive(image, EosObject::Kind::EvfImage))
            return EOS_ERR_INVALID_HANDLE;
        if (const EosError e = s.checkCamera(camera, EOS_SIM_OP_DOWNLOAD_EVF, true))
            return e;
        // Live view must be directed to the computer, which is bit 1 of property 0x0500. The
        // default of 1 fails this test; 2 and 3 pass.
        if ((s.word(0x0500) & 2) == 0)
            return EOS_ERR_OBJECT_NOTREADY;
        due = s.lastFrame + std::chrono::milliseconds(s.frameIntervalMs);
    }
    // The sensor delivers at its own pace; the wait is at most one frame
    // interval (capped at a second).
    std::this_thread::sleep_until(due);

    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    // Checked again because the image may have been released during the wait.
    if (!s.isLive(image, EosObject::Kind::EvfImage))
        return EOS_ERR_INVALID_HANDLE;
    const eossdk::SimFrame& frame = s.pictures.frame();
    EosObject* stream = image->stream;
    // A frame that does not fit leaves the stream's old bytes in place and does not count as
    // delivered.
    if (static_cast<uint64_t>(frame.jpeg.size()) > stream->capacity)
        return EOS_ERR_INVALID_LENGTH;
    // Replaces the previous frame, so a pointer obtained earlier from EosGetPointer must not be
    // used after this.
    stream->bytes.assign(frame.jpeg.constBegin(), frame.jpeg.constEnd());
    const uint32_t zoom = 1;
    const int32_t position[2] = {0, 0};
    // Derived from the frame size: for 960 x 640 the values are 240, 160, 192 and 128.
    const int32_t zoomRect[4] = {frame.width / 4, frame.height / 4, frame.width / 5, frame.height / 5};
    const int32_t coordinates[2] = {frame.width, frame.height};
    // All zero and not computed from the picture; it gives readers a block of the expected size,
    // 1024 words or 4096 bytes.
    std::vector<uint32_t> histogram(1024, 0);
    putEvfProperty(image, 0x0507, &zoom, sizeof zoom);
    putEvfProperty(image, 0x050B, position, sizeof position);
    putEvfProperty(image, 0x050A, histogram.data(), histogram.size() * 4);
    putEvfProperty(image, 0x0541, zoomRect, sizeof zoomRect);
    putEvfProperty(image, 0x0540, coordinates, sizeof coordinates);
    // Measured from the actual delivery, so a slow caller gets its next frame without waiting and
    // missed frames are not made up for.
    s.lastFrame = Clock::now();
    ++s.framesDelivered;
    return EOS_OK;
}

// Lends the stream's own buffer without copying. It is valid until the next frame is downloaded
// into the stream or the stream is deleted; before the first frame it is null.
EOSSDK_API EosError EosGetPointer(EosRef stream, const void** pointer)
{
    std::lock_guard lock(sim().mutex);
    if (!pointer || !sim().isLive(stream, EosObject::Kind::MemoryStream))
        return EOS_ERR_INVALID_HANDLE;
    *pointer = stream->bytes.empty() ? nullptr : stream->bytes.data();
    return EOS_OK;
}

EOSSDK_API EosError EosGetLength(EosRef stream, uint64_t* length)
{
    std::lock_guard lock(sim().mutex);
    if (!length || !sim().isLive(stream, EosObject::Kind::MemoryStream))
        return EOS_ERR_INVALID_HANDLE;
    *length = stream->bytes.size();
    return EOS_OK;
}

// ---- Control of the simulated camera ----

EOSSDK_API void EosSim_Reset(void)
{
    std::lock_guard lock(sim().mutex);
    sim().resetLocked();
}

EOSSDK_API void EosSim_SetPresent(int present)
{
    std::lock_guard lock(sim().mutex);
    Sim& s = sim();
    // Only the change from absent to present starts a new connection. Repeating the call with the
    // body already present keeps existing camera refs working.
    if (present && !s.present)
        ++s.generation;
    s.present = present != 0;
}

EOSSDK_API void EosSim_SetDeviceSubType(uint32_t subType)
{
    std::lock_guard lock(sim().mutex);
    // Read when a session opens, so it changes nothing for a session that is already open.
    sim().subType = subType;
}

// Scripts the result of later calls to one operation, replacing any earlier script for it; times =
// 0 cancels it. The range check protects the array index.
EOSSDK_API void EosSim_FailCall(EosSimOp op, EosError code, int times)
{
    if (op < 0 || op >= EOS_SIM_OP_COUNT)
        return;
    std::lock_guard lock(sim().mutex);
    sim().failures[op] = Failure{code, times};
}

EOSSDK_API int EosSim_CallCount(EosSimOp op)
{
    if (op < 0 || op >= EOS_SIM_OP_COUNT)
        return 0;
    std::lock_guard lock(sim().mutex);
    return sim().counts[op];
}

// Copies the oldest entries that fit but returns the full length: with 5 entries and max = 3 it
// copies 3 and returns 5. A null buffer just asks for the length.
EOSSDK_API int EosSim_CallLog(int32_t* ops, int max)
{
    std::lock_guard lock(sim().mutex);
    const auto& log = sim().log;
    if (ops && max > 0)
        std::copy_n(log.begin(), std::min<size_t>(log.size(), static_cast<size_t>(max)), ops);
    return static_cast<int>(log.size());
}

// Clears the record only; scripted failures stay armed and picture numbering goes on.
EOSSDK_API void EosSim_ClearLog(void)
{
    std::lock_guard lock(sim().mutex);
    sim().log.clear();
    sim().counts = {};
}

// Changes a property from the camera's side, as if a dial had been turned. Unlike
// EosSetPropertyData it can create the property or change its type, and null data stores an empty
// value.
EOSSDK_API void EosSim_SetPropertyBytes(uint32_t id, uint32_t dataType, const void* data, uint32_t size)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        const auto* b = static_cast<const uint8_t*>(data);
        s.properties[id] = Property{dataType, std::vector<uint8_t>(b, b + (data ? size : 0))};
        // Without a session the change is silent; it is seen when the property is next read or
        // announced.
        if (s.sessionOpen) {
            events.handlers = s.handlers;
            events.property.emplace_back(EOS_PROPERTY_EVENT_CHANGED, id);
        }
    }
    events.deliver();
}

EOSSDK_API void EosSim_SetProperty(uint32_t id, uint32_t value)
{
    // No lock is taken here because the called function takes the mutex itself.
    EosSim_SetPropertyBytes(id, EOS_TYPE_UINT32, &value, sizeof value);
}

EOSSDK_API uint32_t EosSim_GetProperty(uint32_t id)
{
    std::lock_guard lock(sim().mutex);
    return sim().word(id);
}

EOSSDK_API void EosSim_SetPropertyDesc(uint32_t id, const int32_t* values, int count)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        // Null values or a count of zero or less store an empty list, which EosGetPropertyDesc
        // reports as a count of 0.
        s.descs[id].assign(values, values + (values && count > 0 ? count : 0));
        if (s.sessionOpen) {
            events.handlers = s.handlers;
            events.property.emplace_back(EOS_PROPERTY_EVENT_DESC_CHANGED, id);
        }
    }
    events.deliver();
}

EOSSDK_API void EosSim_SetFrameInterval(uint32_t milliseconds)
{
    std::lock_guard lock(sim().mutex);
    // An interval of 0 removes the wait between frames; 5000 is stored as 1000.
    sim().frameIntervalMs = std::min(milliseconds, MaxFrameIntervalMs);
}

EOSSDK_API void EosSim_SetPictureSize(int width, int height)
{
    std::lock_guard lock(sim().mutex);
    sim().pictures.setGeneratedSize(width, height);
}

EOSSDK_API int EosSim_FramesDelivered(void)
{
    std::lock_guard lock(sim().mutex);
    return sim().framesDelivered;
}

// Raises any object event with a fresh item, regardless of session or presence. It uses up a
// picture number just as a real shot does.
EOSSDK_API void EosSim_RaiseObjectEvent(uint32_t event)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        events.handlers = s.handlers;
        events.object.emplace_back(event, newItemLocked(s));
    }
    events.deliver();
}

// Simulates pulling the cable. The state is changed before the handler runs, so calls it makes on
// the camera already answer not connected. The generation moves on only when EosSim_SetPresent
// brings the body back.
EOSSDK_API void EosSim_Disconnect(void)
{
    PendingEvents events;
    {
        std::lock_guard lock(sim().mutex);
        Sim& s = sim();
        s.present = false;
        s.sessionOpen = false;
        events.handlers = s.handlers;
        events.state.push_back(EOS_STATE_EVENT_SHUTDOWN);
    }
    events.deliver();
}

EOSSDK_API int EosSim_SessionOpen(void)
{
    std::lock_guard lock(sim().mutex);
    return sim().sessionOpen ? 1 : 0;
}

// Useful for finding refs that were never released: it should return to its earlier value once
// every ref is given back. A stream held only by an image still counts.
EOSSDK_API int EosSim_LiveObjects(void)
{
    std::lock_guard lock(sim().mutex);
    return static_cast<int>(sim().live.size());
}

EOSSDK_API int EosSim_Initialized(void)
{
    std::lock_guard lock(sim().mutex);
    return sim().initCount > 0 ? 1 : 0;
}

} // extern "C"
