/*
 * Gives tests run-time access to the simulated camera's control functions through pointers named
 * like the functions themselves. The first call of get() loads the library and looks up each
 * entry; later calls return the same object. A failed load or lookup is recorded as a test failure
 * and leaves null pointers behind, so a caller must not assume that they are set.
 */
#pragma once

#include "platform/eossdk/EosSdk.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace testsupport {

// An entry of a library loaded with dlopen, typed after its declaration.
template <typename F> F entry(void* library, const char* name)
{
    auto* f = reinterpret_cast<F>(dlsym(library, name));
    // ADD_FAILURE does not end the test, so the null pointer still reaches the caller.
    if (!f)
        ADD_FAILURE() << "missing entry " << name;
    return f;
}

// The :: picks the global declaration over the member of the same name. EosSim_Reset, for example,
// is looked up as "EosSim_Reset" and typed by its declaration; decltype does not evaluate its
// operand, so nothing needs linking.
#define XW_ENTRY(library, name) name = testsupport::entry<decltype(&::name)>(library, #name)

// libeossdk.so loaded as the bridge loads it, with the control functions of
// its simulated camera. Loaded once per process and never unloaded.
struct SimApi
{
    static SimApi& get()
    {
        // Built by the first caller only: a failed load is reported in that test and not tried
        // again.
        static SimApi api;
        return api;
    }

    void* library = nullptr;
    decltype(&::EosSim_Reset) EosSim_Reset = nullptr;
    decltype(&::EosSim_SetPresent) EosSim_SetPresent = nullptr;
    decltype(&::EosSim_SetDeviceSubType) EosSim_SetDeviceSubType = nullptr;
    decltype(&::EosSim_FailCall) EosSim_FailCall = nullptr;
    decltype(&::EosSim_CallCount) EosSim_CallCount = nullptr;
    decltype(&::EosSim_CallLog) EosSim_CallLog = nullptr;
    decltype(&::EosSim_ClearLog) EosSim_ClearLog = nullptr;
    decltype(&::EosSim_SetProperty) EosSim_SetProperty = nullptr;
    decltype(&::EosSim_GetProperty) EosSim_GetProperty = nullptr;
    decltype(&::EosSim_SetPropertyDesc) EosSim_SetPropertyDesc = nullptr;
    decltype(&::EosSim_SetFrameInterval) EosSim_SetFrameInterval = nullptr;
    decltype(&::EosSim_SetPictureSize) EosSim_SetPictureSize = nullptr;
    decltype(&::EosSim_FramesDelivered) EosSim_FramesDelivered = nullptr;
    decltype(&::EosSim_Disconnect) EosSim_Disconnect = nullptr;
    decltype(&::EosSim_SessionOpen) EosSim_SessionOpen = nullptr;
    decltype(&::EosSim_LiveObjects) EosSim_LiveObjects = nullptr;
    decltype(&::EosSim_Initialized) EosSim_Initialized = nullptr;

private:
    SimApi()
    {
        // RTLD_NOW resolves undefined symbols here, so a missing one fails the load instead of a
        // later call.
        library = dlopen(XW_EOSSDK_PATH, RTLD_NOW);
        if (!library) {
            ADD_FAILURE() << dlerror();
            return;
        }
        XW_ENTRY(library, EosSim_Reset);
        XW_ENTRY(library, EosSim_SetPresent);
        XW_ENTRY(library, EosSim_SetDeviceSubType);
        XW_ENTRY(library, EosSim_FailCall);
        XW_ENTRY(library, EosSim_CallCount);
        XW_ENTRY(library, EosSim_CallLog);
        XW_ENTRY(library, EosSim_ClearLog);
        XW_ENTRY(library, EosSim_SetProperty);
        XW_ENTRY(library, EosSim_GetProperty);
        XW_ENTRY(library, EosSim_SetPropertyDesc);
        XW_ENTRY(library, EosSim_SetFrameInterval);
        XW_ENTRY(library, EosSim_SetPictureSize);
        XW_ENTRY(library, EosSim_FramesDelivered);
        XW_ENTRY(library, EosSim_Disconnect);
        XW_ENTRY(library, EosSim_SessionOpen);
        XW_ENTRY(library, EosSim_LiveObjects);
        XW_ENTRY(library, EosSim_Initialized);
    }
};

} // namespace testsupport
