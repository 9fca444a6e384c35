/*
 * libeossdk.so: our stand-in for the EOS camera SDK, with a simulated camera.
 *
 * Plain C, linked at load time by libShutterLink.so. Every operation returns
 * an EosError, 0 on success. Cameras, lists, directory items, streams and
 * live-view images are opaque references (EosRef) freed with EosRelease.
 *
 * The simulated camera reads its set-up from the program folder:
 *   sim/eos/camera.ini   present: a camera is connected. Lines "key=value":
 *                        subtype (device subtype, 0 = older body), frameinterval
 *                        (ms between live-view frames), product (name).
 *   sim/eos/ *.jpg, sim/pictures/ *.jpg
 *                        pictures the camera "sees" (live view and shots); a
 *                        picture is generated when there is none.
 * Tests script it through the EosSim_ control functions at the end.
 *
 * Threads: every function may be called from any thread. Event handlers are
 * called on the thread whose call (or control function) raised the event,
 * never while the SDK holds its own lock.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(EOSSDK_BUILD)
#define EOSSDK_API __attribute__((visibility("default")))
#else
#define EOSSDK_API
#endif

typedef uint32_t EosError;
typedef struct EosObject* EosRef;

/* Results. */
#define EOS_OK 0x00000000u
#define EOS_ERR_INTERNAL 0x00000002u
#define EOS_ERR_NOT_SUPPORTED 0x00000007u
#define EOS_ERR_FILE_OPEN 0x00000023u
#define EOS_ERR_FILE_WRITE 0x00000025u
#define EOS_ERR_INVALID_PARAMETER 0x00000060u
#define EOS_ERR_INVALID_HANDLE 0x00000061u
#define EOS_ERR_INVALID_LENGTH 0x00000064u
#define EOS_ERR_NOT_INITIALIZED 0x00000065u
#define EOS_ERR_DEVICE_NOT_FOUND 0x00000080u
#define EOS_ERR_DEVICE_BUSY 0x00000081u
#define EOS_ERR_SESSION_NOT_OPEN 0x00000090u
#define EOS_ERR_CANCELLED 0x00000091u
#define EOS_ERR_NOT_CONNECTED 0x000000C0u
#define EOS_ERR_OBJECT_NOTREADY 0x0000A102u

/* Property data types. */
#define EOS_TYPE_STRING 2u
#define EOS_TYPE_INT32 8u
#define EOS_TYPE_UINT32 9u
#define EOS_TYPE_INT32_ARRAY 13u
#define EOS_TYPE_FOCUS_INFO 101u

/* Event kinds (registration) and events. */
#define EOS_PROPERTY_EVENT_ALL 0x100u
#define EOS_PROPERTY_EVENT_CHANGED 0x101u
#define EOS_PROPERTY_EVENT_DESC_CHANGED 0x102u
#define EOS_OBJECT_EVENT_ALL 0x200u
#define EOS_OBJECT_EVENT_VOLUME_INFO_CHANGED 0x201u
#define EOS_OBJECT_EVENT_TRANSFER_REQUEST 0x208u
#define EOS_STATE_EVENT_ALL 0x300u
#define EOS_STATE_EVENT_SHUTDOWN 0x301u

/* Camera commands, status commands. */
#define EOS_COMMAND_TAKE_PICTURE 0x000u
#define EOS_COMMAND_EVF_AF 0x102u
#define EOS_COMMAND_FLASH 0x412u
#define EOS_STATUS_UI_LOCK 0u
#define EOS_STATUS_UI_UNLOCK 1u

/* File streams. */
#define EOS_FILE_CREATE_ALWAYS 1u
#define EOS_ACCESS_READ_WRITE 2u
#define EOS_PROGRESS_PERIODICALLY 2u

/* Device information: 520 bytes. */
typedef struct EosDeviceInfo
{
    char portName[256];
    char description[256];
    uint32_t deviceSubType;
    uint32_t reserved;
} EosDeviceInfo;

/* Allowed values of a property: 524 bytes. */
typedef struct EosPropertyDesc
{
    int32_t form;
    int32_t access;
    int32_t count;
    int32_t values[128];
} EosPropertyDesc;

