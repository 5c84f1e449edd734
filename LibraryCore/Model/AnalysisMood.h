// The mood and the vibes that track analysis finds in a track's audio. Plain enumerations; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class AnalysisMood { party, workout, focus, chill, meditation, melancholic };

enum class AnalysisVibe { chill, dark, dreamy, epic, cozy, upbeat, meditative, groovy, romantic, aggressive };

// The stored lower-case text of a mood ("party"); a mood rule compares with it.
QString toText(AnalysisMood mood);
template <> std::optional<AnalysisMood> fromText(QStringView text);
// "Party", "Workout", …
QString displayName(AnalysisMood mood);
// The six moods in declaration order.
const QList<AnalysisMood>& allAnalysisMoods();

// The stored lower-case text of a vibe ("chill"), as in a row's vibes array.
QString toText(AnalysisVibe vibe);
template <> std::optional<AnalysisVibe> fromText(QStringView text);
// The stored text with its first letter upper-cased: "Chill", "Meditative", …
QString displayName(AnalysisVibe vibe);
// The ten vibes in declaration order.
const QList<AnalysisVibe>& allAnalysisVibes();

} // namespace kavro
