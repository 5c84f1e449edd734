// The album grid's most recent layout, kept for crash reports: the widths it was laid out for, the
// columns and tile size that came out, the limits in force, how many albums it showed and what the
// inline panel held. The crash export merges crashReportDetails into the report's details verbatim,
// so those keys and texts are a format users send. Plain values; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct AlbumGridLayoutSnapshot {
    qint64 viewportWidth = 0;
    qint64 layoutWidth = 0;
    std::optional<qint64> simulatedViewportWidth;
    qint64 columnCount = 0;
    qint64 tileSize = 0;
    qint64 horizontalPadding = 0;
    qint64 preferredTileSize = 0;
    qint64 maxLayoutWidth = 0;
    qint64 maxColumnCount = 0;
    qint64 visibleAlbumCount = 0;
    std::optional<QString> expandedArtist;
    std::optional<QString> expandedAlbum;
    qint64 expandedTrackCount = 0;
    bool expandedTracksLoading = false;
    bool browseArtworkDisabled = false;
    QDateTime capturedAt;

    friend bool operator==(const AlbumGridLayoutSnapshot&, const AlbumGridLayoutSnapshot&) = default;

    // Twelve pairs always; "simulatedViewportWidth" when set, "expandedArtist"/"expandedAlbum" when
    // set and not empty. Integers in plain decimal, booleans "true"/"false"; no capture time.
    QHash<QString, QString> crashReportDetails() const;

    // Keys named as the fields, in field order; optionals only when present. fromJson throws
    // JsonDecodingError on a missing or mistyped required key.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static AlbumGridLayoutSnapshot fromJson(const QJsonObject& object);
    static AlbumGridLayoutSnapshot fromJson(QByteArrayView utf8);

    // Nearest whole number, halves away from zero (the rounding of every width in the record).
    static qint64 rounded(double value);
};

} // namespace kavro
