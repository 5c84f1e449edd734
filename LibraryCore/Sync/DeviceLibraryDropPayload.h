// What a drag carries to put albums, tracks and playlists on a paired device: each item named by
// its library identity. The list travels in QMimeData as plain JSON ("application/json") and under
// the application's own type; a single item only as plain JSON. Values made for one drag; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

class QMimeData;

namespace kavro {

struct AlbumSummary;
class JsonWriter;

struct DeviceLibraryDropPayload {
    enum class Kind { album, track, playlist };

    Kind kind = Kind::album;
    std::optional<QString> albumKey;
    std::optional<QString> albumArtist; // the album's artist as browse shows it
    std::optional<QString> albumTitle;
    std::optional<QString> albumRelease; // absent for the only or the earliest release of the title
    std::optional<qint64> trackId;
    std::optional<qint64> playlistId;

    friend bool operator==(const DeviceLibraryDropPayload&, const DeviceLibraryDropPayload&) = default;

    // Each fills only the fields of its kind.
    static DeviceLibraryDropPayload album(const AlbumSummary& summary);
    static DeviceLibraryDropPayload album(const QString& albumKey, const QString& artist, const QString& album,
                                          const QString& release = {});
    static DeviceLibraryDropPayload track(qint64 id);
    static DeviceLibraryDropPayload playlist(qint64 id);

    // "kind" and each present field under its name, in field order; nothing null. fromJson needs
    // only "kind" (one of the three texts) and ignores unknown keys; it throws JsonDecodingError.
    void writeJson(JsonWriter& writer) const;
    QByteArray jsonBytes() const;
    static DeviceLibraryDropPayload fromJson(const QJsonObject& object);

    void writeTo(QMimeData& data) const;
    // The item the plain JSON holds; none when there is none or it does not decode as one.
    static std::optional<DeviceLibraryDropPayload> fromMimeData(const QMimeData& data);
};

QString toText(DeviceLibraryDropPayload::Kind kind);
template <> std::optional<DeviceLibraryDropPayload::Kind> fromText(QStringView text);
size_t qHash(const DeviceLibraryDropPayload& payload, size_t seed = 0) noexcept;

struct DeviceLibraryDropPayloadList {
    // The application's own drag type, beside plain JSON.
    static constexpr QStringView typeIdentifier = u"com.quinbrelta.kavro.device-library-drop-list";
    static constexpr QStringView jsonMimeType = u"application/json";

    QList<DeviceLibraryDropPayload> items;

    friend bool operator==(const DeviceLibraryDropPayloadList&, const DeviceLibraryDropPayloadList&) = default;

    static DeviceLibraryDropPayloadList album(const AlbumSummary& summary);
    static DeviceLibraryDropPayloadList albums(const QList<AlbumSummary>& summaries);
    static DeviceLibraryDropPayloadList track(qint64 id);
    static DeviceLibraryDropPayloadList playlist(qint64 id);

    // {"items": [...]}; "items" is required when decoding.
    QByteArray jsonBytes() const;
    static DeviceLibraryDropPayloadList fromJson(const QJsonObject& object);

    // Sets both representations to the same JSON text.
    void writeTo(QMimeData& data) const;
    // The list from the first representation, in order of preference, that decodes as one.
    static std::optional<DeviceLibraryDropPayloadList> fromMimeData(const QMimeData& data);
};

size_t qHash(const DeviceLibraryDropPayloadList& list, size_t seed = 0) noexcept;

} // namespace kavro
