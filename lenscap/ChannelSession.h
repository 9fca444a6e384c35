#pragma once

#include "sensorbus.h"

namespace lenscap {

// The chip channel for one operation: opened at the start, closed at the end
// (when it opened), so no channel stays open between two calls.
class ChannelSession
{
public:
    ChannelSession()
        : m_open(Q5XIO_ComOpen() == 0)
    {}
    ~ChannelSession()
    {
        if (m_open)
            Q5XIO_ComClose();
    }
    ChannelSession(const ChannelSession&) = delete;
    ChannelSession& operator=(const ChannelSession&) = delete;

    bool isOpen() const { return m_open; }

private:
    bool m_open;
};

} // namespace lenscap
