/*
 * Control of the simulated identity-card reader behind libidcardapi.so, for
 * tests and for the demo set-up. The reader is configured either from the
 * program folder's sim/idcard.ini (read by the first Syn_FindReader) or by
 * these calls, which take precedence until SynSim_Reset.
 *
 * The card's chip holds its data as the reader receives it:
 *   bytes 0-1  text length n (little-endian)
 *   bytes 2-3  photo length m (little-endian)
 *   n bytes    the texts, UCS-2 little-endian, blank-padded fixed fields:
 *              name 30, sex code 2, nation code 4, birth date 16 (YYYYMMDD),
 *              address 70, identity number 36, issuing authority 30,
 *              validity start 16, validity end 16 (or "长期"), reserved 36
 *   m bytes    the photo (a JPEG file image)
 * A chip whose lengths claim more bytes than it holds, or whose text length is
 * odd or above 256, cannot be read: Syn_ReadMsg fails. A shorter text leaves
 * the fields it does not reach empty.
 *
 * sim/idcard.ini (GBK, as Windows settings files are):
 *   [reader]  port=1001        0: no reader
 *   [card]    present=1        0: no card on the reader
 *             name= sex=1 nation=01 born=19900101 address= id= authority=
 *             from=20100101 until=20300101 (or 长期)
 *             photo=file       a JPEG below sim/ for the card's photo
 *             chip=file        a chip image below sim/, in place of the texts
 *             (a card whose texts or photo do not fit its chip is no card)
 *   [faults]  openport=0 readmsg=0   non-zero: that call returns it
 *             unterminated=0   1: Syn_ReadMsg fills every text field to its
 *                              full width, with no terminating zero
 */
#ifndef XW_IDCARDAPI_SIM_H
#define XW_IDCARDAPI_SIM_H

#include "idcardapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One card by its texts (UTF-8, null for empty) and photo. */
typedef struct SynSimCard
{
    const char* name;
    const char* sexCode;
    const char* nationCode;
    const char* born;
    const char* address;
    const char* idNumber;
    const char* grantDept;
    const char* userLifeBegin;
    const char* userLifeEnd;
    const uint8_t* photo;
    size_t photoSize;
} SynSimCard;

/* Back to the built-in reader: no reader, no card, no faults, default
 * formats, call counts zero, every port closed. The next Syn_FindReader reads
 * sim/idcard.ini again. */
IDCARDAPI_API void SynSim_Reset(void);

/* Reads the set-up file at path (format above). Returns 1 when it was read, 0
 * when it cannot be opened. Marks the reader as configured. */
IDCARDAPI_API int32_t SynSim_LoadConfig(const char* path);

/* The reader's port; 0 takes the reader away. Marks the reader as configured. */
IDCARDAPI_API void SynSim_SetReader(int32_t port);

/* Lays a card on the reader, built from its texts. Returns 1, or 0 when a text
 * is no valid UTF-8 or does not fit its chip field, or the photo is above
 * 65535 bytes (nothing is changed then). */
IDCARDAPI_API int32_t SynSim_PutCard(const SynSimCard* card);

/* Lays a card on the reader whose chip holds exactly these bytes (copied). */
IDCARDAPI_API void SynSim_PutChip(const uint8_t* bytes, size_t size);

/* Takes the card away. */
IDCARDAPI_API void SynSim_RemoveCard(void);

/* Makes every later call of the named function return result (0 removes the
 * fault). Returns 0 for a name that is no function of the API. */
IDCARDAPI_API int32_t SynSim_FailCall(const char* function, int32_t result);

/* 1: Syn_ReadMsg leaves no terminating zero in any text field. */
IDCARDAPI_API void SynSim_SetUnterminated(int32_t on);

/* What the reader saw: calls of the named function since the reset, and the
 * number of ports open now. */
IDCARDAPI_API uint32_t SynSim_CallCount(const char* function);
IDCARDAPI_API int32_t SynSim_OpenPortCount(void);

#ifdef __cplusplus
}
#endif

#endif /* XW_IDCARDAPI_SIM_H */
