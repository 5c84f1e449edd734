/*
 * Browses for hubs through Avahi and hands the outcome to the owner's thread. Once the client
 * runs, clientState opens one service browser; each new announcement gets a resolver, and each
 * address found goes into the resolved map. That map belongs to the Avahi callbacks. The owner
 * sees only copies of it, sent through report() as queued calls, so the callbacks never emit a
 * signal directly.
 */
#include "LibraryCore/Sync/LanClient/AvahiHubBrowser.h"

#include <map>
#include <tuple>
#include <QPointer>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include "LibraryCore/Sync/AvahiClientThread.h"
#include "LibraryCore/Sync/LANPairMessages.h"

namespace kavro {

// A hub seen on two interfaces, or over both IPv4 and IPv6, has an entry for each. Losing one
// announcement therefore leaves the others, and a result list may hold the same name more than
// once.
struct AvahiHubBrowser::Browse {
    using Key = std::tuple<AvahiIfIndex, AvahiProtocol, QByteArray>;

    QPointer<AvahiHubBrowser> owner;
    AvahiServiceBrowser* browser = nullptr;
    std::map<Key, HubBrowseResult> resolved;

    void report(std::function<void(AvahiHubBrowser&)> event)
    {
        // The event runs later on the owner's thread, so it must capture values and not references
        // into this struct. The pointer is tested again on delivery, as the owner may be gone by
        // then.
        QMetaObject::invokeMethod(
            owner.data(), [owner = owner, event = std::move(event)] {
                if (owner)
                    event(*owner);
            },
            Qt::QueuedConnection);
    }

    void failed(int code)
    {
        report([error = LANNetworkError::avahi(code)](AvahiHubBrowser& self) { Q_EMIT self.failed(error); });
    }

    void results()
    {
        QList<HubBrowseResult> all;
        for (const auto& [key, result] : resolved)
            all.append(result);
        report([all](AvahiHubBrowser& self) { Q_EMIT self.resultsChanged(all); });
    }

    void clientState(AvahiClient* client, AvahiClientState state)
    {
        if (state == AVAHI_CLIENT_FAILURE) {
            failed(avahi_client_errno(client));
            return;
        }
        // The client can enter the running state again, for example after a host name collision;
        // the browser test keeps that from opening a second one.
        if (state != AVAHI_CLIENT_S_RUNNING || browser)
            return;
        const QByteArray type = KavroLANHubBonjour::serviceType.toUtf8();
        browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(), nullptr, AvahiLookupFlags(0),
                                            &Browse::browseCallback, this);
        if (!browser) {
            failed(avahi_client_errno(client));
            return;
        }
        report([](AvahiHubBrowser& self) { Q_EMIT self.ready(); });
    }

    static void browseCallback(AvahiServiceBrowser* source, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                               const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self)
    {
        auto& browse = *static_cast<Browse*>(self);
        AvahiClient* client = avahi_service_browser_get_client(source);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            // The resolver frees itself in its callback; the client frees any still open.
            if (!avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                            &Browse::resolveCallback, self))
                browse.failed(avahi_client_errno(client));
            break;
        case AVAHI_BROWSER_REMOVE:
            // An announcement that was never resolved has no entry, so its removal reports
            // nothing.
            if (browse.resolved.erase({interface, protocol, QByteArray(name)}) > 0)
                browse.results();
            break;
        case AVAHI_BROWSER_FAILURE:
            browse.failed(avahi_client_errno(client));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            // Sent even when the map is empty, which is how the owner learns that no hub was
            // found. Resolvers may still be at work; each one that finds an address reports again.
            browse.results();
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    static void resolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
                                const char* name, const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
                                AvahiStringList*, AvahiLookupResultFlags, void* self)
    {
        auto& browse = *static_cast<Browse*>(self);
        // A failed resolve leaves the map as it was and emits no error; the resolver is freed
        // either way.
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            browse.resolved[{interface, protocol, QByteArray(name)}] = HubBrowseResult{QString::fromUtf8(name), {QString::fromLatin1(text), port}};
            browse.results();
        }
        avahi_service_resolver_free(resolver);
    }
};

AvahiHubBrowser::AvahiHubBrowser(QObject* parent) : HubBrowser(parent), m_browse(std::make_unique<Browse>())
{
    m_browse->owner = this;
}

AvahiHubBrowser::~AvahiHubBrowser()
{
    // The callbacks hold a bare pointer to m_browse, so the thread must end while m_browse still
    // exists.
    m_thread.reset(); // stops the poll and frees the client with its browser and resolvers
}

void AvahiHubBrowser::start()
{
    if (m_thread)
        return;
    try {
        // If this throws, m_thread stays null and a later start() tries again. Once it is set,
        // further calls do nothing.
        m_thread = std::make_unique<AvahiClientThread>(
            [browse = m_browse.get()](AvahiClient* client, AvahiClientState state) { browse->clientState(client, state); });
    } catch (const LANNetworkError& error) {
        QMetaObject::invokeMethod(this, [this, error] { Q_EMIT failed(error); }, Qt::QueuedConnection);
    } catch (const std::exception&) {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(LANNetworkError::avahi(AVAHI_ERR_NO_DAEMON)); }, Qt::QueuedConnection);
    }
}

} // namespace kavro
