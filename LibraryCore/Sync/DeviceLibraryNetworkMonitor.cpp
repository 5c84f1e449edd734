/*
 * Passes each path a source reports through classify into the published kind, from start, which
 * makes and connects the source, until stop, which destroys it.
 */
#include "LibraryCore/Sync/DeviceLibraryNetworkMonitor.h"

namespace kavro {

DeviceLibraryNetworkMonitor::DeviceLibraryNetworkMonitor(SourceFactory sourceFactory, QObject* parent)
    : QObject(parent), m_sourceFactory(std::move(sourceFactory))
{
    if (!m_sourceFactory)
        m_sourceFactory = [] { return std::make_unique<SystemNetworkPathSource>(); };
}

DeviceLibraryNetworkMonitor::~DeviceLibraryNetworkMonitor() = default;

DeviceLibraryNetworkKind DeviceLibraryNetworkMonitor::classify(const NetworkPath& path)
{
    if (!path.isSatisfied)
        return DeviceLibraryNetworkKind::unavailable;
    // Tested ahead of the cost flags, so Wi-Fi marked expensive still counts as localLAN.
    if (path.usesWifi || path.usesWiredEthernet)
        return DeviceLibraryNetworkKind::localLAN;
    if (path.usesCellular || path.isExpensive || path.isConstrained)
        return DeviceLibraryNetworkKind::constrained;
    return DeviceLibraryNetworkKind::localLAN;
}

void DeviceLibraryNetworkMonitor::start()
{
    if (m_source)
        return;
    m_source = m_sourceFactory();
    // Connected before the source starts, so a path reported during its start is not lost.
    connect(m_source.get(), &NetworkPathSource::pathChanged, this, [this](const NetworkPath& path) { setKind(classify(path)); });
    m_source->start();
}

void DeviceLibraryNetworkMonitor::stop()
{
    m_source.reset();
    setKind(DeviceLibraryNetworkKind::unavailable);
}

} // namespace kavro
