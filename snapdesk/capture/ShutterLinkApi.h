#pragma once

#include "BoundCall.h"
#include "shutterlink/ShutterLink.h"

#include <QString>

namespace snapdesk {

// The EOS camera library's entry points, bound by name once while the main
// window is built. Each member calls its entry with the arguments unchanged
// and returns its result; a missing library or entry calls nothing and
// returns 0. The library stays loaded until the process ends.
// User-interface thread only.
class ShutterLinkApi
{
public:
    ShutterLinkApi() = default;
    ShutterLinkApi(const ShutterLinkApi&) = delete;
    ShutterLinkApi& operator=(const ShutterLinkApi&) = delete;

    // Clears the table, loads the library of that name from the program
    // folder and takes its entries; false when the library cannot be loaded.
    bool bind(const QString& fileName = QStringLiteral("libShutterLink.so"));

    bool isLoaded() const { return m_library.isLoaded(); }
    // Whether the entry of that exported name ("ShutterLink_Init") is bound.
    bool isBound(const char* exportName) const { return m_library.isBound(exportName); }

    int Init(HWND notify, UINT message) { return callBound(m_init, notify, message); }
    void Release() { callBound(m_release); }
    void StartEVF(HWND notify, UINT message, HWND view) { callBound(m_startEvf, notify, message, view); }
    void StopEVF() { callBound(m_stopEvf); }
    void DrawEVF(const EvfDataSet* frame, int unused) { callBound(m_drawEvf, frame, unused); }
    void TakPicture(HWND notify, UINT message, const char* path) { callBound(m_takPicture, notify, message, path); }
    void EvfAFOn(int on) { callBound(m_evfAfOn, on); }
    void FlashOn(int on) { callBound(m_flashOn, on); }

    // The ten camera properties: Get (value, text, text size), Desc (maximum
    // count, entries, count), Set (value).
    using GetFn = int(int* value, char* text, int size);
    using DescFn = int(unsigned max, PropertyDescEntry* entries, int* count);
    using SetFn = void(int value);

    int GetAEMode(int* value, char* text, int size) { return callBound(m_getAEMode, value, text, size); }
    int GetAEModeDesc(unsigned max, PropertyDescEntry* out, int* count)
    {
        return callBound(m_getAEModeDesc, max, out, count);
    }
    void SetAEMode(int value) { callBound(m_setAEMode, value); }
    int GetAv(int* value, char* text, int size) { return callBound(m_getAv, value, text, size); }
    int GetAvDesc(unsigned max, PropertyDescEntry* out, int* count) { return callBound(m_getAvDesc, max, out, count); }
    void SetAv(int value) { callBound(m_setAv, value); }
    int GetTv(int* value, char* text, int size) { return callBound(m_getTv, value, text, size); }
    int GetTvDesc(unsigned max, PropertyDescEntry* out, int* count) { return callBound(m_getTvDesc, max, out, count); }
    void SetTv(int value) { callBound(m_setTv, value); }
    int GetImageQuality(int* value, char* text, int size) { return callBound(m_getImageQuality, value, text, size); }
    int GetImageQualityDesc(unsigned max, PropertyDescEntry* out, int* count)
    {
        return callBound(m_getImageQualityDesc, max, out, count);
    }
    void SetImageQuality(int value) { callBound(m_setImageQuality, value); }
    int GetISO(int* value, char* text, int size) { return callBound(m_getISO, value, text, size); }
    int GetISODesc(unsigned max, PropertyDescEntry* out, int* count)
    {
        return callBound(m_getISODesc, max, out, count);
    }
    void SetISO(int value) { callBound(m_setISO, value); }
    int GetExposureComp(int* value, char* text, int size) { return callBound(m_getExposureComp, value, text, size); }
    int GetExposureCompDesc(unsigned max, PropertyDescEntry* out, int* count)
    {
        return callBound(m_getExposureCompDesc, max, out, count);
    }
    void SetExposureComp(int value) { callBound(m_setExposureComp, value); }
    int GetWB(int* value, char* text, int size) { return callBound(m_getWB, value, text, size); }
    int GetWBDesc(unsigned max, PropertyDescEntry* out, int* count) { return callBound(m_getWBDesc, max, out, count); }
    void SetWB(int value) { callBound(m_setWB, value); }
    int GetPictureStyle(int* value, char* text, int size) { return callBound(m_getPictureStyle, value, text, size); }
    int GetPictureStyleDesc(unsigned max, PropertyDescEntry* out, int* count)
    {
        return callBound(m_getPictureStyleDesc, max, out, count);
    }
    void SetPictureStyle(int value) { callBound(m_setPictureStyle, value); }
    int GetEvfAFMode(int* value, char* text, int size) { return callBound(m_getEvfAFMode, value, text, size); }
    int GetEvfAFModeDesc(unsigned max, PropertyDescEntry* out, int* count)
    {
        return callBound(m_getEvfAFModeDesc, max, out, count);
    }
    void SetEvfAFMode(int value) { callBound(m_setEvfAFMode, value); }
    int GetSaveTo(int* value, char* text, int size) { return callBound(m_getSaveTo, value, text, size); }
    void SetSaveTo(int value) { callBound(m_setSaveTo, value); }

