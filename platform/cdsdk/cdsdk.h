/*
 * Our stand-in for the PowerShot camera SDK: the calls snapdesk makes, as
 * named C functions over a simulated camera. snapdesk links the library at
 * load time, as it linked the vendor's SDK.
 *
 * Conventions:
 * - Every call returns a 32-bit status. A call succeeds when the low 16 bits
 *   are 0, except the four source-listing calls, which succeed only when the
 *   whole status is 0.
 * - Handles (camera, listings, volumes) are opaque pointer-sized values; 0 is
 *   never a valid handle.
 * - Callbacks are plain C function pointers; the header says which thread
 *   calls each.
 * - No pointer given to the library is kept after the call returns, except
 *   the callbacks and their contexts, which stay in use until the matching
 *   stop or exit call.
 * - Texts are UTF-8, NUL-terminated.
 *
 * The comment of each call gives the ordinal the system knows the call by.
 */
#ifndef XW_CDSDK_H
#define XW_CDSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(XW_CDSDK_BUILD)
#define CDSDK_API __attribute__((visibility("default")))
#else
#define CDSDK_API
#endif

typedef uint32_t CdSdkStatus;
typedef uintptr_t CdSdkHandle;

/* Status codes the simulated camera gives. */
enum {
    CDSDK_OK = 0,
    CDSDK_ERR_NOT_STARTED = 0x0001,  /* a call before a successful start */
    CDSDK_ERR_BAD_ARGUMENT = 0x0002, /* a null pointer or a bad size */
    CDSDK_ERR_BAD_HANDLE = 0x0003,   /* a handle that is not open */
    CDSDK_ERR_NO_CAMERA = 0x0007,    /* the camera is gone (not reported by the connect) */
    CDSDK_ERR_NOT_SUPPORTED = 0x0008,
    CDSDK_ERR_END_OF_LIST = 0x0009,  /* an enumeration has no more items */
    CDSDK_ERR_BUSY = 0x000A,         /* released data is not waiting, or the viewfinder already runs */
    CDSDK_ERR_STREAM = 0x000B,       /* a file-stream callback reported an error */
    CDSDK_ERR_VERSION = 0x000C       /* the start record has a wrong size or version */
};

/* Start record: 40 bytes, size 40 and version 7, the rest zero. */
typedef struct CdSdkVersionRecord
{
    uint16_t size;
    uint16_t version;
    uint8_t reserved[36];
} CdSdkVersionRecord;

/* One camera source: 400 bytes, filled by the listing and given back whole to
 * the open call. `usable` is non-zero for a source that can be opened; `name`
 * starts at byte 8, NUL-terminated. */
typedef struct CdSdkSourceRecord
{
    uint32_t usable;
    uint32_t port;
    char name[32];
    uint8_t reserved[360];
} CdSdkSourceRecord;

/* One entry of the camera's property listing: 12 bytes, the property code
 * first. */
typedef struct CdSdkPropertyRecord
{
    uint32_t code;
    uint32_t size;
    uint32_t access;
} CdSdkPropertyRecord;

/* Information on one released data item: `kind` 16, 32 or 80 at byte 4,
 * `format` at byte 8 (for kind 32: 1 a JPEG picture, else a raw one). */
typedef struct CdSdkReleaseItemInfo
{
    uint32_t index;
    uint32_t kind;
    uint8_t format;
    uint8_t reserved1[3];
    uint32_t byteSize;
    char name[32];
    uint8_t reserved2[16];
} CdSdkReleaseItemInfo;

/* Device property numbers for the device-property read (ordinal 142). */
enum {
    CDSDK_DEVICE_MODEL_NAME = 2, /* text, 32 bytes */
    CDSDK_DEVICE_FLAGS = 8       /* uint32; bit value 4: the camera has a viewfinder */
};

/* Camera property codes for the property read and write (ordinals 188, 246). */
enum {
    CDSDK_PROP_ZOOM_RATIO_BASE = 0x0300,    /* uint16, read only */
    CDSDK_PROP_ORIENTATION = 0x0F00,        /* uint16: 0..3 quarter turns, 0xFFFF unknown */
    CDSDK_PROP_ORIENTATION_RESET = 0x1000,  /* uint16, write only */
    CDSDK_PROP_ISO = 0x0800000C,            /* uint16 code */
    CDSDK_PROP_PHOTO_EFFECT = 0x08000B00    /* uint16 code */
};

