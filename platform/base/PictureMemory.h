#pragma once

#include <malloc.h>

namespace platform {

// A capture program turns and crops camera-sized pictures again and again.
// Blocks of up to 32 MB (the most the C library lets the heap serve) come
// from the heap and the heap keeps up to 512 MB between pictures, instead of
// every picture's buffers being mapped afresh and faulted in page by page,
// which costs a shot about as much as turning its picture. Call once at
// start-up, before any thread starts.
inline void keepPictureSizedBlocks()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

} // namespace platform
