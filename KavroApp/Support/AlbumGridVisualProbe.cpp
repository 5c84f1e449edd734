/*
 * Records where grid cells were last seen, by key, in one static state that the accessors expose.
 * Cells report themselves one at a time, or a paint pass reports all its tiles at once, and both
 * ways end in the same top and extent notes. The last reporter of a key owns it, and only that
 * owner can forget it. One key at a time can also be tracked, gathering a timeline and the range
 * of its tops.
 */
#include "KavroApp/Support/AlbumGridVisualProbe.h"

#include <QWidget>

#include "LibraryCore/Support/KavroSupportLog.h"

#include <cmath>
#include <QSet>

namespace kavro::AlbumGridVisualProbe {

namespace {

struct State {
    QHash<QString, double> minY;
    QHash<QString, Range> xRange;
    QHash<QString, double> lastNote;
    QHash<QString, quintptr> owner;
    std::optional<QString> trackedKey;
    qint64 trackedCount = 0;
    QList<TimelineSample> timeline;
    std::optional<Range> trackedRange;
    std::optional<Range> panel;
    // The keys each pass painted last time, compared with its next paint to find the tiles that
    // have gone.
    std::map<quintptr, QSet<QString>> lastPass;
    std::optional<bool> armedOverride;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

bool isArmed()
{
    // The environment is read once, at the first call; an override wins either way, so false
    // disarms even when the variable is set.
    static const bool fromEnvironment = qgetenv("KAVRO_GRID_RESIZE_STRESS") == "1";
    const std::optional<bool>& override = state().armedOverride;
    return override ? *override : fromEnvironment;
}

QHash<QString, double>& minYByKey() { return state().minY; }
QHash<QString, Range>& xRangeByKey() { return state().xRange; }
QHash<QString, double>& lastNoteUptimeByKey() { return state().lastNote; }
qint64 trackedSampleCount() { return state().trackedCount; }
const QList<TimelineSample>& trackedTimeline() { return state().timeline; }
std::optional<Range> trackedMinYRange() { return state().trackedRange; }
std::optional<Range>& panelXRange() { return state().panel; }

void note(const QString& key, double minY, quintptr owner)
{
    if (!std::isfinite(minY))
        return; // a range cannot hold it
    State& s = state();
    const double now = KavroSupportLog::systemUptimeSeconds();
    s.owner.insert(key, owner);
    s.minY.insert(key, minY);
    s.lastNote.insert(key, now);
    if (s.trackedKey && *s.trackedKey == key) {
        ++s.trackedCount;
        s.timeline.append(TimelineSample{now, minY});
        if (!s.trackedRange)
            s.trackedRange = Range{minY, minY};
        s.trackedRange->lower = std::min(s.trackedRange->lower, minY);
        s.trackedRange->upper = std::max(s.trackedRange->upper, minY);
    }
}

void noteWidget(const QString& key, const QWidget& cell)
{
    const QPoint origin = cell.mapTo(cell.window(), QPoint(0, 0));
    note(key, origin.y(), quintptr(&cell));
    // The right edge is exclusive: a cell at x 20 and 180 wide spans 20 to 200.
    noteX(key, Range{double(origin.x()), double(origin.x() + cell.width())}, quintptr(&cell));
}

void noteX(const QString& key, Range range, quintptr owner)
{
    // Written as a negation so that NaN, which fails every comparison, is turned away too; a zero
    // width passes.
    if (!(range.lower <= range.upper))
        return; // not a range (or not a number)
    State& s = state();
    s.owner.insert(key, owner);
    s.xRange.insert(key, range);
}

void forget(const QString& key, quintptr owner)
{
    State& s = state();
    // When a cell has handed its key to another, the old cell's late call finds a different owner
    // and must not erase the new position.
    const auto found = s.owner.constFind(key);
    if (found == s.owner.cend() || *found != owner)
        return;
    s.owner.remove(key);
    s.minY.remove(key);
    s.xRange.remove(key);
}

void track(const std::optional<QString>& key)
{
    State& s = state();
    s.trackedKey = key;
    s.trackedCount = 0;
    s.timeline.clear();
    s.trackedRange.reset();
    // A top already known seeds the range but is not counted as a sample: seeded at 120, a later
    // note of 100 gives a range of 100 to 120 with a count of 1.
    if (key)
        if (const auto found = s.minY.constFind(*key); found != s.minY.cend())
            s.trackedRange = Range{*found, *found};
}

void notePaintPass(quintptr pass, const QList<PaintedTile>& tiles)
{
    State& s = state();
    QSet<QString> painted;
    painted.reserve(tiles.size());
    for (const PaintedTile& tile : tiles) {
        // A changed top reports both; a move that keeps the top reports the extent alone.
        const auto previous = s.minY.constFind(tile.key);
        // Must be worked out before noteX, which makes this pass the owner and would hide a change
        // of owner.
        const bool moved = previous == s.minY.cend() || *previous != tile.top || s.owner.value(tile.key) != pass;
        noteX(tile.key, Range{tile.left, tile.right}, pass);
        if (moved)
            note(tile.key, tile.top, pass);
        painted.insert(tile.key);
    }
    // A pass that painted a and b and now paints b and c forgets a, unless another owner has noted
    // it since. An empty paint forgets whatever the pass still owns.
    QSet<QString>& last = s.lastPass[pass];
    for (const QString& key : std::as_const(last))
        if (!painted.contains(key))
            forget(key, pass);
    last = std::move(painted);
}

void resetForTesting(std::optional<bool> armed)
{
    State& s = state();
    s = State{};
    // Set after the state is replaced, which would otherwise wipe it; without a value, the
    // environment decides again.
    s.armedOverride = armed;
}

} // namespace kavro::AlbumGridVisualProbe
