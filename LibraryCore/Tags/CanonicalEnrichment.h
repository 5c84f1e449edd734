// The richer facets a file's tags carry beyond the plain reading (numbers with totals, dates,
// label, sort keys, BPM, artist/genre/performer lists, credits, comment, grouping, compilation
// flag), and the embedded-picture tests and pick. Part of AudioMetadataReader; stateless, never
// throws (a failed load counts as no value); any thread, one asset per call.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QStringView>

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Tags/MetadataItem.h"

namespace kavro {

class MetadataAsset;

namespace AudioMetadataReader {

class TagItems;

// The canonical facets read from the asset's full item list (the common list when that cannot be
// loaded). Never sets title, artist, album, album artist, artwork path, genre, year or composer.
TrackCanonicalTagPatch readCanonicalEnrichment(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset);
// The same from the full item list, loaded and classified once by the caller.
TrackCanonicalTagPatch readCanonicalEnrichment(const TagItems& items);
// Credits from every involved-people item (ID3 TIPL): NUL-separated role, name pairs.
void applyInvolvedPeople(const QList<MetadataItem>& items, TrackCanonicalTagPatch& patch);
// Stores the trimmed name in the facet the role names, unless that facet is already set.
void assignCreditRole(QStringView role, QStringView name, TrackCanonicalTagPatch& patch);
// The facet a credit's role names ("DJ-mix" the mixer, "Producer" the producer), empty for none.
QString creditRoleFacet(QStringView role);

// Does the file itself carry a picture? The common artwork items first, then the full list.
bool detectEmbeddedArtwork(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset);
// The same from the full item list (its common artwork items first).
bool detectEmbeddedArtwork(const TagItems& fullMetadata);
bool assetHasEmbeddedRasterArtwork(MetadataAsset& asset);
// The bytes of the largest embedded picture (33 bytes at least; the first of equal sizes wins).
std::optional<QByteArray> embeddedRasterArtworkDataPreferringLargest(MetadataAsset& asset);

} // namespace AudioMetadataReader
} // namespace kavro
