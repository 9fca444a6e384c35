/*
 * liblenscap.so: the USB still camera (camera kind 1 of the main program).
 *
 * Every function opens the channel to the camera chip (libsensorbus.so), does
 * its work through the firmware's register mailbox and closes the channel
 * again; no channel stays open between calls. The library keeps one cache of
 * the camera settings and mirrors it in DI3310D.ini (section "Init Value") in
 * the program folder.
 *
 * Threads: any thread may call. The calls that talk to the camera (loading
 * and applying the settings, the zoom, the setters and the capture) run on a
 * worker of their own while the calling thread keeps serving its messages,
 * sent and posted, so a user-interface thread stays responsive through the
 * camera's pauses. Operations never overlap on the channel: a call made while
 * another runs (also one made from a handler that runs while the caller serves
 * its messages) waits for it, serving the messages sent to its thread
 * meanwhile. Every wait on the camera is bounded; a camera that stays busy
 * makes the operation fail.
 *
 * Ints are 32-bit; settings are kept as their low 16 bits. No exception leaves
 * a function. The out-parameters belong to the caller.
 */
#ifndef LENSCAP_H
#define LENSCAP_H

#include "platform/winmsg/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the channel to the camera opens (it is closed again), else 0. */
XW_EXPORT int WINAPI KD_CheckCam(void);

/* Reads the settings file into the cache, sets the camera clock and sends the
 * start-up commands. 1 done, 0 no camera (the file is not read) or the camera
 * did not answer. */
XW_EXPORT int WINAPI KD_LoadCamSetting(void);

/* Moves the zoom to position pos (lens step from pos x 22 + 2700) and stores
 * pos as "ZoomPos" in the settings file. Returns the firmware's result word,
 * or 0 when there is no camera (nothing is written then). */
XW_EXPORT int WINAPI KD_Zoom(int pos);

/* Takes a picture and writes the camera's newest picture file to `path`
 * (UTF-8), which is replaced only by a complete picture whose header matches
 * its type. Serves the calling thread's messages until the capture thread has
 * ended. 0 when the picture was written; -1 when there is no camera, no
 * picture, the transfer failed or came short, the picture is corrupt, the
 * path cannot be written or the thread could not start. `owner` is not used. */
XW_EXPORT int WINAPI KD_CaptureAFrame(HWND owner, const char* path);

/* Sends the whole cached settings block, then zooms to the cached ZoomPos and
 * returns that zoom's result; 0 when there is no camera. */
XW_EXPORT int WINAPI KD_ApplyCamSetting(void);

/* Setters: store the value in the cache, send it to the camera (when there is
 * one) and write its key; nonzero when the settings file was written. */
XW_EXPORT int WINAPI KD_SetImageResolution(int value);
XW_EXPORT int WINAPI KD_SetImageCompression(int value);
XW_EXPORT int WINAPI KD_SetFlashMode(int mainMode, int secondMode);
XW_EXPORT int WINAPI KD_SetFocusMode(int value);
XW_EXPORT int WINAPI KD_SetISO(int value);
/* Shutter and aperture reach the cache only when mode is 1; all four keys are written. */
XW_EXPORT int WINAPI KD_SetExp(int exposure, int mode, int shutter, int aperture);
XW_EXPORT int WINAPI KD_SetWB(int value);

/* Getters read the cache only. */
XW_EXPORT int WINAPI KD_GetZoomPos(void);
XW_EXPORT int WINAPI KD_GetResolution(void);
XW_EXPORT int WINAPI KD_GetCompression(void);
XW_EXPORT void WINAPI KD_GetFlashMode(int* mainMode, int* secondMode);
XW_EXPORT int WINAPI KD_GetFocusMode(void);
XW_EXPORT int WINAPI KD_GetISO(void);
XW_EXPORT int WINAPI KD_GetWB(void);
XW_EXPORT int WINAPI KD_GetExp(void);
/* Writes the mode, the aperture and the shutter, in that order of pointers. */
XW_EXPORT void WINAPI KD_GetAE(int* mode, int* aperture, int* shutter);

#ifdef __cplusplus
}
#endif

#endif /* LENSCAP_H */
