// Software updates. Updates are offered only from an application bundle with an update feed, which
// this platform's builds never are: the updater stays uninstalled and "Check for Updates…" hidden.
// Main thread.
#pragma once

#include <QString>

class QObject;

namespace kavro::KavroSoftwareUpdater {

// Whether a build may offer updates: not the support build, run from a path ending in ".app", with
// an update feed.
bool isAvailableFor(bool isSupportBuild, const QString& bundlePath, bool hasFeed);
bool isAvailable();
// Installs the updater when isAvailable(); silent either way.
void install(QObject* delegate);
// Asks the installed updater to check; nothing when none is installed.
void checkForUpdates();

} // namespace kavro::KavroSoftwareUpdater
