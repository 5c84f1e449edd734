// One artist row of artist browse and of search, as the repository builds it. A plain value; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct ArtistSummary {
    QString artist; // name as shown; also the identity
    qint64 trackCount = 0;
    qint64 playCount = 0;
    qint64 maxTrackId = 0;
    std::optional<qint64> browseArtistId; // row of browse_artists, when the row came from there
    // True for a performer found through the tracks' own artist text (grouped search), not a headliner.
    bool matchesAsTrackPerformer = false;

    // Field by field; the name by canonical equivalence (Text::canonicallyEqual).
    friend bool operator==(const ArtistSummary& a, const ArtistSummary& b);

    const QString& id() const noexcept { return artist; }

    // Keys named as the fields, absent optionals left out; toJsonBytes writes them in field order.
    // fromJson throws JsonDecodingError on a missing, null or mistyped required key or a mistyped optional.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static ArtistSummary fromJson(const QJsonObject& object);
    static ArtistSummary fromJson(QByteArrayView utf8);
};

size_t qHash(const ArtistSummary& summary, size_t seed = 0) noexcept;

} // namespace kavro
