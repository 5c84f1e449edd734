/*
 * Judges from three kernel queries what became of a reply. LANSocketLooks::of wraps the queries
 * for one descriptor as callables, and replyDelivery combines their answers without touching the
 * socket itself.
 */
#include "LibraryCore/Sync/LANReplyDelivery.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace kavro {

LANSocketLooks LANSocketLooks::of(int fd)
{
    // The callables hold just the descriptor's number, so it must stay open while they are in use.
    // A failed error query gives -1 and counts as lost; a failed queue query is never taken for
    // delivered.
    return {
        [fd] {
            int error = 0;
            socklen_t size = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : -1;
        },
        [fd] {
            tcp_info info{};
            socklen_t size = sizeof info;
            return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
        },
        [fd] {
            int unacknowledged = 0;
            return ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 ? unacknowledged : -1;
        },
    };
}

LANReplyDelivery replyDelivery(const LANSocketLooks& looks)
{
    // A reset sets the error before the CLOSE and leaves the queue unacknowledged.
    if (looks.pendingError() != 0)
        return LANReplyDelivery::lost;
    const bool closed = looks.closed();
    const int unacknowledged = looks.unacknowledged();
    if (unacknowledged == 0)
        return LANReplyDelivery::delivered;
    return closed ? LANReplyDelivery::lost : LANReplyDelivery::pending;
}

} // namespace kavro
