#pragma once

#include "winmsg.h"

#include <functional>

namespace platform::winmsg {

// A message target of the calling thread with a C++ handler; destroying it
// destroys the target (see WinMsg_DestroyTarget), so the handler never runs
// after the destructor has returned. Create and destroy it on one thread.
class XW_EXPORT Target
{
public:
    using Handler = std::function<LRESULT(HWND target, UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit Target(Handler handler);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    HWND handle() const { return m_handle; }

private:
    static LRESULT dispatch(void* user, HWND target, UINT message, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    HWND m_handle = nullptr;
};

} // namespace platform::winmsg
