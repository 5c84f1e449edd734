/*
 * Runs an Avahi client on Avahi's own event thread and passes its state changes to the handler
 * given at construction. Other threads reach the client through locked, which holds the poll's
 * lock during the call.
 */
#include "LibraryCore/Sync/AvahiClientThread.h"

#include <avahi-common/error.h>

#include "LibraryCore/Sync/LanClient/LANClientError.h"

namespace kavro {

AvahiClientThread::AvahiClientThread(StateHandler onState) : m_onState(std::move(onState))
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        throw Error(QStringLiteral("Avahi could not start its event thread."));
    int error = 0;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), &AvahiClientThread::clientCallback, this, &error);
    if (!m_client) {
        // A throwing constructor never runs the destructor, so each failure path frees what was
        // already made.
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        throw LANNetworkError::avahi(error);
    }
    if (avahi_threaded_poll_start(m_poll) < 0) {
        avahi_client_free(m_client);
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        throw Error(QStringLiteral("Avahi could not start its event thread."));
    }
}

AvahiClientThread::~AvahiClientThread()
{
    if (!m_poll)
        return;
    // Stopping first ends the callbacks; the client goes before the poll it is attached to.
    avahi_threaded_poll_stop(m_poll);
    avahi_client_free(m_client);
    avahi_threaded_poll_free(m_poll);
}

// Not for use inside Avahi callbacks: the event thread already holds this lock there.
void AvahiClientThread::locked(const std::function<void(AvahiClient*)>& call)
{
    avahi_threaded_poll_lock(m_poll);
    call(m_client);
    avahi_threaded_poll_unlock(m_poll);
}

void AvahiClientThread::clientCallback(AvahiClient* client, AvahiClientState state, void* self)
{
    // Avahi may call this from within avahi_client_new, before m_client is assigned, so the
    // handler gets the callback's own client pointer.
    static_cast<AvahiClientThread*>(self)->m_onState(client, state);
}

} // namespace kavro
