// The rules that pick one tag field's value out of a file's metadata items: which items are
// examined, how an identifier matches, which value kinds are tried, how text is cleaned and
// parsed, which ranges count. Part of AudioMetadataReader (the tag reader builds on them).
// Stateless and pure apart from the value loads of the items and asset handed in; any thread.
// No rule throws: a failed load counts as no value.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Tags/MetadataItem.h"

namespace kavro {

class MetadataAsset;

namespace AudioMetadataReader {

// A value written as number "/" total; each part in 1...999 when present, never both absent.
struct FractionalSlot {
    std::optional<int> number;
    std::optional<int> total;

    friend bool operator==(const FractionalSlot&, const FractionalSlot&) = default;
};

// First non-empty string value (untrimmed) of an item whose common key is exactly `commonKey`.
std::optional<QString> firstString(const QList<MetadataItem>& items, QStringView commonKey);
// First trimmed non-empty string value of an item whose identifier contains a hint, ignoring case.
std::optional<QString> firstMatchingString(const QList<MetadataItem>& items, const QStringList& identifierHints);
// First integer in 1...999 of a matching item: its whole trimmed text, else its number's integer part.
std::optional<int> firstMatchingInt(const QList<MetadataItem>& items, const QStringList& identifierHints);
// firstMatchingString split at ";", pieces trimmed, empty ones dropped; absent when none is left.
std::optional<QStringList> readSemicolonSeparatedList(const QList<MetadataItem>& items,
                                                      const QStringList& identifierHints);
// Does the identifier name a separate track total (TRACKTOTAL, trkt, "Track Total" ...)?
bool identifierLooksLikeBundledTotalTrackAdjacent(QStringView identifier);
// First number in 1...999 of a matching item: the text before the first "/", else the number value.
std::optional<int> firstNumber(const QList<MetadataItem>& items, const QStringList& keys,
                               bool excludeAdjacentTrackTotals);
std::optional<FractionalSlot> parseFractionalSlot(QStringView text);
// First slot parsed from the text of a matching item (no number-value step).
std::optional<FractionalSlot> readFractionalSlot(const QList<MetadataItem>& items, const QStringList& keys,
                                                 bool excludeTotals);
// Album artist from the common list, else from the asset's full list.
std::optional<QString> readAlbumArtist(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset);
// Composer by the contributor common key (untrimmed), else by identifier ("composer", "©wrt").
std::optional<QString> readComposer(const QList<MetadataItem>& items);
// Year in 1900...2100 of the creation-date items.
std::optional<int> parseYear(const QList<MetadataItem>& items);
// Year in 1900...2100 of the format's own date fields in the asset's full list.
std::optional<int> parseYearFromFormatSpecific(MetadataAsset& asset);
bool parseCompilationFlag(QStringView text);
// The trimmed text's leading run of numeric characters and "-" ("2004-05-17T10:00Z" -> "2004-05-17").
QString normalizedIsoDatePrefix(QStringView text);

// Base-10 integer of the whole text: optional sign, ASCII digits, within 64 bits.
std::optional<qint64> parseWholeInteger(QStringView text);

} // namespace AudioMetadataReader
} // namespace kavro
