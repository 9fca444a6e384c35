#pragma once

#include "platform/base/Result.h"

#include <QString>

// The demo's photos: ID photos cut out of the simulated cameras' portraits by
// the head-crop library of a program folder, with that folder's head-crop
// settings (photo size, ratios, resolution; the defaults when headextract.cf
// is missing) and its camera settings' JPEG quality, as a shot with automatic
// head extraction makes them. Used when the demo program folder is prepared.
namespace snapdesk::demo {

// Cuts the ID photo of the portrait `source` into the JPEG file `target`.
// Fails, naming the file or the library's reason, when the library cannot be
// loaded or finds no head; nothing is written then.
platform::Status makeIdPhoto(const QString& programDir, const QString& source, const QString& target);

// A demo folder's first head-crop settings: the factory settings with
// automatic head extraction on, so that the demo's first shot already gives
// an ID photo. Settings already there are the operator's and stay as they are.
platform::Status switchOnHeadExtraction(const QString& programDir);

} // namespace snapdesk::demo
