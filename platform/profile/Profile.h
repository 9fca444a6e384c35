#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The Windows profile functions over INI files: GetPrivateProfileString,
// GetPrivateProfileInt and WritePrivateProfileString, with their rules.
// Sections and keys compare case-insensitively; values lose their
// surrounding blanks and one pair of matching quotes; a missing file,
// section or key gives the default (so does a file too large to be a
// settings file, which is logged once and left as it is; writes to it fail); reads are cut to the caller's buffer in
// bytes of GBK. Every call reads the file anew (as Windows does), and every
// write replaces the file atomically, keeping all other lines byte for byte.
// Safe to call from any thread: writes within one process are serialised;
// writers in two processes are not (the last replace wins).
namespace platform::profile {

// A buffer size that cuts nothing.
inline constexpr qsizetype Unbounded = -1;

// GetPrivateProfileString: the value of the key, or `defaultValue` with its
// trailing blanks removed when the file, the section or the key is missing.
// The result holds at most bufferBytes - 1 bytes of GBK, cut on a character
// boundary, as a buffer of bufferBytes bytes with its terminating zero does.
QString
getString(const QString& file, QStringView section, QStringView key, QStringView defaultValue, qsizetype bufferBytes);

// The value of the key as getString reads it, uncut, or nothing when the
// file, the section, the key or the "=" of its line is missing.
std::optional<QString> findString(const QString& file, QStringView section, QStringView key);

// GetPrivateProfileInt: `defaultValue` when the key is missing or its value
// is empty; otherwise the number its value begins with: blanks, an optional
// sign, then digits up to the first character that is none (lower-case
// prefixes "0x", "0o" and "0b" choose base 16, 8 and 2), counted modulo 2^32
// and returned as a signed 32-bit value. Text that begins with no digit gives
// 0; "-1" gives -1.
int getInt(const QString& file, QStringView section, QStringView key, int defaultValue);

// GetPrivateProfileString with no section: the section names, in file order.
QStringList sectionNames(const QString& file);

// GetPrivateProfileString with no key: the key names of the section.
QStringList keyNames(const QString& file, QStringView section);

// WritePrivateProfileString: sets the key, creating the file and the section
// when missing. See IniFile::setValue for what is refused.
Status writeString(const QString& file, QStringView section, QStringView key, QStringView value);

// WritePrivateProfileString with no value: deletes the key. Deleting what is
// not there succeeds and leaves the file as it was (a missing file stays missing).
Status deleteKey(const QString& file, QStringView section, QStringView key);

// WritePrivateProfileString with no key: deletes the section with its keys.
Status deleteSection(const QString& file, QStringView section);

} // namespace platform::profile
