/*
 * libstillcap.so: our stand-in for the still-capture library of webcams, with
 * a simulated webcam. Loaded by name by snapdesk, which shows through it the
 * live view of webcams and of the USB still camera and takes webcam stills.
 *
 * One capture graph per process: choose a device, build the graph with a
 * GraphSetup, run it; the graph's thread then calls onFrame once per live
 * frame and onSnapshot once a still picture that Snap wrote is on disk.
 * ClearGraphs stops the graph and returns when its thread has ended, so no
 * callback runs afterwards (called from a callback, it only stops the graph).
 *
 * The simulated webcam reads its set-up from the program folder:
 *   sim/webcam.ini  lines "key=value": device (one line per webcam, its name),
 *                   width and height (live frame size, default 640 x 480),
 *                   frameinterval (ms between frames, default 40; 0: frames
 *                   come only when StillCapSim_PushFrames asks for them).
 *                   Without the file, or without a device line, no webcam is
 *                   attached.
 *   sim/webcam/ *.jpg, else sim/pictures/ *.jpg
 *                   the picture the webcam sees (the first file by name); a
 *                   picture is generated when there is none.
 * Tests script it through the StillCapSim_ control functions at the end.
 *
 * Texts and paths are UTF-8. Every function may be called from any thread.
 */
#ifndef XW_STILLCAP_H
#define XW_STILLCAP_H

#include "platform/winmsg/wintypes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room of one device name slot, NUL included, and the most names GetDevices
 * writes. */
#define STILLCAP_NAME_SIZE 100
#define STILLCAP_MAX_DEVICES 10

/* Called once a still picture asked for by Snap has been written; the
 * argument is 0. Runs on the graph's thread. */
typedef void (*StillCapSnapshotFn)(int unused);
/* Called once per live frame with a whole 24-bit BMP file in memory (14-byte
 * file header, 40-byte info header, bottom-up rows padded to 4 bytes), lent
 * for the duration of the call; the second argument is 0. Runs on the graph's
 * thread. */
typedef void (*StillCapFrameFn)(const uint8_t* image, int unused);

/* How the caller wants the graph built. */
typedef struct GraphSetup
{
    int32_t mode;          /* 5: live view with still capture; other values are refused */
    uint8_t reserved[260]; /* not read */
    HWND window;           /* the caller's preview window (not drawn into: the caller draws frames) */
    int32_t area[4];       /* left, top, right, bottom of the preview; not read */
    StillCapSnapshotFn onSnapshot;
    StillCapFrameFn onFrame;
} GraphSetup;

#ifdef __cplusplus
static_assert(offsetof(GraphSetup, reserved) == 4, "reserved follows mode");
static_assert(offsetof(GraphSetup, window) == 264, "window at 264");
static_assert(offsetof(GraphSetup, area) == 272, "area at 272");
static_assert(offsetof(GraphSetup, onSnapshot) == 288, "onSnapshot at 288");
static_assert(sizeof(GraphSetup) == 304, "GraphSetup is 304 bytes");
#else
_Static_assert(sizeof(GraphSetup) == 304, "GraphSetup is 304 bytes");
#endif

/* Writes the names of the attached webcams, one NUL-terminated name (cut to
 * 99 bytes on a character boundary) per 100-byte slot, at most
 * STILLCAP_MAX_DEVICES of them; `names` must have room for that many slots.
 * Returns how many names were written. */
XW_EXPORT int WINAPI GetDevices(char (*names)[STILLCAP_NAME_SIZE]);

/* Makes the webcam of that name the one the next graph uses: 1, or 0 when no
 * attached webcam has that name. */
XW_EXPORT int WINAPI ChooseDevices(const char* deviceName);

/* Builds the graph for the chosen webcam, or without a choice for the first
 * attached one (an earlier graph is cleared first): 1, or 0 when there is no
 * webcam, the setup is null or its mode is not 5, or the webcam fails. */
XW_EXPORT int WINAPI InitGraph(GraphSetup* setup);

/* Stops and forgets the graph. Returns 1. */
XW_EXPORT int WINAPI ClearGraphs(void);

/* Shows (non-zero) or hides the library's own display window: 1, or 0 without
 * a graph. */
XW_EXPORT int WINAPI SetVisible(int visible);

/* Starts the graph's thread: 1, or 0 without a graph or when the webcam fails. */
XW_EXPORT int WINAPI Run(void);

/* Writes the webcam's still picture (a JPEG at its largest size) to `path`,
 * through a temporary file in the same folder, then has onSnapshot called.
 * `option` must be 0. 1 when the picture was written, else 0 (no running
 * graph, bad path or option, the file could not be written). */
XW_EXPORT int WINAPI Snap(const char* path, int option);

/* Takes stills at the webcam's largest size (the only size of the simulation). */
XW_EXPORT int WINAPI SetMaxCaptrueSize(void);

/* ---- Control side: for tests and the demo set-up. ---- */

typedef enum StillCapSimOp
{
    STILLCAP_SIM_INIT_GRAPH = 0,
    STILLCAP_SIM_RUN,
    STILLCAP_SIM_SET_VISIBLE,
    STILLCAP_SIM_SNAP,
    STILLCAP_SIM_CLEAR_GRAPHS,
    STILLCAP_SIM_CHOOSE,
    STILLCAP_SIM_OP_COUNT
} StillCapSimOp;

/* Stops the graph and goes back to the set-up of the program folder: no
 * failures, counts zero, nothing chosen. */
XW_EXPORT void StillCapSim_Reset(void);
/* Replaces the attached webcams (count 0: none). */
XW_EXPORT void StillCapSim_SetDevices(const char* const* names, int count);
/* The next `times` calls of op fail (times < 0: every call until set again). */
XW_EXPORT void StillCapSim_FailCall(StillCapSimOp op, int times);
XW_EXPORT int StillCapSim_CallCount(StillCapSimOp op);
XW_EXPORT void StillCapSim_SetFrameInterval(uint32_t milliseconds);
XW_EXPORT void StillCapSim_SetFrameSize(int32_t width, int32_t height);
/* Asks the running graph for `count` more frames (with interval 0). */
XW_EXPORT void StillCapSim_PushFrames(int count);
XW_EXPORT int StillCapSim_FramesDelivered(void);
XW_EXPORT int StillCapSim_SnapshotsDelivered(void);
/* Waits until at least `frames` frames and `snapshots` snapshot notices were
 * delivered in all (counted since the last reset), at most timeoutMs
 * milliseconds: 1 when they were, else 0. */
XW_EXPORT int StillCapSim_WaitDelivered(int frames, int snapshots, uint32_t timeoutMs);
/* 1 while the graph's thread runs. */
XW_EXPORT int StillCapSim_Running(void);
/* 1 while the library's display window is visible (a new graph shows it). */
XW_EXPORT int StillCapSim_Visible(void);
/* Copies the chosen webcam's name (empty when none); returns its length. */
XW_EXPORT int StillCapSim_Chosen(char* name, int size);

#ifdef __cplusplus
}
#endif

#endif
