/* libreplacebk.so: replaces the plain background behind a portrait.
 *
 * Paths are NUL-terminated UTF-8 texts; colours are 0x00BBGGRR values. Calls
 * may run on any thread. */
#ifndef XW_REPLACEBK_H
#define XW_REPLACEBK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define REPLACEBK_API __attribute__((visibility("default")))

/* Reads the 24-bit BMP at sourcePath, finds its background (the colour of the
 * picture's upper border, and every pixel close to it that connects to the
 * border) and writes to targetPath the picture with the background turned
 * into `colour`.
 *
 * similarity (10..80) is how far from the border colour a pixel may be and
 * still count as background; edgeShrink (0..6) pixels are taken off the
 * person's outline; featherRadius (0..10) softens the outline; strength 1
 * replaces fully, 0 weakly (the old background shows through a little).
 * Pixels between background and person (hair edges) are mixed by how close
 * they are to the background, so fine hair keeps its shape.
 *
 * sidePath receives a BMP of the same size with the background painted in
 * sideColour (a check picture; the caller deletes it). flag is accepted and
 * not used. Out-of-range settings are clamped.
 *
 * Returns 0 on success, -1 on failure (nothing written); the reason is in
 * ReplaceBK_GetErrorStr(). */
REPLACEBK_API int fillBK(const char* sourcePath,
                         const char* targetPath,
                         uint32_t colour,
                         const char* sidePath,
                         uint32_t sideColour,
                         int edgeShrink,
                         int similarity,
                         int featherRadius,
                         int strength,
                         int flag);

/* The reason for the last failure on the calling thread. Never NULL. */
REPLACEBK_API const char* ReplaceBK_GetErrorStr(void);

#ifdef __cplusplus
}
#endif

#endif
