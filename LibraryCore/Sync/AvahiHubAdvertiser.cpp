/*
 * Publishes a network service through Avahi and reports the outcome as Qt signals on the
 * advertiser's own thread. publish() stores the name and port in Group and tries to add the
 * service at once; if the client isn't running yet, the client's state callback adds it later from
 * the same fields. The entry group's callback then reports success or failure, or picks another
 * name and adds again. Group is shared by both threads, so publish() and withdraw() touch its
 * fields inside locked().
 */
#include "LibraryCore/Sync/AvahiHubAdvertiser.h"

#include <QPointer>

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include "LibraryCore/Sync/AvahiClientThread.h"
#include "LibraryCore/Sync/LANPairMessages.h"

namespace kavro {

namespace {

// The size check comes first, so an empty or one-letter reason passes through unchanged.
QString discoveryOff(QString reason)
{
    // Avahi's words ("Daemon not running") sit inside the sentence: lower-case their first letter,
    // unless it starts a capitalised word such as "DNS".
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        reason[0] = reason.at(0).toLower();
    return QStringLiteral("Network discovery is off, so phones can’t find this computer on the network (%1).").arg(reason);
}

} // namespace

// What is announced; every member is read and written on the poll thread or under its lock.
struct AvahiHubAdvertiser::Group {
    AvahiHubAdvertiser* owner = nullptr;
    AvahiEntryGroup* entries = nullptr;
    QByteArray name;
    quint16 port = 0;
    // Remembers the request across client states: add() does nothing while it is false, so a
    // daemon that comes back can't revive a withdrawn service.
    bool wanted = false;

    // Reports to the owner's thread; dropped once the owner is gone.
    void report(std::function<void(AvahiHubAdvertiser&)> event)
    {
        // Queued even when called on the owner's thread, so a slot never runs under the poll's
        // lock or inside publish().
        QMetaObject::invokeMethod(
            owner, [owner = QPointer(owner), event = std::move(event)] {
                if (owner)
                    event(*owner);
            },
            Qt::QueuedConnection);
    }

    void failed(const QString& reason)
    {
        report([message = discoveryOff(reason)](AvahiHubAdvertiser& advertiser) { Q_EMIT advertiser.failed(message); });
    }

    // Overwrites name, so a second collision continues from the last try: "Hub" becomes "Hub #2",
    // then "Hub #3". Avahi allocates the string, hence the copy before avahi_free.
    void takeAlternativeName()
    {
        char* alternative = avahi_alternative_service_name(name.constData());
        name = QByteArray(alternative);
        avahi_free(alternative);
    }

    static void groupCallback(AvahiEntryGroup*, AvahiEntryGroupState state, void* self)
    {
        auto& group = *static_cast<Group*>(self);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            // The name is copied here, on the poll thread, because a later collision or publish()
            // may change it before the queued event runs.
            group.report([name = QString::fromUtf8(group.name)](AvahiHubAdvertiser& advertiser) { Q_EMIT advertiser.established(name); });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            group.takeAlternativeName();
            group.add(avahi_entry_group_get_client(group.entries));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            group.failed(QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group.entries)))));
            break;
        default:
            break;
        }
    }

    // (Re)adds the service under the current name; a name already taken locally moves on at once.
    void add(AvahiClient* client)
    {
        // Returning silently loses nothing: clientState() calls add() again once the client is
        // running.
        if (!wanted || !client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING)
            return;
        if (!entries)
            entries = avahi_entry_group_new(client, &Group::groupCallback, this);
        if (!entries)
            return failed(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
        // The group is reused, so its former entry must go first, or a second publish() would add
        // to the old name and port.
        avahi_entry_group_reset(entries);
        const QByteArray type = KavroLANHubBonjour::serviceType.toLatin1();
        for (int attempt = 0; attempt < 32; ++attempt) {
            const int result = avahi_entry_group_add_service(entries, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                             name.constData(), type.constData(), nullptr, nullptr, port, nullptr);
            // This collision is with a service on this machine and shows at once; one with another
            // host arrives after the commit, in groupCallback().
            if (result == AVAHI_ERR_COLLISION) {
                takeAlternativeName();
                continue;
            }
            if (result < 0)
                return failed(QString::fromUtf8(avahi_strerror(result)));
            // A successful commit only starts the registration, so nothing is reported until the
            // group's callback says established.
            if (const int committed = avahi_entry_group_commit(entries); committed < 0)
                return failed(QString::fromUtf8(avahi_strerror(committed)));
            return;
        }
        failed(QStringLiteral("no free service name"));
    }

    void clientState(AvahiClient* client, AvahiClientState state)
    {
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            add(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The entries are dropped while the daemon settles its host name; wanted stays set, so
            // the next running state adds them again.
            if (entries)
                avahi_entry_group_reset(entries);
            break;
        case AVAHI_CLIENT_FAILURE:
            failed(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
            break;
        default:
            break;
        }
    }
};

AvahiHubAdvertiser::AvahiHubAdvertiser(QObject* parent) : HubAdvertiser(parent), m_group(std::make_unique<Group>())
{
    m_group->owner = this;
}

// Members are destroyed in reverse order of declaration, which would free m_group before m_thread
// without this explicit reset.
AvahiHubAdvertiser::~AvahiHubAdvertiser()
{
    // The poll thread stops before the group it calls back into goes.
    m_thread.reset();
}

void AvahiHubAdvertiser::publish(const QString& name, quint16 port)
{
    if (!m_thread) {
        try {
            // The handler may run inside this constructor; on a first publish() wanted is still
            // false then, so the service is added by the locked call below.
            m_thread = std::make_unique<AvahiClientThread>(
                [group = m_group.get()](AvahiClient* client, AvahiClientState state) { group->clientState(client, state); });
        } catch (const Error& error) {
            // m_thread stays null after a failure, so the next publish() tries to make the client
            // again.
            m_group->failed(error.description());
            return;
        }
    }
    m_thread->locked([&](AvahiClient* client) {
        m_group->name = name.toUtf8();
        m_group->port = port;
        m_group->wanted = true;
        m_group->add(client);
    });
}

void AvahiHubAdvertiser::withdraw()
{
    if (!m_thread)
        return;
    // The client and the empty group are kept, for a later publish() to reuse.
    m_thread->locked([&](AvahiClient*) {
        m_group->wanted = false;
        if (m_group->entries)
            avahi_entry_group_reset(m_group->entries);
    });
}

} // namespace kavro
