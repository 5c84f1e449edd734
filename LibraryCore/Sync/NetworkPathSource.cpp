/*
 * Reports the system's network as NetworkPath values, each built afresh from the current state of
 * QNetworkInformation. start() ties three change signals to report() and queues a first report;
 * since report() reads everything again, it need not know which signal fired. Without a backend
 * nothing is connected, and only the queued report comes.
 */
#include "LibraryCore/Sync/NetworkPathSource.h"

#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QTimer>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcDeviceLibraryNetwork, "kavro.sync")

// Loads the backend once per process; false when there is none.
bool backendLoaded()
{
    // The static keeps a failure too: a backend that did not load is not tried again.
    static const bool loaded = [] {
        const bool ok = QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend();
        if (!ok)
            qCInfo(lcDeviceLibraryNetwork) << "No network information backend: the network counts as a usable local one.";
        return ok;
    }();
    return loaded;
}

} // namespace

void SystemNetworkPathSource::start()
{
    if (backendLoaded()) {
        QNetworkInformation* info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemNetworkPathSource::report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemNetworkPathSource::report);
        connect(info, &QNetworkInformation::isMeteredChanged, this, &SystemNetworkPathSource::report);
    }
    // Runs from the event loop, so a listener may still connect right after start() returns.
    QTimer::singleShot(0, this, &SystemNetworkPathSource::report);
}

void SystemNetworkPathSource::report()
{
    NetworkPath path;
    path.isSatisfied = true;
    if (const QNetworkInformation* info = backendLoaded() ? QNetworkInformation::instance() : nullptr) {
        using Reachability = QNetworkInformation::Reachability;
        using Medium = QNetworkInformation::TransportMedium;
        // Unknown reachability is taken as usable: the backend cannot tell, so the medium decides.
        path.isSatisfied = info->reachability() != Reachability::Disconnected;
        // At most one of the three is true; another or unknown medium leaves them all false.
        path.usesWifi = info->transportMedium() == Medium::WiFi;
        path.usesWiredEthernet = info->transportMedium() == Medium::Ethernet;
        path.usesCellular = info->transportMedium() == Medium::Cellular;
        path.isExpensive = info->isMetered();
    }
    Q_EMIT pathChanged(path);
}

} // namespace kavro
