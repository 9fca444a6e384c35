#pragma once

#include "BoundCall.h"
#include "lenscap/lenscap.h"

#include <QString>

namespace snapdesk {

// The USB still camera library's entry points, bound by name once while the
// main window is built. Each member calls its entry with the arguments
// unchanged and returns its result; a missing library or entry calls nothing
// and returns 0. The library stays loaded until the process ends.
// User-interface thread only.
class LenscapApi
{
public:
    LenscapApi() = default;
    LenscapApi(const LenscapApi&) = delete;
    LenscapApi& operator=(const LenscapApi&) = delete;

    // Loads the library of that name from the program folder and takes its
    // entries; false (every entry null) when it cannot be loaded.
    bool bind(const QString& fileName = QStringLiteral("liblenscap.so"));

    bool isLoaded() const { return m_library.isLoaded(); }
    // Whether the entry of that exported name ("KD_CheckCam") is bound.
    bool isBound(const char* exportName) const { return m_library.isBound(exportName); }

    int KD_CheckCam() { return callBound(m_checkCam); }
    int KD_LoadCamSetting() { return callBound(m_loadCamSetting); }
    int KD_ApplyCamSetting() { return callBound(m_applyCamSetting); }
    int KD_Zoom(int position) { return callBound(m_zoom, position); }
    int KD_CaptureAFrame(HWND owner, const char* path) { return callBound(m_captureAFrame, owner, path); }
    int KD_SetImageResolution(int value) { return callBound(m_setImageResolution, value); }
    int KD_SetImageCompression(int value) { return callBound(m_setImageCompression, value); }
    int KD_SetFlashMode(int mainMode, int secondMode) { return callBound(m_setFlashMode, mainMode, secondMode); }
    int KD_SetFocusMode(int value) { return callBound(m_setFocusMode, value); }
    int KD_SetISO(int value) { return callBound(m_setISO, value); }
    int KD_SetExp(int exposure, int mode, int shutter, int aperture)
    {
        return callBound(m_setExp, exposure, mode, shutter, aperture);
    }
    int KD_SetWB(int value) { return callBound(m_setWB, value); }
    int KD_GetZoomPos() { return callBound(m_getZoomPos); }
    int KD_GetResolution() { return callBound(m_getResolution); }
    void KD_GetFlashMode(int* mainMode, int* secondMode) { callBound(m_getFlashMode, mainMode, secondMode); }
    int KD_GetFocusMode() { return callBound(m_getFocusMode); }
    int KD_GetISO() { return callBound(m_getISO); }
    int KD_GetWB() { return callBound(m_getWB); }
    int KD_GetExp() { return callBound(m_getExp); }
    void KD_GetAE(int* mode, int* aperture, int* shutter) { callBound(m_getAE, mode, aperture, shutter); }

private:
    BoundLibrary m_library;
    decltype(&::KD_CheckCam) m_checkCam = nullptr;
    decltype(&::KD_LoadCamSetting) m_loadCamSetting = nullptr;
    decltype(&::KD_ApplyCamSetting) m_applyCamSetting = nullptr;
    decltype(&::KD_Zoom) m_zoom = nullptr;
    decltype(&::KD_CaptureAFrame) m_captureAFrame = nullptr;
    decltype(&::KD_SetImageResolution) m_setImageResolution = nullptr;
    decltype(&::KD_SetImageCompression) m_setImageCompression = nullptr;
    decltype(&::KD_SetFlashMode) m_setFlashMode = nullptr;
    decltype(&::KD_SetFocusMode) m_setFocusMode = nullptr;
    decltype(&::KD_SetISO) m_setISO = nullptr;
    decltype(&::KD_SetExp) m_setExp = nullptr;
    decltype(&::KD_SetWB) m_setWB = nullptr;
    decltype(&::KD_GetZoomPos) m_getZoomPos = nullptr;
    decltype(&::KD_GetResolution) m_getResolution = nullptr;
    decltype(&::KD_GetFlashMode) m_getFlashMode = nullptr;
    decltype(&::KD_GetFocusMode) m_getFocusMode = nullptr;
    decltype(&::KD_GetISO) m_getISO = nullptr;
    decltype(&::KD_GetWB) m_getWB = nullptr;
    decltype(&::KD_GetExp) m_getExp = nullptr;
    decltype(&::KD_GetAE) m_getAE = nullptr;
};

// Fills the table from the program folder's USB still camera library; false
// when the library cannot be loaded.
bool BindLenscap(LenscapApi& api);

} // namespace snapdesk
