#include "KavroApp/Shell/KavroSoftwareUpdater.h"

#include "LibraryCore/Support/KavroAppStorage.h"

#include <QCoreApplication>

namespace kavro::KavroSoftwareUpdater {

bool isAvailableFor(bool isSupportBuild, const QString& bundlePath, bool hasFeed)
{
    return !isSupportBuild && bundlePath.endsWith(QLatin1String(".app")) && hasFeed;
}

bool isAvailable()
{
    // No update framework and no feed exist for this platform's builds.
    return isAvailableFor(KavroAppStorage::isSupportApp(), QCoreApplication::applicationDirPath(), false);
}

void install(QObject*)
{
    if (!isAvailable())
        return;
}

void checkForUpdates() {}

} // namespace kavro::KavroSoftwareUpdater
