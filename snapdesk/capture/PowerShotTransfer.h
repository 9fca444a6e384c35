#pragma once

#include "platform/cdsdk/cdsdk.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace snapdesk::capture {

// The name of a released item's file in `folder`: kind prefix, the sequence
// number in six digits and the extension ("FV000000.JPG"). Kinds the camera
// does not name otherwise are kept under "IT" and "DAT".
QString releasedItemFileName(const QString& folder, uint32_t kind, uint8_t format, int sequence);

// Whether an item of this kind and format is a JPEG picture.
bool isJpegItem(uint32_t kind, uint8_t format);

// What the transfer of one shot's released items left.
struct ReleasedTransfer
{
    bool ok = false;
    // The status of the last released-data call.
    CdSdkStatus sdkResult = 0;
    // The JPEG picture to finish; empty when the shot left none.
    QString picture;
    // The item files left on disk: every item's after a transfer that
    // worked, none after one that failed.
    QStringList files;
};

// Transfers the `count` items a release left, each into its own numbered
// file of `folder` (which ends with "/"), through the file stream. The
// sequence goes up by one per item and skips names already taken, so an
// earlier run's pictures are never overwritten. Every item is transferred
// and every item file kept; the first full-size JPEG (a thumbnail only when
// there is no other) is the picture to finish. A failed information or
// transfer call (the progress callback's refusal among them), an item file
// that cannot be made, a folder longer than the folder buffer, or no JPEG
// at all fails the transfer: the files written by then are deleted and the
// release's items not yet taken are taken off the camera and discarded, so
// that the next release's count holds its own items alone. Runs on the
// calling thread; the progress callback is called on it with `context`.
ReleasedTransfer transferReleasedItems(CdSdkHandle camera,
                                       uint32_t count,
                                       const QString& folder,
                                       int& sequence,
                                       CdSdkProgressCallback progress,
                                       uintptr_t context);

} // namespace snapdesk::capture
