// Which field of the tag editor asks for suggestions; each names the tracks column it searches
// (LibraryRepository::metadataFieldSuggestions). A plain value; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class MetadataFieldSuggestionKind { artist, album, genre, composer };

// The raw value, which is also the column name: "artist", "album", "genre", "composer".
QString toText(MetadataFieldSuggestionKind kind);
template <> std::optional<MetadataFieldSuggestionKind> fromText(QStringView text);
const QList<MetadataFieldSuggestionKind>& allMetadataFieldSuggestionKinds();

} // namespace kavro
