/*
 * Holds the fixed preset list and derives an ordered copy and two filtered lists from it, leaving
 * the shared list untouched.
 */
#include "KavroApp/Home/ListeningContextPresets.h"

#include <algorithm>

namespace kavro::ListeningContextPresets {

const QList<ListeningContextPreset>& catalog()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. List order matters: it settles ties in displayOrder().
    static const QList<ListeningContextPreset> presets{
        {QStringLiteral("deep-focus"), QStringLiteral("Deep focus"), QStringLiteral("Steady, low-distraction tracks"),
         QStringLiteral("brain.head.profile"), true, true},
        {QStringLiteral("workout"), QStringLiteral("Workout"), QStringLiteral("High-energy tracks with a driving tempo"),
         QStringLiteral("figure.run"), true, true},
        {QStringLiteral("chill-evening"), QStringLiteral("Chill evening"), QStringLiteral("Relaxed and meditative moods"),
         QStringLiteral("moon.stars"), true, true},
        {QStringLiteral("party"), QStringLiteral("Party"), QStringLiteral("Upbeat, danceable tracks"),
         QStringLiteral("sparkles"), true, true},
        {rediscoverId, QStringLiteral("Re-listen"), QStringLiteral("Tracks you loved but haven't played lately"),
         QStringLiteral("clock.arrow.circlepath"), true, false},
    };
    return presets;
}

QList<ListeningContextPreset> displayOrder(const MatchCounts& matchCounts)
{
    QList<ListeningContextPreset> ordered = catalog();
    // The sort must be stable to keep ties in place. With workout at 3, party at 8 and the rest
    // missing, the order is party, workout, deep-focus, chill-evening, re-listen.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        const qint64 ca = matchCounts.value(a.id, 0);
        const qint64 cb = matchCounts.value(b.id, 0);
        if ((ca > 0) != (cb > 0))
            return ca > 0;
        return ca > cb;
    });
    return ordered;
}

QList<ListeningContextPreset> listenPresets(const QList<ListeningContextPreset>& presets)
{
    QList<ListeningContextPreset> kept;
    for (const auto& preset : presets)
        if (preset.id != rediscoverId)
            kept.append(preset);
    return kept;
}

// Stops at the first match, so a duplicate would not appear twice.
QList<ListeningContextPreset> explorePresets(const QList<ListeningContextPreset>& presets)
{
    for (const auto& preset : presets)
        if (preset.id == rediscoverId)
            return {preset};
    return {};
}

} // namespace kavro::ListeningContextPresets
