/*
 * Logs playback commands, track changes and equalizer routing switches with their timing, and
 * counts them for the stress summary. Commands enter through recordInteraction(), which classifies
 * and logs them and, for a track switch, opens a watch that noteTrackDidChange() closes.
 * noteEQRoutingMutation() is called in pairs, before and after a routing switch, and opens and
 * closes a watch of its own. runLiveStressCheck() drives the engine, whose reports come back
 * through recordInteraction() into the same counters. All of them share one State behind a mutex,
 * which is held only for short reads and updates; logging and watch calls are made outside it.
 */
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroSupport/PlaybackSupportDiagnostics.h"

#include "KavroSupport/AlbumGridSupportDiagnostics.h"
#include "KavroSupport/SupportBrowseStressReport.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <algorithm>
#include <mutex>

namespace kavro::PlaybackSupportDiagnostics {

namespace {

// The times are seconds from now() and are empty when there is nothing to measure from. A watch
// number of 0 means that none is open.
struct State {
    std::mutex lock;
    Counters counters;
    std::optional<double> lastInteractionAt;
    std::optional<double> eqMutationStartedAt;
    quint64 eqMutationWatch = 0;
    quint64 trackSwitchWatch = 0;
};

// Built on first use, so hooks that fire early find it ready.
State& state()
{
    static State s;
    return s;
}

bool active() { return KavroAppStorage::isSupportApp(); }
// Uses the grid diagnostics' clock, so playback and grid timings share one time base. Differences
// are in seconds and are multiplied by 1000 for the log.
double now() { return AlbumGridSupportDiagnostics::clock().monotonicSeconds(); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Changes the counters in place, so the caller must hold the state's lock. Names that fit no
// branch are logged by the caller but not counted.
void classify(Counters& c, const QString& name, const QMap<QString, QString>& details)
{
    // The names are compared whole, so "playback.advanceToNext.suppressed" does not count as
    // accepted here; it falls to the next branch and raises suppressedTransport.
    if (name == u"playback.advanceToNext" || name == u"playback.skipToPrevious") {
        ++c.acceptedTransport;
    } else if (name.endsWith(u".suppressed")) {
        if (name.contains(u"advanceToNext") || name.contains(u"skipToPrevious"))
            ++c.suppressedTransport;
        else if (name.contains(u"insertNext") || name.contains(u"appendToQueue"))
            ++c.suppressedQueue;
    } else if (name == u"playback.playAlbumTracks") {
        // A missing path gives an empty string and raises neither counter.
        const QString path = details.value(QStringLiteral("path"));
        if (path == u"jump")
            ++c.jumpPath;
        else if (path == u"replace")
            ++c.replacePath;
    }
}

// Tells which commands open a track-switch watch. The path decides: playAlbumTracks with "jump" is
// counted by classify() but opens no watch, while "replace" does both.
bool isTrackSwitchRequest(const QString& name, const QMap<QString, QString>& details)
{
    const QString path = details.value(QStringLiteral("path"));
    return (name == u"playback.playAlbumTracks" && path == u"replace") || (name == u"playback.jumpToQueueIndex" && path == u"reload");
}

// Shared by the stress run's end line and the diagnostic export, so the figures read the same in
// both.
QString countersText(const Counters& c)
{
    return QStringLiteral("transportAccepted=%1 transportSuppressed=%2 queueSuppressed=%3 albumJump=%4 albumReplace=%5")
        .arg(c.acceptedTransport)
        .arg(c.suppressedTransport)
        .arg(c.suppressedQueue)
        .arg(c.jumpPath)
        .arg(c.replacePath);
}

// Returns -1 when there is no current track, so the log field always holds a number.
qint64 currentTrackId(const PlaybackEngine& playback)
{
    const std::optional<Track>& track = playback.currentTrack();
    return track ? track->id : -1;
}

} // namespace

// Depends on its arguments alone and takes no lock. For a first command "playback.playAlbumTracks"
// with path "jump" there is no delta, and the line reads "event=playback.playAlbumTracks
// path=jump".
QString interactionLine(const QString& name, std::optional<double> deltaMs, const QMap<QString, QString>& details)
{
    QStringList parts{QStringLiteral("event=") + name};
    if (deltaMs)
        parts.append(QStringLiteral("deltaMs=") + LiveDebugEvents::fixed(*deltaMs));
    for (auto field = details.cbegin(); field != details.cend(); ++field) // QMap: ascending keys
        parts.append(field.key() + u'=' + field.value());
    // Repeats the name's suffix as a separate word at the end of the line, the word the written
    // instructions tell the tester to look for.
    if (name.endsWith(u".suppressed"))
        parts.append(QStringLiteral("SUPPRESSED"));
    return parts.join(u' ');
}

void recordInteraction(const QString& name, const QMap<QString, QString>& details)
{
    if (!active())
        return;
    State& s = state();
    const double at = now();
    std::optional<double> delta;
    {
        std::lock_guard guard(s.lock);
        // The delta runs from the previous command of any name, as all share one timestamp. With
        // calls at 12.0 s and 12.5 s the second gets 500 ms; the very first gets none.
        if (s.lastInteractionAt)
            delta = (at - *s.lastInteractionAt) * 1000;
        s.lastInteractionAt = at;
        classify(s.counters, name, details);
    }
    const QString line = interactionLine(name, delta, details);
    KavroSupportLog::log(u"Playback", line);
    if (!isTrackSwitchRequest(name, details))
        return;
    quint64 previous = 0;
    {
        std::lock_guard guard(s.lock);
        // Takes the number and clears it in one step under the lock, so no other caller can end
        // the same watch. A second switch request before the track has changed thus closes the
        // first one's watch and opens its own.
        previous = std::exchange(s.trackSwitchWatch, 0);
    }
    AlbumGridSupportDiagnostics::endWatch(previous);
    const quint64 watch = AlbumGridSupportDiagnostics::beginWatch(QStringLiteral("playback.trackSwitch"), line).id;
    std::lock_guard guard(s.lock);
    s.trackSwitchWatch = watch;
}

void noteTrackDidChange(std::optional<qint64> trackId, bool eqRoutingActive)
{
    if (!active())
        return;
    State& s = state();
    quint64 watch = 0;
    {
        std::lock_guard guard(s.lock);
        // Whatever caused the change, an open switch watch ends here; without a request before it
        // the number is 0.
        watch = std::exchange(s.trackSwitchWatch, 0);
    }
    AlbumGridSupportDiagnostics::endWatch(watch);
    KavroSupportLog::log(u"Playback", QStringLiteral("trackChange trackId=") + (trackId ? QString::number(*trackId) : QStringLiteral("nil"))
                                          + QStringLiteral(" eqRouting=") + flag(eqRoutingActive));
}

// willBegin true opens a switch and false closes it. The start time and the watch are kept in the
// state between the two calls.
void noteEQRoutingMutation(bool willBegin)
{
    if (!active())
        return;
    State& s = state();
    if (willBegin) {
        quint64 stale = 0;
        {
            std::lock_guard guard(s.lock);
            s.eqMutationStartedAt = now();
            stale = std::exchange(s.eqMutationWatch, 0);
        }
        // A switch begun before the last one ended: that watch is ended, not left to report a freeze that is over.
        AlbumGridSupportDiagnostics::endWatch(stale);
        const quint64 watch = AlbumGridSupportDiagnostics::beginWatch(QStringLiteral("playback.eqMutation"), QStringLiteral("phase=willBegin")).id;
        {
            std::lock_guard guard(s.lock);
            s.eqMutationWatch = watch;
        }
        KavroSupportLog::log(u"EQ", u"mutation begin");
        return;
    }
    std::optional<double> elapsed;
    quint64 watch = 0;
    {
        std::lock_guard guard(s.lock);
        // Clears the start time as it is read, so an end without a matching begin has no elapsed
        // time and logs the plain line.
        if (s.eqMutationStartedAt)
            elapsed = (now() - *std::exchange(s.eqMutationStartedAt, std::nullopt)) * 1000;
        watch = std::exchange(s.eqMutationWatch, 0);
    }
    AlbumGridSupportDiagnostics::endWatch(watch);
    // The duration is logged only from 50 ms up: a switch of 49 ms gives "mutation end", one of 50
    // ms adds elapsedMs.
    if (!elapsed || *elapsed < 50)
        KavroSupportLog::log(u"EQ", u"mutation end");
    else
        KavroSupportLog::log(u"EQ", QStringLiteral("mutation end elapsedMs=") + LiveDebugEvents::fixed(*elapsed));
}

// Returns the same line it logs at the end. The counters are not cleared at the start, so that
// line holds the totals gathered so far and not just those of this run.
QString runLiveStressCheck(PlaybackEngine& playback, const std::optional<QList<Track>>& albumTracks, int transportBurst,
                           int albumBurst)
{
    if (!active())
        return QStringLiteral("skipped (not Support)");
    // Negative bursts become 0, so their loops do not run.
    const int transport = std::max(0, transportBurst);
    const int album = std::max(0, albumBurst);
    KavroSupportLog::log(u"PlaybackStress", QStringLiteral("begin transportBurst=%1 albumBurst=%2 eqBefore=%3 trackBefore=%4")
                                                .arg(transport)
                                                .arg(album)
                                                .arg(flag(playback.isParametricEQRoutingActive()))
                                                .arg(currentTrackId(playback)));
    // The engine reports each command synchronously through recordInteraction: no lock is held here.
    for (int i = 0; i < transport; ++i)
        playback.advanceToNext();
    // At least two tracks are needed, because with one the index would stay 0 and no call would
    // switch to another track.
    if (albumTracks && albumTracks->size() >= 2 && album >= 1) {
        for (int i = 0; i < album; ++i)
            playback.playAlbumTracks(*albumTracks, int(i % albumTracks->size()), true);
    } else {
        KavroSupportLog::log(u"PlaybackStress", u"skip albumBurst reason=noExpandedAlbumTracks");
    }
    // The engine is asked before the lock is taken. The mutex is not recursive, so an engine call
    // that reported back through recordInteraction() under it would deadlock.
    const QString head = QStringLiteral("end trackAfter=%1 eqAfter=%2 ")
                             .arg(currentTrackId(playback))
                             .arg(flag(playback.isParametricEQRoutingActive()));
    QString line;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        line = head + countersText(s.counters);
    }
    KavroSupportLog::log(u"PlaybackStress", line);
    return line;
}

QString stressSummaryForExport()
{
    if (!active())
        return {};
    QString line;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        line = QStringLiteral("playbackStressSummary ") + countersText(s.counters);
    }
    // Runs after the lock is released, so the report's text is built without holding up commands
    // that are being recorded. An empty text adds no line.
    const QString report = SupportBrowseStressReport::withLastReport([](const SupportBrowseStressReport::Report& r) { return r.exportText(); });
    if (!report.isEmpty())
        line += u'\n' + report;
    return line;
}

void logSessionPolicy()
{
    if (!active())
        return;
    // The guard times are fixed text, not read from the code that applies them, and must be
    // changed along with it; the equalizer flag and the log path are looked up at the call.
    KavroSupportLog::log(u"Playback", QStringLiteral("policy transportGuardMs=150 queueBurstMs=900 expandCoalesceMs=150+120 eqEnabled=")
                                          + flag(ParametricEQPreferences::isFeatureAvailable(SettingsStore::standard()))
                                          + QStringLiteral(" log=") + KavroSupportLog::logFileURL().value_or(QStringLiteral("unknown")));
}

// Returns a copy made under the lock, so the figures belong together and later commands do not
// change them.
Counters counters()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.counters;
}

// Resets field by field because State holds a mutex and so cannot be assigned a fresh value.
void resetForTesting()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.counters = {};
    s.lastInteractionAt.reset();
    s.eqMutationStartedAt.reset();
    s.eqMutationWatch = 0;
    s.trackSwitchWatch = 0;
}

} // namespace kavro::PlaybackSupportDiagnostics
