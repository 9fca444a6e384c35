#pragma once

#include "Action.h"
#include "CEVFPictureBox.h"
#include "Observer.h"
#include "PropertyClasses.h"

#include "platform/clock/Clock.h"
#include "platform/winmsg/wintypes.h"

#include <array>
#include <mutex>

namespace shutterlink {

// Holder of everything the exports reach: the buttons, the live-view box and
// the ten property objects, and the target of the download messages. As an
// observer of the model it turns download progress into sent messages and the
// end of a download (the file written, or the shot or download failed) into
// posted ones. Owned by the connection; update() runs on the worker.
class CCameraControl final : public ActionSource, public Observer
{
public:
    explicit CCameraControl(platform::clock::Clock& clock);

    // Caller's thread: the window and message of the last ShutterLink_TakPicture.
    void setDownloadTarget(HWND window, UINT message);
    // A shot was asked for: its end is owed to the download target.
    void shotRequested();
    // Posts a failed end of a shot to the download target.
    void reportShotFailed(uint32_t code);

    void update(Observable& source, const ModelEvent& event) override;

    // The property object of a property index 0-9.
    CPropertyComboBox& property(int index) { return *m_properties[static_cast<size_t>(index)]; }

    CActionButton takePicture;
    CActionButton startEVF;
    CActionButton endEVF;
    CEVFPictureBox evfPictureBox;
    CAEMode aeMode;
    CTv tv;
    CAv av;
    CIso iso;
    CExposureComp exposureComp;
    CImageQuality imageQuality;
    CEvfAFMode evfAFMode;
    CWB wb;
    CPictureStyle pictureStyle;
    CSaveTo saveTo;
    CActionButton evfAFOn;
    CActionButton evfAFOff;
    CActionButton flashOn;
    CActionButton flashOff;

private:
    struct Target
    {
        HWND window = nullptr;
        UINT message = 0;
    };
    Target target() const;
    void postEnd(uint32_t code);

    std::array<CPropertyComboBox*, 10> m_properties;
    mutable std::mutex m_mutex; // guards the two fields below
    Target m_download;
    bool m_shotPending = false;
};

} // namespace shutterlink
