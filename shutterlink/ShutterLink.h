/*
 * libShutterLink.so: the EOS camera bridge. Plain C; compiles as C and C++.
 *
 * One camera connection per process. The exports run on the caller's thread
 * (the thread that owns the notice and view targets) and never wait for the
 * camera: work runs on the library's worker thread, and what arrives later
 * comes back as window messages (winmsg) whose numbers the caller chose.
 * Every export but ShutterLink_Init and ShutterLink_Release does nothing, and
 * the reading ones return 0, while no connection is open. Texts and paths
 * are UTF-8.
 *
 * Messages to the caller:
 *   property message (ShutterLink_Init), posted from the worker:
 *       wParam = property index 0-9 (value changed) or 100 + index (allowed
 *       values changed), lParam = 0.
 *   frame message (ShutterLink_StartEVF), sent from the worker, at least 34 ms
 *       apart: wParam = address of an EvfDataSet valid only until the message
 *       returns (hand it to ShutterLink_DrawEVF inside the handler), lParam = 0.
 *   download message (ShutterLink_TakPicture):
 *       progress, sent:  wParam = percent done, lParam = non-zero;
 *       done, posted:    wParam = 0, lParam = 0: the file is written;
 *       failed, posted:  wParam = the failure code (non-zero), lParam = 0:
 *                        the camera refused the shot, the download failed or
 *                        the camera went away; no file was written.
 */
#ifndef XW_SHUTTERLINK_H
#define XW_SHUTTERLINK_H

#include "platform/winmsg/wintypes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Property indexes carried by the property message. */
enum CameraPropertyIndex
{
    kAEMode = 0,
    kAv = 1,
    kTv = 2,
    kImageQuality = 3,
    kExposureComp = 4,
    kISO = 5,
    kWB = 6,
    kPictureStyle = 7,
    kEvfAFMode = 8,
    kSaveTo = 9
};

/* Added to the property index in the property message when the property's
 * allowed values changed. */
#define SHUTTERLINK_DESC_CHANGED 100

/* Result of ShutterLink_Init when no camera is connected. */
#define SHUTTERLINK_NO_CAMERA 0x80

/* Failure codes of the download message that do not come from the camera. */
#define SHUTTERLINK_FAIL_PATH 0x10001u  /* no usable target path */
#define SHUTTERLINK_FAIL_WRITE 0x10002u /* the file could not be put in place */

/* One allowed value of a property: 260 bytes, packed one after another. */
typedef struct PropertyDescEntry
{
    int32_t value;  /* the camera's code of the value */
    char text[256]; /* display text, UTF-8, NUL-terminated, zero-padded */
} PropertyDescEntry;

/* One live-view frame, lent for the duration of one frame message. */
typedef struct EvfDataSet
{
    uint64_t stream;             /* the SDK memory stream holding the JPEG frame */
    uint32_t zoom;               /* live-view zoom */
    int32_t zoomRect[4];         /* x, y, width, height */
    int32_t imagePosition[2];    /* x, y */
    uint32_t histogram[1024];    /* as the camera gives it */
    int32_t coordinateSystem[2]; /* width, height */
    uint32_t reserved;           /* keeps the size a multiple of 8 */
} EvfDataSet;

#ifdef __cplusplus
static_assert(sizeof(PropertyDescEntry) == 260, "PropertyDescEntry is 260 bytes");
static_assert(offsetof(PropertyDescEntry, text) == 4, "text follows value");
static_assert(sizeof(EvfDataSet) == 4144, "EvfDataSet is 4144 bytes");
static_assert(offsetof(EvfDataSet, zoom) == 8, "zoom at 8");
static_assert(offsetof(EvfDataSet, histogram) == 36, "histogram at 36");
static_assert(offsetof(EvfDataSet, coordinateSystem) == 4132, "coordinateSystem at 4132");
#else
_Static_assert(sizeof(PropertyDescEntry) == 260, "PropertyDescEntry is 260 bytes");
_Static_assert(sizeof(EvfDataSet) == 4144, "EvfDataSet is 4144 bytes");
#endif

