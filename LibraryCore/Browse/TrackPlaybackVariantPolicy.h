// The library-wide rule that picks which copy of a song plays when the user chose none for its slot.
// Stored by the playback settings as its text; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class TrackPlaybackVariantPolicy { highestQuality, preferLossless };

// "highestQuality", "preferLossless"; any other text gives no policy.
QString toText(TrackPlaybackVariantPolicy policy);
template <> std::optional<TrackPlaybackVariantPolicy> fromText(QStringView text);
// The settings picker's name: "Highest quality", "Prefer lossless".
QString label(TrackPlaybackVariantPolicy policy);
// Every case in picker order.
QList<TrackPlaybackVariantPolicy> allTrackPlaybackVariantPolicies();

inline size_t qHash(TrackPlaybackVariantPolicy policy, size_t seed = 0) noexcept
{
    return ::qHash(int(policy), seed);
}

} // namespace kavro
