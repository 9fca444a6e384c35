/* libjpgvsbmp.so: JPEG, BMP and PNG conversions of the desk's pictures.
 *
 * Paths are NUL-terminated UTF-8 texts. Every call returns 0 on success and
 * -1 on failure; JpgVSbmp_GetErrorStr() then gives the reason (per thread).
 * A target is written beside itself and renamed into place, so a failed call
 * leaves any earlier target file as it was. Calls may run on any thread. */
#ifndef XW_JPGVSBMP_H
#define XW_JPGVSBMP_H

#ifdef __cplusplus
extern "C" {
#endif

#define JPGVSBMP_API __attribute__((visibility("default")))

/* Decodes a JPEG into a 24-bit uncompressed bottom-up BMP (pixel data at
 * offset 54, 72 dpi). */
JPGVSBMP_API int JpgToBmp(const char* jpegPath, const char* bmpPath);

/* Encodes a 24-bit BMP as a JPEG of the given quality (clamped to 1..100).
 * Both paths may name the same file: the BMP is read whole before the JPEG is
 * written. */
JPGVSBMP_API int BmpToJpg(const char* bmpPath, const char* jpegPath, int quality);

/* Writes an RGB PNG of a picture; the source may be a BMP or a JPEG. */
JPGVSBMP_API int JpgToPng(const char* sourcePath, const char* pngPath);

/* Checks that the source is a readable BMP or JPEG and copies it to the target
 * unchanged (nothing to do when both are the same file). The capture worker
 * runs it over each shot so a damaged capture is caught before it is named. */
JPGVSBMP_API int Mix2(const char* sourcePath, const char* targetPath);

/* The reason for the last failure on the calling thread; valid until the next
 * call on that thread. Never NULL. */
JPGVSBMP_API const char* JpgVSbmp_GetErrorStr(void);

#ifdef __cplusplus
}
#endif

#endif
