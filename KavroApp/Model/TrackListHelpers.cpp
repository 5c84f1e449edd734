/*
 * Formats durations, play counts and dates for display, and sorts tracks into album order. The
 * duration texts share wholeSeconds, so they agree on rounding and on which inputs count as
 * unknown; each formatter then picks its own fallback text.
 */
#include "KavroApp/Model/TrackListHelpers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <QLocale>

#include "LibraryCore/Support/Collation.h"

namespace kavro::TrackListHelpers {
namespace {

// Whole seconds, halves away from zero; none for values that are not finite and positive, or
// that do not fit a 64-bit integer (those show the fallback text too).
std::optional<qint64> wholeSeconds(double seconds)
{
    // Tests the value before rounding, so 0.4 passes and becomes 0 seconds: format shows "0:00"
    // for it, not "--:--".
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    const double rounded = std::round(seconds);
    // Just below the 64-bit limit of about 9.22e18; converting a larger double would be undefined.
    if (rounded >= 9.2e18)
        return std::nullopt;
    return qint64(rounded);
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString format(double seconds)
{
    const auto s = wholeSeconds(seconds);
    if (!s)
        return QStringLiteral("--:--");
    // Minutes are not split into hours: 3725 seconds read "62:05".
    return QString::number(*s / 60) + u':' + twoDigits(*s % 60);
}

QString formatAlbumDuration(double seconds)
{
    const auto s = wholeSeconds(seconds);
    if (!s)
        return QStringLiteral("0 min");
    // To the nearest minute: 4:45 reads "5 min", not the 4 whole minutes in it.
    const qint64 minutes = (*s + 30) / 60;
    // Under 30 seconds rounds to 0 minutes. From 3570 seconds on, the rounding gives 60 minutes,
    // which reads "1 h".
    if (minutes == 0)
        return QStringLiteral("< 1 min");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" h");
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(rest) + QStringLiteral(" min");
}

QString formatClockTotalDuration(double seconds)
{
    // Unknown durations become 0 and read "0:00". The hour part appears from 3600 seconds: 3725
    // reads "1:02:05".
    const qint64 s = wholeSeconds(seconds).value_or(0);
    if (s < 3600)
        return QString::number(s / 60) + u':' + twoDigits(s % 60);
    return QString::number(s / 3600) + u':' + twoDigits((s % 3600) / 60) + u':' + twoDigits(s % 60);
}

QString albumTracksSummary(qint64 trackCount, double totalSeconds)
{
    const QString count = trackCount == 1 ? QStringLiteral("1 track") : QString::number(trackCount) + QStringLiteral(" tracks");
    return count + QStringLiteral(" - ") + formatAlbumDuration(totalSeconds);
}

QString playCountText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 play") : QString::number(count) + QStringLiteral(" plays");
}

QString formatLastPlayed(const QDateTime& date)
{
    // Made once: every visible row formats its date on every redraw.
    static const QLocale locale;
    return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
}

// Orders by disc, then track number, then title. missingDisc places tracks without a disc: with 1
// they mix with disc 1. A missing track number counts as 0 and so comes before track 1.
void sortInAlbumOrder(QList<Track>& tracks, int missingDisc)
{
    const QCollator collator = Collation::localizedCaseInsensitive(true);
    // Stable, so tracks equal on all three keys keep their incoming order.
    std::stable_sort(tracks.begin(), tracks.end(), [&](const Track& a, const Track& b) {
        const int discA = a.discNumber.value_or(missingDisc), discB = b.discNumber.value_or(missingDisc);
        if (discA != discB)
            return discA < discB;
        const int numberA = a.trackNumber.value_or(0), numberB = b.trackNumber.value_or(0);
        if (numberA != numberB)
            return numberA < numberB;
        return collator.compare(a.title, b.title) < 0;
    });
}

} // namespace kavro::TrackListHelpers
