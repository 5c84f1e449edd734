/*
 * Converts the suggestion kinds to text and back, with toText as the one place that holds the
 * spellings.
 */
#include "LibraryCore/Metadata/MetadataFieldSuggestionKind.h"

namespace kavro {

QString toText(MetadataFieldSuggestionKind kind)
{
    switch (kind) {
    case MetadataFieldSuggestionKind::artist: return QStringLiteral("artist");
    case MetadataFieldSuggestionKind::album: return QStringLiteral("album");
    case MetadataFieldSuggestionKind::genre: return QStringLiteral("genre");
    case MetadataFieldSuggestionKind::composer: return QStringLiteral("composer");
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer.
    return {};
}

template <> std::optional<MetadataFieldSuggestionKind> fromText(QStringView text)
{
    // Matching is exact, so "Artist" finds nothing. A kind left out of the list could be written
    // but not read back.
    for (const MetadataFieldSuggestionKind kind : allMetadataFieldSuggestionKinds())
        if (text == toText(kind))
            return kind;
    return std::nullopt;
}

const QList<MetadataFieldSuggestionKind>& allMetadataFieldSuggestionKinds()
{
    static const QList<MetadataFieldSuggestionKind> kinds{MetadataFieldSuggestionKind::artist, MetadataFieldSuggestionKind::album,
                                                          MetadataFieldSuggestionKind::genre, MetadataFieldSuggestionKind::composer};
    return kinds;
}

} // namespace kavro
