// The rules that read performers from the bracket at the end of a title: a bracketed name that is
// the track's real artist, a guest on a release one artist dominates, a featured singer, and an
// "&" or "vs." partner. Only the artist fields change (the guest rule also keeps the release one
// album); the title stays. Pure (the current locale aside); any thread.
#pragma once

#include <QList>

#include "LibraryCore/Metadata/Analysis/FolderAlbumSiblings.h"
#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// Each returns its findings sorted by id in text order.
QList<MetadataFinding> titleParentheticalPerformerFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                           const FolderAlbumSiblingIndex& siblingIndex, const KindGate& allows);
QList<MetadataFinding> titleAlbumGuestPerformerFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                        const FolderAlbumSiblingIndex& siblingIndex, const KindGate& allows);
QList<MetadataFinding> titleFeaturedPerformerArtistsFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleCollaborationPartnerArtistsFindings(const QList<Track>& tracks,
                                                                const FolderAlbumSiblingIndex& siblingIndex,
                                                                const KindGate& allows);

// The embedded artist of the track's snapshot, trimmed, when it is a real name ("Unknown Artist"
// is none) that matches the indexed artist.
bool embeddedArtistConfirmsIndexedArtist(const Track& track, const EmbeddedSnapshots& snapshots);
// The trimmed embedded artist and title of the track's snapshot, when it has one.
std::pair<QString, QString> trimmedEmbeddedArtistTitle(const Track& track, const EmbeddedSnapshots& snapshots);

} // namespace kavro::MetadataAnalysis
