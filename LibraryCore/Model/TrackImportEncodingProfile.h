// How a managed copy in the Kavro library was produced: re-encoded (with which settings) or copied as is.
// A plain value stored as JSON text on the copy's track row; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QString>

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"

namespace kavro {

struct TrackImportEncodingProfile {
    bool reencoded = false;
    // Set exactly when reencoded is true: the normalised settings the encoder ran with.
    std::optional<LibraryImportEncoderSettings> encoder;

    friend bool operator==(const TrackImportEncodingProfile&, const TrackImportEncodingProfile&) = default;

    // "reencoded" always; "encoder" only when set. Reading requires "reencoded"; "encoder" absent or null
    // gives no encoder; other keys are ignored.
    QJsonObject toJson() const;
    static TrackImportEncodingProfile fromJson(const QJsonObject& object);

    // The text stored in tracks.import_encoding_profile_json: members in a fixed order.
    QString storedJsonText() const;
    // The profile in stored text, or none when the text is absent or not a profile's JSON.
    static std::optional<TrackImportEncodingProfile> fromStoredJsonText(const std::optional<QString>& text);
};

size_t qHash(const TrackImportEncodingProfile& profile, size_t seed = 0) noexcept;

} // namespace kavro
