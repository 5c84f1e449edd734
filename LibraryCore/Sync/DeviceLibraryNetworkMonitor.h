// The phone side's view of its network for device-library sync: the current path classified as a
// local network, a constrained one, or none, published as observable state. A main-thread QObject;
// the sync client owns one, started when it is made and kept running.
#pragma once

#include <functional>
#include <memory>
#include <QObject>

#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Sync/NetworkPathSource.h"

namespace kavro {

enum class DeviceLibraryNetworkKind {
    localLAN,    // a usable path over Wi-Fi or Ethernet, or any usable one neither expensive nor constrained
    constrained, // cellular, expensive or constrained
    unavailable, // no usable path, or the monitor is not running
};

class DeviceLibraryNetworkMonitor : public QObject {
    Q_OBJECT
    KAVRO_OBSERVABLE(DeviceLibraryNetworkKind, kind, setKind, private, DeviceLibraryNetworkKind::unavailable)
public:
    using SourceFactory = std::function<std::unique_ptr<NetworkPathSource>()>;

    // A stopped monitor; each start makes a fresh source (the system's by default).
    explicit DeviceLibraryNetworkMonitor(SourceFactory sourceFactory = {}, QObject* parent = nullptr);
    ~DeviceLibraryNetworkMonitor() override;

    // Starts following the path; the kind stays unavailable until the source's first path.
    // Nothing happens when already started.
    void start();
    // Drops the source (a path it would still report is never applied) and reads unavailable.
    void stop();
    bool isStarted() const noexcept { return m_source != nullptr; }

    // First match wins: no usable path, unavailable; Wi-Fi or Ethernet, localLAN; cellular,
    // expensive or constrained, constrained; anything else, localLAN.
    static DeviceLibraryNetworkKind classify(const NetworkPath& path);

private:
    SourceFactory m_sourceFactory;
    std::unique_ptr<NetworkPathSource> m_source;
};

} // namespace kavro
