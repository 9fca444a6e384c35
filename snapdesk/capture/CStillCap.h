#pragma once

#include "platform/dynlib/Library.h"
#include "platform/stillcap/stillcap.h"

#include <QString>

namespace snapdesk {

// The entry points of the still-capture library (webcams, and the live view
// of the USB still camera), bound by name when the main window is built. A
// missing library or entry leaves its call doing nothing and returning 0.
// Owned by the main window, which frees the library with it; user-interface
// thread, except Snap, which the capture worker calls.
class CStillCap
{
public:
    // One device name slot of GetDevices.
    using DeviceName = char[STILLCAP_NAME_SIZE];

    // Binds the library of that file name in the program folder.
    explicit CStillCap(const QString& fileName = QStringLiteral("libstillcap.so"));
    virtual ~CStillCap();
    CStillCap(const CStillCap&) = delete;
    CStillCap& operator=(const CStillCap&) = delete;

    bool isLoaded() const { return m_library.isLoaded(); }

    virtual int GetDevices(DeviceName* names);
    virtual int ChooseDevices(const char* deviceName);
    virtual int InitGraph(GraphSetup* setup);
    virtual void ClearGraphs();
    virtual int SetVisible(int visible);
    virtual int Run();
    virtual int Snap(const char* path, int option);
    virtual void SetMaxCaptrueSize();

private:
    platform::dynlib::Library m_library;
    int (*m_getDevices)(DeviceName*) = nullptr;
    int (*m_chooseDevices)(const char*) = nullptr;
    int (*m_initGraph)(GraphSetup*) = nullptr;
    int (*m_clearGraphs)() = nullptr;
    int (*m_setVisible)(int) = nullptr;
    int (*m_run)() = nullptr;
    int (*m_snap)(const char*, int) = nullptr;
    int (*m_setMaxCaptureSize)() = nullptr;
};

} // namespace snapdesk
