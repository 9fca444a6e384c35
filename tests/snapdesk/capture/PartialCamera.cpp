// A camera library that exports only a few of the names the program binds, as
// an older or damaged installation would: one stands in for each of the three
// camera libraries.
#include "platform/winmsg/wintypes.h"

#include <cstring>

extern "C" {

XW_EXPORT int WINAPI ShutterLink_Init(HWND, UINT message)
{
    return static_cast<int>(message & 0xFF);
}

XW_EXPORT int WINAPI ShutterLink_GetAv(int* value, char* text, int size)
{
    *value = 0x30;
    std::strncpy(text, "5.6", static_cast<size_t>(size));
    return 1;
}

XW_EXPORT int WINAPI KD_CheckCam(void)
{
    return 7;
}

XW_EXPORT int WINAPI KD_Zoom(int position)
{
    return position * 2;
}

XW_EXPORT int WINAPI GetDevices(char (*names)[100])
{
    std::strcpy(names[0], "Partial Cam");
    return 1;
}
}
