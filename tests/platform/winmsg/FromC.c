/* Uses the public header from plain C, as a C caller would. */
#include "platform/winmsg/winmsg.h"

#include <stddef.h>

static LRESULT CALLBACK doubleIt(void* user, HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)target;
    (void)lParam;
    *(UINT*)user = message;
    return (LRESULT)(wParam * 2);
}

static void paintRed(void* user, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine)
{
    (void)user;
    if (width > 0 && height > 0)
        *(uint32_t*)(bits + (height - 1) * bytesPerLine + (width - 1) * 4) = 0xFFFF0000u;
}

/* 1 when a target made, sent to, drawn into and destroyed from C behaves. */
int winmsgWorksFromC(void)
{
    UINT seen = 0;
    LRESULT result = 0;
    int32_t width = 0;
    int32_t height = 0;
    HWND target = WinMsg_CreateTarget(doubleIt, &seen);
    int ok = target != NULL;
    ok = ok && WinMsg_SendMessageChecked(target, WM_USER + 5u, 21u, 0, &result) == 1 && result == 42;
    ok = ok && seen == WM_USER + 5u;
    ok = ok && WinMsg_SetSurface(target, 3, 2, 0) == 1 && WinMsg_DrawSurface(target, paintRed, NULL) == 1;
    ok = ok && WinMsg_GetSurfaceSize(target, &width, &height) == 1 && width == 3 && height == 2;
    ok = WinMsg_DestroyTarget(target) == 1 && ok;
    return ok && WinMsg_IsTarget(target) == 0;
}
