#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"

#include <QJsonArray>
#include <QMimeData>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"

namespace kavro {

using Payload = DeviceLibraryDropPayload;
using PayloadList = DeviceLibraryDropPayloadList;

QString toText(Payload::Kind kind)
{
    switch (kind) {
    case Payload::Kind::album: return QStringLiteral("album");
    case Payload::Kind::track: return QStringLiteral("track");
    case Payload::Kind::playlist: return QStringLiteral("playlist");
    }
    return {};
}

template <> std::optional<Payload::Kind> fromText(QStringView text)
{
    for (const auto kind : {Payload::Kind::album, Payload::Kind::track, Payload::Kind::playlist})
        if (text == toText(kind))
            return kind;
    return std::nullopt;
}

Payload Payload::album(const AlbumSummary& summary)
{
    return album(summary.albumKey, summary.artist, summary.album, summary.release);
}

Payload Payload::album(const QString& albumKey, const QString& artist, const QString& album, const QString& release)
{
    return Payload{.kind = Kind::album,
                   .albumKey = albumKey,
                   .albumArtist = artist,
                   .albumTitle = album,
                   .albumRelease = release.isEmpty() ? std::nullopt : std::optional<QString>(release)};
}

Payload Payload::track(qint64 id)
{
    return Payload{.kind = Kind::track, .trackId = id};
}

Payload Payload::playlist(qint64 id)
{
    return Payload{.kind = Kind::playlist, .playlistId = id};
}

void Payload::writeJson(JsonWriter& writer) const
{
    writer.beginObject().key(u"kind").value(toText(kind));
    if (albumKey)
        writer.key(u"albumKey").value(*albumKey);
    if (albumArtist)
        writer.key(u"albumArtist").value(*albumArtist);
    if (albumTitle)
        writer.key(u"albumTitle").value(*albumTitle);
    if (albumRelease)
        writer.key(u"albumRelease").value(*albumRelease);
    if (trackId)
        writer.key(u"trackId").value(*trackId);
    if (playlistId)
        writer.key(u"playlistId").value(*playlistId);
    writer.endObject();
}

QByteArray Payload::jsonBytes() const
{
    JsonWriter writer;
    writeJson(writer);
    return writer.take();
}

Payload Payload::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    Payload payload;
    payload.kind = asEnum<Kind>(required(object, u"kind"), u"kind", [](QStringView text) { return fromText<Kind>(text); });
    payload.albumKey = optionalString(object, u"albumKey");
    payload.albumArtist = optionalString(object, u"albumArtist");
    payload.albumTitle = optionalString(object, u"albumTitle");
    payload.albumRelease = optionalString(object, u"albumRelease");
    payload.trackId = optionalInt64(object, u"trackId");
    payload.playlistId = optionalInt64(object, u"playlistId");
    return payload;
}

void Payload::writeTo(QMimeData& data) const
{
    data.setData(PayloadList::jsonMimeType.toString(), jsonBytes());
}

std::optional<Payload> Payload::fromMimeData(const QMimeData& data)
{
    const QString type = PayloadList::jsonMimeType.toString();
    if (!data.hasFormat(type))
        return std::nullopt;
    try {
        return fromJson(RecordJson::topLevelObject(data.data(type)));
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

size_t qHash(const Payload& p, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(int(p.kind))
        .add(p.albumKey)
        .add(p.albumArtist)
        .add(p.albumTitle)
        .add(p.albumRelease)
        .add(p.trackId)
        .add(p.playlistId)
        .result();
}

PayloadList PayloadList::album(const AlbumSummary& summary)
{
    return PayloadList{{Payload::album(summary)}};
}

PayloadList PayloadList::albums(const QList<AlbumSummary>& summaries)
{
    PayloadList list;
    list.items.reserve(summaries.size());
    for (const AlbumSummary& summary : summaries)
        list.items.append(Payload::album(summary));
    return list;
}

PayloadList PayloadList::track(qint64 id)
{
    return PayloadList{{Payload::track(id)}};
}

PayloadList PayloadList::playlist(qint64 id)
{
    return PayloadList{{Payload::playlist(id)}};
}

QByteArray PayloadList::jsonBytes() const
{
    JsonWriter writer;
    writer.beginObject().key(u"items").beginArray();
    for (const Payload& item : items)
        item.writeJson(writer);
    writer.endArray().endObject();
    return writer.take();
}

PayloadList PayloadList::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    PayloadList list;
    for (const QJsonValue& item : asArray(required(object, u"items"), u"items"))
        list.items.append(Payload::fromJson(asObject(item, u"items")));
    return list;
}

void PayloadList::writeTo(QMimeData& data) const
{
    const QByteArray json = jsonBytes();
    data.setData(jsonMimeType.toString(), json);
    data.setData(typeIdentifier.toString(), json);
}

std::optional<PayloadList> PayloadList::fromMimeData(const QMimeData& data)
{
    for (QStringView type : {jsonMimeType, typeIdentifier}) {
        if (!data.hasFormat(type.toString()))
            continue;
        try {
            return fromJson(RecordJson::topLevelObject(data.data(type.toString())));
        } catch (const JsonDecodingError&) {
        }
    }
    return std::nullopt;
}

size_t qHash(const PayloadList& list, size_t seed) noexcept
{
    for (const Payload& item : list.items)
        seed = qHash(item, seed);
    return seed;
}

} // namespace kavro
