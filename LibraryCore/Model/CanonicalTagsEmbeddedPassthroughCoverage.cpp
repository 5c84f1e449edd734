/*
 * Divides the canonical facets into two fixed key sets and filters a patch's touched facets by the
 * second one. The sets share no key and together hold 34, so a new facet belongs in exactly one of
 * them. Keys are spelled like the struct members, albumArtist, not like the JSON keys,
 * album_artist.
 */
#include "LibraryCore/Model/CanonicalTagsEmbeddedPassthroughCoverage.h"

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"

namespace kavro::CanonicalTagsEmbeddedPassthroughCoverage {

const QSet<QString>& reliablyMappedKeys()
{
    // Built on the first call, which C++ makes safe across threads; the returned reference stays
    // valid until the program ends.
    static const QSet<QString> keys{
        QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"), QStringLiteral("track"),
        QStringLiteral("disc"),  QStringLiteral("year"),   QStringLiteral("genre"), QStringLiteral("composer"),
    };
    return keys;
}

const QSet<QString>& indexLikelyKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("artists"),     QStringLiteral("albumArtist"),         QStringLiteral("albumSort"),
        QStringLiteral("albumArtistSort"), QStringLiteral("artistSort"),      QStringLiteral("titleSort"),
        QStringLiteral("genres"),      QStringLiteral("releaseDate"),         QStringLiteral("originalReleaseDate"),
        QStringLiteral("trackTotal"),  QStringLiteral("discTotal"),           QStringLiteral("performers"),
        QStringLiteral("label"),       QStringLiteral("bpm"),                 QStringLiteral("artworkPath"),
        QStringLiteral("subtitle"),    QStringLiteral("remixer"),             QStringLiteral("mixer"),
        QStringLiteral("producer"),    QStringLiteral("engineer"),            QStringLiteral("arranger"),
        QStringLiteral("conductor"),   QStringLiteral("compiledBy"),          QStringLiteral("isCompilation"),
        QStringLiteral("comment"),     QStringLiteral("grouping"),
    };
    return keys;
}

QStringList keysLikelyIndexedOnly(const TrackCanonicalTagPatch& patch)
{
    const QSet<QString>& indexLikely = indexLikelyKeys();
    // A patch touching title and bpm yields only bpm, because title is among the reliably mapped
    // keys.
    return patch.touchingKeys([&](const QString& key) { return indexLikely.contains(key); });
}

} // namespace kavro::CanonicalTagsEmbeddedPassthroughCoverage
