/*
 * Hands the library loader one list that pairs each exported name with the member that is to hold
 * that function's address; the KD_ calls in the header then go through those members, so binding
 * has to come before any call that should reach the camera.
 */
#include "LenscapApi.h"

namespace snapdesk {

bool LenscapApi::bind(const QString& fileName)
{
    // The loader gets the addresses of this object's own members. Each name is also what callers
    // pass to isBound: the USB capture asks for "KD_CaptureAFrame" before it starts its thread.
    return m_library.bind(fileName,
                          {
                              {"KD_CheckCam", &m_checkCam},
                              {"KD_LoadCamSetting", &m_loadCamSetting},
                              {"KD_ApplyCamSetting", &m_applyCamSetting},
                              {"KD_Zoom", &m_zoom},
                              {"KD_CaptureAFrame", &m_captureAFrame},
                              {"KD_SetImageResolution", &m_setImageResolution},
                              {"KD_SetImageCompression", &m_setImageCompression},
                              {"KD_SetFlashMode", &m_setFlashMode},
                              {"KD_SetFocusMode", &m_setFocusMode},
                              {"KD_SetISO", &m_setISO},
                              {"KD_SetExp", &m_setExp},
                              {"KD_SetWB", &m_setWB},
                              {"KD_GetZoomPos", &m_getZoomPos},
                              {"KD_GetResolution", &m_getResolution},
                              {"KD_GetFlashMode", &m_getFlashMode},
                              {"KD_GetFocusMode", &m_getFocusMode},
                              {"KD_GetISO", &m_getISO},
                              {"KD_GetWB", &m_getWB},
                              {"KD_GetExp", &m_getExp},
                              {"KD_GetAE", &m_getAE},
                          });
}

bool BindLenscap(LenscapApi& api)
{
    // Passes no name, so bind's default library name applies.
    return api.bind();
}

} // namespace snapdesk
