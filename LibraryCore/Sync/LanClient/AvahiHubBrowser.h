// The system's hub browser: an Avahi service browser for "_kavro-hub._tcp" on its own client and
// threaded poll (AvahiClientThread), resolving each announcement to an address and a port. What
// Avahi reports arrives on the poll thread and is queued to this object's thread; results come
// whole after each resolved or removed announcement. No daemon: failed() with Avahi's error.
#pragma once

#include <memory>

#include "LibraryCore/Sync/LanClient/HubBrowser.h"

namespace kavro {

class AvahiClientThread;

class AvahiHubBrowser final : public HubBrowser {
    Q_OBJECT
public:
    explicit AvahiHubBrowser(QObject* parent = nullptr);
    ~AvahiHubBrowser() override;

    void start() override;

private:
    struct Browse;
    std::unique_ptr<Browse> m_browse; // touched on the poll thread or under its lock only
    std::unique_ptr<AvahiClientThread> m_thread;
};

} // namespace kavro