/* Camera event delivered while release control is held: event 31 means the
 * camera was turned; `data` then holds the new orientation as a uint16 at byte
 * 4. Called on the library's event thread. Returns 0. */
typedef uint32_t (*CdSdkCameraEventCallback)(uint32_t event, const void* data, uint32_t dataSize, uintptr_t context);

/* Viewfinder frame: kind 1 carries a frame, a complete BMP file image of
 * `size` bytes that is valid only during the call. Called on the library's
 * viewfinder thread. Returns 0. */
typedef uint32_t (*CdSdkViewfinderCallback)(const void* frame, uint32_t size, uint32_t kind, uintptr_t context);

/* Transfer progress: percent done, a status the caller may ignore, the
 * context. Returns 0 to go on, anything else to cancel. Called on the thread
 * that made the transfer call. */
typedef uint32_t (*CdSdkProgressCallback)(uint32_t percent, uint32_t status, uintptr_t context);

/* File stream: the library does the file work of a transfer through these
 * callbacks, on the thread that made the transfer call. Each writes its error
 * code (0 = success) into `error`. Read and write take the byte count wanted in
 * `*count` and give back the count moved. Open modes: 1 read, 2 write (create
 * or truncate), 3 read and write (create or truncate), 4 read and write (open
 * or create). Seek origins: 1 start, 2 current, 3 end. */
typedef void (*CdSdkStreamOpen)(void* context, uint16_t mode, uint32_t* error);
typedef void (*CdSdkStreamClose)(void* context, uint32_t* error);
typedef void (*CdSdkStreamRead)(void* context, void* buffer, uint32_t* count, uint32_t* error);
typedef void (*CdSdkStreamWrite)(void* context, const void* buffer, uint32_t* count, uint32_t* error);
typedef void (*CdSdkStreamSeek)(void* context, uint16_t origin, int32_t offset, uint32_t* error);
typedef uint32_t (*CdSdkStreamTell)(void* context, uint32_t* error);

typedef struct CdSdkFileStream
{
    void* context;
    CdSdkStreamOpen open;
    CdSdkStreamClose close;
    CdSdkStreamRead read;
    CdSdkStreamWrite write;
    CdSdkStreamSeek seek;
    CdSdkStreamTell tell;
} CdSdkFileStream;

enum { CDSDK_MEDIUM_FILE_STREAM = 1 };

typedef struct CdSdkStorageMedium
{
    uint32_t type;
    CdSdkFileStream* stream;
} CdSdkStorageMedium;

/* 254: starts the SDK. version must be a 40-byte record of size 40 and
 * version 7. Reads the simulated camera's set-up from the program folder's
 * sim/powershot.ini unless a test has configured it. */
CDSDK_API CdSdkStatus CdSdk_StartSdk(const CdSdkVersionRecord* version, uint32_t option);
/* Ends the SDK: stops the viewfinder and closes every handle. Not one of
 * snapdesk's calls; tests and the library's unload use it. */
CDSDK_API CdSdkStatus CdSdk_FinishSdk(void);

/* 61, 140, 56, 60: list the camera sources. The next call fills a 400-byte
 * record; the listing's end closes the handle. */
