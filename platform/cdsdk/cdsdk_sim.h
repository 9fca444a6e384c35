/*
 * Control of the simulated PowerShot camera behind libcdsdk.so, for tests and
 * for the demo set-up. The camera is configured either from the program
 * folder's sim/powershot.ini (read by the SDK's start call) or by these calls,
 * which take precedence until CdSdkSim_Reset.
 *
 * sim/powershot.ini, section [camera]:
 *   present=1          0: the SDK lists no camera
 *   sources=1          number of cameras listed (0 to 4)
 *   name=...           model name (UTF-8, at most 31 bytes)
 *   startstatus=0      status the SDK start call returns (non-zero: start-up fails)
 *   viewfinder=1       0: the camera offers no viewfinder
 *   items=1            data items each release leaves (1: the JPEG; 2: a raw picture and its JPEG)
 *   pictures=pictures  folder (relative to sim/) whose *.jpg files the shots deliver in name order
 */
#ifndef XW_CDSDK_SIM_H
#define XW_CDSDK_SIM_H

#include "cdsdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the built-in camera: present, one source, no faults, no pictures
 * (shots deliver a generated picture), not yet started. Ends a running
 * viewfinder. The next start reads sim/powershot.ini again. */
CDSDK_API void CdSdkSim_Reset(void);

/* Reads the set-up file at path (format above). Returns 1 when it was read, 0
 * when it cannot be opened. Marks the camera as configured. */
CDSDK_API int CdSdkSim_LoadConfig(const char* path);

/* Each marks the camera as configured, so the start call leaves it alone. */
CDSDK_API void CdSdkSim_SetPresent(int present);
CDSDK_API void CdSdkSim_SetSourceCount(uint32_t count);
CDSDK_API void CdSdkSim_SetStartStatus(CdSdkStatus status);
CDSDK_API void CdSdkSim_SetViewfinderCapable(int capable);
CDSDK_API void CdSdkSim_SetItemsPerShot(uint32_t items);

/* The settings whose values tests choose, in the order of their
 * current-value calls: 147, 154, 205, 129, 193, 131, 200, then the ISO and
 * photo-effect properties. */
typedef enum CdSdkSimSetting
{
    CDSDK_SIM_EXPOSURE_COMP,
    CDSDK_SIM_FLASH,
    CDSDK_SIM_WHITE_BALANCE,
    CDSDK_SIM_MACRO,
    CDSDK_SIM_EXPOSURE_MODE,
    CDSDK_SIM_APERTURE,
    CDSDK_SIM_SHUTTER_SPEED,
    CDSDK_SIM_ISO,
    CDSDK_SIM_PHOTO_EFFECT
} CdSdkSimSetting;

/* Sets a setting's current value and the `count` values it allows (at most
 * 256, copied); they hold until CdSdkSim_Reset or the SDK's end. */
CDSDK_API void CdSdkSim_SetSetting(CdSdkSimSetting setting, uint16_t current, const uint16_t* allowed, uint32_t count);
/* The setting's current value. */
CDSDK_API uint16_t CdSdkSim_Setting(CdSdkSimSetting setting);

/* Makes each later transfer break off once `bytes` bytes of its item went
 * through the stream (the stream is closed, the call fails); 0 removes it. */
CDSDK_API void CdSdkSim_FailTransferAfter(uint32_t bytes);

/* The image format the camera is set to, and the zoom position. */
CDSDK_API void CdSdkSim_ImageFormat(uint16_t* quality, uint16_t* size);
CDSDK_API uint32_t CdSdkSim_ZoomPosition(void);
/* Whether the autofocus is locked, and how many pictures the card holds. */
CDSDK_API int CdSdkSim_AutoFocusLocked(void);
CDSDK_API uint32_t CdSdkSim_PicturesOnCard(void);

/* Makes every later call of the given ordinal return status (0 removes the
 * fault). */
CDSDK_API void CdSdkSim_FailCall(uint32_t ordinal, CdSdkStatus status);

/* Pictures the shots deliver, in turn. AddPicture takes a JPEG file's path and
 * returns 0 when the file cannot be read. */
CDSDK_API void CdSdkSim_ClearPictures(void);
CDSDK_API int CdSdkSim_AddPicture(const char* path);

/* Turns the camera: a camera in release control reports event 31 with the new
 * orientation, on the calling thread. */
CDSDK_API void CdSdkSim_SetOrientation(uint16_t orientation);

/* What the camera sees. */
CDSDK_API int CdSdkSim_IsStarted(void);
CDSDK_API int CdSdkSim_IsOpen(void);
CDSDK_API int CdSdkSim_InReleaseControl(void);
CDSDK_API int CdSdkSim_ViewfinderRunning(void);
CDSDK_API int CdSdkSim_LockDepth(void);
CDSDK_API uint32_t CdSdkSim_CallCount(uint32_t ordinal);

#ifdef __cplusplus
}
#endif

#endif /* XW_CDSDK_SIM_H */
