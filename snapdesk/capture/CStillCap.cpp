/*
 * Forwards still-capture calls through function pointers that the constructor looks up by export
 * name, each checked for null at the call.
 */
#include "CStillCap.h"

namespace snapdesk {

CStillCap::CStillCap(const QString& fileName)
{
    auto library = platform::dynlib::Library::loadFromProgramDir(fileName);
    // The pointers keep their null initialisers, which turns every later call into a no-op.
    if (!library)
        return;
    // Moved into the member first, so the library outlives this constructor and the pointers
    // resolved from it stay valid.
    m_library = std::move(*library);
    m_library.resolve({
        {"GetDevices", &m_getDevices},
        {"ChooseDevices", &m_chooseDevices},
        {"InitGraph", &m_initGraph},
        {"ClearGraphs", &m_clearGraphs},
        {"SetVisible", &m_setVisible},
        {"Run", &m_run},
        {"Snap", &m_snap},
        {"SetMaxCaptrueSize", &m_setMaxCaptureSize},
    });
}

// The body runs before m_library is destroyed, so the entry is still loaded when called.
CStillCap::~CStillCap()
{
    // No graph may call back into a program that is going away.
    if (m_clearGraphs)
        m_clearGraphs();
}

int CStillCap::GetDevices(DeviceName* names)
{
    return m_getDevices ? m_getDevices(names) : 0;
}

int CStillCap::ChooseDevices(const char* deviceName)
{
    return m_chooseDevices ? m_chooseDevices(deviceName) : 0;
}

int CStillCap::InitGraph(GraphSetup* setup)
{
    return m_initGraph ? m_initGraph(setup) : 0;
}

void CStillCap::ClearGraphs()
{
    if (m_clearGraphs)
        m_clearGraphs();
}

int CStillCap::SetVisible(int visible)
{
    return m_setVisible ? m_setVisible(visible) : 0;
}

int CStillCap::Run()
{
    return m_run ? m_run() : 0;
}

// The pointer is written only during construction, so the capture worker reads it without a lock.
int CStillCap::Snap(const char* path, int option)
{
    return m_snap ? m_snap(path, option) : 0;
}

void CStillCap::SetMaxCaptrueSize()
{
    if (m_setMaxCaptureSize)
        m_setMaxCaptureSize();
}

} // namespace snapdesk
