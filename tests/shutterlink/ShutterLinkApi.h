/*
 * Gives tests the library's functions as pointers looked up at run time. The first get() loads the
 * shared object and fills one pointer per function; later calls return the same object. The name
 * table is separate and serves to compare against what the library really exports, so a new
 * function needs an entry in the table, a pointer member and a lookup in the constructor. When
 * loading fails, a test failure is recorded and the pointers stay null, so users check the library
 * member before they call anything.
 */
#pragma once

#include "shutterlink/ShutterLink.h"
#include "tests/platform/eossdk/SimApi.h"

namespace testsupport {

// The 37 exports, in the order snapdesk binds them.
inline constexpr const char* ShutterLinkExports[] = {"ShutterLink_Init",
                                                     "ShutterLink_Release",
                                                     "ShutterLink_StartEVF",
                                                     "ShutterLink_StopEVF",
                                                     "ShutterLink_DrawEVF",
                                                     "ShutterLink_TakPicture",
                                                     "ShutterLink_GetAEMode",
                                                     "ShutterLink_GetAEModeDesc",
                                                     "ShutterLink_SetAEMode",
                                                     "ShutterLink_GetAv",
                                                     "ShutterLink_GetAvDesc",
                                                     "ShutterLink_SetAv",
                                                     "ShutterLink_GetTv",
                                                     "ShutterLink_GetTvDesc",
                                                     "ShutterLink_SetTv",
                                                     "ShutterLink_GetImageQuality",
                                                     "ShutterLink_GetImageQualityDesc",
                                                     "ShutterLink_SetImageQuality",
                                                     "ShutterLink_GetISO",
                                                     "ShutterLink_GetISODesc",
                                                     "ShutterLink_SetISO",
                                                     "ShutterLink_GetExposureComp",
                                                     "ShutterLink_GetExposureCompDesc",
                                                     "ShutterLink_SetExposureComp",
                                                     "ShutterLinkp_EvfAFOn",
                                                     "ShutterLink_GetWB",
                                                     "ShutterLink_GetWBDesc",
                                                     "ShutterLink_SetWB",
                                                     "ShutterLink_GetPictureStyle",
                                                     "ShutterLink_GetPictureStyleDesc",
                                                     "ShutterLink_SetPictureStyle",
                                                     "ShutterLinkp_FlashOn",
                                                     "ShutterLink_GetEvfAFMode",
                                                     "ShutterLink_GetEvfAFModeDesc",
                                                     "ShutterLink_SetEvfAFMode",
                                                     "ShutterLink_GetSaveTo",
                                                     "ShutterLink_SetSaveTo"};

// libShutterLink.so loaded with dlopen from the program folder the build
// assembled, as snapdesk loads it. Loaded once per process, never unloaded.
struct ShutterLinkApi
{
    static ShutterLinkApi& get()
    {
        // A function-local static is built once, on the first call, even with several threads. A
        // failed load is therefore not tried again in the same process.
        static ShutterLinkApi api;
        return api;
    }

