#pragma once

#include <QString>
#include <QStringView>

#include <array>

// picsizedef.ini in the program folder: the sizes of the photo presets in
// centimetres, sections [one] (一寸照), [two] (二寸照) and [idcard] (身份证),
// keys width and height.
namespace common::settings {

// One width, one height, two width, two height, ID-card width, ID-card height.
using SizePresets = std::array<double, 6>;

inline constexpr SizePresets DefaultSizePresets{2.5, 3.5, 3.5, 5.0, 2.2, 3.2};

// Each value as a 10-byte buffer holds it (9 characters); a missing or empty
// value takes its default, other text is read as a C decimal number (text
// that is no number gives 0).
SizePresets ReadSizePresets(const QString& path);

// The leading decimal number of the text as the C library reads it, without
// regard to the machine's locale: blanks, a sign, digits with one ".", an
// exponent. 0 when the text begins with no number.
double leadingDecimal(QStringView text);

} // namespace common::settings
