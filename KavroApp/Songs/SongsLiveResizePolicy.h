// Diagnostic switches for the Songs table during a live window resize, read from the environment on
// every query (nothing cached; unset in normal use), and the process-wide counters of the sizes the
// Songs surface committed during live resizes, which the resize stress harness resets and reads.
// Main thread.
#pragma once

#include <limits>
#include <QSet>
#include <QString>

namespace kavro {

namespace SongsLiveResizePolicy {

enum class Mode { live, freeze, width8, width16 };
enum class TableBisect { directChrome, leanBars, parentGeo, noOffsetReaders, clipOnly };

inline constexpr const char* modeEnvironmentKey = "KAVRO_SONGS_LIVE_MODE";
inline constexpr const char* freezeChromeEnvironmentKey = "KAVRO_SONGS_FREEZE_CHROME";
inline constexpr const char* noProbeEnvironmentKey = "KAVRO_SONGS_NO_PROBE";
inline constexpr const char* tableBisectEnvironmentKey = "KAVRO_SONGS_TABLE_BISECT";

QString toText(Mode mode);
QString toText(TableBisect bisect);

// Trimmed, case-blind; anything unrecognised is live.
Mode mode();
bool freezesHeightDuringLiveResize();
bool liveChromeUpdatesWidthOnly();
bool freezesChromeDuringLiveResize();
bool disablesViewportProbe();
// Names split at ",", "+" and "|"; unknown names ignored.
QSet<TableBisect> tableBisects();
bool hasBisect(TableBisect bisect);

inline size_t qHash(TableBisect bisect, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(bisect), seed);
}

} // namespace SongsLiveResizePolicy

struct SongsLiveResizeDiagnostics {
    qint64 widthCommits = 0;
    qint64 heightCommits = 0;
    double minWidth = std::numeric_limits<double>::max();
    double maxWidth = 0;
    double minHeight = std::numeric_limits<double>::max();
    double maxHeight = 0;

    void recordWidth(double width);
    void recordHeight(double height);
    QString summaryLine() const;
    // Whether the commits show the table following the window in both directions (always in a
    // mode other than live, where sizes are held on purpose).
    bool tracksLiveWidthAndHeight() const;

    // The process's counters.
    static SongsLiveResizeDiagnostics& shared();
    static void reset() { shared() = {}; }
};

} // namespace kavro
