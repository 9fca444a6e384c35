/* libheadcrop.so: finds the head in a portrait and cuts an ID photo of it.
 *
 * Paths are NUL-terminated UTF-8 texts. Calls may run on any thread; the
 * detector's model is read once per model file and shared. */
#ifndef XW_HEADCROP_H
#define XW_HEADCROP_H

#ifdef __cplusplus
extern "C" {
#endif

#define HEADCROP_API __attribute__((visibility("default")))

/* Results of HeadCropByRatio. */
#define HEADCROP_OK 0
#define HEADCROP_BAD_ARGUMENT 1 /* a path missing, a size or ratio out of range */
#define HEADCROP_BAD_PICTURE 2  /* the source cannot be read as a BMP or JPEG */
#define HEADCROP_NO_MODEL 3     /* the detector's model file cannot be read */
#define HEADCROP_NO_HEAD 4      /* no face in the picture */
#define HEADCROP_WRITE_FAILED 5 /* the photo could not be written */

/* Cuts an ID photo out of sourcePath (a 24-bit BMP or a JPEG) and writes it to
 * targetPath as a JPEG of photoWidth x photoHeight pixels at the given quality
 * (clamped to 1..100) and resolution (dpi, written into the JFIF header).
 *
 * The head is placed by two ratios of the face width (cheek to cheek): the
 * photo spans widthRatio face widths across, centred on the face, and its top
 * edge lies topRatio face widths above the top of the hair.
 *
 * modelPath names the face detector's model (a boosted Haar cascade in XML).
 * finalFlag and mode are accepted for the caller's sake and not used.
 *
 * Returns HEADCROP_OK when the photo was written; any other value means
 * nothing was written (an earlier file at targetPath is left as it was). */
HEADCROP_API int HeadCropByRatio(const char* sourcePath,
                                 const char* targetPath,
                                 const char* modelPath,
                                 int photoWidth,
                                 int photoHeight,
                                 float widthRatio,
                                 float topRatio,
                                 int quality,
                                 int dpi,
                                 int finalFlag,
                                 int mode);

/* HeadCropByRatio on a picture the caller holds in memory, so that a picture
 * the caller has already decoded or turned need not pass through a file:
 * height rows of width pixels, each row stride bytes (at least 3 x width),
 * the bottom row first, each pixel blue, green, red (a 24-bit BMP's pixel
 * data). The same results; HEADCROP_BAD_PICTURE for rows that are missing,
 * short, or of a size no picture has. */
HEADCROP_API int HeadCropPixelsByRatio(const unsigned char* pixels,
                                       int width,
                                       int height,
                                       int stride,
                                       const char* targetPath,
                                       const char* modelPath,
                                       int photoWidth,
                                       int photoHeight,
                                       float widthRatio,
                                       float topRatio,
                                       int quality,
                                       int dpi);

/* The longer side a decoded copy needs to be searched (see below). */
#define HEADCROP_SEEN_SIDE 640
/* HeadCropByRatio on a JPEG file as it would be turned by
 * quarterTurnsClockwise (0 to 3) quarter turns clockwise: the photo a JPEG of
 * the turned picture gives, without the turned picture being made (only the
 * part round the head is decoded at full size).
 *
 * seenPixels, when not NULL, is the turned picture as the caller has decoded
 * it already, whole or DCT-scaled to a half, a quarter or an eighth of its
 * size (seenWidth x seenHeight pixels, rows as HeadCropPixelsByRatio takes
 * them): the face is looked for on it when its longer side has at least
 * HEADCROP_SEEN_SIDE pixels, which spares decoding the picture for that.
 *
 * HEADCROP_BAD_PICTURE for a source that is not a JPEG; HEADCROP_BAD_ARGUMENT
 * for a turn out of range or a decoded copy of a size no such decode has. */
HEADCROP_API int HeadCropTurnedJpegByRatio(const char* sourcePath,
                                           int quarterTurnsClockwise,
                                           const unsigned char* seenPixels,
                                           int seenWidth,
                                           int seenHeight,
                                           int seenStride,
                                           const char* targetPath,
                                           const char* modelPath,
                                           int photoWidth,
                                           int photoHeight,
                                           float widthRatio,
                                           float topRatio,
                                           int quality,
                                           int dpi);
/* The reason for the last failure on the calling thread. Never NULL. */
HEADCROP_API const char* HeadCrop_GetErrorStr(void);

#ifdef __cplusplus
}
#endif

#endif
