/* Windows-like types of the C interfaces between our programs and shared
 * libraries, defined once here. Plain C; compiles as C and C++. */
#ifndef XW_WINTYPES_H
#define XW_WINTYPES_H

#include <stdint.h>

/* A message target ("window"). Pointer-sized and opaque: the value is a
 * handle, never an address, so a handle to a target that is gone is refused,
 * never followed. Null is no target. */
typedef struct HWND__* HWND;

typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* First message number free for a program's own messages. */
#define WM_USER 0x0400u

/* The Windows exports used the callee-pops convention; on Linux there is one
 * calling convention, so these only mark the functions that had it. */
#define WINAPI
#define CALLBACK

/* Marks a function exported from one of our shared libraries (each library
 * also lists it in its version script). */
#define XW_EXPORT __attribute__((visibility("default")))

#endif
