// The switched-off repair facets: what each key takes out of a patch item, which items are dropped
// afterwards, and the stored key list with its migration from the older label list (through a real
// INI file, read back with QSettings).
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/QSettingsStore.h"

#include <gtest/gtest.h>
#include <QSettings>
#include <QTemporaryDir>

using namespace kavro;

namespace {

MetadataPatchItem facetFilterItem(qint64 id)
{
    return MetadataPatchItem{id, {}, std::nullopt};
}

TEST(MetadataFixPatchFacetFilter, EachKeyStripsItsFieldsAndEmptiedItemsAreDropped)
{
    namespace F = MetadataFixPatchFacetFilter;
    MetadataPatchItem nothing = facetFilterItem(1);
    EXPECT_EQ(F::patchItems({}, {nothing}), QList<MetadataPatchItem>{nothing}) << "no keys: the list as given";
    EXPECT_TRUE(F::patchItems({u"noSuchFacet"_qs}, {nothing}).isEmpty()) << "any key drops what was empty already";

    // Composer takes the performers with it; performers alone leave the composer.
    MetadataPatchItem credits = facetFilterItem(2);
    credits.patch.composer = u"Bach"_qs;
    credits.canonicalPatch = TrackCanonicalTagPatch{};
    credits.canonicalPatch->composer = u"Bach"_qs;
    credits.canonicalPatch->performers = QStringList{u"Gould"_qs};
    EXPECT_TRUE(F::patchItems({u"composer"_qs}, {credits}).isEmpty());
    const MetadataPatchItem withoutPerformers = F::stripping({u"performers"_qs}, credits);
    EXPECT_EQ(withoutPerformers.patch.composer, u"Bach"_qs);
    EXPECT_EQ(withoutPerformers.canonicalPatch->composer, u"Bach"_qs);
    EXPECT_FALSE(withoutPerformers.canonicalPatch->performers);

    // Artist keeps the artists list, genre the genres list.
    MetadataPatchItem names = facetFilterItem(3);
    names.patch.artist = u"A"_qs;
    names.patch.genre = u"Rock"_qs;
    names.canonicalPatch = TrackCanonicalTagPatch{};
    names.canonicalPatch->artist = u"A"_qs;
    names.canonicalPatch->artists = QStringList{u"A"_qs, u"B"_qs};
    names.canonicalPatch->genres = QStringList{u"Rock"_qs};
    const MetadataPatchItem stripped = F::stripping({u"artist"_qs, u"genre"_qs}, names);
    EXPECT_FALSE(stripped.patch.artist);
    EXPECT_FALSE(stripped.patch.genre);
    EXPECT_FALSE(stripped.canonicalPatch->artist);
    EXPECT_EQ(stripped.canonicalPatch->artists, (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(stripped.canonicalPatch->genres, QStringList{u"Rock"_qs});

    // A replacement cover survives every key; the embed request goes with its prefetched JPEG.
    MetadataPatchItem cover = facetFilterItem(4);
    cover.patch.embeddedCoverArtReplacementJPEG = QByteArray("jpeg");
    MetadataPatchItem embed = facetFilterItem(5);
    embed.patch.embedSiblingCoverArtIntoFileIfMissing = true;
    embed.patch.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("jpeg");
    const QSet<QString> every{u"title"_qs, u"artist"_qs, u"artists"_qs, u"album"_qs, u"albumArtist"_qs, u"artworkPath"_qs,
                              u"embedSiblingCoverArt"_qs, u"genre"_qs, u"genres"_qs, u"year"_qs, u"track"_qs, u"disc"_qs,
                              u"composer"_qs, u"performers"_qs, u"label"_qs, u"bpm"_qs};
    EXPECT_EQ(F::patchItems(every, {cover, embed}), QList<MetadataPatchItem>{cover});

    // A canonical patch that loses its last facet becomes absent; the narrow year stays.
    MetadataPatchItem yearAndGenre = facetFilterItem(6);
    yearAndGenre.patch.year = 1999;
    yearAndGenre.canonicalPatch = TrackCanonicalTagPatch{};
    yearAndGenre.canonicalPatch->genre = u"Jazz"_qs;
    const QList<MetadataPatchItem> kept = F::patchItems({u"genre"_qs}, {credits, yearAndGenre});
    ASSERT_EQ(kept.size(), 2) << "two items, order kept";
    EXPECT_EQ(kept[1].trackId, 6);
    EXPECT_EQ(kept[1].patch.year, 1999);
    EXPECT_FALSE(kept[1].canonicalPatch);
}

TEST(LibraryMetadataPreferences, DisabledFacetKeysStoredSortedAndLegacyLabelsMigratedOnce)
{
    namespace P = LibraryMetadataPreferences;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kavro.ini"_qs);
    const auto rawList = [&](const QString& key) { return QSettings(path, QSettings::IniFormat).value(key); };
    {
        QSettingsStore store(path);
        store.setStringList(P::legacyDisabledPatchFacetLabelsKey, {u"Track/disc totals"_qs, u"Title (canonical)"_qs});
        // An empty new list does not stop the migration.
        store.setStringList(P::disabledRepairFacetKeysKey, {});
        EXPECT_EQ(P::loadDisabledRepairFacetKeys(store), (QSet<QString>{u"title"_qs, u"track"_qs, u"trackTotal"_qs}));
    }
    EXPECT_EQ(rawList(P::disabledRepairFacetKeysKey).toStringList(), (QStringList{u"title"_qs, u"track"_qs, u"trackTotal"_qs}));
    EXPECT_FALSE(rawList(P::legacyDisabledPatchFacetLabelsKey).isValid()) << "the legacy key is gone";

    {
        QSettingsStore store(path);
        // Sorted without regard to case; duplicates collapse.
        store.setStringList(P::disabledRepairFacetKeysKey, {u"trackTotal"_qs, u"albumArtist"_qs, u"trackTotal"_qs, u"Zeta"_qs});
        const QSet<QString> loaded = P::loadDisabledRepairFacetKeys(store);
        EXPECT_EQ(loaded.size(), 3);
        P::saveDisabledRepairFacetKeys(store, loaded);
        // Labels that name no field migrate to an empty list, and the legacy key still goes.
        store.setStringList(P::disabledRepairFacetKeysKey, {});
        store.setStringList(P::legacyDisabledPatchFacetLabelsKey, {u"title"_qs});
        EXPECT_TRUE(P::loadDisabledRepairFacetKeys(store).isEmpty());
    }
    EXPECT_TRUE(rawList(P::disabledRepairFacetKeysKey).toStringList().isEmpty());
    EXPECT_FALSE(rawList(P::legacyDisabledPatchFacetLabelsKey).isValid());

    InMemorySettingsStore memory;
    P::saveDisabledRepairFacetKeys(memory, {u"trackTotal"_qs, u"albumArtist"_qs, u"Zeta"_qs, u"bpm"_qs});
    EXPECT_EQ(memory.stringListValue(P::disabledRepairFacetKeysKey),
              (QStringList{u"albumArtist"_qs, u"bpm"_qs, u"trackTotal"_qs, u"Zeta"_qs}));
}

} // namespace
