#pragma once

#include "common/transfer/TransferProtocol.h"

#include <QString>

#include <functional>

// The client side of the photo transfer protocol: one TCP connection per
// request. The exchange runs on a thread of its own under one deadline for the
// whole call, so that a listener that accepts and then stalls or trickles
// costs the operator seconds, never the program; meanwhile the calling thread
// keeps serving the messages sent to it (a camera library that sends to the
// window while it waits does not lock up), paints its windows and runs its
// timers, while the operator's clicks, keys and closing of windows are
// refused under a busy cursor. One call at a time; owned by the main window
// and called on its thread.
namespace snapdesk {

struct TransferTimeouts
{
    int connectMs = 5000; // connecting, within the call's deadline
    int callMs = 30000;   // the whole call, from connecting to the reply's last byte
};

class TransferClient
{
public:
    explicit TransferClient(TransferTimeouts timeouts = {});

    void setTimeouts(TransferTimeouts timeouts) { m_timeouts = timeouts; }
    const TransferTimeouts& timeouts() const { return m_timeouts; }

    // Called with the reply while the call is still under way (a SEARCH
    // reply's photo is dealt with there, questions included).
    using ReplyHandler = std::function<void(const common::transfer::TransferReply& reply)>;

    // Sends the request and reads its reply. tsNoServer when the listener
    // cannot be reached (a port that is not a whole number from 1 to 65535
    // included: nothing is sent); tsFailed when the client is already in an
    // exchange, the request cannot be encoded, the exchange breaks off or the
    // deadline passes before a status arrived. `name` gets the reply's name
    // line, or what of it arrived. The handler runs only for a whole reply.
    common::transfer::TransferStatus exchange(const QString& host,
                                              const QString& port,
                                              const common::transfer::TransferRequest& request,
                                              QString& name,
                                              const ReplyHandler& onReply = {});

    // True while an exchange is under way (its reply handler running included).
    bool connected() const { return m_connected; }

private:
    TransferTimeouts m_timeouts;
    bool m_connected = false;
};

// The operator's message for the outcome of sending a photo: `action` is
// "上传" (ADD), "修改" (MOD) or "删除" (DEL); `name` is the reply's name line.
QString TransferOutcomeText(QStringView action, common::transfer::TransferStatus status, const QString& name);

} // namespace snapdesk
