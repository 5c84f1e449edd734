/*
 * Carries a set of metadata edits to JSON and back and tells whether it asks for a change at all.
 * Absent fields get no key and read back as absent, while a present empty text survives as an
 * edit. Cover art bytes travel as padded Base64 text, which decodeBase64 checks strictly so that
 * damaged image data fails the whole read instead of arriving shortened.
 */
#include "LibraryCore/Model/TrackMetadataPatch.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

// Standard padded Base64 only: a wrong alphabet, missing padding or line breaks fail.
QByteArray decodeBase64(const QJsonValue& value, QStringView key)
{
    const QByteArray text = RecordJson::asString(value, key).toLatin1();
    // Padded Base64 comes in groups of four: "QUI=" decodes to the two bytes "AB", while "QUI" is
    // refused here. The length has to be tested separately, because Qt's decoder accepts text
    // whose padding was left off. An empty text passes and gives present but empty bytes.
    if (text.size() % 4 != 0)
        RecordJson::fail(key, u"expected padded Base64");
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        RecordJson::fail(key, u"expected padded Base64");
    return std::move(*decoded);
}

} // namespace

bool TrackMetadataPatch::isEmpty() const
{
    // Texts and numbers count by presence, so an empty title is still an edit. The embed flag
    // counts only when true, and prefetched art alone leaves the patch empty, as it does not ask
    // for a change by itself.
    return !title && !artist && !album && !trackNumber && !discNumber && !year && !genre && !composer
        && !embedSiblingCoverArtIntoFileIfMissing.value_or(false) && !embeddedCoverArtReplacementJPEG;
}

QJsonObject TrackMetadataPatch::toJson() const
{
    QJsonObject object;
    const auto putText = [&](const QString& key, const std::optional<QString>& value) {
        if (value)
            object.insert(key, *value);
    };
    const auto putInt = [&](const QString& key, const std::optional<qint64>& value) {
        if (value)
            object.insert(key, QJsonValue(*value));
    };
    // toBase64 uses the standard alphabet with padding by default, the form decodeBase64 demands.
    const auto putBytes = [&](const QString& key, const std::optional<QByteArray>& value) {
        if (value)
            object.insert(key, QString::fromLatin1(value->toBase64()));
    };
    putText(QStringLiteral("title"), title);
    putText(QStringLiteral("artist"), artist);
    putText(QStringLiteral("album"), album);
    putInt(QStringLiteral("trackNumber"), trackNumber);
    putInt(QStringLiteral("discNumber"), discNumber);
    putInt(QStringLiteral("year"), year);
    putText(QStringLiteral("genre"), genre);
    putText(QStringLiteral("composer"), composer);
    // A false flag is written although isEmpty ignores it, so that reading can tell false from
    // absent.
    if (embedSiblingCoverArtIntoFileIfMissing)
        object.insert(QStringLiteral("embedSiblingCoverArtIntoFileIfMissing"), *embedSiblingCoverArtIntoFileIfMissing);
    putBytes(QStringLiteral("prefetchedCoverArtJPEGForEmbedIfMissing"), prefetchedCoverArtJPEGForEmbedIfMissing);
    putBytes(QStringLiteral("embeddedCoverArtReplacementJPEG"), embeddedCoverArtReplacementJPEG);
    return object;
}

TrackMetadataPatch TrackMetadataPatch::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    TrackMetadataPatch patch;
    // An absent or null member leaves the field unset; any other value must be valid Base64 text,
    // or the read fails.
    const auto readBytes = [&](QStringView key, std::optional<QByteArray>& out) {
        if (const auto value = optional(object, key))
            out = decodeBase64(*value, key);
    };
    patch.title = optionalString(object, u"title");
    patch.artist = optionalString(object, u"artist");
    patch.album = optionalString(object, u"album");
    // The three numbers are taken without a range check, so a negative year or track number passes
    // through to whoever applies the patch.
    patch.trackNumber = optionalInt64(object, u"trackNumber");
    patch.discNumber = optionalInt64(object, u"discNumber");
    patch.year = optionalInt64(object, u"year");
    patch.genre = optionalString(object, u"genre");
    patch.composer = optionalString(object, u"composer");
    if (const auto value = optional(object, u"embedSiblingCoverArtIntoFileIfMissing"))
        patch.embedSiblingCoverArtIntoFileIfMissing = asBool(*value, u"embedSiblingCoverArtIntoFileIfMissing");
    readBytes(u"prefetchedCoverArtJPEGForEmbedIfMissing", patch.prefetchedCoverArtJPEGForEmbedIfMissing);
    readBytes(u"embeddedCoverArtReplacementJPEG", patch.embeddedCoverArtReplacementJPEG);
    return patch;
}

size_t qHash(const TrackMetadataPatch& patch, size_t seed) noexcept
{
    // Covers the same eleven fields that toJson writes, image bytes included. Only fields that
    // equality compares may be added, or equal patches could hash differently and be missed in a
    // hash container.
    return RecordHasher(seed)
        .add(patch.title)
        .add(patch.artist)
        .add(patch.album)
        .add(patch.trackNumber)
        .add(patch.discNumber)
        .add(patch.year)
        .add(patch.genre)
        .add(patch.composer)
        .add(patch.embedSiblingCoverArtIntoFileIfMissing)
        .add(patch.prefetchedCoverArtJPEGForEmbedIfMissing)
        .add(patch.embeddedCoverArtReplacementJPEG)
        .result();
}

} // namespace kavro