/* Opens the first connected camera. `notice` (may be null: no property
 * messages) gets `message` for property changes. Returns 0 when connected (the
 * session opens on the worker a moment later), SHUTTERLINK_NO_CAMERA when no
 * camera is there, else the SDK's code of the failing call; on failure
 * nothing stays allocated. A second call while connected returns 0 and
 * changes nothing. */
XW_EXPORT int WINAPI ShutterLink_Init(HWND notice, UINT message);

/* Ends the connection: drops the commands still queued, closes the session and
 * returns when the worker has ended; while it waits it serves the messages
 * sent to the calling thread. A worker hung in a camera call is waited for
 * 10 s at most: it is then left running with the connection it uses, and the
 * next ShutterLink_Init opens a new one. Does nothing when no connection is
 * open. */
XW_EXPORT void WINAPI ShutterLink_Release(void);

/* Starts live view: frames go to `notice` as `message`, drawn into `view` (a
 * target with a surface) by ShutterLink_DrawEVF. */
XW_EXPORT void WINAPI ShutterLink_StartEVF(HWND notice, UINT message, HWND view);
XW_EXPORT void WINAPI ShutterLink_StopEVF(void);

/* Draws a frame, letterboxed, into the view's surface. `frame` is the wParam of
 * a frame message, used inside its handler; null draws nothing. */
XW_EXPORT void WINAPI ShutterLink_DrawEVF(const EvfDataSet* frame, int unused);

/* Takes a picture and downloads it into `path` (UTF-8, written through a
 * temporary file in the same folder). Progress and the result go to `notice`
 * as `message` (see above); the last call's target receives them all. */
XW_EXPORT void WINAPI ShutterLink_TakPicture(HWND notice, UINT message, const char* path);

XW_EXPORT void WINAPI ShutterLinkp_EvfAFOn(int on);
XW_EXPORT void WINAPI ShutterLinkp_FlashOn(int on);

/* Get: stores the current value into *value and, when it has a display text,
 * copies the text (cut on a character boundary to `len` bytes, NUL included)
 * and returns 1; 0 when the value has no text (text untouched) or no
 * connection is open (nothing written).
 * Desc: writes the allowed values that have a text, in ascending code order,
 * at most `max` of them, into `out` (caller-owned, `max` entries), stores how
 * many into *count (when count is not null) and returns 1; 0 when the camera
 * has reported no allowed values (nothing written).
 * Set: asks the camera for the value; the change comes back as a property
 * message. */
XW_EXPORT int WINAPI ShutterLink_GetAEMode(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetAEModeDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetAEMode(int value);
XW_EXPORT int WINAPI ShutterLink_GetAv(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetAvDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetAv(int value);
XW_EXPORT int WINAPI ShutterLink_GetTv(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetTvDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetTv(int value);
XW_EXPORT int WINAPI ShutterLink_GetImageQuality(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetImageQualityDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetImageQuality(int value);
XW_EXPORT int WINAPI ShutterLink_GetISO(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetISODesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetISO(int value);
XW_EXPORT int WINAPI ShutterLink_GetExposureComp(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetExposureCompDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetExposureComp(int value);
XW_EXPORT int WINAPI ShutterLink_GetWB(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetWBDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetWB(int value);
XW_EXPORT int WINAPI ShutterLink_GetPictureStyle(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetPictureStyleDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetPictureStyle(int value);
XW_EXPORT int WINAPI ShutterLink_GetEvfAFMode(int* value, char* text, int len);
XW_EXPORT int WINAPI ShutterLink_GetEvfAFModeDesc(unsigned max, PropertyDescEntry* out, int* count);
XW_EXPORT void WINAPI ShutterLink_SetEvfAFMode(int value);
XW_EXPORT int WINAPI ShutterLink_GetSaveTo(int* value, char* text, int len);
XW_EXPORT void WINAPI ShutterLink_SetSaveTo(int value);

#ifdef __cplusplus
}
#endif

#endif
