/*
 * Keeps the last reported set of toolbar owners and logs it when a debug variable asks for that.
 * setEphemeralOwners() replaces the set and takes a sorted snapshot under a mutex, then writes the
 * text from lines() once the lock is released.
 */
#include "KavroApp/Support/BrowseToolbarBridgeProbe.h"

#include "LibraryCore/Support/KavroPerf.h"

#include <algorithm>
#include <mutex>

namespace kavro::BrowseToolbarBridgeProbe {
namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

QSet<QString>& ephemeralOwners()
{
    static QSet<QString> owners;
    return owners;
}

QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    // The order of a QSet can differ from one process to the next; sorting keeps traces
    // comparable.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

bool isEnabled()
{
    for (const char* name : {"KAVRO_SECTION_SWITCH_BENCH", "KAVRO_PERF_STDERR", "KAVRO_TOOLBAR_BRIDGE_DEBUG"})
        if (qEnvironmentVariable(name) == u"1")
            return true;
    return false;
}

QStringList lines(const QString& kind, const QSet<QString>& owners, const QStringList& snapshot)
{
    const QString all = snapshot.join(u',');
    QStringList out{QStringLiteral("toolbar.bridgeOwners kind=") + kind + QStringLiteral(" set=[") + sorted(owners).join(u',')
                    + QStringLiteral("] all=[") + all + QStringLiteral("] count=") + QString::number(snapshot.size())};
    // Owners albums and artists give count=2 and this second line with owners=[albums,artists];
    // one owner or none gives the first line alone.
    if (snapshot.size() > 1)
        out.append(QStringLiteral("toolbar.bridgeOwners DUPLICATE count=") + QString::number(snapshot.size()) + QStringLiteral(" owners=[")
                   + all + u']');
    return out;
}

void setEphemeralOwners(const QSet<QString>& owners)
{
    if (!isEnabled())
        return;
    QStringList snapshot;
    {
        const std::lock_guard guard(lock());
        ephemeralOwners() = owners;
        snapshot = sorted(ephemeralOwners());
    }
    for (const QString& line : lines(QStringLiteral("ephemeral"), owners, snapshot))
        KavroPerf::info(line);
}

} // namespace kavro::BrowseToolbarBridgeProbe
