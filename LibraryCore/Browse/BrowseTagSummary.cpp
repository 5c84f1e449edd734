/*
 * Converts a genre or composer tile to and from JSON and defines its equality and hash. The two
 * writers and the reader spell out the same three keys separately, so a new field has to be added
 * to each, and to equality and hash together.
 */
#include "LibraryCore/Browse/BrowseTagSummary.h"

#include "LibraryCore/Browse/BrowseSummaryJson.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QJsonObject BrowseTagSummary::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("trackCount"), trackCount},
        {QStringLiteral("maxTrackId"), maxTrackId},
    };
}

QByteArray BrowseTagSummary::toJsonBytes() const
{
    // Does not reuse toJson, since QJsonObject sorts its keys and would put maxTrackId first.
    JsonWriter writer;
    writer.beginObject()
        .key(u"name").value(name)
        .key(u"trackCount").value(trackCount)
        .key(u"maxTrackId").value(maxTrackId)
        .endObject();
    return writer.take();
}

BrowseTagSummary BrowseTagSummary::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    BrowseTagSummary summary;
    // Keys are read in this order, so the first bad one decides which error is thrown.
    summary.name = asString(required(object, u"name"), u"name");
    summary.trackCount = asInt64(required(object, u"trackCount"), u"trackCount");
    summary.maxTrackId = asInt64(required(object, u"maxTrackId"), u"maxTrackId");
    return summary;
}

BrowseTagSummary BrowseTagSummary::fromJson(QByteArrayView utf8)
{
    return fromJson(BrowseSummaryJson::objectFromBytes(utf8));
}

bool operator==(const BrowseTagSummary& a, const BrowseTagSummary& b)
{
    return Text::canonicallyEqual(a.name, b.name) && a.trackCount == b.trackCount && a.maxTrackId == b.maxTrackId;
}

size_t qHash(const BrowseTagSummary& s, size_t seed) noexcept
{
    // The name is hashed in canonical form because equality ignores how accents are composed;
    // equal tiles must hash alike.
    return RecordHasher(seed).add(Text::canonicalForm(s.name)).add(s.trackCount).add(s.maxTrackId).result();
}

} // namespace kavro
