#pragma once

#include "platform/dynlib/Library.h"

#include <QString>

namespace snapdesk {

// The EOS camera library's entry points that the main window and the tools
// dialog call, bound by name when the main window is built. A missing library
// or entry does nothing when called. The library stays loaded until the
// process ends. User-interface thread only.
//
// TODO: the connect, live-view, shot and property entries join this table
// with the EOS camera connection; only the entries used at shutdown and by the
// tools dialog's save command are bound so far.
class ShutterLinkApi
{
public:
    ShutterLinkApi() = default;
    ShutterLinkApi(const ShutterLinkApi&) = delete;
    ShutterLinkApi& operator=(const ShutterLinkApi&) = delete;

    // Loads the library of that name from the program folder and takes its
    // entries; false when the library cannot be loaded.
    bool bind(const QString& fileName = QStringLiteral("libShutterLink.so"));

    void Release();
    void StopEVF();
    void SetSaveTo(int value);

private:
    // Never unloaded: the library's worker may still be ending when the main
    // window goes, and the process ends right after.
    platform::dynlib::Library* m_library = nullptr;
    void (*m_release)() = nullptr;
    void (*m_stopEvf)() = nullptr;
    void (*m_setSaveTo)(int) = nullptr;
};

// BindShutterLink: fills the table from the program folder's library.
bool BindShutterLink(ShutterLinkApi& api);

} // namespace snapdesk
