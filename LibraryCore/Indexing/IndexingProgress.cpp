/*
 * Derives a completion fraction, elapsed time and remaining-time estimate from one progress
 * sample. The two time figures read the clock passed in, so they change between calls even when
 * the sample does not.
 */
#include "LibraryCore/Indexing/IndexingProgress.h"

#include "LibraryCore/Support/DateText.h"

namespace kavro {

double IndexingProgress::fraction() const noexcept
{
    // The total guards the division; a file phase with an unknown total falls through to the
    // switch and gives 0.
    if (usesFileProgress(phase) && total >= 1)
        return static_cast<double>(completed) / static_cast<double>(total);
    switch (phase) {
    case IndexingPhase::finalizingBrowseFacets:
    case IndexingPhase::reloadingLibrary:
    case IndexingPhase::runningAutoFix:
    case IndexingPhase::warmingArtwork:
        return 1.0;
    default:
        return 0.0;
    }
}

double IndexingProgress::elapsedSeconds(const Clock& clock) const
{
    if (!sessionStartedAt)
        return 0;
    const double elapsed = DateText::secondsSinceReferenceDate(clock.now()) - *sessionStartedAt;
    // A clock set back after the start would otherwise give a negative time.
    return elapsed < 0 ? 0 : elapsed;
}

std::optional<double> IndexingProgress::estimatedRemainingSeconds(const Clock& clock) const
{
    if (!usesFileProgress(phase) || !sessionStartedAt)
        return std::nullopt;
    const int remaining = total - completed;
    if (remaining <= 0 || completed < 1)
        return std::nullopt;
    const double elapsed = DateText::secondsSinceReferenceDate(clock.now()) - *sessionStartedAt;
    if (elapsed < 1.0)
        return std::nullopt;
    // With 50 of 200 files done in 10 seconds, the rate is 5 and the remaining 150 files give 30
    // seconds.
    const double rate = static_cast<double>(completed) / elapsed;
    if (!(rate > 0))
        return std::nullopt;
    const double estimate = static_cast<double>(remaining) / rate;
    return estimate < 0 ? 0 : estimate;
}

} // namespace kavro
