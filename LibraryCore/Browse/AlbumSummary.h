// One album bucket of album browse (a browse headliner plus an album title) as the repository's grouped
// queries build it and the album grid, Home and search draw it. A plain value; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct AlbumSummary {
    QString albumKey;  // album key of (headliner, title); also the identity
    QString album;     // title as browse shows it
    QString artist;    // browse headliner
    qint64 trackCount = 0;
    qint64 playCount = 0;
    qint64 maxTrackId = 0; // newest track of the bucket: the dateAdded order
    std::optional<qint64> year;
    std::optional<QString> representativeGenre;
    std::optional<QString> representativeCompiledBy;
    std::optional<QString> representativeAlbumArtist;
    QString release; // which release of a shared headliner and title; "" for the only or the earliest one

    // Field by field; texts by canonical equivalence (Text::canonicallyEqual).
    friend bool operator==(const AlbumSummary& a, const AlbumSummary& b);

    // Identity in diffed and selected lists; narrower than equality.
    const QString& id() const noexcept { return albumKey; }

    // Keys named as the fields, absent optionals left out; toJsonBytes writes them in field order.
    // fromJson throws JsonDecodingError on a missing, null or mistyped required key or a mistyped optional.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static AlbumSummary fromJson(const QJsonObject& object);
    static AlbumSummary fromJson(QByteArrayView utf8);
};

size_t qHash(const AlbumSummary& summary, size_t seed = 0) noexcept;

} // namespace kavro
