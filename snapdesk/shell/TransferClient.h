#pragma once

#include "common/transfer/TransferProtocol.h"

#include <QString>

#include <functional>

// The client side of the photo transfer protocol: one TCP connection per
// request, on the user-interface thread, which it blocks for the exchange.
// Every wait is bounded, so a listener that accepts and never answers costs
// the operator seconds, not the program. One call at a time; owned by the
// main window.
namespace snapdesk {

struct TransferTimeouts
{
    int connectMs = 5000;
    int exchangeMs = 20000; // each wait for bytes to leave or arrive
};

class TransferClient
{
public:
    explicit TransferClient(TransferTimeouts timeouts = {});

    // Called with the reply while the connection is still open (a SEARCH
    // reply's photo is dealt with there, questions included).
    using ReplyHandler = std::function<void(const common::transfer::TransferReply& reply)>;

    // Sends the request and reads its reply. tsNoServer when the listener
    // cannot be reached (a port that is not a whole number from 1 to 65535
    // included: nothing is sent); tsFailed when the client is already in an
    // exchange, the request cannot be encoded, or the exchange breaks off
    // before a status arrived. `name` gets the reply's name line, or what of
    // it arrived. The handler runs only for a whole reply.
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