/* Focus information: 4120 bytes, copied whole. */
typedef struct EosFocusInfo
{
    int32_t imageRect[4];
    uint32_t pointCount;
    uint8_t points[4100];
} EosFocusInfo;

typedef struct EosCapacity
{
    int32_t numberOfFreeClusters;
    int32_t bytesPerSector;
    int32_t reset;
} EosCapacity;

typedef struct EosDirectoryItemInfo
{
    uint64_t size;
    char fileName[256];
} EosDirectoryItemInfo;

typedef EosError (*EosPropertyEventHandler)(uint32_t event, uint32_t propertyId, uint32_t param, void* context);
typedef EosError (*EosObjectEventHandler)(uint32_t event, EosRef ref, void* context);
typedef EosError (*EosStateEventHandler)(uint32_t event, uint32_t param, void* context);
/* Called during EosDownload on the downloading thread; setting *cancel to
 * non-zero ends the download with EOS_ERR_CANCELLED. */
typedef EosError (*EosProgressCallback)(uint32_t percent, void* context, int32_t* cancel);

EOSSDK_API EosError EosInitialize(void);
EOSSDK_API EosError EosTerminate(void);

EOSSDK_API EosError EosGetCameraList(EosRef* list);
EOSSDK_API EosError EosGetChildCount(EosRef list, uint32_t* count);
EOSSDK_API EosError EosGetChildAtIndex(EosRef list, int32_t index, EosRef* child);
EOSSDK_API EosError EosGetDeviceInfo(EosRef camera, EosDeviceInfo* info);
/* Drops one hold on the reference; the object is freed with its last hold. */
EOSSDK_API EosError EosRelease(EosRef ref);

EOSSDK_API EosError EosSetPropertyEventHandler(EosRef camera,
                                               uint32_t kind,
                                               EosPropertyEventHandler handler,
                                               void* context);
EOSSDK_API EosError EosSetObjectEventHandler(EosRef camera,
                                             uint32_t kind,
                                             EosObjectEventHandler handler,
                                             void* context);
EOSSDK_API EosError EosSetCameraStateEventHandler(EosRef camera,
                                                  uint32_t kind,
                                                  EosStateEventHandler handler,
                                                  void* context);

EOSSDK_API EosError EosOpenSession(EosRef camera);
EOSSDK_API EosError EosCloseSession(EosRef camera);

/* camera may also be a live-view image for the live-view properties. */
EOSSDK_API EosError EosGetPropertySize(EosRef ref, uint32_t id, int32_t param, uint32_t* dataType, uint32_t* size);
/* Copies the property into data; EOS_ERR_INVALID_LENGTH when size is smaller
 * than the property. */
EOSSDK_API EosError EosGetPropertyData(EosRef ref, uint32_t id, int32_t param, uint32_t size, void* data);
EOSSDK_API EosError EosSetPropertyData(EosRef camera, uint32_t id, int32_t param, uint32_t size, const void* data);
EOSSDK_API EosError EosGetPropertyDesc(EosRef camera, uint32_t id, EosPropertyDesc* desc);

EOSSDK_API EosError EosSendCommand(EosRef camera, uint32_t command, int32_t param);
EOSSDK_API EosError EosSendStatusCommand(EosRef camera, uint32_t command, int32_t param);
EOSSDK_API EosError EosSetCapacity(EosRef camera, EosCapacity capacity);

EOSSDK_API EosError EosGetDirectoryItemInfo(EosRef item, EosDirectoryItemInfo* info);
/* path is UTF-8. */
EOSSDK_API EosError EosCreateFileStream(const char* path, uint32_t disposition, uint32_t access, EosRef* stream);
EOSSDK_API EosError EosSetProgressCallback(EosRef stream, EosProgressCallback callback, uint32_t option, void* context);
EOSSDK_API EosError EosDownload(EosRef item, uint64_t size, EosRef stream);
EOSSDK_API EosError EosDownloadComplete(EosRef item);

