/*
 * libchipsim.so: the simulated camera chip behind libsensorbus.so.
 *
 * The real USB protocol of the camera's image-processing chip is not known to
 * us, so the chip interface's channel factory has one built-in device: this
 * simulation. It models the register mailbox of the camera firmware, the busy
 * register, the chip mode and status words, the image store with its file
 * attributes, and the bulk file transfer, and delivers JPEG pictures from the
 * program folder's sim/pictures (a generated portrait when there is none).
 *
 * Its presence and busy schedule come from sim/usbcam.ini in the program
 * folder ("present=1", "busyReads=2"); tests script it through the control
 * functions below and read back the log of what the chip received.
 *
 * Every function may be called from any thread; calls are serialised inside.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CHIPSIM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Device side: called by the chip interface's channel. ---- */

/* Attaches to the chip. Returns 1 when a chip is present, else 0. */
CHIPSIM_API int ChipSim_Attach(void);

/* Lets go of the chip; further transfers fail until the next attach. */
CHIPSIM_API void ChipSim_Detach(void);

/* One control request. Codes 0x220010 (a 72-byte command packet that writes)
 * and 0x220014 / 0x220018 (a 72-byte packet that reads; the reply goes to out,
 * at most outLength bytes) are command packets; any other code is logged as a
 * raw request and answers with no bytes. *returned gets the reply's length.
 * Returns 1 on success, 0 on failure (no chip attached, packet too short). */
CHIPSIM_API int
ChipSim_Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned);

/* Bulk data from the chip: at most length bytes into buffer, *read gets the
 * count. Returns 1 on success, 0 on failure. */
CHIPSIM_API int ChipSim_ReadData(void* buffer, uint32_t length, uint32_t* read);

/* Bulk data to the chip. Returns 1 on success, 0 on failure. */
CHIPSIM_API int ChipSim_WriteData(const void* buffer, uint32_t length, uint32_t* written);

/* ---- Control side: for tests and the demo set-up. ---- */

enum ChipSimFault
{
    CHIPSIM_FAULT_NONE = 0,
    CHIPSIM_FAULT_BUSY_FOREVER = 1,      /* the busy register never drops to 0 */
    CHIPSIM_FAULT_SHORT_TRANSFER = 2,    /* a file transfer delivers half the file, status still good */
    CHIPSIM_FAULT_CORRUPT_PICTURE = 3,   /* the picture's first bytes are garbage */
    CHIPSIM_FAULT_UNPLUG_ON_CAPTURE = 4, /* the chip vanishes when told to capture */
    CHIPSIM_FAULT_TRANSFER_ERROR = 5,    /* the file transfer ends with a bad status */
    CHIPSIM_FAULT_OVERLONG_REPLY = 6     /* a reading request claims more bytes than the buffer holds */
};

/* Back to the state read from sim/usbcam.ini: empty image store, empty log,
 * no fault, no scripted replies, registers zero, mode 64. */
CHIPSIM_API void ChipSim_Reset(void);

CHIPSIM_API void ChipSim_SetPresent(int present);
CHIPSIM_API void ChipSim_SetFault(int fault);

/* Number of reads of the busy register (0x9128) that answer 1 after each
 * mailbox command. */
CHIPSIM_API void ChipSim_SetBusyReads(uint32_t reads);

/* The next captures store these bytes under this 8.3 name ("KDC_0001.JPG";
 * NULL keeps the numbered default name). The bytes are copied. */
CHIPSIM_API int ChipSim_SetPicture(const void* data, uint32_t size, const char* name83);

/* Word 0 to 4 of the storage medium status. */
CHIPSIM_API void ChipSim_SetStorageWord(uint32_t index, uint16_t value);

/* Reply words for a reading command code, used instead of the modelled reply. */
CHIPSIM_API void ChipSim_ScriptReply(uint8_t code, const uint16_t* words, uint32_t count);

/* Bytes the chip hands out on bulk reads outside a file transfer. */
CHIPSIM_API void ChipSim_ScriptBulk(const void* data, uint32_t size);

CHIPSIM_API uint16_t ChipSim_Register(uint16_t reg);
CHIPSIM_API uint32_t ChipSim_ImageCount(void);

/* The 16 bytes last received as the current path. */
CHIPSIM_API void ChipSim_CurrentPath(uint8_t path[16]);

enum ChipSimLogKind
{
    CHIPSIM_LOG_PACKET = 1,   /* a command packet: value, index, length, data */
    CHIPSIM_LOG_MAILBOX = 2,  /* a firmware command: mailbox[] = command, sub-command, param 1, param 2 */
    CHIPSIM_LOG_BULK_OUT = 3, /* bulk data to the chip: bulkLength, first 64 bytes in data */
    CHIPSIM_LOG_BULK_IN = 4,  /* bulk data from the chip: bulkLength */
    CHIPSIM_LOG_RAW = 5       /* another control code: controlCode */
};

typedef struct ChipSimLogEntry
{
    uint32_t kind;
    uint32_t controlCode;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    uint16_t mailbox[4];
    uint16_t reserved;
    uint32_t bulkLength;
    uint8_t data[64];
} ChipSimLogEntry;

CHIPSIM_API uint32_t ChipSim_LogCount(void);

/* Copies entry index of the log. Returns 1, or 0 when there is no such entry. */
CHIPSIM_API int ChipSim_LogEntry(uint32_t index, ChipSimLogEntry* entry);

CHIPSIM_API void ChipSim_ClearLog(void);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
#include <type_traits>
static_assert(sizeof(ChipSimLogEntry) == 92);
static_assert(offsetof(ChipSimLogEntry, data) == 28);
static_assert(std::is_standard_layout_v<ChipSimLogEntry>);
#endif
