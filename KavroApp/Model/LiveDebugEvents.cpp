/*
 * Turns the values of the expansion, panel and layout events into single lines of text, keeping no
 * state between calls. The small formatters flag, fixed and integer set how a value looks, and the
 * event functions join their results with fixed keys. The grid events use the same formatters, so
 * a change to one of them shows in both sets of lines. In the other direction, declaredLayoutKey
 * here relies on shortestTile from the grid events.
 */
#include "KavroApp/Model/LiveDebugEvents.h"

#include "KavroApp/Model/LiveDebugGridEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kavro::LiveDebugEvents {

namespace {
// One decimal with the unit attached and no key: 12.34 reads "12.3ms".
QString ms(double value) { return fixed(value) + QStringLiteral("ms"); }
QString pair(const QString& artist, const QString& album) { return QStringLiteral("artist=") + artist + QStringLiteral(" album=") + album; }
} // namespace

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString fixed(double value, int decimals)
{
    // snprintf writes at most 63 characters and the terminator, so a huge value is cut short
    // instead of running past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

QString integer(double points)
{
    // Truncating before the range test means the test sees the very number that is converted: 12.9
    // gives 12 and -12.9 gives -12.
    const double t = std::trunc(points);
    // The upper test is >= because the largest qint64 has no exact double and rounds up to 2^63,
    // which no longer fits. The lowest, -2^63, is exact and so is allowed. Converting a double
    // outside this range would be undefined behaviour.
    if (!std::isfinite(t) || t < double(std::numeric_limits<qint64>::min()) || t >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("nan");
    return QString::number(qint64(t));
}

QString elapsedText(std::optional<double> stampUptime, double nowUptime)
{
    // Stamps are in seconds, so 12.5 against a stamp of 12.25 gives "250.0". The unit is left to
    // the caller: albumDetailTimingSuffix adds it, and an absent stamp reads "?ms" there.
    return stampUptime ? fixed((nowUptime - *stampUptime) * 1000) : QStringLiteral("?");
}

QString expandCoalesce(bool inPlace, const QString& artist, const QString& album)
{
    return QStringLiteral("inPlace=") + flag(inPlace) + u' ' + pair(artist, album);
}

QString expandRequest(const QString& artist, const QString& album, bool coalesced)
{
    // The field appears only when it is true; an uncoalesced request starts straight at artist=.
    return (coalesced ? QStringLiteral("coalesced=true ") : QString()) + pair(artist, album);
}

QString expandCollapse(bool animated, const QString& artist, const QString& album)
{
    return QStringLiteral("animated=") + flag(animated) + u' ' + pair(artist, album);
}

QString expandHeavySwitchYield(qsizetype previousTracks, const QString& artist, const QString& album)
{
    return QStringLiteral("previousTracks=") + QString::number(previousTracks) + u' ' + pair(artist, album);
}

QString expandInPlaceApply(bool cacheHit, qsizetype tracks, const QString& artist, const QString& album)
{
    // A miss always reads tracks=0, whatever count was passed in.
    return QStringLiteral("cache=") + (cacheHit ? QStringLiteral("hit") : QStringLiteral("miss")) + QStringLiteral(" tracks=")
        + QString::number(cacheHit ? tracks : 0) + u' ' + pair(artist, album);
}

QString expandApplyHit(bool coalesced, qsizetype tracks, double sinceBeganMs, const QString& artist, const QString& album)
{
    return QStringLiteral("mode=instant deferred=false cache=hit coalesced=") + flag(coalesced) + QStringLiteral(" tracks=")
        + QString::number(tracks) + u' ' + ms(sinceBeganMs) + u' ' + pair(artist, album);
}

QString expandApplyMiss(bool crossRowDefer, bool coalesced, double sinceBeganMs, const QString& artist, const QString& album)
{
    return QStringLiteral("mode=instant deferred=false crossRowDefer=") + flag(crossRowDefer) + QStringLiteral(" cache=miss coalesced=")
        + flag(coalesced) + QStringLiteral(" loading=true ") + ms(sinceBeganMs) + u' ' + pair(artist, album);
}

QString expandTracksFailed(const QString& artist, const QString& album, const QString& error)
{
    return pair(artist, album) + QStringLiteral(" error=") + error;
}

QString expandTracksLoaded(qsizetype tracks, const QString& artist, const QString& album)
{
    return QStringLiteral("tracks=") + QString::number(tracks) + u' ' + pair(artist, album);
}

QString expandTracksEmpty(qint64 expected, qint64 indexed, qint64 unassigned, qsizetype folders, const QString& artist,
                          const QString& album)
{
    // Only numbers go through arg. The artist and album are appended afterwards, so a title
    // holding "%1" is not taken for a placeholder.
    return QStringLiteral("expected=%1 indexed=%2 unassigned=%3 folders=%4 ").arg(expected).arg(indexed).arg(unassigned).arg(folders)
        + pair(artist, album);
}

QString expandTracksCount(qsizetype tracks) { return QStringLiteral("tracks=") + QString::number(tracks); }

QString prefetchDone(qsizetype count, const QString& artist, const QString& album)
{
    return QStringLiteral("count=") + QString::number(count) + u' ' + pair(artist, album);
}

QString albumDetail(const QString& artist, const QString& album) { return pair(artist, album); }

QString panelMount(qint64 row, const QString& artist, const QString& album, qsizetype tracks, bool loading)
{
    return QStringLiteral("row=") + QString::number(row) + u' ' + pair(artist, album) + u' ' + panelCompletionDetail(tracks, loading);
}

QString panelAppear(const QString& artist, const QString& album, qsizetype tracks, bool loading)
{
    return pair(artist, album) + u' ' + panelCompletionDetail(tracks, loading);
}

QString panelCompletionDetail(qsizetype tracks, bool loading)
{
    return QStringLiteral("tracks=") + QString::number(tracks) + QStringLiteral(" loading=") + flag(loading);
}

QString albumDetailTimingSuffix(std::optional<double> applyUptime, std::optional<double> tracksUptime, double nowUptime)
{
    return QStringLiteral("sinceApply=") + elapsedText(applyUptime, nowUptime) + QStringLiteral("ms sinceTracks=")
        + elapsedText(tracksUptime, nowUptime) + QStringLiteral("ms");
}

// Rounded to no decimals: a window of 0.25 seconds reads "windowMs=250".
QString tapWindow(double windowSeconds) { return QStringLiteral("windowMs=") + QString::number(windowSeconds * 1000, 'f', 0); }

QString declaredLayoutKey(std::optional<std::pair<qint64, double>> key)
{
    // The tile keeps its fraction here, so (6, 180.5) reads "6x180.5", while layoutKey cuts it to
    // "6x180". Two keys that differ only by a fraction can be told apart in this form alone.
    return key ? QString::number(key->first) + u'x' + shortestTile(key->second) : QStringLiteral("nil");
}

QString layoutKey(std::optional<std::pair<qint64, double>> key)
{
    return key ? QString::number(key->first) + u'x' + integer(key->second) : QStringLiteral("nil");
}

GutterProbe gutterProbe(double containerWidth, qint64 columns, double tileSize, double spacing, double horizontalPadding)
{
    // With a container of 1000, 5 columns of 170, spacing 20 and padding 24, the band is 850 + 80
    // = 930, the implied trail 1000 - 24 - 930 = 46 and delta 46 - 24 = 22.
    GutterProbe g;
    // A row has one gap fewer than it has columns; the max keeps zero columns from counting a
    // negative gap.
    g.band = tileSize * double(columns) + spacing * double(std::max<qint64>(columns - 1, 0));
    g.lead = horizontalPadding;
    // The row's trailing inset: 24 up to a padding of 24.5, the padding beyond.
    g.trailMetric = horizontalPadding > 24.5 ? horizontalPadding : 24;
    // A band too wide for the container leaves no trailing space rather than a negative one, and
    // delta then becomes minus trailMetric.
    g.trailImplied = std::max(0.0, containerWidth - g.lead - g.band);
    g.delta = g.trailImplied - g.trailMetric;
    return g;
}

QString gutterProbeMessage(double containerWidth, qint64 columns, double tileSize, double spacing, double horizontalPadding)
{
    const GutterProbe g = gutterProbe(containerWidth, columns, tileSize, spacing, horizontalPadding);
    // All eight values are passed in one arg call, so they are put in together and each number
    // must match its place in the list.
    return QStringLiteral("container=%1 band=%2 lead=%3 trailMetric=%4 trailImplied=%5 delta=%6 cols=%7 tile=%8")
        .arg(fixed(containerWidth), fixed(g.band), fixed(g.lead), fixed(g.trailMetric), fixed(g.trailImplied), fixed(g.delta),
             QString::number(columns), fixed(tileSize));
}

} // namespace kavro::LiveDebugEvents
