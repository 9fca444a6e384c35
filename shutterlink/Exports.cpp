/*
 * Exposes one camera connection as plain C functions. Init has open() build the control, the model
 * and the controller around the SDK's first camera, and wire() link them and start the worker;
 * Release undoes this in release(). In between, setters and buttons raise action events that the
 * controller queues as commands, while getters answer from the model's stored values without
 * asking the camera. The exports share one global connection, which ready() hands out only once
 * setup is done and until closing begins.
 */
#include "CCameraControl.h"
#include "CameraController.h"
#include "CameraModel.h"
#include "ShutterLink.h"

#include "platform/base/CBoundary.h"
#include "platform/clock/Clock.h"
#include "platform/eossdk/EosSdk.h"
#include "platform/winmsg/winmsg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// The exports of libShutterLink.so. One connection per process, reached
// through a plain pointer: no static object owns the worker, so nothing runs
// at exit, and every thread of the library has ended when Release returns,
// unless a camera call hangs past Release's time limit.
// The exports are called from the caller's one thread (the thread of the
// targets it passes).
namespace {

using namespace shutterlink;

// Longest path the download accepts (a path cut short would name another file).
constexpr size_t MaxPathBytes = 4095;

// Filled step by step by open(), so that release() can tell from the members how far it came and
// what there is to undo.
struct Connection
{
    bool sdkStarted = false;
    EosRef camera = nullptr;
    std::unique_ptr<CCameraControl> control;
    std::unique_ptr<CameraModel> model;
    std::unique_ptr<CameraController> controller;
};

Connection* g_connection = nullptr;
// Separate from g_connection, which is already set while open() still runs.
bool g_ready = false;

Connection* ready()
{
    return g_ready ? g_connection : nullptr;
}

// Copies UTF-8 text into a caller's buffer of `capacity` bytes, NUL included,
// cut on a character boundary.
void copyText(char* out, size_t capacity, const std::string& text)
{
    if (!out || capacity == 0)
        return;
    size_t n = std::min(text.size(), capacity - 1);
    // text[n] is the first byte left out. If it is a continuation byte the cut would split a
    // character, so n moves back to that character's lead byte. With capacity 3 and the bytes 61
    // C3 A9, n starts at 2, meets A9 and drops to 1, so only the first letter is copied.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Also undoes an Init that failed halfway: without a controller there is no worker to stop, and
// only the camera reference and the SDK have to be given up. A second call finds no connection and
// returns.
void release()
{
    Connection* c = g_connection;
    if (!c)
        return;
    g_ready = false;
    if (c->controller) {
        c->control->fireActionEvent("closing", nullptr);
        if (!c->controller->closedInTime()) {
            // A camera call hangs on the worker: the connection is left to it
            // whole, so that nothing it still uses goes away, and the caller
            // goes on with its close. A later Init starts afresh.
            g_connection = nullptr;
            return;
        }
    }
    if (c->camera) {
        // The handlers are removed while the controller still exists, because it is their context.
        // The camera reference is released after them and before EosTerminate().
        EosSetPropertyEventHandler(c->camera, EOS_PROPERTY_EVENT_ALL, nullptr, nullptr);
        EosSetObjectEventHandler(c->camera, EOS_OBJECT_EVENT_ALL, nullptr, nullptr);
        EosSetCameraStateEventHandler(c->camera, EOS_STATE_EVENT_ALL, nullptr, nullptr);
        EosRelease(c->camera);
    }
    if (c->sdkStarted)
        EosTerminate();
    // The controller's queue may still hold commands that name the model.
    c->controller.reset();
    // The model keeps plain pointers to the control and its parts as observers, so it goes before
    // them.
    c->model.reset();
    c->control.reset();
    g_connection = nullptr;
    delete c;
}

// Links both directions: the sources raise named actions to the controller, and the model tells
// the observers of changes. Each name in the table must be one that CameraController::create()
// knows.
void wire(Connection& c)
{
    CCameraControl& k = *c.control;
    CameraController* controller = c.controller.get();
    k.addActionListener(controller);
    const std::pair<ActionSource*, const char*> sources[] = {
        {&k.aeMode, "set_AEMode"},
        {&k.tv, "set_Tv"},
        {&k.av, "set_Av"},
        {&k.iso, "set_ISOSpeed"},
        {&k.exposureComp, "set_ExposureCompensation"},
        {&k.imageQuality, "set_ImageQuality"},
        {&k.evfAFMode, "set_EvfAFMode"},
        {&k.wb, "set_WhiteBalance"},
        {&k.pictureStyle, "set_PictureStyle"},
        {&k.saveTo, "set_SaveTo"},
        {&k.takePicture, "TakePicture"},
        {&k.startEVF, "startEVF"},
        {&k.endEVF, "endEVF"},
        {&k.evfAFOn, "evfAFOn"},
        {&k.evfAFOff, "evfAFOff"},
        {&k.evfPictureBox, "downloadEVF"},
        {&k.flashOn, "flashOn"},
        {&k.flashOff, "flashOff"},
    };
    for (const auto& [source, command] : sources) {
        source->setActionCommand(command);
        source->addActionListener(controller);
    }
    Observer* const observers[] = {&k.aeMode,
                                   &k.tv,
                                   &k.av,
                                   &k.iso,
                                   &k.exposureComp,
                                   &k.imageQuality,
                                   &k.evfPictureBox,
                                   &k.evfAFMode,
                                   &k.wb,
                                   &k.pictureStyle,
                                   &k.saveTo};
    for (Observer* observer : observers)
        c.model->addObserver(observer);
    // Comes last because the worker's commands notify through the observer list, which has no lock
    // and must not change once the worker runs.
    controller->start();
}

// Opens the connection; returns 0 or the first failure.
int open(Connection& c, HWND notice, UINT message)
{
    platform::clock::Clock& clock = platform::clock::processClock();
    platform::clock::Sleeper& sleeper = platform::clock::processSleeper();
    c.control = std::make_unique<CCameraControl>(clock);
    if (notice) {
        for (int i = 0; i < 10; ++i)
            c.control->property(i).setNotice(notice, message);
    }
    // From here each SDK step runs only while err is EOS_OK, so a failure skips the later ones and
    // reaches the caller.
    EosError err = EosInitialize();
    c.sdkStarted = err == EOS_OK;
    EosRef list = nullptr;
    if (err == EOS_OK)
        err = EosGetCameraList(&list);
    if (err == EOS_OK) {
        uint32_t count = 0;
        // A count of 0 is reported as SHUTTERLINK_NO_CAMERA, and so is a failed call that leaves
        // count at its initial 0.
        err = EosGetChildCount(list, &count);
        if (count == 0)
            err = SHUTTERLINK_NO_CAMERA;
    }
    // Takes the first camera listed. Its reference is stored in the connection at once, so
    // release() gives it up even when a later step fails.
    if (err == EOS_OK)
        err = EosGetChildAtIndex(list, 0, &c.camera);
    EosDeviceInfo info = {};
    if (err == EOS_OK) {
        err = EosGetDeviceInfo(c.camera, &info);
        if (err == EOS_OK && !c.camera)
            err = SHUTTERLINK_NO_CAMERA;
    }
    if (list)
        EosRelease(list);
    if (err == EOS_OK) {
        if (info.deviceSubType == 0)
            c.model = std::make_unique<CameraModelLegacy>(c.camera);
        else
            c.model = std::make_unique<CameraModel>(c.camera);
    }
    if (err != EOS_OK)
        return static_cast<int>(err);

    c.controller = std::make_unique<CameraController>(clock, sleeper);
    // The model is set before the handlers are registered, since the controller drops events that
    // arrive without one.
    c.controller->setModel(c.model.get());
    c.model->addObserver(c.control.get());
    err = EosSetPropertyEventHandler(
        c.camera, EOS_PROPERTY_EVENT_ALL, &CameraController::handlePropertyEvent, c.controller.get());
    if (err == EOS_OK)
        err = EosSetObjectEventHandler(
            c.camera, EOS_OBJECT_EVENT_ALL, &CameraController::handleObjectEvent, c.controller.get());
    if (err == EOS_OK)
        err = EosSetCameraStateEventHandler(
            c.camera, EOS_STATE_EVENT_ALL, &CameraController::handleStateEvent, c.controller.get());
    // Wired and started whatever the registrations said: a failure is undone
    // by the release that follows, through the same closing as always.
    wire(c);
    g_ready = true;
    return static_cast<int>(err);
}

// The value is the last one stored in the model, or 0 before the first read. *value is written
// even when the code has no text and the answer is 0; the text is written only on success and with
// a positive len.
int getProperty(int index, int* value, char* text, int len)
{
    Connection* c = ready();
    if (!c)
        return 0;
    CPropertyComboBox& p = c->control->property(index);
    const uint32_t code = c->model->propertyValue(p.propertyId());
    if (value)
        *value = static_cast<int>(code);
    std::string found;
    if (!p.findText(code, &found))
        return 0;
    if (len > 0)
        copyText(text, static_cast<size_t>(len), found);
    return 1;
}

// Writes at most max entries, sorted by code because they come from a map. With 8 allowed values
// and max 5, five entries are written and *count is 5; with a null out, *count is 0 and the answer
// is still 1.
int getPropertyDesc(int index, unsigned max, PropertyDescEntry* out, int* count)
{
    Connection* c = ready();
    if (!c)
        return 0;
    CPropertyComboBox& p = c->control->property(index);
    EosPropertyDesc desc = {};
    c->model->getPropertyDesc(p.propertyId(), desc);
    std::map<uint32_t, std::string> allowed;
    if (!p.listAllowed(desc, &allowed))
        return 0;
    const size_t n = out ? std::min<size_t>(max, allowed.size()) : 0;
    size_t i = 0;
    for (auto it = allowed.begin(); i < n; ++it, ++i) {
        out[i].value = static_cast<int32_t>(it->first);
        // Clears the whole field, so the bytes after the text are zeros and not the caller's old
        // data.
        std::memset(out[i].text, 0, sizeof out[i].text);
        copyText(out[i].text, sizeof out[i].text, it->second);
    }
    if (count)
        *count = static_cast<int>(n);
    return 1;
}

// The code travels as an unsigned word: -3 goes out as 0xFFFFFFFD, and the cast in getProperty()
// would turn that back into -3. A local's address is enough, because the controller reads the word
// while the event is being raised. The model is not touched here, so a getter called right after
// may still give the old value.
void setProperty(int index, int value)
{
    Connection* c = ready();
    if (!c)
        return;
    uint32_t v = static_cast<uint32_t>(value);
    c->control->property(index).fireActionEvent(&v);
}

// Takes a pointer to member, so the button is looked up only after ready() has found a connection.
void fire(CActionButton CCameraControl::*button)
{
    if (Connection* c = ready())
        (c->control.get()->*button).fireActionEvent(nullptr);
}

using platform::guarded;

} // namespace

extern "C" {

// With a connection already present, returns 0 and ignores the arguments. g_connection is set
// before open() so that release() can find the half-built connection when a step fails.
XW_EXPORT int WINAPI ShutterLink_Init(HWND notice, UINT message)
{
    return guarded(static_cast<int>(EOS_ERR_INTERNAL), [&] {
        if (g_connection)
            return 0;
        g_connection = new Connection;
        const int err = open(*g_connection, notice, message);
        if (err != 0)
            release();
        return err;
    });
}

XW_EXPORT void WINAPI ShutterLink_Release(void)
{
    guarded([] { release(); });
}

// The windows are set before the start event, so they are in place when the first frame arrives.
XW_EXPORT void WINAPI ShutterLink_StartEVF(HWND notice, UINT message, HWND view)
{
    guarded([&] {
        Connection* c = ready();
        if (!c)
            return;
        c->control->evfPictureBox.setWindows(notice, message, view);
        c->control->startEVF.fireActionEvent(nullptr);
    });
}

XW_EXPORT void WINAPI ShutterLink_StopEVF(void)
{
    guarded([] { fire(&CCameraControl::endEVF); });
}

XW_EXPORT void WINAPI ShutterLink_DrawEVF(const EvfDataSet* frame, int)
{
    guarded([&] {
        if (Connection* c = ready())
            c->control->evfPictureBox.drawFrame(frame);
    });
}

// The notice target is set first, so that a refused path can be reported to it. The save path is
// set before the shot, because the controller copies it when the camera offers the picture. The
// shot itself is only queued here, so returning says nothing about its success.
XW_EXPORT void WINAPI ShutterLink_TakPicture(HWND notice, UINT message, const char* path)
{
    guarded([&] {
        Connection* c = ready();
        if (!c)
            return;
        c->control->setDownloadTarget(notice, message);
        // The scan stops after 4096 bytes, however long the path is. A path of 4095 bytes passes;
        // 4096 or more, an empty string and null are refused.
        const size_t length = path ? strnlen(path, MaxPathBytes + 1) : 0;
        if (length == 0 || length > MaxPathBytes) {
            // Nowhere to put the picture: refused before the shutter moves.
            c->control->reportShotFailed(SHUTTERLINK_FAIL_PATH);
            return;
        }
        c->controller->setSavePath(std::string(path, length));
        c->control->shotRequested();
        c->control->takePicture.fireActionEvent(nullptr);
    });
}

// Nonzero raises evfAFOn and zero evfAFOff, which the controller turns into the same command with
// 1 or 0.
XW_EXPORT void WINAPI ShutterLinkp_EvfAFOn(int on)
{
    guarded([&] { fire(on ? &CCameraControl::evfAFOn : &CCameraControl::evfAFOff); });
}

XW_EXPORT void WINAPI ShutterLinkp_FlashOn(int on)
{
    guarded([&] { fire(on ? &CCameraControl::flashOn : &CCameraControl::flashOff); });
}

// The property exports from here on differ in the index they pass, which selects the property box
// and through it the property id. A getter answers 1 when the value has a text, and 0 when it has
// none or there is no connection.
XW_EXPORT int WINAPI ShutterLink_GetAEMode(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kAEMode, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetAEModeDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kAEMode, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetAEMode(int value)
{
    guarded([&] { setProperty(kAEMode, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetAv(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kAv, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetAvDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kAv, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetAv(int value)
{
    guarded([&] { setProperty(kAv, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetTv(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kTv, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetTvDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kTv, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetTv(int value)
{
    guarded([&] { setProperty(kTv, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetImageQuality(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kImageQuality, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetImageQualityDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kImageQuality, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetImageQuality(int value)
{
    guarded([&] { setProperty(kImageQuality, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetISO(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kISO, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetISODesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kISO, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetISO(int value)
{
    guarded([&] { setProperty(kISO, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetExposureComp(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kExposureComp, value, text, len); });
}

// Codes that are negative as int come after the positive ones, since the map compares them
// unsigned.
XW_EXPORT int WINAPI ShutterLink_GetExposureCompDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kExposureComp, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetExposureComp(int value)
{
    guarded([&] { setProperty(kExposureComp, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetWB(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kWB, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetWBDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kWB, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetWB(int value)
{
    guarded([&] { setProperty(kWB, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetPictureStyle(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kPictureStyle, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetPictureStyleDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kPictureStyle, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetPictureStyle(int value)
{
    guarded([&] { setProperty(kPictureStyle, value); });
}

XW_EXPORT int WINAPI ShutterLink_GetEvfAFMode(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kEvfAFMode, value, text, len); });
}

XW_EXPORT int WINAPI ShutterLink_GetEvfAFModeDesc(unsigned max, PropertyDescEntry* out, int* count)
{
    return guarded(0, [&] { return getPropertyDesc(kEvfAFMode, max, out, count); });
}

XW_EXPORT void WINAPI ShutterLink_SetEvfAFMode(int value)
{
    guarded([&] { setProperty(kEvfAFMode, value); });
}

// SaveTo has a getter and a setter but no list of allowed values, in line with the model, which
// keeps none for it.
XW_EXPORT int WINAPI ShutterLink_GetSaveTo(int* value, char* text, int len)
{
    return guarded(0, [&] { return getProperty(kSaveTo, value, text, len); });
}

XW_EXPORT void WINAPI ShutterLink_SetSaveTo(int value)
{
    guarded([&] { setProperty(kSaveTo, value); });
}

} // extern "C"
