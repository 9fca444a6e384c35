#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The rules that name and store a new photo, apart from the windows that ask
// for the name: the manual naming dialog's file name, the numbered proposal
// of the many-photos road, the automatic road's numbers, and the save itself.
// Paths and files only; any thread.
namespace snapdesk {

// The file name for a name typed in the manual naming dialog: the name itself
// when it has at least five characters and ends in ".jpg" exactly, else the
// name followed by ".jpg".
QString ManualPhotoFileName(const QString& typed);

// The first of key + ".jpg", key + "_1.jpg", key + "_2.jpg" ... that is not a
// file of the folder (looked up ignoring letter case, as on Windows).
QString NumberedPhotoProposal(const QString& folder, const QString& key);

// The automatic road's number: the start number text, trimmed, with "0" in
// front up to the number of digits. Fails, with the operator's message, when
// the start number or the digit count is not a whole number.
platform::Result<QString> AutoPhotoNumber(const QString& startText, const QString& digitsText);

// The start number after one saved photo: the whole number of the text plus 1.
platform::Result<QString> NextStartNumber(const QString& startText);

// Writes the photo's bytes to folder + name beside the target and renames it
// into place, so that an older photo of that name stays until the new one is
// safe. The name must be a plain file name GBK can hold; otherwise nothing is
// written. The error carries the operator's message.
platform::Status SavePhotoFile(const QByteArray& bytes, const QString& folder, const QString& name);

// The reason a failure gives the operator after our own sentence: the
// operating system's text for its code, else the error's own message.
QString FailureReason(const platform::Error& error);

// The file name of a path without its extension: the text after the last "/",
// cut before its last ".".
QString PhotoKeyOf(const QString& path);

// The naming-column values a photo may have been named after, in the order
// they are looked up: its key, and for a numbered photo of the many-photos
// road ("A01_2.jpg") the key without its "_" and number ("A01").
QStringList PhotoOwnerKeys(const QString& path);

} // namespace snapdesk
