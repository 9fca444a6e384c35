#pragma once

#include "platform/cdsdk/cdsdk.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace snapdesk::capture {

// The destination folder of a PowerShot shot, as the transfer takes it: at
// most 259 bytes of text and a terminating zero.
inline constexpr size_t FolderBufferSize = 260;

// Copies the UTF-8 bytes of `text` and a terminating zero into the 260-byte
// buffer; false, with the buffer holding the empty text, when they do not fit.
bool CopyTextToBuffer(char (&buffer)[FolderBufferSize], const QString& text);

// The file behind one transfer's stream: its path and its descriptor (-1 while
// not open). A context is opened once: its close keeps the descriptor value.
struct SdkStreamContext
{
    char path[FolderBufferSize];
    int handle;
    bool closed;
};

// Stream error codes the callbacks report to the SDK.
enum SdkStreamError : uint32_t
{
    StreamAlreadyOpen = 162,
    StreamOpenFailed = 163,
    StreamCloseFailed = 164,
    StreamSeekFailed = 165,
    StreamTellFailed = 166,
    StreamReadFailed = 167,
    StreamWriteFailed = 168,
    StreamBadMode = 171,
};

// Makes a context for `path` and fills the stream with it and the six
// callbacks; false, with the stream untouched, when the context cannot be made
// or the path does not fit it.
bool InitFileStream(CdSdkFileStream& stream, const QString& path);
// Frees the stream's context and clears its words. A file the SDK opened and
// never closed (an abandoned transfer) is closed here.
void FreeFileStream(CdSdkFileStream& stream);

// The callbacks, each with the stream's context first and its error slot last.
void StreamOpen(void* context, uint16_t mode, uint32_t* error);
void StreamClose(void* context, uint32_t* error);
void StreamRead(void* context, void* buffer, uint32_t* count, uint32_t* error);
void StreamWrite(void* context, const void* buffer, uint32_t* count, uint32_t* error);
void StreamSeek(void* context, uint16_t origin, int32_t offset, uint32_t* error);
uint32_t StreamTell(void* context, uint32_t* error);

} // namespace snapdesk::capture
