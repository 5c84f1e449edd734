/*
 * Converts an artist summary to and from JSON and defines its equality and hash. The artist id is
 * the one optional field: the writers skip it when unset and the reader then leaves it unset,
 * while the other keys are required. Both readers share the decoding in the object overload. A new
 * field has to reach both writers, that reader, equality and the hash.
 */
#include "LibraryCore/Browse/ArtistSummary.h"

#include "LibraryCore/Browse/BrowseSummaryJson.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

using namespace BrowseSummaryJson;

QJsonObject ArtistSummary::toJson() const
{
    QJsonObject object{
        {QStringLiteral("artist"), artist},
        {QStringLiteral("trackCount"), trackCount},
        {QStringLiteral("playCount"), playCount},
        {QStringLiteral("maxTrackId"), maxTrackId},
        {QStringLiteral("matchesAsTrackPerformer"), matchesAsTrackPerformer},
    };
    insertIfPresent(object, u"browseArtistId", browseArtistId);
    return object;
}

QByteArray ArtistSummary::toJsonBytes() const
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"artist").value(artist)
        .key(u"trackCount").value(trackCount)
        .key(u"playCount").value(playCount)
        .key(u"maxTrackId").value(maxTrackId);
    // The optional id is written between the counts and the performer flag, so the order of keys
    // stays the same whether or not it is present.
    writeIfPresent(writer, u"browseArtistId", browseArtistId);
    writer.key(u"matchesAsTrackPerformer").value(matchesAsTrackPerformer);
    writer.endObject();
    return writer.take();
}

ArtistSummary ArtistSummary::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    ArtistSummary summary;
    summary.artist = asString(required(object, u"artist"), u"artist");
    summary.trackCount = asInt64(required(object, u"trackCount"), u"trackCount");
    summary.playCount = asInt64(required(object, u"playCount"), u"playCount");
    summary.maxTrackId = asInt64(required(object, u"maxTrackId"), u"maxTrackId");
    // A missing id stays unset and does not become 0, so equality still tells an unknown id from
    // an id of 0.
    if (const auto value = RecordJson::optional(object, u"browseArtistId"))
        summary.browseArtistId = asInt64(*value, u"browseArtistId");
    summary.matchesAsTrackPerformer = asBool(required(object, u"matchesAsTrackPerformer"), u"matchesAsTrackPerformer");
    return summary;
}

ArtistSummary ArtistSummary::fromJson(QByteArrayView utf8)
{
    return fromJson(objectFromBytes(utf8));
}

bool operator==(const ArtistSummary& a, const ArtistSummary& b)
{
    return Text::canonicallyEqual(a.artist, b.artist) && a.trackCount == b.trackCount && a.playCount == b.playCount
        && a.maxTrackId == b.maxTrackId && a.browseArtistId == b.browseArtistId
        && a.matchesAsTrackPerformer == b.matchesAsTrackPerformer;
}

// Covers the same fields as operator==. The name goes in by its canonical form because equality
// accepts canonically equivalent spellings, and equal summaries must produce equal hashes for a
// given seed.
size_t qHash(const ArtistSummary& s, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(Text::canonicalForm(s.artist)).add(s.trackCount).add(s.playCount).add(s.maxTrackId)
        .add(s.browseArtistId).add(s.matchesAsTrackPerformer)
        .result();
}

} // namespace kavro
