// The rules that pick one tag field's value out of a file's metadata items: which items are
// examined, how an identifier matches, which value kinds are tried, how text is cleaned and
// parsed, which ranges count. Part of AudioMetadataReader (the tag reader builds on them).
// Stateless and pure apart from the value loads of the items and asset handed in; any thread.
// No rule throws: a failed load counts as no value.
#pragma once

#include <memory>
#include <optional>
#include <vector>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Tags/MetadataItem.h"

namespace kavro {

class MetadataAsset;

namespace AudioMetadataReader {

// One item of a file, classified once for every rule that looks at it.
class TagItem {
public:
    explicit TagItem(const MetadataItem& item);

    const MetadataItem& item() const { return m_item; }
    const std::optional<QString>& identifier() const { return m_item.identifier; }
    const std::optional<QString>& commonKey() const { return m_item.commonKey; }
    // The identifier lower-cased in the user's locale, and plainly; empty without an identifier.
    const QString& localeLowered() const { return m_localeLowered; }
    const QString& plainLowered() const { return m_plainLowered; }
    // A field that holds an identifier (MusicBrainz and AcoustID fields, a name ending in the word
    // "id"): its value is never a name, date or number, so no identifier hint selects it.
    bool holdsAnIdentifier() const { return m_holdsAnIdentifier; }
    // The string value, loaded on first use only.
    const std::optional<QString>& stringValue() const;

    // What the identifier hint lists of this thread decided for the identifier, one bit per list,
    // and the rules of the identifier alone, one bit per rule; shared by every item of the
    // identifier the thread reads. None when the thread remembers as many identifiers as it may.
    struct HintDecisions {
        quint64 decided = 0;
        quint64 matched = 0;
        quint32 rulesDecided = 0;
        quint32 rulesMatched = 0;
    };
    HintDecisions* hintDecisions() const { return m_hintDecisions; }

    // A rule that looks at the identifier alone (its text, lowered forms, holdsAnIdentifier), decided
    // once per identifier on this thread: a library's files repeat a few dozen identifiers.
    enum class IdentifierRule { albumArtist, composer, albumArtistName, artistListExclusion, remixName, describedComment };
    template <typename Decide>
    bool byIdentifier(IdentifierRule rule, Decide decide) const
    {
        const quint32 bit = quint32(1) << int(rule);
        if (m_hintDecisions && (m_hintDecisions->rulesDecided & bit))
            return m_hintDecisions->rulesMatched & bit;
        const bool result = decide(*this);
        if (m_hintDecisions) {
            m_hintDecisions->rulesDecided |= bit;
            if (result)
                m_hintDecisions->rulesMatched |= bit;
        }
        return result;
    }

private:
    MetadataItem m_item;
    QString m_localeLowered;
    QString m_plainLowered;
    bool m_holdsAnIdentifier = false;
    mutable std::optional<std::optional<QString>> m_stringValue;
    HintDecisions* m_hintDecisions = nullptr; // the constructing thread's
};

// A file's items in list order, each classified once. The rules walk it instead of the raw list,
// so one file's identifiers are lower-cased and its string values loaded once, however many
// fields are looked up. Copies share the items; belongs to the reading call's thread.
class TagItems {
public:
    TagItems() = default;
    explicit TagItems(const QList<MetadataItem>& items);

    // The items that carry a common key, in the same order (the common metadata list).
    TagItems commonOnly() const;
    // The items `keep` accepts, in the same order.
    template <typename Keep>
    TagItems where(Keep keep) const
    {
        TagItems kept;
        kept.m_items = m_items;
        for (const TagItem* item : m_view) {
            if (keep(*item))
                kept.m_view.push_back(item);
        }
        return kept;
    }

    auto begin() const { return m_view.begin(); }
    auto end() const { return m_view.end(); }
    bool isEmpty() const { return m_view.empty(); }

private:
    std::shared_ptr<const std::vector<TagItem>> m_items;
    std::vector<const TagItem*> m_view;
};

// Identifier hints, lower-cased once in the user's locale. An item matches when its identifier
// contains one of them, ignoring case; an item that holds an identifier never matches. Files of a
// library repeat a few identifiers thousands of times: each thread decides each distinct identifier
// once per list of hints and remembers the answer.
class IdentifierHints {
public:
    explicit IdentifierHints(const QStringList& hints);
    bool matches(const TagItem& item) const;

private:
    const QStringList* m_hints = nullptr; // lower-cased, kept by the thread for its list
    int m_list = 0;                       // the list's number among this thread's lists
};

// Identifiers a thread remembers hint decisions for; past it, new ones are decided every time.
inline constexpr qsizetype kRememberedIdentifiers = 4096;

// Does the identifier name a field that holds an identifier rather than a value (see TagItem)?
bool identifierHoldsAnIdentifier(QStringView identifier);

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

// The same rules over classified items. readAlbumArtist and parseYearFromFormatSpecific take
// the full list here; the caller has loaded it once.
std::optional<QString> firstString(const TagItems& items, QStringView commonKey);
// firstString passing over values that hold only blanks or invisible marks (MetadataUnicodeNormalization::nameTrimmed): such a tag names nothing.
std::optional<QString> firstNonBlankString(const TagItems& items, QStringView commonKey);
std::optional<QString> firstMatchingString(const TagItems& items, const QStringList& identifierHints);
std::optional<int> firstMatchingInt(const TagItems& items, const QStringList& identifierHints);
std::optional<QStringList> readSemicolonSeparatedList(const TagItems& items, const QStringList& identifierHints);
std::optional<int> firstNumber(const TagItems& items, const QStringList& keys, bool excludeAdjacentTrackTotals);
std::optional<FractionalSlot> readFractionalSlot(const TagItems& items, const QStringList& keys, bool excludeTotals);
std::optional<QString> readAlbumArtist(const TagItems& commonMetadata, const TagItems& fullMetadata);
std::optional<QString> readComposer(const TagItems& items);
std::optional<int> parseYear(const TagItems& items);
std::optional<int> parseYearFromFormatSpecific(const TagItems& fullMetadata);

// Base-10 integer of the whole text: optional sign, ASCII digits, within 64 bits.
std::optional<qint64> parseWholeInteger(QStringView text);

} // namespace AudioMetadataReader
} // namespace kavro
