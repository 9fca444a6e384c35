/* libmakedm.so: writes a Data Matrix barcode as a BMP picture.
 *
 * Calls may run on any thread; MakeDM_GetErrorStr() is per thread. */
#ifndef XW_MAKEDM_H
#define XW_MAKEDM_H

#ifdef __cplusplus
extern "C" {
#endif

#define MAKEDM_API __attribute__((visibility("default")))

/* Symbol shapes (the third argument of Make). */
#define MAKEDM_SHAPE_SQUARE 0    /* the smallest square symbol that holds the text */
#define MAKEDM_SHAPE_RECTANGLE 1 /* the smallest rectangular symbol that holds it */

/* Output formats (the fifth argument of Make). */
#define MAKEDM_FORMAT_BMP 1 /* 24-bit uncompressed bottom-up BMP */

/* Encodes `length` bytes of `text` (GBK or any bytes; the caller's buffer,
 * only read) as a Data Matrix symbol and writes its picture to `outputFile`:
 * black modules of 5 x 5 pixels on white, with a quiet zone of two modules.
 *
 * `outputFile` is either a plain file name ("barcode.bmp": no "/", "\", ":",
 * ".." or control characters), written in the process's current directory, or
 * an absolute path of the caller's choosing. Relative paths with folders in
 * them are refused. The picture is written beside its target and renamed
 * over it, so a reader never sees half a file and a failed call leaves any
 * earlier file as it was.
 *
 * Returns 0 on success and -1 on failure: a missing argument, `length` not
 * between 1 and the largest symbol's capacity, a NUL byte within the first
 * `length` bytes (the text is shorter than it claims), an unknown shape or
 * format, text the symbol cannot hold, or a file that cannot be written. */
MAKEDM_API int Make(const char* text, int length, int shape, const char* outputFile, int format);

/* The reason for the last failure on the calling thread; valid until the
 * next call on that thread. Never NULL. */
MAKEDM_API const char* MakeDM_GetErrorStr(void);

#ifdef __cplusplus
}
#endif

#endif