    // Null after a failed load. The fixture of the library tests asserts on it before it uses the
    // function pointers.
    void* library = nullptr;
    // The pointer type comes from the header's declaration, so a changed signature reaches the
    // tests at compile time. decltype does not evaluate its operand, so nothing here makes the
    // test program link against the function. The leading :: picks the global function, since the
    // member has the same name.
    decltype(&::ShutterLink_Init) ShutterLink_Init = nullptr;
    // Tests call this again at teardown after they have already released, so a second call without
    // a connection has to be harmless.
    decltype(&::ShutterLink_Release) ShutterLink_Release = nullptr;
    // Takes the window for the frame messages, the message number and the view to draw into. The
    // first two decide where frames are announced, the third where they end up.
    decltype(&::ShutterLink_StartEVF) ShutterLink_StartEVF = nullptr;
    decltype(&::ShutterLink_StopEVF) ShutterLink_StopEVF = nullptr;
    // Called from the handler of a frame message, with the address that arrived in its wParam.
    decltype(&::ShutterLink_DrawEVF) ShutterLink_DrawEVF = nullptr;
    // The spelling has to match the exported symbol, because the lookup goes by name; the same
    // holds for the two names that begin with ShutterLinkp_.
    decltype(&::ShutterLink_TakPicture) ShutterLink_TakPicture = nullptr;
    // The Get functions share one signature: value, text buffer, buffer size. They answer 1 when a
    // text was found and 0 when not. A null buffer with size 0 asks for the value alone.
    decltype(&::ShutterLink_GetAEMode) ShutterLink_GetAEMode = nullptr;
    // The Desc functions take the largest number of entries to write, the array and a count, which
    // may be null. They answer 0 and leave the count alone when there is no list.
    decltype(&::ShutterLink_GetAEModeDesc) ShutterLink_GetAEModeDesc = nullptr;
    // The Set functions return nothing. Success shows later, as a property message and a new value
    // from the matching Get.
    decltype(&::ShutterLink_SetAEMode) ShutterLink_SetAEMode = nullptr;
    decltype(&::ShutterLink_GetAv) ShutterLink_GetAv = nullptr;
    decltype(&::ShutterLink_GetAvDesc) ShutterLink_GetAvDesc = nullptr;
    decltype(&::ShutterLink_SetAv) ShutterLink_SetAv = nullptr;
    decltype(&::ShutterLink_GetTv) ShutterLink_GetTv = nullptr;
    decltype(&::ShutterLink_GetTvDesc) ShutterLink_GetTvDesc = nullptr;
    decltype(&::ShutterLink_SetTv) ShutterLink_SetTv = nullptr;
    decltype(&::ShutterLink_GetImageQuality) ShutterLink_GetImageQuality = nullptr;
    decltype(&::ShutterLink_GetImageQualityDesc) ShutterLink_GetImageQualityDesc = nullptr;
    decltype(&::ShutterLink_SetImageQuality) ShutterLink_SetImageQuality = nullptr;
    decltype(&::ShutterLink_GetISO) ShutterLink_GetISO = nullptr;
    decltype(&::ShutterLink_GetISODesc) ShutterLink_GetISODesc = nullptr;
    decltype(&::ShutterLink_SetISO) ShutterLink_SetISO = nullptr;
    decltype(&::ShutterLink_GetExposureComp) ShutterLink_GetExposureComp = nullptr;
    decltype(&::ShutterLink_GetExposureCompDesc) ShutterLink_GetExposureCompDesc = nullptr;
    decltype(&::ShutterLink_SetExposureComp) ShutterLink_SetExposureComp = nullptr;
    decltype(&::ShutterLinkp_EvfAFOn) ShutterLinkp_EvfAFOn = nullptr;
    decltype(&::ShutterLink_GetWB) ShutterLink_GetWB = nullptr;
    decltype(&::ShutterLink_GetWBDesc) ShutterLink_GetWBDesc = nullptr;
    decltype(&::ShutterLink_SetWB) ShutterLink_SetWB = nullptr;
    decltype(&::ShutterLink_GetPictureStyle) ShutterLink_GetPictureStyle = nullptr;
    decltype(&::ShutterLink_GetPictureStyleDesc) ShutterLink_GetPictureStyleDesc = nullptr;
    decltype(&::ShutterLink_SetPictureStyle) ShutterLink_SetPictureStyle = nullptr;
    // Takes an int, and like the Set functions it must not reach the camera while there is no
    // connection.
    decltype(&::ShutterLinkp_FlashOn) ShutterLinkp_FlashOn = nullptr;
    decltype(&::ShutterLink_GetEvfAFMode) ShutterLink_GetEvfAFMode = nullptr;
    decltype(&::ShutterLink_GetEvfAFModeDesc) ShutterLink_GetEvfAFModeDesc = nullptr;
    decltype(&::ShutterLink_SetEvfAFMode) ShutterLink_SetEvfAFMode = nullptr;
    // This property has a Get and a Set but no Desc, which is why there are ten Get functions and
    // only nine Desc functions.
    decltype(&::ShutterLink_GetSaveTo) ShutterLink_GetSaveTo = nullptr;
    decltype(&::ShutterLink_SetSaveTo) ShutterLink_SetSaveTo = nullptr;

private:
    ShutterLinkApi()
    {
        // RTLD_NOW resolves the library's undefined functions during the load, so a missing one is
        // reported here and not as a crash in the middle of a test.
        library = dlopen(XW_SHUTTERLINK_PATH, RTLD_NOW);
        if (!library) {
            // A constructor has no result to return, so the failure is recorded in the test that
            // first called get(). It does not stop that test by itself.
            ADD_FAILURE() << dlerror();
            return;
        }
        // Each line passes a single name for both the member and the symbol. A member without a
        // line here keeps its null initialiser and crashes when called.
        XW_ENTRY(library, ShutterLink_Init);
        XW_ENTRY(library, ShutterLink_Release);
        XW_ENTRY(library, ShutterLink_StartEVF);
        XW_ENTRY(library, ShutterLink_StopEVF);
        XW_ENTRY(library, ShutterLink_DrawEVF);
        XW_ENTRY(library, ShutterLink_TakPicture);
        XW_ENTRY(library, ShutterLink_GetAEMode);
        XW_ENTRY(library, ShutterLink_GetAEModeDesc);
        XW_ENTRY(library, ShutterLink_SetAEMode);
        XW_ENTRY(library, ShutterLink_GetAv);
        XW_ENTRY(library, ShutterLink_GetAvDesc);
        XW_ENTRY(library, ShutterLink_SetAv);
        XW_ENTRY(library, ShutterLink_GetTv);
        XW_ENTRY(library, ShutterLink_GetTvDesc);
        XW_ENTRY(library, ShutterLink_SetTv);
        XW_ENTRY(library, ShutterLink_GetImageQuality);
        XW_ENTRY(library, ShutterLink_GetImageQualityDesc);
        XW_ENTRY(library, ShutterLink_SetImageQuality);
        XW_ENTRY(library, ShutterLink_GetISO);
        XW_ENTRY(library, ShutterLink_GetISODesc);
        XW_ENTRY(library, ShutterLink_SetISO);
        XW_ENTRY(library, ShutterLink_GetExposureComp);
        XW_ENTRY(library, ShutterLink_GetExposureCompDesc);
        XW_ENTRY(library, ShutterLink_SetExposureComp);
        XW_ENTRY(library, ShutterLinkp_EvfAFOn);
        XW_ENTRY(library, ShutterLink_GetWB);
        XW_ENTRY(library, ShutterLink_GetWBDesc);
        XW_ENTRY(library, ShutterLink_SetWB);
        XW_ENTRY(library, ShutterLink_GetPictureStyle);
        XW_ENTRY(library, ShutterLink_GetPictureStyleDesc);
        XW_ENTRY(library, ShutterLink_SetPictureStyle);
        XW_ENTRY(library, ShutterLinkp_FlashOn);
        XW_ENTRY(library, ShutterLink_GetEvfAFMode);
        XW_ENTRY(library, ShutterLink_GetEvfAFModeDesc);
        XW_ENTRY(library, ShutterLink_SetEvfAFMode);
        XW_ENTRY(library, ShutterLink_GetSaveTo);
        XW_ENTRY(library, ShutterLink_SetSaveTo);
    }
};

} // namespace testsupport
