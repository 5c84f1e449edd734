/*
 * Maps each policy to its stored text and its display name, and reads the stored text back by
 * searching the list of policies.
 */
#include "LibraryCore/Browse/TrackPlaybackVariantPolicy.h"

namespace kavro {

QString toText(TrackPlaybackVariantPolicy policy)
{
    switch (policy) {
    case TrackPlaybackVariantPolicy::highestQuality: return QStringLiteral("highestQuality");
    case TrackPlaybackVariantPolicy::preferLossless: return QStringLiteral("preferLossless");
    }
    return {};
}

template <> std::optional<TrackPlaybackVariantPolicy> fromText(QStringView text)
{
    // Compares with toText exactly, case included, so both directions share one spelling. A policy
    // left out of the list could be written but not read back.
    for (const TrackPlaybackVariantPolicy policy : allTrackPlaybackVariantPolicies()) {
        if (text == toText(policy))
            return policy;
    }
    return std::nullopt;
}

QString label(TrackPlaybackVariantPolicy policy)
{
    switch (policy) {
    case TrackPlaybackVariantPolicy::highestQuality: return QStringLiteral("Highest quality");
    case TrackPlaybackVariantPolicy::preferLossless: return QStringLiteral("Prefer lossless");
    }
    return {};
}

QList<TrackPlaybackVariantPolicy> allTrackPlaybackVariantPolicies()
{
    return {TrackPlaybackVariantPolicy::highestQuality, TrackPlaybackVariantPolicy::preferLossless};
}

} // namespace kavro