CDSDK_API CdSdkStatus CdSdk_EnumSourceStart(uint32_t option, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_GetSourceCount(CdSdkHandle listing, uint32_t* count);
CDSDK_API CdSdkStatus CdSdk_EnumSourceNext(CdSdkHandle listing, CdSdkSourceRecord* record);
CDSDK_API CdSdkStatus CdSdk_EnumSourceEnd(CdSdkHandle listing);

/* 216, 32: open a source given by its record; close the camera. */
CDSDK_API CdSdkStatus CdSdk_OpenSource(const CdSdkSourceRecord* record, CdSdkHandle* camera);
CDSDK_API CdSdkStatus CdSdk_CloseSource(CdSdkHandle camera);

/* 59, 142, 58: device-property query. The read takes the buffer size in
 * `*size` and gives back the size written. */
CDSDK_API CdSdkStatus CdSdk_DevicePropertyStart(CdSdkHandle camera, uint32_t option, CdSdkHandle* query);
CDSDK_API CdSdkStatus CdSdk_GetDeviceProperty(CdSdkHandle camera,
                                             uint32_t property,
                                             uint32_t* size,
                                             void* buffer,
                                             uint32_t option);
CDSDK_API CdSdkStatus CdSdk_DevicePropertyEnd(CdSdkHandle query);

/* 43, 122: enter release control with the camera event callback; leave it. */
CDSDK_API CdSdkStatus CdSdk_EnterReleaseControl(CdSdkHandle camera,
                                               CdSdkCameraEventCallback callback,
                                               uintptr_t context);
CDSDK_API CdSdkStatus CdSdk_ExitReleaseControl(CdSdkHandle camera);

/* 227: released data kind, 2 (to the computer) or 10 (card first). */
CDSDK_API CdSdkStatus CdSdk_SelectReleaseDataKind(CdSdkHandle camera, uint32_t kind);

/* 211, 257: take and give back exclusive control of the camera. */
CDSDK_API CdSdkStatus CdSdk_LockUI(CdSdkHandle camera);
CDSDK_API CdSdkStatus CdSdk_UnlockUI(CdSdkHandle camera);

/* 225: releases the shutter; `*count` receives the number of data items that
 * wait for transfer. The four values in between are 0, 0, 0, 1. */
CDSDK_API CdSdkStatus CdSdk_Release(CdSdkHandle camera,
                                   uint32_t a,
                                   uint32_t b,
                                   uint32_t c,
                                   uint32_t d,
                                   uint32_t* count);

/* 191: the next released item. With a null medium: fills `info` only. With a
 * file-stream medium: writes the item described by `info` through the stream
 * (open mode 2, writes, close), reporting progress; the item is then used up.
 * Runs on the calling thread. */
CDSDK_API CdSdkStatus CdSdk_GetReleasedData(CdSdkHandle camera,
                                           CdSdkProgressCallback progress,
                                           uintptr_t context,
                                           uint32_t option,
                                           CdSdkReleaseItemInfo* info,
                                           const CdSdkStorageMedium* medium);

/* 255, 256: start and stop the viewfinder. Frames arrive on the library's
 * viewfinder thread; the stop call returns after the last callback ended. */
CDSDK_API CdSdkStatus CdSdk_StartViewfinder(CdSdkHandle camera,
                                           uint32_t on,
                                           CdSdkViewfinderCallback callback,
                                           uintptr_t context);
CDSDK_API CdSdkStatus CdSdk_StopViewfinder(CdSdkHandle camera);

/* 178, 207, 251: zoom bounds (largest position, largest optical position),
 * current position, move. */
CDSDK_API CdSdkStatus CdSdk_GetZoomBounds(CdSdkHandle camera, uint32_t* maxPosition, uint32_t* maxOptical);
CDSDK_API CdSdkStatus CdSdk_GetZoomPosition(CdSdkHandle camera, uint32_t* position);
CDSDK_API CdSdkStatus CdSdk_SetZoomPosition(CdSdkHandle camera, uint32_t position);

/* 188, 246: read and write a property value. The read takes the buffer size
 * in `*size`. */
CDSDK_API CdSdkStatus CdSdk_GetPropertyData(CdSdkHandle camera, uint32_t code, uint32_t* size, void* value);
CDSDK_API CdSdkStatus CdSdk_SetPropertyData(CdSdkHandle camera, uint32_t code, uint32_t size, const void* value);

/* 106, 104, 105: list the camera's properties. */
CDSDK_API CdSdkStatus CdSdk_EnumPropertyStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumPropertyNext(CdSdkHandle listing, CdSdkPropertyRecord* record);
CDSDK_API CdSdkStatus CdSdk_EnumPropertyEnd(CdSdkHandle listing);

/* 103, 101, 102: list a property's allowed values; the start gives the value
 * size. */
CDSDK_API CdSdkStatus CdSdk_EnumPropertyValueStart(CdSdkHandle camera,
                                                  uint32_t code,
                                                  CdSdkHandle* listing,
                                                  uint32_t* valueSize);
CDSDK_API CdSdkStatus CdSdk_EnumPropertyValueNext(CdSdkHandle listing, uint32_t size, void* value);
CDSDK_API CdSdkStatus CdSdk_EnumPropertyValueEnd(CdSdkHandle listing);

/* Current value of seven settings: 147 exposure compensation, 154 flash (mode
 * and a second value), 205 white balance, 129 macro, 193 exposure mode,
 * 131 aperture, 200 shutter speed. */
CDSDK_API CdSdkStatus CdSdk_GetExposureComp(CdSdkHandle camera, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_GetFlashMode(CdSdkHandle camera, uint16_t* code, uint16_t* second);
CDSDK_API CdSdkStatus CdSdk_GetWhiteBalance(CdSdkHandle camera, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_GetMacro(CdSdkHandle camera, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_GetExposureMode(CdSdkHandle camera, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_GetAperture(CdSdkHandle camera, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_GetShutterSpeed(CdSdkHandle camera, uint16_t* code);

/* Allowed values of the same seven settings: begin, next (a non-zero status
 * when none is left), end. Ordinals 67/65/66 exposure compensation,
 * 73/71/72 flash, 121/119/120 white balance, 46/44/45 macro, 109/107/108
 * exposure mode, 49/47/48 aperture, 115/113/114 shutter speed. */
CDSDK_API CdSdkStatus CdSdk_EnumExposureCompStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumExposureCompNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumExposureCompEnd(CdSdkHandle listing);
CDSDK_API CdSdkStatus CdSdk_EnumFlashModeStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumFlashModeNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumFlashModeEnd(CdSdkHandle listing);
CDSDK_API CdSdkStatus CdSdk_EnumWhiteBalanceStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumWhiteBalanceNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumWhiteBalanceEnd(CdSdkHandle listing);
CDSDK_API CdSdkStatus CdSdk_EnumMacroStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumMacroNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumMacroEnd(CdSdkHandle listing);
CDSDK_API CdSdkStatus CdSdk_EnumExposureModeStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumExposureModeNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumExposureModeEnd(CdSdkHandle listing);
CDSDK_API CdSdkStatus CdSdk_EnumApertureStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumApertureNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumApertureEnd(CdSdkHandle listing);
CDSDK_API CdSdkStatus CdSdk_EnumShutterSpeedStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumShutterSpeedNext(CdSdkHandle listing, uint16_t* code);
CDSDK_API CdSdkStatus CdSdk_EnumShutterSpeedEnd(CdSdkHandle listing);

/* Setters: 236 exposure compensation, 237 flash (with a fixed 255), 250 white
 * balance, 230 macro, 247 exposure mode, 231 aperture, 248 shutter speed. A
 * code the camera does not allow right now is refused. */
CDSDK_API CdSdkStatus CdSdk_SetExposureComp(CdSdkHandle camera, uint16_t code);
CDSDK_API CdSdkStatus CdSdk_SetFlashMode(CdSdkHandle camera, uint16_t code, uint32_t option);
CDSDK_API CdSdkStatus CdSdk_SetWhiteBalance(CdSdkHandle camera, uint16_t code);
CDSDK_API CdSdkStatus CdSdk_SetMacro(CdSdkHandle camera, uint16_t code);
CDSDK_API CdSdkStatus CdSdk_SetExposureMode(CdSdkHandle camera, uint16_t code);
CDSDK_API CdSdkStatus CdSdk_SetAperture(CdSdkHandle camera, uint16_t code);
CDSDK_API CdSdkStatus CdSdk_SetShutterSpeed(CdSdkHandle camera, uint16_t code);

/* 26: autofocus lock, 1 lock, 0 unlock. */
CDSDK_API CdSdkStatus CdSdk_SetAutoFocusLock(CdSdkHandle camera, uint32_t on);

/* 163, 239: current image format (quality and size codes); set it. */
CDSDK_API CdSdkStatus CdSdk_GetImageFormat(CdSdkHandle camera, uint16_t* quality, uint16_t* size);
CDSDK_API CdSdkStatus CdSdk_SetImageFormat(CdSdkHandle camera, uint16_t quality, uint16_t size);

/* 82, 80, 81: list the image formats. */
CDSDK_API CdSdkStatus CdSdk_EnumImageFormatStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_EnumImageFormatNext(CdSdkHandle listing, uint16_t* quality, uint16_t* size);
CDSDK_API CdSdkStatus CdSdk_EnumImageFormatEnd(CdSdkHandle listing);

/* 118, 202, 116, 127, 117: list the storage volumes, count them, take the next
 * one, format it (all pictures on it are removed), end the listing. */
CDSDK_API CdSdkStatus CdSdk_EnumVolumeStart(CdSdkHandle camera, CdSdkHandle* listing);
CDSDK_API CdSdkStatus CdSdk_GetVolumeCount(CdSdkHandle listing, uint32_t* count);
CDSDK_API CdSdkStatus CdSdk_EnumVolumeNext(CdSdkHandle listing, CdSdkHandle* volume);
CDSDK_API CdSdkStatus CdSdk_FormatVolume(CdSdkHandle volume);
CDSDK_API CdSdkStatus CdSdk_EnumVolumeEnd(CdSdkHandle listing);

#ifdef __cplusplus
}
#endif

#endif /* XW_CDSDK_H */
