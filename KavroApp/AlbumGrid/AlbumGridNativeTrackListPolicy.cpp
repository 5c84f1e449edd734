/*
 * Reads the environment switch for the native track table and keeps the single installed factory
 * that builds it.
 */
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackListPolicy.h"

#include <QByteArray>

namespace kavro::AlbumGridNativeTrackListPolicy {

namespace {

HostFactory& factorySlot()
{
    // Constructed on first use, so it exists however early a factory is installed.
    static HostFactory factory;
    return factory;
}

} // namespace

bool enablesNativeTable(const QByteArray& environmentValue) { return environmentValue == "1"; }

bool usesNativeTable() { return enablesNativeTable(qgetenv(kEnvironmentKey)); }

void setHostFactory(HostFactory factory) { factorySlot() = std::move(factory); }

const HostFactory& hostFactory() { return factorySlot(); }

} // namespace kavro::AlbumGridNativeTrackListPolicy
