// Featured, guest and collaboration credits: the performers a title names ("Song (feat. B)",
// "Song (& B)", "Song (A vs. B)", "Song [B]") or an ampersand artist value names ("A & B"), and the
// artists list that includes them without duplicates. Used by the track record builder at index time
// and by the analysis engine. Part of the stateless PathMetadataInference namespace; pure, never throws,
// any thread. Names lists are trimmed, non-empty and free of entries equal ignoring case.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro::PathMetadataInference {

// "feat. B & C", "ft.B", "ftB", "featuring B" -> the text after the lead-in.
std::optional<QString> featuredNamesAfterLeadIn(QStringView bracketText);
// The names after a featuring lead-in in the title's trailing bracket.
QStringList featuredPerformerNames(QStringView title);
// "Song (& B)" -> [B].
QStringList ampersandParentheticalGuestNames(QStringView title);
// "vs. B", "A vs B", "versus B" -> the partners after the versus word (the part before it is the track's own artist).
QStringList parseVsCollaborationPartners(QStringView bracketText);
// The versus partners of the title's trailing bracket.
QStringList vsCollaborationPartnerNames(QStringView title);
// First non-empty of the featured performers, the ampersand guest and the versus partners.
QStringList titleCollaborationPartnerNames(QStringView title);
// The names of a trailing bracket that credits a performer ("Song [Artist B]").
QStringList albumGuestPerformerNames(QStringView title);

// The artists list grown by the partners not already in it; none when nothing was added or there are no partners.
// An empty list starts from the primary artist (unless it is blank or "Unknown Artist").
std::optional<QStringList> artistsMultisetIncludingPartnerNames(QStringView primaryArtist,
                                                               const QStringList& existingArtists,
                                                               const QStringList& partners);
std::optional<QStringList> artistsMultisetIncludingCollaborationPartners(QStringView primaryArtist,
                                                                        const QStringList& existingArtists,
                                                                        QStringView title);
std::optional<QStringList> artistsMultisetIncludingFeatured(QStringView primaryArtist,
                                                           const QStringList& existingArtists, QStringView title);
std::optional<QStringList> artistsMultisetIncludingAlbumGuests(QStringView primaryArtist,
                                                              const QStringList& existingArtists, QStringView title);
// The release artist followed by the title's bracketed guests, replacing the existing list; none when it
// would not change it.
std::optional<QStringList> albumGuestArtistsMultiset(QStringView releaseArtist, const QStringList& existingArtists,
                                                     QStringView title);

// "A & B" -> [A, B]; none for Various Artists values ("VA & DJ X") or fewer than two names.
std::optional<QStringList> collaborationNamesFromAmpersandArtist(QStringView artist);
// The ampersand artist names the same artists as the list (any order, folded for case and diacritics).
bool billedAmpersandArtistMatchesArtistsMultiset(QStringView artist, const QStringList& artists);

} // namespace kavro::PathMetadataInference
