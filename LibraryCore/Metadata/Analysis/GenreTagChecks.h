// The library-wide rules on years and genres: one summary each for the tracks without a year and
// without a genre, a low-risk fix that clears digit-only genres (leftovers of broken tagging), and
// the name a genre should take by the genre vocabulary and the user's preferred spellings. Pure
// but for reading the preferred spellings once per call from the settings store; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// The genre trimmed, or the empty text when absent.
QString trimmedGenre(const Track& track);
// Not empty, and every character one of the ASCII digits.
bool isDigitOnlyGenre(QStringView genre);
// Not empty and not digit-only.
bool isSubstantiveGenre(QStringView trimmedGenre);

// The missing-year finding before the missing-genre one.
QList<MetadataFinding> aggregateTagGapFindings(const QList<Track>& tracks, const KindGate& allows);
// One finding per digit-only track, in input order.
QList<MetadataFinding> digitOnlyGenrePlaceholderFindings(const QList<Track>& tracks, const KindGate& allows);
// One finding per track with a vocabulary suggestion, by id in text order.
QList<MetadataFinding> genreVocabularyAliasFindings(const QList<Track>& tracks, const KindGate& allows);

} // namespace kavro::MetadataAnalysis
