// Which canonical facets a passthrough tag write carries into the audio file reliably, and which will
// likely stay in the library database only (the fix window's preview note). Constants; any thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro {

struct TrackCanonicalTagPatch;

namespace CanonicalTagsEmbeddedPassthroughCoverage {
// title, artist, album, track, disc, year, genre, composer.
const QSet<QString>& reliablyMappedKeys();
// The other 26 facet keys.
const QSet<QString>& indexLikelyKeys();
// The touched facets of the patch that are index-likely, in declaration order.
QStringList keysLikelyIndexedOnly(const TrackCanonicalTagPatch& patch);
} // namespace CanonicalTagsEmbeddedPassthroughCoverage

} // namespace kavro
