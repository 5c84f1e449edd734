// How the phone finds hubs: a browse for "_kavro-hub._tcp" whose results come resolved to an
// address and a port. A seam: the system's is AvahiHubBrowser; tests and the command-line client
// report fixed results. Main-thread QObjects; every event arrives through the signals on the main
// thread, never from inside start(). Destroying a browser ends its browse.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "LibraryCore/Sync/LanClient/LANClientError.h"

namespace kavro {

// Where a hub listens: an address (or host name) and a port.
struct LANHubEndpoint {
    QString host;
    quint16 port = 0;

    QString text() const { return host + u':' + QString::number(port); }
    // "HOST:PORT" (a port of 1 to 65535); none otherwise.
    static std::optional<LANHubEndpoint> fromText(const QString& text);

    friend bool operator==(const LANHubEndpoint&, const LANHubEndpoint&) = default;
};

struct HubBrowseResult {
    QString name; // the announced instance name
    LANHubEndpoint endpoint;

    friend bool operator==(const HubBrowseResult&, const HubBrowseResult&) = default;
};

class HubBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;

Q_SIGNALS:
    void ready();
    void failed(const kavro::LANNetworkError& error);
    // The whole current set, after each change.
    void resultsChanged(const QList<kavro::HubBrowseResult>& results);
};

// Reports the same results once started: a hub reached at an endpoint given by hand (Avahi leaves
// loopback out), or a test's hubs. setResults changes them as a browse would.
class FixedHubBrowser final : public HubBrowser {
    Q_OBJECT
public:
    explicit FixedHubBrowser(QList<HubBrowseResult> results, QObject* parent = nullptr);
    void start() override;
    void setResults(const QList<HubBrowseResult>& results);

private:
    QList<HubBrowseResult> m_results;
    bool m_started = false;
};

} // namespace kavro
