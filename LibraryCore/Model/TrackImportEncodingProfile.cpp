#include "LibraryCore/Model/TrackImportEncodingProfile.h"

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
    seed = qHashMulti(seed, profile.reencoded, profile.encoder.has_value());
    return profile.encoder ? qHash(*profile.encoder, seed) : seed;
}

} // namespace kavro
