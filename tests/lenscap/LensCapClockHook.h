#pragma once

#include "platform/winmsg/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exported only by the tests' build of the camera bridge: replaces the
 * library's time. `clock` is a platform::clock::Clock* and `sleeper` a
 * platform::clock::Sleeper*, each converted to void* from exactly that type;
 * both must outlive every use. Null restores real time. */
XW_EXPORT void LensCapTest_SetProcessTime(void* clock, void* sleeper);

#ifdef __cplusplus
}
#endif
