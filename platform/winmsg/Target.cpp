/*
 * Binds a std::function to a target handle: creation passes the object as the user pointer, which
 * dispatch() casts back to reach the handler, answering 0 when it is empty.
 */
#include "Target.h"

namespace platform::winmsg {

Target::Target(Handler handler)
    : m_handler(std::move(handler))
{
    m_handle = WinMsg_CreateTarget(&Target::dispatch, this);
}

Target::~Target()
{
    WinMsg_DestroyTarget(m_handle);
}

LRESULT Target::dispatch(void* user, HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* self = static_cast<const Target*>(user);
    return self->m_handler ? self->m_handler(target, message, wParam, lParam) : 0;
}

} // namespace platform::winmsg
