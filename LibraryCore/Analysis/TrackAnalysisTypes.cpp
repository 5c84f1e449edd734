/*
 * Builds the analysis errors, works out a drain's rates and reads the background switch. Errors
 * come only from the three named factories, which pair a kind with its payload and sentence. The
 * progress figures are computed afresh from the counts and the caller's clock, so nothing here
 * needs updating as time passes.
 */
#include "LibraryCore/Analysis/TrackAnalysisTypes.h"

#include <algorithm>

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

TrackAnalysisError::TrackAnalysisError(Kind kind, QString payload, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_payload(std::move(payload))
{
}

TrackAnalysisError TrackAnalysisError::unreadableFile(const QString& path)
{
    return {Kind::unreadableFile, path, QStringLiteral("Could not read audio file: ") + path};
}

TrackAnalysisError TrackAnalysisError::analysisFailed(const QString& detail)
{
    return {Kind::analysisFailed, detail, QStringLiteral("Audio analysis failed: ") + detail};
}

TrackAnalysisError TrackAnalysisError::insufficientAudio()
{
    return {Kind::insufficientAudio, QString(), QStringLiteral("Not enough audio to analyze.")};
}

double TrackAnalysisProgress::fraction() const { return total <= 0 ? 0.0 : double(completed) / double(total); }

double TrackAnalysisProgress::elapsedSeconds(double now) const
{
    if (!sessionStartedAt)
        return 0;
    // A clock reading earlier than the start gives 0, not a negative time.
    return std::max(0.0, now - *sessionStartedAt);
}

double TrackAnalysisProgress::tracksPerSecond(double now) const
{
    if (completed <= 0 || !sessionStartedAt)
        return 0;
    const double elapsed = now - *sessionStartedAt;
    // Also keeps a zero or negative elapsed time out of the division.
    if (elapsed < 0.5)
        return 0;
    return completed / elapsed;
}

std::optional<double> TrackAnalysisProgress::estimatedRemainingSeconds(double now) const
{
    if (completed <= 0 || completed >= total || !sessionStartedAt)
        return std::nullopt;
    const double elapsed = now - *sessionStartedAt;
    if (elapsed < 1.0)
        return std::nullopt;
    // With 10 of 40 done after 5 seconds the rate is 2 a second, which leaves 15 seconds.
    const double rate = completed / elapsed;
    if (rate <= 0)
        return std::nullopt;
    return std::max(0.0, (total - completed) / rate);
}

bool TrackAnalysisPreferences::isBackgroundAnalysisEnabled(const SettingsStore& settings)
{
    const QString key = QString::fromLatin1(analyzeAudioInBackgroundKey);
    if (!settings.contains(key))
        return defaultAnalyzeAudioInBackground;
    // A stored value that yields no bool counts as off, whatever the default is.
    return settings.boolValue(key).value_or(false);
}

bool TrackAnalysisPreferences::isBackgroundAnalysisEnabled() { return isBackgroundAnalysisEnabled(SettingsStore::standard()); }

} // namespace kavro
