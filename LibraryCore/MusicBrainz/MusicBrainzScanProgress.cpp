/*
 * Turns the counters of one progress snapshot into the texts a user reads while MusicBrainz is
 * asked, and maps the two Analyze phases to and from their text names. The caption is built around
 * the pace line, which takes its average from the snapshot and its time left from the duration
 * formatter. The step label follows the snapshot's own warning test. No state is kept between
 * calls, so each text depends on its arguments alone.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzScanProgress.h"

#include <algorithm>
#include <cmath>

#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace MetadataAnalyzeScanPhases {

QString rawValue(MetadataAnalyzeScanPhase phase)
{
    // Whatever is not local reads as "musicBrainz", so a third phase needs its own branch here and
    // in fromRawValue.
    return phase == MetadataAnalyzeScanPhase::local ? QStringLiteral("local") : QStringLiteral("musicBrainz");
}

std::optional<MetadataAnalyzeScanPhase> fromRawValue(QStringView raw)
{
    if (raw == u"local")
        return MetadataAnalyzeScanPhase::local;
    if (raw == u"musicBrainz")
        return MetadataAnalyzeScanPhase::musicBrainz;
    return std::nullopt;
}

} // namespace MetadataAnalyzeScanPhases

bool MusicBrainzScanProgress::showsConnectionWarning() const
{
    // Unknown searches are counted among the failed ones: 3 failed with 3 unknown raises no
    // warning, 4 failed with 3 unknown does.
    return pausedForConnectionProblems || failedLookups > unknownLookups || (connectionNotice && !connectionNotice->isEmpty());
}

std::optional<double> MusicBrainzScanProgress::averageSecondsPerNetworkRequest() const
{
    // The first search goes out at once; each after it waits for the floor. So the time is spread
    // over the searches after the first (none yet: nothing to time), and never reads below the floor.
    if (networkRequestCount < 2 || !(elapsedSeconds > 0))
        return std::nullopt;
    // 5 searches in 6.6 s give 6.6 / 4 = 1.65 s; 2 searches in 0.5 s give the floor, 1.1 s.
    return std::max(elapsedSeconds / double(networkRequestCount - 1), MusicBrainzScanProgressCopy::policyMinimumSeconds);
}

namespace MusicBrainzScanProgressCopy {

namespace {

QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

} // namespace

QString headline()
{
    return QStringLiteral("Asking MusicBrainz to verify and fill tags");
}

QString connectionProblemHeadline()
{
    return QStringLiteral("MusicBrainz connection problem \u2014 progress is saved");
}

QString rateLimitCardLine()
{
    return QStringLiteral("Policy floor \u00b7 \u2265") + oneDecimal(policyMinimumSeconds) + QStringLiteral("s between requests");
}

QString formatDuration(double seconds)
{
    // Rounding comes before the split into units, so 59.6 becomes 60 and reads "1m", not "60s".
    const double rounded = std::round(seconds);
    // NaN, infinity, zero and negative values read "0s". The cap keeps the conversion to qint64 in
    // range.
    const qint64 total = std::isfinite(rounded) && rounded > 0 ? qint64(std::min(rounded, 9.0e15)) : 0;
    if (total < 60)
        return QString::number(total) + u's';
    if (total < 3600) {
        const qint64 rest = total % 60;
        return QString::number(total / 60) + u'm' + (rest ? u' ' + QString::number(rest) + u's' : QString());
    }
    // From an hour up the seconds are dropped: 3725 reads "1h 2m" and 3659 reads "1h".
    const qint64 minutes = (total % 3600) / 60;
    return QString::number(total / 3600) + u'h' + (minutes ? u' ' + QString::number(minutes) + u'm' : QString());
}

QString paceLine(const MusicBrainzScanProgress& progress)
{
    const std::optional<double> average = progress.averageSecondsPerNetworkRequest();
    if (!average)
        return QStringLiteral("Pace \u00b7 waiting (floor \u2265") + oneDecimal(policyMinimumSeconds) + QStringLiteral("s)");
    QString line = QStringLiteral("Pace \u00b7 ~") + oneDecimal(*average) + QStringLiteral("s each (floor \u2265")
                   + oneDecimal(policyMinimumSeconds) + QStringLiteral("s)");
    // With 8 of 20 lookups done at 1.5 s each, 12 × 1.5 gives "~18s left in this batch". A
    // finished batch shows the pace alone.
    const qint64 remainder = progress.lookupTotal - progress.completedLookups;
    if (*average > 0 && remainder >= 1)
        line += QStringLiteral(" \u00b7 ~") + formatDuration(*average * double(remainder)) + QStringLiteral(" left in this batch");
    return line;
}

QString caption(const MusicBrainzScanProgress& progress)
{
    QString text = QStringLiteral("Lookup %1 of %2. ").arg(progress.completedLookups).arg(progress.lookupTotal)
                   + paceLine(progress) + u'.';
    // The failed count includes the unknown searches, so such a track appears here and in the next
    // sentence too.
    if (progress.successfulLookups > 0 || progress.failedLookups > 0)
        text += QStringLiteral(" Saved %1; %2 will retry next Analyze.").arg(progress.successfulLookups).arg(progress.failedLookups);
    // The service answered for these: the cause is theirs, not the connection.
    if (progress.unknownLookups > 0)
        text += QStringLiteral(" %1 not known to MusicBrainz.").arg(progress.unknownLookups);
    // A notice of blanks adds no text here, although it still raises the warning in
    // showsConnectionWarning.
    if (progress.connectionNotice) {
        const QString notice = Text::trimmed(*progress.connectionNotice);
        if (!notice.isEmpty())
            text += u' ' + notice;
    }
    if (progress.remainingAfterCap > 0)
        text += QStringLiteral(" %1 more eligible after this batch \u2014 re-run Analyze to continue.").arg(progress.remainingAfterCap);
    return text;
}

QString stepLabel(const MusicBrainzScanProgress& progress)
{
    return progress.showsConnectionWarning() ? connectionProblemHeadline() : headline();
}

} // namespace MusicBrainzScanProgressCopy
} // namespace kavro
