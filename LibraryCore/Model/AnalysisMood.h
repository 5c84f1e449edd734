// The mood and the vibes that track analysis finds in a track's audio. Plain enumerations; any thread.
#pragma once

namespace kavro {

enum class AnalysisMood { party, workout, focus, chill, meditation, melancholic };

enum class AnalysisVibe { chill, dark, dreamy, epic, cozy, upbeat, meditative, groovy, romantic, aggressive };

} // namespace kavro
