// One Avahi client on its own threaded poll: the hub's advertiser uses it, and a browser of the
// phone-side client can use it the same way. The client's callbacks run on the poll thread with the
// poll locked; every other use of the client goes through locked(). Owned by one object on the
// main thread.
#pragma once

#include <functional>

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class AvahiClientThread {
public:
    // Called with the client and its new state, on the poll thread (the first time possibly inside
    // the constructor).
    using StateHandler = std::function<void(AvahiClient*, AvahiClientState)>;

    // Makes the client and starts the poll. No daemon on the system bus (or any other failure to
    // make the client) throws LANNetworkError with Avahi's code.
    explicit AvahiClientThread(StateHandler onState);
    ~AvahiClientThread();
    AvahiClientThread(const AvahiClientThread&) = delete;
    AvahiClientThread& operator=(const AvahiClientThread&) = delete;

    // Runs the call with the poll locked; the client may be used inside.
    void locked(const std::function<void(AvahiClient*)>& call);

private:
    static void clientCallback(AvahiClient* client, AvahiClientState state, void* self);

    StateHandler m_onState;
    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
};

} // namespace kavro
