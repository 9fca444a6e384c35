#pragma once

#include <string>

namespace platform::jpgvsbmp {

// Turns the JPEG file at `path` in place by a quarter turn clockwise (1), a
// half turn (2) or a quarter turn counter-clockwise (3) without decoding its
// pixels: the DCT blocks change places and their coefficients are transposed
// or change sign, so the picture loses nothing. A border that does not fill a
// whole block group and would end on the top or left side is cut off (less
// than 16 pixels). False, with the file untouched, when the file is no whole
// JPEG picture, is too small, or cannot be written.
bool turnJpegFile(const char* path, int quarterTurnsClockwise, std::string& error);

} // namespace platform::jpgvsbmp
