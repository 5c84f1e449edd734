/*
 * Times browse surfaces against the latest section selection, using one process-wide State.
 * markSectionSelected opens a measurement and forgets the section's old samples; markContentReady
 * filters each report, computes its delays, stores the sample and emits the lines. Outside the
 * support app both return before touching the state.
 */
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/SidebarDiagnostics.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <QHash>
#include <QStringList>

namespace kavro::BrowseSurfaceReadyProbe {

namespace {

// The two pending fields are set and cleared together. lastSelectUptime outlives them, so
// sub-surfaces can still be timed once the root has reported.
struct State {
    std::optional<QString> pendingSection;
    std::optional<double> pendingSinceUptime;
    std::optional<double> lastSelectUptime;
    std::optional<ReadySample> lastReady;
    QHash<QString, ReadySample> lastReadyBySurface;
    double (*uptime)() = nullptr;
};

State& state()
{
    static State s;
    return s;
}

double now() { return state().uptime ? state().uptime() : KavroSupportLog::systemUptimeSeconds(); }

void clearReady(const QString& root)
{
    QHash<QString, ReadySample>& samples = state().lastReadyBySurface;
    samples.remove(root);
    // The dot limits the match to sub-surfaces: clearing "Albums" drops "Albums.shell" but would
    // keep "AlbumsOther". keys() returns a separate list, so removing inside the loop is fine.
    const QString prefix = root + u'.';
    for (const QString& key : samples.keys())
        if (key.startsWith(prefix))
            samples.remove(key);
}

void emitLine(const QString& kind, const QString& message)
{
    QString line = QStringLiteral("t=") + LiveDebugEvents::fixed(now(), 3) + u' ' + kind;
    if (!message.isEmpty())
        line += u' ' + message;
    if (KavroAppStorage::isSupportApp())
        KavroSupportLog::log(u"BrowseReady", line);
}

} // namespace

void markSectionSelected(const QString& section)
{
    if (!KavroAppStorage::isSupportApp())
        return;
    State& s = state();
    const double t = now();
    s.pendingSection = section;
    s.pendingSinceUptime = s.lastSelectUptime = t;
    s.lastReady.reset();
    clearReady(section);
}

void markContentReady(const QString& surface, const QString& detail)
{
    if (!KavroAppStorage::isSupportApp())
        return;
    State& s = state();
    const double t = now();
    const bool isSubSurface = surface.contains(u'.');
    const QStringList pieces = surface.split(u'.', Qt::SkipEmptyParts);
    const std::optional<QString> root = pieces.isEmpty() ? std::nullopt : std::optional(pieces.first());
    // A root report counts only while its own section is pending. Since acceptance clears the
    // pending section, a repeated report is ignored until the next selection.
    if (!isSubSurface) {
        if (!s.pendingSection || *s.pendingSection != surface)
            return;
    } else if (s.pendingSection && root != s.pendingSection && !surface.startsWith(*s.pendingSection + u'.')) {
        // With "Albums" pending, "Songs.list" stops here and "Albums.shell" goes on. The prefix
        // test also admits a pending name that itself contains a dot, which the first piece alone
        // could not match.
        return;
    }
    // Select at 10.000 s, root ready at 10.120 and sub-surface at 10.200 give 120 ms and 200 ms:
    // both bases hold the same instant. With no selection yet there is nothing to measure from.
    const std::optional<double> base = s.pendingSinceUptime ? s.pendingSinceUptime : s.lastSelectUptime;
    if (!base)
        return;
    if (!isSubSurface) {
        s.pendingSection.reset();
        s.pendingSinceUptime.reset();
    }
    ReadySample sample{surface, (t - *base) * 1000, std::nullopt, detail};
    if (const auto click = SidebarNavigationLiveDebug::lastClickUptime())
        sample.sinceClickMs = (now() - *click) * 1000;
    s.lastReady = sample;
    s.lastReadyBySurface.insert(surface, sample);

    QStringList tokens{QStringLiteral("surface=") + surface, QStringLiteral("sinceSelectMs=") + LiveDebugEvents::fixed(sample.sinceSelectMs)};
    if (sample.sinceClickMs)
        tokens.append(QStringLiteral("sinceClickMs=") + LiveDebugEvents::fixed(*sample.sinceClickMs));
    if (!detail.isEmpty())
        tokens.append(detail);
    const QString message = tokens.join(u' ');
    emitLine(QStringLiteral("contentReady"), message);
    KavroPerf::info(QStringLiteral("browse.contentReady ") + message);
}

std::optional<ReadySample> lastReady() { return state().lastReady; }

std::optional<ReadySample> lastReady(const QString& surface)
{
    const auto it = state().lastReadyBySurface.constFind(surface);
    return it == state().lastReadyBySurface.cend() ? std::nullopt : std::optional(*it);
}

void resetForTesting(double (*uptime)())
{
    // Replacing the whole state also clears the uptime function, so the new one must be set
    // afterwards.
    state() = State{};
    state().uptime = uptime;
}

} // namespace kavro::BrowseSurfaceReadyProbe
