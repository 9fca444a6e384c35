/*
 * Backs the camera SDK's file stream with a POSIX file descriptor. InitFileStream allocates a
 * context holding the path and puts it into the stream with six callbacks; the SDK opens, reads,
 * writes, seeks and closes through them, and FreeFileStream deletes the context at the end. The
 * callbacks share the context's descriptor and closed flag. They report through the error slot,
 * zero meaning success. No file is touched before StreamOpen runs.
 */
#include "SdkFileStream.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace snapdesk::capture {

namespace {

SdkStreamContext* contextOf(void* context)
{
    return static_cast<SdkStreamContext*>(context);
}

// A null error slot is allowed; the code is then dropped.
void setError(uint32_t* error, uint32_t code)
{
    if (error)
        *error = code;
}

} // namespace

bool CopyTextToBuffer(char (&buffer)[FolderBufferSize], const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The comparison leaves room for the terminating zero and counts UTF-8 bytes, not characters:
    // 86 Chinese characters of three bytes (258) fit, 87 (261) do not.
    if (static_cast<size_t>(bytes.size()) >= FolderBufferSize) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}

bool InitFileStream(CdSdkFileStream& stream, const QString& path)
{
    auto* context = new (std::nothrow) SdkStreamContext{};
    if (!context)
        return false;
    context->handle = -1;
    context->closed = false;
    // All that can fail comes before the first assignment to the stream, so after false there is
    // nothing to free.
    if (path.isEmpty() || !CopyTextToBuffer(context->path, path)) {
        delete context;
        return false;
    }
    stream.context = context;
    stream.open = &StreamOpen;
    stream.close = &StreamClose;
    stream.read = &StreamRead;
    stream.write = &StreamWrite;
    stream.seek = &StreamSeek;
    stream.tell = &StreamTell;
    return true;
}

void FreeFileStream(CdSdkFileStream& stream)
{
    if (SdkStreamContext* context = contextOf(stream.context)) {
        // A closed context still holds its old descriptor number, which the process may have
        // reused for another file; closing it again would close that file.
        if (context->handle >= 0 && !context->closed)
            ::close(context->handle);
        delete context;
        stream.context = nullptr;
    }
    stream.open = nullptr;
    stream.close = nullptr;
    stream.read = nullptr;
    stream.write = nullptr;
    stream.seek = nullptr;
    stream.tell = nullptr;
}

void StreamOpen(void* context, uint16_t mode, uint32_t* error)
{
    setError(error, 0);
    SdkStreamContext* c = contextOf(context);
    if (!c) {
        setError(error, StreamOpenFailed);
        return;
    }
    // The number outlives the close, so a second open is refused even then. A failed open leaves
    // -1 and may be tried again.
    if (c->handle != -1) {
        setError(error, StreamAlreadyOpen);
        return;
    }
    int flags = 0;
    switch (mode) {
    case 1:
        flags = O_RDONLY;
        break;
    case 2:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 3:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    // Mode 4 keeps what the file already holds; modes 2 and 3 empty it.
    case 4:
        flags = O_RDWR | O_CREAT;
        break;
    default:
        setError(error, StreamBadMode);
        return;
    }
    c->handle = ::open(c->path, flags | O_CLOEXEC, 0644);
    if (c->handle < 0)
        setError(error, StreamOpenFailed);
}

void StreamClose(void* context, uint32_t* error)
{
    setError(error, 0);
    SdkStreamContext* c = contextOf(context);
    if (!c || c->handle < 0 || c->closed) {
        setError(error, StreamCloseFailed);
        return;
    }
    // Marked before the close and kept even if it fails, so that FreeFileStream does not close the
    // descriptor again.
    c->closed = true;
    if (::close(c->handle) != 0)
        setError(error, StreamCloseFailed);
}

void StreamRead(void* context, void* buffer, uint32_t* count, uint32_t* error)
{
    setError(error, 0);
    SdkStreamContext* c = contextOf(context);
    if (!c || !count || c->closed) {
        setError(error, StreamReadFailed);
        return;
    }
    // The count goes in as bytes wanted and comes back as bytes read; at the end of the file that
    // is 0 without an error. A stream never opened fails here, on descriptor -1.
    const ssize_t n = ::read(c->handle, buffer, *count);
    if (n < 0) {
        *count = 0;
        setError(error, StreamReadFailed);
        return;
    }
    *count = static_cast<uint32_t>(n);
}

void StreamWrite(void* context, const void* buffer, uint32_t* count, uint32_t* error)
{
    setError(error, 0);
    SdkStreamContext* c = contextOf(context);
    if (!c || !count || c->closed) {
        setError(error, StreamWriteFailed);
        return;
    }
    const ssize_t n = ::write(c->handle, buffer, *count);
    if (n < 0) {
        *count = 0;
        setError(error, StreamWriteFailed);
        return;
    }
    *count = static_cast<uint32_t>(n);
}

void StreamSeek(void* context, uint16_t origin, int32_t offset, uint32_t* error)
{
    setError(error, 0);
    SdkStreamContext* c = contextOf(context);
    if (!c) {
        setError(error, StreamSeekFailed);
        return;
    }
    int whence = 0;
    switch (origin) {
    case 1:
        whence = SEEK_SET;
        break;
    case 2:
        whence = SEEK_CUR;
        break;
    case 3:
        whence = SEEK_END;
        break;
    default:
        setError(error, StreamBadMode);
        return;
    }
    // The offset is signed: origin 3 with -4 lands four bytes before the end.
    if (c->closed || ::lseek(c->handle, offset, whence) < 0)
        setError(error, StreamSeekFailed);
}

uint32_t StreamTell(void* context, uint32_t* error)
{
    setError(error, 0);
    SdkStreamContext* c = contextOf(context);
    if (!c) {
        setError(error, StreamTellFailed);
        return 0;
    }
    // Seeking by zero from the current position returns the position without moving it.
    const off_t position = c->closed ? -1 : ::lseek(c->handle, 0, SEEK_CUR);
    if (position < 0) {
        setError(error, StreamSeekFailed);
        return 0;
    }
    return static_cast<uint32_t>(position);
}

} // namespace snapdesk::capture
