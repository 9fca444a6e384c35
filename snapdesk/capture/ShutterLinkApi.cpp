/*
 * Connects the EOS camera library's exported functions to the members of ShutterLinkApi and offers
 * the camera properties by index. bind has to run first, since the members and the two indexed
 * calls go through the pointers it fills. The indexed calls pick a pointer from a table and pass
 * it to callBound, so an unbound entry and an index out of range both give 0.
 */
#include "ShutterLinkApi.h"

#include <array>

namespace snapdesk {

// Each name must match the library's export letter for letter, "TakPicture" and the
// "ShutterLinkp_" prefix included. The compiler cannot check that a name belongs to the pointer
// beside it, so a wrong pairing would call one function through another's signature.
bool ShutterLinkApi::bind(const QString& fileName)
{
    // clang-format off
    return m_library.bind(fileName, {
        {"ShutterLink_Init", &m_init},
        {"ShutterLink_Release", &m_release},
        {"ShutterLink_StartEVF", &m_startEvf},
        {"ShutterLink_StopEVF", &m_stopEvf},
        {"ShutterLink_DrawEVF", &m_drawEvf},
        {"ShutterLink_TakPicture", &m_takPicture},
        {"ShutterLink_GetAEMode", &m_getAEMode},
        {"ShutterLink_GetAEModeDesc", &m_getAEModeDesc},
        {"ShutterLink_SetAEMode", &m_setAEMode},
        {"ShutterLink_GetAv", &m_getAv},
        {"ShutterLink_GetAvDesc", &m_getAvDesc},
        {"ShutterLink_SetAv", &m_setAv},
        {"ShutterLink_GetTv", &m_getTv},
        {"ShutterLink_GetTvDesc", &m_getTvDesc},
        {"ShutterLink_SetTv", &m_setTv},
        {"ShutterLink_GetImageQuality", &m_getImageQuality},
        {"ShutterLink_GetImageQualityDesc", &m_getImageQualityDesc},
        {"ShutterLink_SetImageQuality", &m_setImageQuality},
        {"ShutterLink_GetISO", &m_getISO},
        {"ShutterLink_GetISODesc", &m_getISODesc},
        {"ShutterLink_SetISO", &m_setISO},
        {"ShutterLink_GetExposureComp", &m_getExposureComp},
        {"ShutterLink_GetExposureCompDesc", &m_getExposureCompDesc},
        {"ShutterLink_SetExposureComp", &m_setExposureComp},
        {"ShutterLinkp_EvfAFOn", &m_evfAfOn},
        {"ShutterLink_GetWB", &m_getWB},
        {"ShutterLink_GetWBDesc", &m_getWBDesc},
        {"ShutterLink_SetWB", &m_setWB},
        {"ShutterLink_GetPictureStyle", &m_getPictureStyle},
        {"ShutterLink_GetPictureStyleDesc", &m_getPictureStyleDesc},
        {"ShutterLink_SetPictureStyle", &m_setPictureStyle},
        {"ShutterLinkp_FlashOn", &m_flashOn},
        {"ShutterLink_GetEvfAFMode", &m_getEvfAFMode},
        {"ShutterLink_GetEvfAFModeDesc", &m_getEvfAFModeDesc},
        {"ShutterLink_SetEvfAFMode", &m_setEvfAFMode},
        {"ShutterLink_GetSaveTo", &m_getSaveTo},
        {"ShutterLink_SetSaveTo", &m_setSaveTo},
    });
    // clang-format on
}

int ShutterLinkApi::GetProperty(int index, int* value, char* text, int size)
{
    // The position in this table is the property's index, so the order is part of the interface:
    // exposure compensation is 4 and ISO 5, unlike the order in bind. The table is built on each
    // call and so holds the pointers as they are bound now.
    const std::array<GetFn*, 10> gets = {m_getAEMode,
                                         m_getAv,
                                         m_getTv,
                                         m_getImageQuality,
                                         m_getExposureComp,
                                         m_getISO,
                                         m_getWB,
                                         m_getPictureStyle,
                                         m_getEvfAFMode,
                                         m_getSaveTo};
    // Checked while still signed: a negative index cast to size_t would become a huge one.
    if (index < 0 || index >= static_cast<int>(gets.size()))
        return 0;
    return callBound(gets[static_cast<size_t>(index)], value, text, size);
}

int ShutterLinkApi::GetPropertyDesc(int index, unsigned max, PropertyDescEntry* out, int* count)
{
    // Has to keep the order of the table in GetProperty, so that one index means the same property
    // in both: 3 is image quality here and there. Save-to comes last there, which lets this table
    // simply end one entry earlier.
    const std::array<DescFn*, 9> descs = {m_getAEModeDesc,
                                          m_getAvDesc,
                                          m_getTvDesc,
                                          m_getImageQualityDesc,
                                          m_getExposureCompDesc,
                                          m_getISODesc,
                                          m_getWBDesc,
                                          m_getPictureStyleDesc,
                                          m_getEvfAFModeDesc};
    // Index 9 passes in GetProperty but gives 0 here, with the entries and the count left
    // unwritten.
    if (index < 0 || index >= static_cast<int>(descs.size()))
        return 0;
    return callBound(descs[static_cast<size_t>(index)], max, out, count);
}

bool BindShutterLink(ShutterLinkApi& api)
{
    // Uses the default file name declared with bind.
    return api.bind();
}

} // namespace snapdesk
