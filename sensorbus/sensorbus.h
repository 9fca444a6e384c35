/*
 * libsensorbus.so: the USB interface of the camera's image-processing chip.
 *
 * Every command of the chip is one exported function. A command travels as a
 * 72-byte command packet (value = command code x 256 + parameter byte, index,
 * length, 64 data bytes); bulk data moves through 48 numbered memory
 * locations that the caller registers with Q5X_SetMemLocationPtr.
 *
 * Conventions of every function below:
 * - Result 0 on success, -1 on failure (no channel, a transfer failed).
 * - Arguments are 32-bit values of which the command uses the low 16 bits
 *   (words) or the low 8 bits (parameter bytes and byte arguments).
 * - Out-parameters point at caller-owned 16-bit words (8-bit where the type
 *   says so); a null out-parameter is skipped. Record arguments point at
 *   caller-owned bytes of at least the size given in the comment.
 * - All state (the channel, the packet, the memory locations) is process-wide:
 *   one command runs at a time; calls from several threads are serialised.
 * - No exception leaves a function.
 */
#ifndef SENSORBUS_H
#define SENSORBUS_H

#include <stdint.h>

#define SENSORBUS_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The file attribute record that Q5X_GetFileAttributes, Q5X_GetFirstFileAttribute
 * and Q5X_GetNextFileAttribute fill: an 8.3 name with its dot, zero-padded and
 * in reading order; the size; three further attribute words as the chip sent them. */
typedef struct Q5XFileAttributes
{
    char name[14];
    uint16_t attribute7;
    uint32_t size;
    uint16_t attribute10;
    uint16_t attribute11;
} Q5XFileAttributes;

/* ---- Channel and memory locations ---- */

/* Opens the channel to the camera chip when none is open: 0 when a channel is
 * open afterwards, -1 when no camera was found. */
SENSORBUS_API int Q5XIO_ComOpen(void);
/* Closes the channel (always 0). */
SENSORBUS_API int Q5XIO_ComClose(void);
/* Registers buffer (size bytes, owned by the caller, kept alive by it while
 * registered) as memory location 0 to 47. In file-backed mode the library
 * allocates its own buffer of size bytes and ignores `buffer`. */
SENSORBUS_API int Q5X_SetMemLocationPtr(uint32_t location, void* buffer, uint32_t size);
/* Empties a location; -1 in file-backed mode. */
SENSORBUS_API int Q5X_UnSetMemLocationPtr(uint32_t location);
/* The number of bytes that the last receive put into the location. */
SENSORBUS_API int Q5X_GetMemLocationPtrReadBytes(uint32_t location, uint32_t* count);

/* Driver-style entry: runs the command function that `code` names with its
 * arguments unpacked from `in` and its out-parameters packed into `out`, and
 * switches the library into file-backed mode for good (memory locations are
 * then read from and written to their location files). *returned is set to 0.
 * `in` must hold inLength bytes and `out` outLength bytes: a request whose
 * layout needs more fails (-1) without running. */
SENSORBUS_API int
Q5X_Dispatch(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned);

