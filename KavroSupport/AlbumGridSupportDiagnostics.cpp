/*
 * Times the album grid's expand work in two ways, both reported through the live log. A sequence
 * is one expand from request to completion or cancel, with a single check on whether it is still
 * open; a watch times one step and reports each threshold it passes. Both share one locked state
 * and one deadline source, whose callbacks look the state up again by epoch or id and do nothing
 * if it has moved on. Log calls are made with the lock released, because the live log's writer
 * hands "expand." events back to noteExpandProgress, which takes the same lock.
 */
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroSupport/AlbumGridSupportDiagnostics.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroSupport/SupportDeadlines.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace kavro::AlbumGridSupportDiagnostics {

namespace {

struct Threshold {
    double seconds;
    const char16_t* label;
};
// Must stay in ascending order: each entry arms the next, and a watch's fired count is an index
// into this table.
constexpr std::array<Threshold, 3> kThresholds{{{warnSeconds, u"warn"}, {stallSeconds, u"stall"}, {freezeSeconds, u"freeze"}}};

struct ActiveWatch {
    QString step;
    QString detail;
    double startedAt = 0;
    int fired = 0; // thresholds reported, in order
};

struct State {
    std::mutex lock;
    // Goes up with each request, so a check left over from an older sequence can tell that it is
    // stale.
    quint64 expandEpoch = 0;
    bool expandEpochOpen = false;
    QString expandLastEvent;
    QString expandContext;
    // 0 means that no check is pending.
    quint64 noProgressToken = 0;
    // Starts at 1 because endWatch takes 0 as no watch.
    quint64 nextWatchID = 1;
    std::unordered_map<quint64, ActiveWatch> activeWatches;
    SupportDeadlines* deadlines = nullptr;
};

State& state()
{
    static State s;
    return s;
}

// The timer thread is made on first use, and not at all while a test's deadlines are set.
SupportDeadlines& deadlines()
{
    State& s = state();
    if (s.deadlines)
        return *s.deadlines;
    static SupportTimerThread timer;
    return timer;
}

bool active() { return KavroAppStorage::isSupportApp(); }

// One deadline per watch at a time: each threshold reached arms the next, so a begin costs one push.
void scheduleThreshold(quint64 id, std::size_t index, double startedAt)
{
    SupportDeadlines& d = deadlines();
    // Counted from the start of the watch, not from the previous threshold, so late callbacks do
    // not add up: 0.3 s into the watch, the delay is the threshold less 0.3 s.
    const double delay = startedAt + kThresholds[index].seconds - d.clock().monotonicSeconds();
    d.schedule(delay, [id, index, startedAt] {
        QString step;
        QString detail;
        {
            State& s = state();
            std::lock_guard guard(s.lock);
            const auto found = s.activeWatches.find(id);
            // An ended watch stops the chain here, as nothing further is armed.
            if (found == s.activeWatches.end() || found->second.fired > int(index))
                return;
            found->second.fired = int(index) + 1;
            step = found->second.step;
            detail = found->second.detail;
        }
        const Threshold& t = kThresholds[index];
        AlbumGridLiveDebug::log(QStringLiteral("expand.") + QString::fromUtf16(t.label), [&] {
            return QStringLiteral("step=") + step + QStringLiteral(" threshold=") + QString::number(t.seconds * 1000, 'f', 0)
                + QStringLiteral("ms stillRunning ") + detail;
        });
        // After the last threshold nothing more is armed; the entry stays in the map until
        // endWatch.
        if (index + 1 < kThresholds.size())
            scheduleThreshold(id, index + 1, startedAt);
    });
}

QString progressText(QStringView event, const QString& detail)
{
    return detail.isEmpty() ? event.toString() : event.toString() + u' ' + detail;
}

} // namespace

// A new request replaces the sequence before it, finished or not, and cancels its check.
void beginExpandSequence(const QString& artist, const QString& album)
{
    if (!active())
        return;
    State& s = state();
    quint64 epoch = 0;
    quint64 previous = 0;
    {
        std::lock_guard guard(s.lock);
        epoch = ++s.expandEpoch;
        s.expandEpochOpen = true;
        s.expandLastEvent = QStringLiteral("expand.request");
        s.expandContext = QStringLiteral("artist=") + artist + QStringLiteral(" album=") + album;
        previous = std::exchange(s.noProgressToken, 0);
    }
    if (previous)
        deadlines().cancel(previous);
    const quint64 token = deadlines().schedule(noProgressSeconds, [epoch] {
        QString last;
        QString context;
        {
            State& s = state();
            std::lock_guard guard(s.lock);
            // Reports a sequence still open at the deadline. Progress notes do not postpone the
            // check; they change only the last event it names.
            if (s.expandEpoch != epoch || !s.expandEpochOpen)
                return;
            last = s.expandLastEvent;
            context = s.expandContext;
        }
        AlbumGridLiveDebug::log(u"expand.noProgress", [&] { return QStringLiteral("2s last=") + last + QLatin1Char(' ') + context; });
    });
    std::lock_guard guard(s.lock);
    // The lock was free during scheduling, so a newer request may have come in. Its token must not
    // be overwritten; our own check will then find another epoch and return.
    if (s.expandEpoch == epoch)
        s.noProgressToken = token;
}

// Takes the state's lock, which is not recursive, so no caller may hold it.
void noteExpandProgress(QStringView event, const QString& detail)
{
    if (!active())
        return;
    State& s = state();
    std::lock_guard guard(s.lock);
    s.expandLastEvent = progressText(event, detail);
}

namespace {

// Closes the open sequence and drops its no-progress check; a completion records its last event.
void closeSequence(const std::optional<QString>& lastEvent)
{
    State& s = state();
    quint64 pending = 0;
    {
        std::lock_guard guard(s.lock);
        s.expandEpochOpen = false;
        pending = std::exchange(s.noProgressToken, 0);
        if (lastEvent)
            s.expandLastEvent = *lastEvent;
    }
    if (pending)
        deadlines().cancel(pending);
}

} // namespace

void markExpandSequenceComplete(const QString& event, const QString& detail)
{
    if (!active())
        return;
    const QString completed = progressText(event, detail);
    // Closed before logging, so the check cannot report a sequence whose completion is already in
    // the log.
    closeSequence(completed);
    AlbumGridLiveDebug::log(u"expand.pipelineComplete", [&] { return completed; });
}

// Leaves the last event as it was and logs nothing.
void cancelExpandSequence()
{
    if (active())
        closeSequence(std::nullopt);
}

WatchHandle beginWatch(const QString& step, const QString& detail)
{
    if (!active())
        return {};
    State& s = state();
    const double now = deadlines().clock().monotonicSeconds();
    quint64 id = 0;
    {
        std::lock_guard guard(s.lock);
        id = s.nextWatchID++;
        s.activeWatches.emplace(id, ActiveWatch{step, detail, now, 0});
    }
    // Armed only once the entry is in the map, since a callback that finds no entry ends the
    // chain.
    scheduleThreshold(id, 0, now);
    return WatchHandle{id, step, detail};
}

// Removing the entry is what silences the watch: its pending deadline is not cancelled but finds
// no id. A second call for the same id does nothing.
void endWatch(quint64 id)
{
    if (!active() || id == 0)
        return;
    State& s = state();
    ActiveWatch ended;
    {
        std::lock_guard guard(s.lock);
        const auto found = s.activeWatches.find(id);
        if (found == s.activeWatches.end())
            return;
        ended = std::move(found->second);
        s.activeWatches.erase(found);
    }
    const double elapsedMs = (deadlines().clock().monotonicSeconds() - ended.startedAt) * 1000;
    // Steps quicker than the first threshold leave no line.
    if (elapsedMs < warnSeconds * 1000)
        return;
    AlbumGridLiveDebug::log(u"expand.stepDone", [&] {
        return ended.step + QLatin1Char(' ') + LiveDebugEvents::fixed(elapsedMs) + QStringLiteral("ms ") + ended.detail;
    });
}

void endWatch(const WatchHandle& handle) { endWatch(handle.id); }

void logTap(const QString& surface, const QString& artist, const QString& album)
{
    if (!active())
        return;
    AlbumGridLiveDebug::log(u"expand.tap", [&] {
        return QStringLiteral("surface=") + surface + QStringLiteral(" artist=") + artist + QStringLiteral(" album=") + album;
    });
}

const Clock& clock() { return deadlines().clock(); }

// The pointer is kept but not owned; null goes back to the timer thread.
void setDeadlinesForTesting(SupportDeadlines* deadlines) { state().deadlines = deadlines; }

// The epoch and the next watch id keep counting, so a callback armed before the reset cannot match
// a sequence or watch begun after it.
void resetForTesting()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.expandEpochOpen = false;
    s.expandLastEvent.clear();
    s.expandContext.clear();
    s.noProgressToken = 0;
    s.activeWatches.clear();
}

} // namespace kavro::AlbumGridSupportDiagnostics
