/* Window messages between threads and between our shared libraries and the
 * programs that load them: message targets with handles, posted (queued) and
 * sent (waited-for) messages, and retained drawing surfaces. One registry per
 * process, in libwinmsg.so. Plain C; compiles as C and C++.
 *
 * A target belongs to the thread that created it: its handler runs only on
 * that thread, for posted messages when the thread pumps its messages (a Qt
 * thread: through its event loop) and for sent messages when the thread pumps
 * or waits in a serving wait. Every function may be called from any thread
 * and returns 0 (or a null handle) for a handle that is not a live target.
 * No exception leaves these functions. */
#ifndef XW_WINMSG_H
#define XW_WINMSG_H

#include "wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handles a message for `target` on the target's thread; `user` is the value
 * given to WinMsg_CreateTarget. The result is what WinMsg_SendMessage returns. */
typedef LRESULT (*WinMsgHandler)(void* user, HWND target, UINT message, WPARAM wParam, LPARAM lParam);

/* Creates a target owned by the calling thread. `handler` may be null for a
 * target that only holds a drawing surface (its messages are dropped).
 * Returns the handle; handles are never reused within a process. */
XW_EXPORT HWND WinMsg_CreateTarget(WinMsgHandler handler, void* user);

/* Destroys a target: later posts and sends to it fail, its queued posted
 * messages are dropped and senders still waiting on it get failure. Called
 * from another thread, it returns only when no handler call of the target is
 * running (meanwhile it serves messages sent to the calling thread); called
 * on the target's thread, possibly from inside its handler, it returns at
 * once and no further handler call starts. Returns 1, or 0 when `target` was
 * not a live target. */
XW_EXPORT int WinMsg_DestroyTarget(HWND target);

/* 1 while `target` is a live target. */
XW_EXPORT int WinMsg_IsTarget(HWND target);

/* Queues a message for the target's thread and returns at once: 1 queued,
 * 0 not a live target (or its thread has ended). Posted messages to one
 * target arrive in the order posted. */
XW_EXPORT int WinMsg_PostMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam);

/* Runs the target's handler on its thread and waits for its result. A send to
 * a target of the calling thread calls the handler directly. While waiting,
 * the calling thread serves messages sent to it, so two threads that send to
 * each other do not deadlock. Returns the handler's result, or 0 when the
 * message was not handled (no live target, target destroyed or its thread
 * ended before the handler ran, or the handler threw). */
XW_EXPORT LRESULT WinMsg_SendMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam);

/* As WinMsg_SendMessage, telling whether the handler ran: returns 1 and
 * stores its result in *result (when result is not null), or returns 0. */
XW_EXPORT int WinMsg_SendMessageChecked(HWND target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

/* Runs every message now waiting that was sent to the calling thread's
 * targets. Returns how many were run. */
XW_EXPORT int WinMsg_ServeSentMessages(void);

/* Runs the sent messages and then the posted messages now waiting for the
 * calling thread's targets. Returns how many were run. */
XW_EXPORT int WinMsg_PumpMessages(void);

/* Drawing surfaces. A target may own one retained image that other threads
 * draw into and the owner paints from. Pixels are 32-bit words 0xAARRGGBB in
 * native byte order, colour premultiplied by alpha (Qt's
 * QImage::Format_ARGB32_Premultiplied); an opaque pixel is plain 0xFFRRGGBB,
 * so opaque pictures in Qt's ARGB32 or RGB32 formats copy in unchanged. Rows
 * are bytesPerLine apart. A new surface is all zero (transparent): what nobody drew keeps
 * showing the owner's background. */

/* Called with the surface locked. The pixels are valid only during the call;
 * width or height may be 0, and then there is nothing to draw and bits may be
 * null. */
typedef void (*WinMsgDrawFn)(void* user, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine);
typedef void (*WinMsgReadFn)(void* user, const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerLine);

/* Largest width and height of a surface. */
#define WINMSG_SURFACE_MAX_SIDE 16384

/* Gives `target` a surface of width x height (0 to WINMSG_SURFACE_MAX_SIDE),
 * or resizes it keeping the pixels of the overlapping part. After each draw
 * the target is posted `changedMessage` (0: nothing is posted). Returns 1, or
 * 0 for a dead target or a size out of range. */
XW_EXPORT int WinMsg_SetSurface(HWND target, int32_t width, int32_t height, UINT changedMessage);

/* Stores the surface's size; 1, or 0 (and nothing stored) when `target` has no surface. */
XW_EXPORT int WinMsg_GetSurfaceSize(HWND target, int32_t* width, int32_t* height);

/* Runs `draw` on the calling thread with the surface locked, then posts the
 * target its changed message. Returns 1, or 0 when `target` is dead or has no
 * surface (draw is not called). `draw` must not call other WinMsg functions
 * on the same target. */
XW_EXPORT int WinMsg_DrawSurface(HWND target, WinMsgDrawFn draw, void* user);

/* Runs `read` with the surface locked, for painting it. Returns 1, or 0 as
 * WinMsg_DrawSurface. */
XW_EXPORT int WinMsg_ReadSurface(HWND target, WinMsgReadFn read, void* user);

#ifdef __cplusplus
}
#endif

#endif
