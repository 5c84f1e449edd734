// Where the device's network path comes from: a seam, so the classification and the monitor can be
// driven by a fake. The system source sits over QNetworkInformation. Main-thread QObjects.
#pragma once

#include <QObject>

namespace kavro {

// The facts of one path that the classification reads.
struct NetworkPath {
    bool isSatisfied = false; // a usable path exists
    bool usesWifi = false;
    bool usesWiredEthernet = false;
    bool usesCellular = false;
    bool isExpensive = false; // metered
    bool isConstrained = false;

    friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

class NetworkPathSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Begins reporting: the first path comes later, through pathChanged, never from inside start().
    virtual void start() = 0;

Q_SIGNALS:
    void pathChanged(const kavro::NetworkPath& path);
};

// The system's path from Qt's network information backend. With no backend (no NetworkManager, no
// GLib monitor) it reports a usable path of no known medium, and says so once in the log.
class SystemNetworkPathSource final : public NetworkPathSource {
    Q_OBJECT
public:
    using NetworkPathSource::NetworkPathSource;
    void start() override;

private:
    void report();
};

} // namespace kavro
