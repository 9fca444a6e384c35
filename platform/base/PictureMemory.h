#pragma once

#include <malloc.h>

namespace platform {

// A capture program decodes, turns and crops camera-sized pictures again and
// again. Every block, however large, comes from the heap, and the heap keeps
// up to 512 MB between pictures, instead of each picture's buffers being
// mapped afresh and faulted in page by page, which costs a shot about as much
// as decoding its picture. A threshold alone does not do it: the C library
// caps the mapping threshold at 32 MB, below a 12-megapixel picture (34 MB),
// so mapping is switched off instead. A block larger than a thread's heap
// can hold (64 MB) is still mapped. Call once at start-up, before any thread
// starts.
inline void keepPictureSizedBlocks()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

} // namespace platform
