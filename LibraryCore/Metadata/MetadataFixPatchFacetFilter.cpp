/*
 * Loads and saves the set of switched-off facet keys, and clears those facets from patch items.
 * Loading prefers stored keys and otherwise converts legacy labels once, writing the result back
 * through the save function. Filtering works on copies: each item loses its narrow fields and
 * canonical facets key by key, and the list version then drops the items with nothing left to
 * write. The two halves share no state, so the caller has to pass the loaded set to the filter.
 */
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"

#include <algorithm>
#include <QCollator>
#include <QHash>

#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace LibraryMetadataPreferences {

namespace {

// The display labels an older release stored for its switched-off fields; matched whole and exactly.
QSet<QString> legacyPreferenceLabelMappedFacetKeys(const QString& label)
{
    // Built on the first call and kept afterwards; a local static is initialized once even when
    // threads race to it.
    static const QHash<QString, QSet<QString>> table = [] {
        QHash<QString, QSet<QString>> map;
        const auto one = [&map](std::initializer_list<const char16_t*> labels, std::initializer_list<const char16_t*> keys) {
            QSet<QString> set;
            for (const char16_t* key : keys)
                set.insert(QString::fromUtf16(key));
            // Every label of the group maps to the same complete key set, so the two spellings of
            // a field cannot differ.
            for (const char16_t* text : labels)
                map.insert(QString::fromUtf16(text), set);
        };
        one({u"Title", u"Title (canonical)"}, {u"title"});
        one({u"Artist", u"Artist (canonical)"}, {u"artist"});
        one({u"Album", u"Album (canonical)"}, {u"album"});
        one({u"Track #"}, {u"track"});
        one({u"Disc #"}, {u"disc"});
        one({u"Year", u"Year (canonical)"}, {u"year"});
        one({u"Genre", u"Genre (canonical)"}, {u"genre"});
        one({u"Genres multiset"}, {u"genres"});
        one({u"Composer", u"Composer (canonical)"}, {u"composer"});
        one({u"Artists multiset"}, {u"artists"});
        one({u"Performers"}, {u"performers"});
        one({u"Album artist"}, {u"albumArtist"});
        one({u"Artwork path"}, {u"artworkPath"});
        one({u"Album sort"}, {u"albumSort"});
        one({u"Album artist sort"}, {u"albumArtistSort"});
        one({u"Artist sort"}, {u"artistSort"});
        one({u"Title sort"}, {u"titleSort"});
        one({u"Release date"}, {u"releaseDate"});
        one({u"Original release date"}, {u"originalReleaseDate"});
        // This label and the next one each covered a number together with its total, so one label
        // gives two keys.
        one({u"Track/disc totals"}, {u"track", u"trackTotal"});
        one({u"Disc facets"}, {u"disc", u"discTotal"});
        one({u"Label"}, {u"label"});
        one({u"BPM"}, {u"bpm"});
        one({u"Subtitle"}, {u"subtitle"});
        one({u"Remixer"}, {u"remixer"});
        one({u"Mixer"}, {u"mixer"});
        one({u"Producer"}, {u"producer"});
        one({u"Engineer"}, {u"engineer"});
        one({u"Arranger"}, {u"arranger"});
        one({u"Conductor"}, {u"conductor"});
        one({u"Compiled by"}, {u"compiledBy"});
        one({u"Compilation"}, {u"isCompilation"});
        one({u"Comment"}, {u"comment"});
        one({u"Grouping"}, {u"grouping"});
        return map;
    }();
    // An unknown label gives an empty set, which adds nothing to the union.
    return table.value(label);
}

QSet<QString> migrateLegacyDisabledLabelsToFacetKeys(const QSet<QString>& labels)
{
    QSet<QString> keys;
    // Labels may overlap: "Disc #" and "Disc facets" together give just disc and discTotal.
    for (const QString& label : labels)
        keys.unite(legacyPreferenceLabelMappedFacetKeys(label));
    return keys;
}

} // namespace