    // The Get and Desc member of the property of index 0-8 (the save-to
    // property, 9, has no list), for the handlers that go by the index.
    int GetProperty(int index, int* value, char* text, int size);
    int GetPropertyDesc(int index, unsigned max, PropertyDescEntry* out, int* count);

private:
    BoundLibrary m_library;
    decltype(&ShutterLink_Init) m_init = nullptr;
    decltype(&ShutterLink_Release) m_release = nullptr;
    decltype(&ShutterLink_StartEVF) m_startEvf = nullptr;
    decltype(&ShutterLink_StopEVF) m_stopEvf = nullptr;
    decltype(&ShutterLink_DrawEVF) m_drawEvf = nullptr;
    decltype(&ShutterLink_TakPicture) m_takPicture = nullptr;
    GetFn* m_getAEMode = nullptr;
    DescFn* m_getAEModeDesc = nullptr;
    SetFn* m_setAEMode = nullptr;
    GetFn* m_getAv = nullptr;
    DescFn* m_getAvDesc = nullptr;
    SetFn* m_setAv = nullptr;
    GetFn* m_getTv = nullptr;
    DescFn* m_getTvDesc = nullptr;
    SetFn* m_setTv = nullptr;
    GetFn* m_getImageQuality = nullptr;
    DescFn* m_getImageQualityDesc = nullptr;
    SetFn* m_setImageQuality = nullptr;
    GetFn* m_getISO = nullptr;
    DescFn* m_getISODesc = nullptr;
    SetFn* m_setISO = nullptr;
    GetFn* m_getExposureComp = nullptr;
    DescFn* m_getExposureCompDesc = nullptr;
    SetFn* m_setExposureComp = nullptr;
    decltype(&ShutterLinkp_EvfAFOn) m_evfAfOn = nullptr;
    GetFn* m_getWB = nullptr;
    DescFn* m_getWBDesc = nullptr;
    SetFn* m_setWB = nullptr;
    GetFn* m_getPictureStyle = nullptr;
    DescFn* m_getPictureStyleDesc = nullptr;
    SetFn* m_setPictureStyle = nullptr;
    decltype(&ShutterLinkp_FlashOn) m_flashOn = nullptr;
    GetFn* m_getEvfAFMode = nullptr;
    DescFn* m_getEvfAFModeDesc = nullptr;
    SetFn* m_setEvfAFMode = nullptr;
    GetFn* m_getSaveTo = nullptr;
    SetFn* m_setSaveTo = nullptr;
};

// Fills the table from the program folder's EOS camera library; false when
// the library cannot be loaded.
bool BindShutterLink(ShutterLinkApi& api);

} // namespace snapdesk
