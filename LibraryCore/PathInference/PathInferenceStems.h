// Reads the track index, artist and title out of a file name without its extension (the stem):
// "01 Song", "01. Artist - Song", "Artist - Song", "A1 - Song", "Artist - Album - 03 Song".
// Part of the stateless PathMetadataInference namespace; pure, callable from any thread.
// Every operation answers std::nullopt when the stem does not have the shape it reads.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro::PathMetadataInference {

// An artist and title read from a file name; both non-empty and trimmed.
struct IndexedArtistTitle {
    QString artist;
    QString title;
    friend bool operator==(const IndexedArtistTitle&, const IndexedArtistTitle&) = default;
};

// The raw artist and title slots of an indexed stem (the artist not yet cleaned of leading dashes).
struct StemArtistTitleHypothesis {
    QString artistSlot;
    QString titleSlot;
    friend bool operator==(const StemArtistTitleHypothesis&, const StemArtistTitleHypothesis&) = default;
};

// "Artist - Album - 03 Title"; trackNumber is always present in a result.
struct ArtistAlbumTrackTitleStem {
    QString artist;
    QString album;
    std::optional<int> trackNumber;
    QString title;
    friend bool operator==(const ArtistAlbumTrackTitleStem&, const ArtistAlbumTrackTitleStem&) = default;
};

// "A1 - Title": the vinyl side index as written and the title.
struct VinylSideIndexedTitle {
    QString sideIndex;
    QString title;
    friend bool operator==(const VinylSideIndexedTitle&, const VinylSideIndexedTitle&) = default;
};

// "03. Title": the leading number and the rest.
struct LeadingTrackIndexTitle {
    int trackNumber = 0;
    QString title;
    friend bool operator==(const LeadingTrackIndexTitle&, const LeadingTrackIndexTitle&) = default;
};

// Track number at the start of an untrimmed stem (1 to 999, followed by ".", "-" or white space).
std::optional<int> leadingIndex(QStringView filenameStem);
// The same for a file path: its trimmed stem.
std::optional<int> indexerLeadingStemTrackNumberIfEligible(QStringView filePath);
// "one" to "ten" (any case) as 1 to 10.
std::optional<int> ordinalWordToInt(QStringView word);

// The tail after "01 - ".
std::optional<QString> indexedTitleTailAfterSpacedHyphenTrackIndex(QStringView stem);
// The stem without its leading track index ("01 - ", "01.", "1.", "007 ").
std::optional<QString> stemTailAfterLeadingTrackIndexPrefix(QStringView stem);
// The same, trimmed; none when empty.
std::optional<QString> titledStripLeadingIndex(QStringView stem);
// The text after "01 " (an index followed by white space).
std::optional<QString> artistSlotAfterLeadingTrackIndexPrefix(QStringView stem);
// "03. Title", "03-Title", "03 Title" on the untrimmed text.
std::optional<LeadingTrackIndexTitle> parseLeadingTrackIndexTitleTail(QStringView text);
// The trimmed stem, then the stem without its index when that differs.
QStringList leadingTrackIndexStemBodies(QStringView stem);

// The artist part without leading "- " dashes.
QString normalizedArtistSlotFromPathStem(QStringView text);
// "Artist - Title" (or "Artist-Title" when credible).
std::optional<IndexedArtistTitle> splitArtistTitleTail(QStringView text);
// "01 Artist - Title".
std::optional<IndexedArtistTitle> parseIndexedArtistTitleStemWithSpaceSeparator(QStringView stem);
// An indexed stem's artist and title, the artist cleaned of leading dashes.
std::optional<IndexedArtistTitle> orientedIndexedStemForVAStyleMerge(QStringView stem);
// An unindexed "Artist - Title" only.
std::optional<IndexedArtistTitle> orientedUnindexedStemForVAStyleMerge(QStringView stem);
// An indexed stem's raw slots.
std::optional<StemArtistTitleHypothesis> indexedStemArtistThenTitleHypothesis(QStringView stem);
// Any of the indexed or unindexed artist-title shapes.
std::optional<IndexedArtistTitle> splitArtistTitleStem(QStringView stem);
// The text starts like an indexed "Artist - Title" stem.
bool hasIndexedTrackArtistTitleStemPrefix(QStringView text);

// "Artist - Album - 03 Title".
std::optional<ArtistAlbumTrackTitleStem> parseArtistAlbumTrackTitleStem(QStringView stem);
// "A1 - Title".
std::optional<VinylSideIndexedTitle> parseVinylSideIndexedTitleStem(QStringView stem);
// A title "Album - Part II" / "album-3" that only numbers a part of the album.
bool looksLikeAlbumPrefixedSuitePartTitle(QStringView title, QStringView album);

} // namespace kavro::PathMetadataInference