QSet<QString> loadDisabledRepairFacetKeys(SettingsStore& settings)
{
    const QStringList stored = settings.stringListValue(disabledRepairFacetKeysKey).value_or(QStringList());
    // An empty stored list is treated like an absent one, so the legacy labels are still looked at
    // in that case.
    if (!stored.isEmpty())
        return QSet<QString>(stored.begin(), stored.end());
    const QStringList labels = settings.stringListValue(legacyDisabledPatchFacetLabelsKey).value_or(QStringList());
    if (labels.isEmpty())
        return {};
    const QSet<QString> keys = migrateLegacyDisabledLabelsToFacetKeys(QSet<QString>(labels.begin(), labels.end()));
    // The keys are written before the labels are removed, so a stop between the two steps leaves
    // the labels to be converted again instead of losing the choice. The labels go even when none
    // of them was known and the saved list is empty.
    saveDisabledRepairFacetKeys(settings, keys);
    settings.remove(legacyDisabledPatchFacetLabelsKey);
    return keys;
}

void saveDisabledRepairFacetKeys(SettingsStore& settings, const QSet<QString>& keys)
{
    QStringList sorted(keys.begin(), keys.end());
    const QCollator collator = Collation::localizedCaseInsensitive();
    // The set has no fixed iteration order; sorting keeps the stored list from changing order
    // between saves of the same keys.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    settings.setStringList(disabledRepairFacetKeysKey, sorted);
}

} // namespace LibraryMetadataPreferences

namespace MetadataFixPatchFacetFilter {

namespace {

// The narrow fields and canonical facets one key covers; a key outside the vocabulary changes nothing.
void stripFacetKey(const QString& key, TrackMetadataPatch& patch, TrackCanonicalTagPatch& canonical)
{
    // The chain clears the narrow field, then control falls through to the canonical facet of the
    // same key at the end. Keys without a narrow field go straight to that last step.
    if (key == u"title")
        patch.title.reset();
    else if (key == u"artist")
        patch.artist.reset();
    else if (key == u"album")
        patch.album.reset();
    else if (key == u"track")
        patch.trackNumber.reset();
    else if (key == u"disc")
        patch.discNumber.reset();
    else if (key == u"year")
        patch.year.reset();
    else if (key == u"genre")
        patch.genre.reset();
    else if (key == u"composer") {
        patch.composer.reset();
        // Performers are derived from the composer credit, so they go with it.
        canonical.performers.reset();
    } else if (key == u"embedSiblingCoverArt") {
        patch.embedSiblingCoverArtIntoFileIfMissing.reset();
        // The prefetched image goes with the request, so no image data stays behind for an embed
        // the user switched off. This key then returns without touching the canonical patch.
        patch.prefetchedCoverArtJPEGForEmbedIfMissing.reset();
        return;
    }
    canonical = canonical.withoutFacets({key});
}

} // namespace

MetadataPatchItem stripping(const QSet<QString>& disabledFacetKeys, const MetadataPatchItem& item)
{
    if (disabledFacetKeys.isEmpty())
        return item;
    TrackMetadataPatch patch = item.patch;
    // An absent canonical patch becomes an empty one so that stripFacetKey can work on a plain
    // reference; the check after the loop turns an empty result back into an absent patch.
    TrackCanonicalTagPatch canonical = item.canonicalPatch.value_or(TrackCanonicalTagPatch{});
    // With "composer" switched off, an item holding just a composer and canonical performers loses
    // both and comes back with no canonical patch.
    for (const QString& key : disabledFacetKeys)
        stripFacetKey(key, patch, canonical);
    MetadataPatchItem stripped{item.trackId, std::move(patch), std::nullopt};
    if (!canonical.isEmpty())
        stripped.canonicalPatch = std::move(canonical);
    return stripped;
}

QList<MetadataPatchItem> patchItems(const QSet<QString>& keys, const QList<MetadataPatchItem>& from)
{
    // This shortcut also skips the emptiness check, so items that were already materially empty
    // stay in the list when no facet is switched off.
    if (keys.isEmpty())
        return from;
    QList<MetadataPatchItem> kept;
    kept.reserve(from.size());
    for (const MetadataPatchItem& item : from) {
        MetadataPatchItem stripped = stripping(keys, item);
        // An item can still be kept with an emptied narrow patch, as long as something else in it
        // makes a change.
        if (!stripped.materiallyEmpty())
            kept.append(std::move(stripped));
    }
    return kept;
}

} // namespace MetadataFixPatchFacetFilter
} // namespace kavro
