/*
 * Our stand-in for the second-generation identity-card reader API: the calls
 * snapdesk makes, as named C functions over a simulated reader. snapdesk links
 * the library at load time, as it linked the vendor's API.
 *
 * Conventions:
 * - Calls return a 32-bit int: 0 for success, non-zero for a failure, unless
 *   the call's comment says otherwise.
 * - A port below 1001 is a serial (COM) port, 1001 and above a USB port.
 * - No pointer given to the library is kept after the call returns.
 * - Texts in the card record are GBK, each zero-terminated inside its field
 *   when it is shorter than the field; a caller reads a field only up to its
 *   own width.
 * - All calls are made from one thread at a time.
 */
#ifndef XW_IDCARDAPI_H
#define XW_IDCARDAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(XW_IDCARDAPI_BUILD)
#define IDCARDAPI_API __attribute__((visibility("default")))
#else
#define IDCARDAPI_API
#endif

/* One card as Syn_ReadMsg gives it: 548 bytes, fields at fixed offsets
 * (name 0, sex 32, nation 38, birth date 58, address 76, identity number 148,
 * issuing authority 186, validity start 218, validity end 236). `photoFile`
 * holds the UTF-8 path of the card's photo as the reader saved it, or an
 * empty text when the card carried none. */
typedef struct SynCardRecord
{
    char name[32];
    char sex[6];
    char nation[20];
    char born[18];
    char address[72];
    char idNumber[38];
    char grantDept[32];
    char userLifeBegin[18];
    char userLifeEnd[18];
    char reserved[38];
    char photoFile[256];
} SynCardRecord;

/* The port of a connected reader, 0 when none answers. */
IDCARDAPI_API int32_t Syn_FindReader(void);

/* The baud rate of the reader on a serial port into *baud. Returns 0, or
 * non-zero for a port without a serial reader or a null pointer. */
IDCARDAPI_API int32_t Syn_GetCOMBaud(int32_t port, uint32_t* baud);

/* Text formats of the fields Syn_ReadMsg fills; each returns 0.
 * Sex: 0 the card's code ("1"), 1 the text ("男", "女", "未知", "未说明").
 * Nation: 0 the card's two-digit code, 1 the nation's name ("汉").
 * Dates (birth date, validity start, validity end): 0 or 1 "YYYYMMDD",
 * 2 "YYYY-MM-DD", 3 "YYYY.MM.DD", 4 "YYYY年MM月DD日".
 * A card valid without end gives "长期" as its validity end in every format;
 * the second argument of Syn_SetUserLifeEType is accepted and not used. */
IDCARDAPI_API int32_t Syn_SetSexType(int32_t type);
IDCARDAPI_API int32_t Syn_SetNationType(int32_t type);
IDCARDAPI_API int32_t Syn_SetBornType(int32_t type);
IDCARDAPI_API int32_t Syn_SetUserLifeBType(int32_t type);
IDCARDAPI_API int32_t Syn_SetUserLifeEType(int32_t type, int32_t longTermType);

/* Opens and closes the reader's port. Open returns 0 when the port holds a
 * reader and is not open yet; close returns 0 when the port was open. */
IDCARDAPI_API int32_t Syn_OpenPort(int32_t port);
IDCARDAPI_API int32_t Syn_ClosePort(int32_t port);

/* Sets the largest radio frame of the reader on an open port (with ifOpen
 * non-zero the call opens and closes the port itself). */
IDCARDAPI_API int32_t Syn_SetMaxRFByte(int32_t port, uint8_t maxBytes, int32_t ifOpen);

/* Looks for a card in the field: 0 with a card, its 4-byte management
 * information into manageInfo (which may be null). */
IDCARDAPI_API int32_t Syn_StartFindIDCard(int32_t port, uint8_t* manageInfo, int32_t ifOpen);

/* Selects the card found: 0 with a card, its 8-byte serial number into serial
 * (which may be null). */
IDCARDAPI_API int32_t Syn_SelectIDCard(int32_t port, uint8_t* serial, int32_t ifOpen);

/* Reads the card into record (548 bytes, owned by the caller), formatting its
 * texts as the Syn_Set...Type calls chose. Returns 0 when the card was read;
 * non-zero for no card, a port that is not open, a null record or card data
 * the reader cannot decode (the record is then left all zero). */
IDCARDAPI_API int32_t Syn_ReadMsg(int32_t port, int32_t ifOpen, SynCardRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* XW_IDCARDAPI_H */
