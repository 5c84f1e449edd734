// A narrow change to a track's indexed tags plus the cover-art requests of a tag write; every field
// optional, absent meaning unchanged. Travels inside MetadataPatchItem; read by the patch application
// and the tag writers. A plain value; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct TrackMetadataPatch {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<qint64> trackNumber;
    std::optional<qint64> discNumber;
    std::optional<qint64> year;
    std::optional<QString> genre;
    std::optional<QString> composer;
    // true: embed a cover from beside the file when the file has none (facet key "embedSiblingCoverArt").
    std::optional<bool> embedSiblingCoverArtIntoFileIfMissing;
    // A JPEG already fetched for that request.
    std::optional<QByteArray> prefetchedCoverArtJPEGForEmbedIfMissing;
    // A JPEG that replaces the file's artwork.
    std::optional<QByteArray> embeddedCoverArtReplacementJPEG;

    friend bool operator==(const TrackMetadataPatch&, const TrackMetadataPatch&) = default;

    // No tag field, no embed request that is true, no replacement JPEG (a prefetched JPEG alone
    // asks for nothing; a zero-byte replacement still counts).
    bool isEmpty() const;

    // Keys are the field names, written only when present (an empty patch is {}); the JPEGs as padded
    // standard Base64. Reading: every key optional, null = absent, wrong type or bad Base64 throws
    // JsonDecodingError.
    QJsonObject toJson() const;
    static TrackMetadataPatch fromJson(const QJsonObject& object);
};

size_t qHash(const TrackMetadataPatch& patch, size_t seed = 0) noexcept;

} // namespace kavro
