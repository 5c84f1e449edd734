// Whether the peer of a connection the hub half-closed after its last reply byte acknowledged
// every byte and the FIN: a pairing holds only then.
#pragma once

#include <functional>

namespace kavro {

enum class LANReplyDelivery { delivered, lost, pending };

// What the kernel says of the socket; each look is taken once, in the order below.
struct LANSocketLooks {
    std::function<int()> pendingError;  // SO_ERROR, cleared by the look
    std::function<bool()> closed;       // the connection reached CLOSE
    std::function<int()> unacknowledged; // bytes (and the FIN) the peer has not acknowledged
    static LANSocketLooks of(int fd);
};

// The error and the state are looked at before the queue: a CLOSE seen first means the queue can no
// longer change, so an acknowledgement that lands between the looks is never taken for a loss.
LANReplyDelivery replyDelivery(const LANSocketLooks& looks);

} // namespace kavro
