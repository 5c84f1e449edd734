// The messages of the album grid's live lines, one pure formatter per event: the owners call them
// inside the message callable of AlbumGridLiveDebug::log, so nothing is built in the regular build.
// Fields are "key=value" runs split by single blanks; texts are written as they are (artist and album
// may hold blanks); durations "%.1f" milliseconds; booleans true or false. Any thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro::LiveDebugEvents {

QString flag(bool value);
// A real number with the given decimals as C's printf writes it ("%.1f": an exact half goes to even).
QString fixed(double value, int decimals = 1);
// A point value as a whole number toward zero; a value that is not finite or does not fit reads "nan".
QString integer(double points);
// Milliseconds since an uptime stamp, "%.1f", or "?" when the stamp is absent.
QString elapsedText(std::optional<double> stampUptime, double nowUptime);

// The library model's expansion events.
QString expandCoalesce(bool inPlace, const QString& artist, const QString& album);
QString expandRequest(const QString& artist, const QString& album, bool coalesced);
QString expandCollapse(bool animated, const QString& artist, const QString& album);
QString expandHeavySwitchYield(qsizetype previousTracks, const QString& artist, const QString& album);
QString expandInPlaceApply(bool cacheHit, qsizetype tracks, const QString& artist, const QString& album);
QString expandApplyHit(bool coalesced, qsizetype tracks, double sinceBeganMs, const QString& artist, const QString& album);
QString expandApplyMiss(bool crossRowDefer, bool coalesced, double sinceBeganMs, const QString& artist, const QString& album);
QString expandTracksFailed(const QString& artist, const QString& album, const QString& error);
QString expandTracksLoaded(qsizetype tracks, const QString& artist, const QString& album);
QString expandTracksEmpty(qint64 expected, qint64 indexed, qint64 unassigned, qsizetype folders, const QString& artist,
                          const QString& album);
QString expandTracksCount(qsizetype tracks); // expand.playScheduled and expand.playStart
QString prefetchDone(qsizetype count, const QString& artist, const QString& album);
// The step detail of the model's watches.
QString albumDetail(const QString& artist, const QString& album);

// The inline expansion panel and the expanded album panel.
QString panelMount(qint64 row, const QString& artist, const QString& album, qsizetype tracks, bool loading);
QString panelAppear(const QString& artist, const QString& album, qsizetype tracks, bool loading);
QString panelCompletionDetail(qsizetype tracks, bool loading);
// "sinceApply=…ms sinceTracks=…ms" of the album page's two stamps.
QString albumDetailTimingSuffix(std::optional<double> applyUptime, std::optional<double> tracksUptime, double nowUptime);

// The tile's single-tap window (AlbumGridCell::doubleClickInterval) in whole milliseconds after "windowMs=".
QString tapWindow(double windowSeconds);

// A grid layout key: "<columns>x<tile, shortest decimal with a fraction>" after declared=, "<columns>x<tile whole>" after key=.
QString declaredLayoutKey(std::optional<std::pair<qint64, double>> key);
QString layoutKey(std::optional<std::pair<qint64, double>> key);

// gutter.probe of the album grid's first row, from its container width and the grid metrics.
struct GutterProbe {
    double band = 0;
    double lead = 0;
    double trailMetric = 0;
    double trailImplied = 0;
    double delta = 0;
};
GutterProbe gutterProbe(double containerWidth, qint64 columns, double tileSize, double spacing, double horizontalPadding);
QString gutterProbeMessage(double containerWidth, qint64 columns, double tileSize, double spacing, double horizontalPadding);

} // namespace kavro::LiveDebugEvents
