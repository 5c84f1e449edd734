/*
 * Converts an import encoding profile to and from JSON in two forms: a QJsonObject, whose reading
 * throws on a wrong shape, and the stored text, whose reading gives no profile instead.
 * fromStoredJsonText builds on fromJson, while storedJsonText writes its members itself to fix
 * their order.
 */
#include "LibraryCore/Model/TrackImportEncodingProfile.h"

#include "LibraryCore/Support/JsonWriter.h"

#include <QJsonDocument>

#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QJsonObject TrackImportEncodingProfile::toJson() const
{
    QJsonObject object{{QStringLiteral("reencoded"), reencoded}};
    if (encoder)
        object.insert(QStringLiteral("encoder"), encoder->toJson());
    return object;
}

TrackImportEncodingProfile TrackImportEncodingProfile::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    TrackImportEncodingProfile profile;
    profile.reencoded = asBool(required(object, u"reencoded"), u"reencoded");
    if (const auto encoder = optional(object, u"encoder"))
        profile.encoder = LibraryImportEncoderSettings::fromJson(asObject(*encoder, u"encoder"));
    return profile;
}

size_t qHash(const TrackImportEncodingProfile& profile, size_t seed) noexcept
{
    // Whether an encoder is present goes into the hash first; its settings are folded in only when
    // there are some.
    seed = qHashMulti(seed, profile.reencoded, profile.encoder.has_value());
    return profile.encoder ? qHash(*profile.encoder, seed) : seed;
}

QString TrackImportEncodingProfile::storedJsonText() const
{
    // QJsonObject sorts its keys, which would put "encoder" before "reencoded"; the writer keeps
    // the order of the calls, so equal profiles give equal text.
    JsonWriter writer;
    writer.beginObject().key(u"reencoded").value(reencoded);
    if (encoder) {
        writer.key(u"encoder");
        encoder->writeJson(writer);
    }
    writer.endObject();
    return QString::fromUtf8(writer.bytes());
}

std::optional<TrackImportEncodingProfile> TrackImportEncodingProfile::fromStoredJsonText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    // Valid JSON of another kind, such as an array, is turned away here, before fromJson needs an
    // object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // Covers text that is a JSON object but no profile, for example one without "reencoded", where
    // fromJson throws.
    try {
        return fromJson(document.object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kavro