EOSSDK_API EosError EosCreateMemoryStream(uint64_t capacity, EosRef* stream);
EOSSDK_API EosError EosCreateEvfImageRef(EosRef stream, EosRef* image);
EOSSDK_API EosError EosDownloadEvfImage(EosRef camera, EosRef image);
/* The stream's bytes stay owned by the stream. */
EOSSDK_API EosError EosGetPointer(EosRef stream, const void** pointer);
EOSSDK_API EosError EosGetLength(EosRef stream, uint64_t* length);

/* ---- Control of the simulated camera (tests) ---- */

/* Operations that can be scripted to fail and whose calls are counted. */
typedef enum EosSimOp
{
    EOS_SIM_OP_GET_CAMERA_LIST,
    EOS_SIM_OP_GET_DEVICE_INFO,
    EOS_SIM_OP_OPEN_SESSION,
    EOS_SIM_OP_CLOSE_SESSION,
    EOS_SIM_OP_GET_PROPERTY_SIZE,
    EOS_SIM_OP_GET_PROPERTY_DATA,
    EOS_SIM_OP_SET_PROPERTY_DATA,
    EOS_SIM_OP_GET_PROPERTY_DESC,
    EOS_SIM_OP_SEND_COMMAND,
    EOS_SIM_OP_STATUS_LOCK,
    EOS_SIM_OP_STATUS_UNLOCK,
    EOS_SIM_OP_SET_CAPACITY,
    EOS_SIM_OP_GET_ITEM_INFO,
    EOS_SIM_OP_CREATE_FILE_STREAM,
    EOS_SIM_OP_DOWNLOAD,
    EOS_SIM_OP_DOWNLOAD_COMPLETE,
    EOS_SIM_OP_DOWNLOAD_EVF,
    EOS_SIM_OP_COUNT
} EosSimOp;

/* Back to the set-up of the program folder: no failures, counts and log
 * empty, properties at their defaults. Closes nothing the caller holds. */
EOSSDK_API void EosSim_Reset(void);
/* Connects (1) or removes (0) the camera for the next camera list. */
EOSSDK_API void EosSim_SetPresent(int present);
EOSSDK_API void EosSim_SetDeviceSubType(uint32_t subType);
/* The next `times` calls of op answer `code` (times < 0: every call until
 * the next EosSim_FailCall for op with times 0). A failing download writes
 * half the file first. */
EOSSDK_API void EosSim_FailCall(EosSimOp op, EosError code, int times);
EOSSDK_API int EosSim_CallCount(EosSimOp op);
/* Copies up to max logged operations in call order; returns how many there are. */
EOSSDK_API int EosSim_CallLog(int32_t* ops, int max);
EOSSDK_API void EosSim_ClearLog(void);
/* A change on the camera itself (a dial): stores and announces the value. */
EOSSDK_API void EosSim_SetProperty(uint32_t id, uint32_t value);
EOSSDK_API uint32_t EosSim_GetProperty(uint32_t id);
/* Stores a property of any type and size and announces it. */
EOSSDK_API void EosSim_SetPropertyBytes(uint32_t id, uint32_t dataType, const void* data, uint32_t size);
/* Replaces a property's allowed values and announces them. */
EOSSDK_API void EosSim_SetPropertyDesc(uint32_t id, const int32_t* values, int count);
/* Live-view pacing and the size of the generated picture. */
EOSSDK_API void EosSim_SetFrameInterval(uint32_t milliseconds);
EOSSDK_API void EosSim_SetPictureSize(int width, int height);
EOSSDK_API int EosSim_FramesDelivered(void);
/* Raises an object event with a fresh directory item. */
EOSSDK_API void EosSim_RaiseObjectEvent(uint32_t event);
/* The camera is unplugged: announces shut-down, then every camera call fails
 * with EOS_ERR_NOT_CONNECTED. */
EOSSDK_API void EosSim_Disconnect(void);
EOSSDK_API int EosSim_SessionOpen(void);
/* References handed out and not yet released. */
EOSSDK_API int EosSim_LiveObjects(void);
/* 1 between a successful EosInitialize and its EosTerminate. */
EOSSDK_API int EosSim_Initialized(void);

#ifdef __cplusplus
}
#endif
