#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Code page 936 (GBK) at the boundaries of the system: settings files, the
// hand-over file, logs, DBF contents and the transfer protocol. Inside the
// programs text is UTF-8 or QString.
//
// The converter is ICU's "GBK", which is exactly Windows code page 936,
// user-defined codes included (glibc's iconv rejects those).
namespace platform::gbk {

// Strict encode: fails, naming the first character GBK cannot hold, rather
// than writing a '?' in its place.
Result<QByteArray> toGbk(QStringView text);

// Encode as Windows does for text that has already been checked or that is
// only shown: characters GBK cannot hold become '?'.
QByteArray toGbkLossy(QStringView text);

// Strict decode: fails on a byte sequence that is not GBK, including a
// double-byte character cut at the end.
Result<QString> fromGbk(QByteArrayView bytes);

// Decode that never fails: bad sequences become U+FFFD, a double-byte
// character cut at the end included.
QString fromGbkLossy(QByteArrayView bytes);

// Decode of bytes whose end may cut a character in half where the writer
// stopped: a fixed-width field, a line of a text file. A lead byte left alone
// at the very end is dropped; any other bad sequence becomes U+FFFD.
QString fromGbkCut(QByteArrayView bytes);

// True when every character of the text has a GBK form.
bool canEncode(QStringView text);

// Number of bytes of the GBK form (characters GBK cannot hold count one byte,
// as their '?' does).
qsizetype byteLength(QStringView text);

// Length of the longest prefix of GBK bytes that is at most maxBytes long and
// does not end inside a double-byte character.
qsizetype boundaryBefore(QByteArrayView bytes, qsizetype maxBytes);

// The GBK bytes cut to at most maxBytes, on a character boundary.
QByteArray cutBytes(QByteArrayView bytes, qsizetype maxBytes);

// The longest prefix of the text whose GBK form fits in maxBytes.
QString cutText(QStringView text, qsizetype maxBytes);

// True when the byte starts a double-byte GBK character.
constexpr bool isLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

} // namespace platform::gbk
