#pragma once

#include "snapdesk/imaging/C24BitMap.h"

#include "platform/winmsg/wintypes.h"

#include <QRect>

namespace snapdesk {

// Stretches a picture into `destination` of the live-view surface behind
// `surface`, as StretchDIBits would. Any thread.
void drawPreview(HWND surface, const snapdesk::imaging::C24BitMap& picture, const QRect& destination);

// Blanks the whole live-view surface, so that its window shows no frame until
// the next one is drawn. Any thread.
void clearPreview(HWND surface);

} // namespace snapdesk
