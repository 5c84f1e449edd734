// Rewrites the credit phrases in titles and remixer credits into one form: featuring credits
// "Feat.", versus credits "vs.", remix abbreviations "Remix". The analysis proposes the rewritten
// texts as fixes and compares titles through the stem-split form. Patterns are compiled once per
// process. Pure; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::MetadataCreditPhraseNormalizer {

// The normalised trimmed title, or nothing when the trimmed title is empty or stays as it is.
std::optional<QString> normalizedTitleIfChanged(QStringView title);
// The trimmed credit with remix abbreviations replaced, or nothing when it is empty or unchanged.
std::optional<QString> normalizedRemixerIfChanged(QStringView remixer);
// The normalised trimmed title, changed or not; a title blank after trimming comes back as it is.
QString canonicalTitleCandidateForStemSplit(QStringView title);

// The pipeline's steps, in the order it runs them (the analysis rules call some on their own).

// "Song ft. X" becomes "Song (Feat. X)": the first feat marker with white space on both sides
// splits the trimmed title. A title with "(", "[" or "{" anywhere, or without such a marker,
// comes back unchanged (untrimmed).
QString normalizeUnparenthesizedFeatTail(QStringView text);
// A feat lead-in right after an opening bracket (ASCII or full-width) becomes "Feat. ".
QString normalizeFeatLeadIns(QStringView text);
// A versus lead-in right after an opening bracket becomes "vs. ".
QString normalizeVsLeadIns(QStringView text);
// "Re-Mix", "RMX" and "Rmix" as whole words (any case) become "Remix".
QString normalizeRemixAbbreviations(QStringView text);

} // namespace kavro::MetadataCreditPhraseNormalizer