/* ---- Audio ---- */
SENSORBUS_API int Q5X_CaptureAudioMessage(void);
SENSORBUS_API int Q5X_StopRecording(uint16_t* a, uint16_t* b);
SENSORBUS_API int Q5X_AudioConfig(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_PlayAudioMessage(void);
SENSORBUS_API int Q5X_RecordPlayAudio(uint32_t a);
SENSORBUS_API int Q5X_Beep(uint32_t a);
SENSORBUS_API int Q5X_PlayRes(uint32_t a);
SENSORBUS_API int Q5X_AudioLoop(uint32_t a);

/* ---- Capture, playback and memory ---- */
SENSORBUS_API int Q5X_PlaybackClipCmd(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_SetCompressionRatio(uint32_t a);
SENSORBUS_API int Q5X_SetImageTitle(void);
SENSORBUS_API int Q5X_SetSequenceLength(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_GetSequenceLength(uint8_t* a);
SENSORBUS_API int Q5X_ConfigCapture(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_ConfirmStore(uint32_t a);
SENSORBUS_API int Q5X_GetCaptureStatus(uint16_t* a, uint16_t* b);
SENSORBUS_API int Q5X_WriteFlashBurst(void);
SENSORBUS_API int Q5X_UpgradeFlashFromCard(uint32_t a);
SENSORBUS_API int Q5X_UpgradeWav(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_GetMem(void);
SENSORBUS_API int Q5X_SetMem(void);
SENSORBUS_API int Q5X_ConfigMemAccess(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
/* Writes value b to chip register a. */
SENSORBUS_API int Q5X_SetWord(uint32_t a, uint32_t b);
/* Reads chip register a into *b. */
SENSORBUS_API int Q5X_GetWord(uint32_t a, uint16_t* b);
/* Sends command code a with the words b, c, d, e. */
SENSORBUS_API int Q5X_DebugOtr(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);

/* ---- Display ---- */
SENSORBUS_API int Q5X_SetDisplayMode(uint32_t a);
SENSORBUS_API int Q5X_SetVideoFormat(uint32_t a);
SENSORBUS_API int Q5X_SetVideoStd(uint32_t a);
SENSORBUS_API int Q5X_PlaybackZoom(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_PlaybackRotate(uint32_t a);
SENSORBUS_API int Q5X_TuneDisplay(uint32_t a, uint32_t b, uint32_t c);
/* r: 14-byte record (parameter byte r[0], words at 4, 6, 8, 10, 12). */
SENSORBUS_API int Q5X_ConfigInputImage(const void* r);
SENSORBUS_API int Q5X_ConfigImageResize(uint32_t a, uint32_t b, uint32_t c);
/* r: 12-byte record (parameter byte r[0], words at 4, 6, 8, 10). */
SENSORBUS_API int Q5X_EditImage(const void* r);

/* ---- DPOF printing orders ---- */
SENSORBUS_API int Q5X_SetDPOFMode(uint32_t a);
SENSORBUS_API int Q5X_SetDPOFAttrib(void);
SENSORBUS_API int Q5X_GetDPOFAttrib(void);
SENSORBUS_API int Q5X_WriteDPOFFile(uint16_t* a);
SENSORBUS_API int Q5X_DeleteDPOFFile(void);
SENSORBUS_API int Q5X_DPOFCommand(uint32_t a, uint16_t* b);
SENSORBUS_API int Q5X_GetNextDPOFImage(uint32_t a, uint16_t* b, uint16_t* c);
SENSORBUS_API int Q5X_DPOFInit(void);

/* ---- Flash ---- */
SENSORBUS_API int Q5X_SetFlashTrigger(uint32_t a);
SENSORBUS_API int Q5X_ConfigFlashTrigger(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_EnableRER(uint32_t a);
SENSORBUS_API int Q5X_ConfigRER(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);

/* ---- Chip program, mode and status ---- */
SENSORBUS_API int Q5X_LoadVolanProgram(void);
SENSORBUS_API int Q5X_SetMode(uint32_t a);
/* a = 1: status word 0, a = 2: status word 1; any other a fails without a transfer. */
SENSORBUS_API int Q5X_GetStatusRegister(uint32_t a, uint16_t* b);
SENSORBUS_API int Q5X_GetVOLANVersion(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d, uint16_t* e);
SENSORBUS_API int Q5X_QueryStatus(uint16_t* a, uint16_t* b);
SENSORBUS_API int Q5X_SetUsbMode(uint32_t a);

/* ---- I2C ---- */
SENSORBUS_API int Q5X_SendI2C(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_GetI2C(uint32_t a, uint16_t* b);
SENSORBUS_API int Q5X_ConfigI2CAccess(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_WriteI2CBurst(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_ReadI2CBurst(uint32_t a, uint32_t b);

/* ---- Parameter memory and timers ---- */
SENSORBUS_API int Q5X_UpdateUSP(uint16_t* a);
SENSORBUS_API int Q5X_UpdateFSP(uint16_t* a);
SENSORBUS_API int Q5X_RevertFSP(void);
SENSORBUS_API int Q5X_RestoreUSP(void);
SENSORBUS_API int Q5X_GetFreeParams(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_SetFreeParams(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_SetParam(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_GetParam(uint32_t a, uint16_t* b);
SENSORBUS_API int Q5X_SetParamArray(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_GetParamArray(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetTimer(uint32_t a, uint32_t b, uint32_t c);

/* ---- UART, host messages ---- */
SENSORBUS_API int Q5X_UartLibWrite(uint32_t a);
SENSORBUS_API int Q5X_UartLibRead(uint32_t a);
SENSORBUS_API int Q5X_UartLibConfig(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_ConfigUART(uint32_t a);
SENSORBUS_API int Q5X_SetBootAddress(uint32_t a);
SENSORBUS_API int Q5X_SendHCEMessage(uint32_t a, uint32_t b);

/* ---- GPIO and counters ---- */
SENSORBUS_API int Q5X_SelectGPIOEx(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_ConfigGPIOEx(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetGPIOEx(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_GetGPIOEx(uint32_t a, uint32_t b, uint32_t c, uint16_t* d);
SENSORBUS_API int Q5X_ConfigCounter(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_SetCounter(uint32_t a, uint32_t b);

/* ---- Drawing and buttons ---- */
SENSORBUS_API int Q5X_DrawText(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetGDA(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
SENSORBUS_API int Q5X_DrawShape(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
SENSORBUS_API int Q5X_DrawObject(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_ConfigButtonDrvEx(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_ButtonEnable(uint32_t a);
/* r: 12-byte record (parameter byte r[0], words at 4, 6, 8, 10). */
SENSORBUS_API int Q5X_SetHLRect(const void* r);
/* r: 18-byte record (parameter byte r[0], words at 4, 8, 12, bytes 17 and 16). */
SENSORBUS_API int Q5X_ConfigHLRect(const void* r);
SENSORBUS_API int Q5X_ShowHLRect(uint32_t a, uint32_t b);

/* ---- Exposure, sensor and colour ---- */
SENSORBUS_API int Q5X_SetPreviewExposure(uint32_t a);
SENSORBUS_API int Q5X_SetPreviewAgc(uint32_t a);
SENSORBUS_API int Q5X_SetCaptureExposure(uint32_t a);
SENSORBUS_API int Q5X_SetCaptureAgc(uint32_t a);
SENSORBUS_API int Q5X_ConfigAEParams(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetCCD(uint32_t a);
SENSORBUS_API int Q5X_GetPreviewExposure(uint16_t* a);
SENSORBUS_API int Q5X_GetPreviewAgc(uint16_t* a);
SENSORBUS_API int Q5X_GetCaptureExposure(uint16_t* a);
SENSORBUS_API int Q5X_GetCaptureAgc(uint16_t* a);
SENSORBUS_API int Q5X_SetPreviewExposureLimits(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_SetCaptureExposureLimits(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* p: 10 words. */
SENSORBUS_API int Q5X_SetAWBCTC(const uint16_t* p);
SENSORBUS_API int Q5X_SetAWBWeightLUTs(void);
SENSORBUS_API int Q5X_SetDateTime(void);
SENSORBUS_API int Q5X_GetImageDateTime(void);
/* p: 18-byte record (words at 0, 2, 4, 6, 8, 10, 12 and 16). */
SENSORBUS_API int Q5X_SetBLE(const void* p);
SENSORBUS_API int Q5X_SetMeanBlackNoiseRGB(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetMeanBlackNoiseAuto(void);
SENSORBUS_API int Q5X_EnableISSPUBlock(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_InitSensor(uint32_t a);
SENSORBUS_API int Q5X_LoadGammaLUTResource(uint32_t a);
SENSORBUS_API int Q5X_LoadLscLUTResource(uint32_t a);
SENSORBUS_API int Q5X_LoadNLGFLUTResource(uint32_t a);
SENSORBUS_API int Q5X_LoadBrightnessLUTResource(uint32_t a);
SENSORBUS_API int Q5X_SetImageEXIF(uint32_t a);
SENSORBUS_API int Q5X_GetImageEXIF(void);
/* a: 7 words. */
SENSORBUS_API int Q5X_GetImageAttributes(uint16_t* a);
SENSORBUS_API int Q5X_SetEdgeEnhancement(uint32_t a);
SENSORBUS_API int Q5X_SetEdgeEnhancementLPF(uint32_t a);
/* Sends the gains cached by Q5X_SetWBValues under mode byte a. */
SENSORBUS_API int Q5X_SetWBMode(uint32_t a);
/* Caches the red, green and blue gains; sends nothing. */
SENSORBUS_API int Q5X_SetWBValues(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_GetWBValues(uint16_t* a, uint16_t* b, uint16_t* c);
SENSORBUS_API int Q5X_LockWB(uint32_t a);
SENSORBUS_API int Q5X_SetAFRectangle(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_SetAFMode(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_GetAFValues(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);
SENSORBUS_API int Q5X_SetAEMode(uint32_t a);
SENSORBUS_API int Q5X_SetAgcMode(uint32_t a);
/* m: 9 words. */
SENSORBUS_API int Q5X_SetRGB2YUV(const uint16_t* m);
SENSORBUS_API int Q5X_GetLumaHistogram(uint32_t a);
SENSORBUS_API int Q5X_GetWeightedLuma(uint8_t* a);
SENSORBUS_API int Q5X_GetExposureValueStep(uint16_t* a);
SENSORBUS_API int Q5X_SetExposureDeviation(uint32_t a);

/* ---- On-screen display ---- */
SENSORBUS_API int Q5X_ConfigOSDFont(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetOSDCLUTEx(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_LoadOSDFontMap(uint32_t a);
SENSORBUS_API int Q5X_SetOSDStripID(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
SENSORBUS_API int Q5X_SetOSDStrip(uint32_t a, uint32_t b, uint32_t c);
SENSORBUS_API int Q5X_SetOSDStripEx(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_ShowOSDStrip(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_ClearOSDStrip(uint32_t a);
SENSORBUS_API int Q5X_SetActiveOSDDisplay(uint32_t a);
SENSORBUS_API int Q5X_SetOSDDisplayAttr(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);
SENSORBUS_API int Q5X_OSDDrawObject(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g);
SENSORBUS_API int Q5X_OSDTextOutID(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
SENSORBUS_API int Q5X_OSDTextOut(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
SENSORBUS_API int Q5X_OSDDrawTextID(
    uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g, uint32_t h, uint32_t i);
SENSORBUS_API int
Q5X_OSDDrawText(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g, uint32_t h);

/* ---- Storage, DCF and files ---- */
/* s: 6 characters. */
SENSORBUS_API int Q5X_SetDCFFreeChars(uint32_t a, uint32_t b, const char* s);
SENSORBUS_API int Q5X_SetNextDCFKey(uint32_t a, uint32_t b);
/* DCF information of image a: four words. */
SENSORBUS_API int Q5X_GetDCFInfo(uint32_t a, uint16_t* b, uint16_t* c, uint16_t* d, uint16_t* e);
SENSORBUS_API int Q5X_SetFileType(uint32_t a);
/* n: 14-byte 8.3 name in reading order, as Q5XFileAttributes holds it. */
SENSORBUS_API int Q5X_SetFileName(const char* n);
SENSORBUS_API int Q5X_SetCurrentImage(uint32_t a);
SENSORBUS_API int Q5X_GetCurrentImage(uint16_t* a);
SENSORBUS_API int Q5X_GetStorageMediaStatus(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d, uint16_t* e);
SENSORBUS_API int Q5X_GetStorageMediaGeometry(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d, uint16_t* e);
SENSORBUS_API int Q5X_FormatStorageMedia(uint32_t a, uint16_t* b);
/* Sends memory location 21 (16 bytes) as the chip's current folder. */
SENSORBUS_API int Q5X_SetCurrentPath(void);
SENSORBUS_API int Q5X_GetFileAttributes(uint32_t a, uint16_t* b, Q5XFileAttributes* c);
SENSORBUS_API int Q5X_FileOperation(uint32_t a, uint32_t b, uint32_t c, uint16_t* d);
SENSORBUS_API int Q5X_CloseGetFileHandle(uint16_t* a);
SENSORBUS_API int Q5X_GetFirstFileAttribute(uint16_t* a, Q5XFileAttributes* b);
SENSORBUS_API int Q5X_GetNextFileAttribute(uint16_t* a, Q5XFileAttributes* b);
SENSORBUS_API int Q5X_MountStorageMedia(uint32_t a, uint16_t* b);

/* ---- Thumbnails ---- */
/* r: 14-byte record (words at 0 and 4, bytes 8 to 13). */
SENSORBUS_API int Q5X_ConfigThumbnail(const void* r);
SENSORBUS_API int Q5X_ThumbnailShiftUp(uint32_t a);
SENSORBUS_API int Q5X_ThumbnailShiftDown(uint32_t a);
SENSORBUS_API int Q5X_GetFirstThumbnail(uint16_t* a);

/* ---- Host communication ---- */
SENSORBUS_API int Q5X_WaitHostComSem(uint16_t* a, uint8_t* b);
SENSORBUS_API int Q5X_SignalHostComSem(void);
SENSORBUS_API int Q5X_SetHostComData(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_GetHostComData(uint32_t a);
SENSORBUS_API int Q5X_PtpControl(uint32_t a, uint32_t b, uint32_t c);

/* ---- File and video transfer ---- */
SENSORBUS_API int Q5X_GetVideoCaptureImageSize(uint16_t* a, uint16_t* b);
/* Transfers the file named by Q5X_SetFileName into memory location 29 when
 * b is 0; with b other than 0 only gives the command. */
SENSORBUS_API int Q5X_XMTFile(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_RCVFile(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_GetImage(void);
SENSORBUS_API int Q5X_StartVideoCapture(uint32_t a, uint32_t b);
SENSORBUS_API int Q5X_XMTThumbnail(uint32_t a);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
#include <type_traits>
static_assert(sizeof(Q5XFileAttributes) == 24);
static_assert(offsetof(Q5XFileAttributes, attribute7) == 14);
static_assert(offsetof(Q5XFileAttributes, size) == 16);
static_assert(offsetof(Q5XFileAttributes, attribute11) == 22);
static_assert(std::is_standard_layout_v<Q5XFileAttributes>);
#endif

#endif /* SENSORBUS_H */
