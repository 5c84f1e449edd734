// Announces the hub through the Avahi daemon: an Avahi client on its own threaded poll (the
// phone-side browser can share AvahiClientThread), an entry group holding "_kavro-hub._tcp" under
// the hub's name with no TXT record. A name taken on the network moves to Avahi's alternative
// name. Everything Avahi reports arrives on the poll thread and is queued to this object's thread
// (the main thread); with no daemon it reports failed() and the hub serves undiscovered.
#pragma once

#include <memory>
#include <QByteArray>

#include "LibraryCore/Sync/HubListener.h"

namespace kavro {

class AvahiClientThread;

class AvahiHubAdvertiser final : public HubAdvertiser {
    Q_OBJECT
public:
    explicit AvahiHubAdvertiser(QObject* parent = nullptr);
    ~AvahiHubAdvertiser() override;

    void publish(const QString& name, quint16 port) override;
    void withdraw() override;

private:
    struct Group;
    std::unique_ptr<AvahiClientThread> m_thread;
    std::unique_ptr<Group> m_group; // touched under the poll's lock only
};

} // namespace kavro
