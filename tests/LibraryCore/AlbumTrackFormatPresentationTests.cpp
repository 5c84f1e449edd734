// An album's songs seen through their format copies: the queue that plays, the formats on offer, the
// dominant format before and after an album-wide switch, and the per-song menu.
#include <gtest/gtest.h>

#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"

using namespace kavro;

namespace {

using Policy = TrackPlaybackVariantPolicy;

// Builds a track whose copies differ just in id and file extension. Title, artist, number and
// duration stay equal for one song number, so the copies can be merged into one slot, while the
// number keeps different songs apart.
Track song(qint64 id, int number, const QString& extension)
{
    Track t;
    t.id = id;
    t.path = QStringLiteral("/music/Album/%1 Song %1.%2").arg(number).arg(extension);
    t.title = QStringLiteral("Song %1").arg(number);
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.durationSeconds = 180 + number;
    t.trackNumber = number;
    return t;
}

// Reduces a queue to its ids, so one comparison covers both the chosen copies and their order.
QList<qint64> ids(const QList<Track>& tracks)
{
    QList<qint64> result;
    for (const Track& t : tracks)
        result.append(t.id);
    return result;
}

// Songs 1 to 3, each as FLAC (id 10 + n) and MP3 (id 20 + n).
QList<Track> twoFormatAlbum()
{
    // The MP3 comes first in each pair, so a queue of FLAC copies shows that quality decided and
    // not list order.
    QList<Track> tracks;
    for (int n = 1; n <= 3; ++n)
        tracks << song(20 + n, n, QStringLiteral("mp3")) << song(10 + n, n, QStringLiteral("flac"));
    return tracks;
}

// Turns the picks of an album-wide switch into the override table that a new presentation takes.
// The keys join album key and slot id, so the presentation reading the table must have the same
// album key as p.
AlbumTrackFormatPresentation::OverrideTable stored(const AlbumTrackFormatPresentation& p,
                                                   const QList<AlbumTrackFormatPresentation::AlbumWideSelection>& picks)
{
    AlbumTrackFormatPresentation::OverrideTable table;
    for (const auto& pick : picks)
        table.insert(TrackPlaybackVariantResolver::overrideStorageKey(p.albumKey(), pick.slotId), pick.trackId);
    return table;
}

// The switch runs in three steps: ask one presentation for its picks, store them as overrides, and
// build a second presentation from the same tracks. The first one is left as it was.
TEST(AlbumTrackFormatPresentation, TwoFormatsPlayTheBestCopyUntilTheAlbumSwitchesToMp3)
{
    const AlbumTrackFormatPresentation byPolicy(twoFormatAlbum(), QStringLiteral("artist|album"), Policy::highestQuality, {});
    // Six tracks collapse into three slots, one for each song.
    ASSERT_EQ(byPolicy.slots().size(), 3);
    EXPECT_TRUE(byPolicy.hasMergedDuplicates());
    EXPECT_EQ(byPolicy.distinctFormatLabels(), (QStringList{QStringLiteral("FLAC"), QStringLiteral("MP3")}));
    EXPECT_EQ(byPolicy.dominantPlaybackFormatLabel(), QStringLiteral("FLAC"));
    EXPECT_EQ(byPolicy.policyDefaultDominantFormatLabel(), QStringLiteral("FLAC"));
    EXPECT_EQ(ids(byPolicy.playbackQueue()), (QList<qint64>{11, 12, 13}));
    EXPECT_EQ(byPolicy.overrideStorageKey(byPolicy.slots()[0]), QStringLiteral("artist|album|") + byPolicy.slots()[0].id);

    // Any case of the label finds the copies.
    const auto picks = byPolicy.albumWideOverrideSelections(QStringLiteral("mp3"));
    // One pick per slot, each naming that song's MP3 copy; song 1 has id 20 + 1 = 21.
    ASSERT_EQ(picks.size(), 3);
    EXPECT_EQ(picks[0].trackId, 21);
    // Reuses the album key, since the stored overrides would not be found under another one. The
    // policy stays highestQuality, so a change in the queue can come just from the overrides.
    const AlbumTrackFormatPresentation switched(twoFormatAlbum(), byPolicy.albumKey(), Policy::highestQuality,
                                                stored(byPolicy, picks));
    EXPECT_EQ(switched.dominantPlaybackFormatLabel(), QStringLiteral("MP3"));
    // The policy default ignores overrides, so it still reports FLAC while MP3 is what plays.
    EXPECT_EQ(switched.policyDefaultDominantFormatLabel(), QStringLiteral("FLAC"));
    EXPECT_EQ(ids(switched.playbackQueue()), (QList<qint64>{21, 22, 23}));

    // The menu lists the copies in the slot's order with the playing one selected.
    const auto options = switched.formatVariantOptions(switched.slots()[1]);
    ASSERT_EQ(options.size(), 2);
    // Slot 1 is song 2, so the override makes its copy 22 the selected one and leaves 12
    // unselected.
    for (const auto& option : options)
        EXPECT_EQ(option.isSelected, option.trackId == 22) << option.label.toStdString();

    // A row is the playing row whichever copy plays, and never without an id.
    const AlbumTrackSlot& first = byPolicy.slots()[0];
    // Copy 11 is the one this slot would play, yet 21 also marks the row as playing because it
    // belongs to the same song. Copy 22 belongs to song 2 and does not.
    EXPECT_EQ(byPolicy.playbackTrack(first).id, 11);
    EXPECT_TRUE(AlbumTrackFormatPresentation::slotContainsNowPlaying(first, 21));
    EXPECT_FALSE(AlbumTrackFormatPresentation::slotContainsNowPlaying(first, 22));
    EXPECT_FALSE(AlbumTrackFormatPresentation::slotContainsNowPlaying(first, std::nullopt));
}

TEST(AlbumTrackFormatPresentation, PartialCopiesSingleCopiesAndEmptyAlbums)
{
    // Only song 2 has an MP3 copy: the switch names that song alone.
    const QList<Track> partial{song(11, 1, QStringLiteral("flac")), song(12, 2, QStringLiteral("flac")),
                               song(22, 2, QStringLiteral("mp3")), song(13, 3, QStringLiteral("flac"))};
    const AlbumTrackFormatPresentation mixed(partial, QStringLiteral("k"), Policy::highestQuality, {});
    const auto picks = mixed.albumWideOverrideSelections(QStringLiteral("MP3"));
    // Songs 1 and 3 get no pick, so they have no override and stay on the copy chosen by the
    // policy.
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].trackId, 22);
    // The pick carries the slot's own id, which is what later ties the override to song 2.
    EXPECT_EQ(picks[0].slotId, mixed.slots()[1].id);

    const AlbumTrackFormatPresentation single({song(11, 1, QStringLiteral("flac")), song(12, 2, QStringLiteral("flac"))},
                                              QStringLiteral("k"), Policy::preferLossless, {});
    // Without a second copy nothing is merged, but each slot still offers its one format, already
    // selected.
    EXPECT_FALSE(single.hasMergedDuplicates());
    for (const AlbumTrackSlot& slot : single.slots()) {
        const auto options = single.formatVariantOptions(slot);
        ASSERT_EQ(options.size(), 1);
        EXPECT_TRUE(options[0].isSelected);
    }

    const AlbumTrackFormatPresentation empty({}, QStringLiteral("k"), Policy::highestQuality, {});
    EXPECT_TRUE(empty.slots().isEmpty());
    EXPECT_TRUE(empty.playbackQueue().isEmpty());
    EXPECT_TRUE(empty.distinctFormatLabels().isEmpty());
    // Both dominant labels are optional and hold no value for an empty album, as opposed to an
    // empty label.
    EXPECT_FALSE(empty.dominantPlaybackFormatLabel());
    EXPECT_FALSE(empty.policyDefaultDominantFormatLabel());
}

TEST(AlbumTrackFormatPresentation, LabelsAreListedOnceInCaseBlindOrder)
{
    // Four songs met as MP3, FLAC, M4A and AAC 256 (a managed copy).
    Track aac = song(4, 4, QStringLiteral("m4a"));
    // The encoding profile changes the label: this m4a file is listed as AAC 256, while song 3,
    // with the same extension and no profile, stays M4A.
    aac.importEncodingProfile = TrackImportEncodingProfile{
        .reencoded = true,
        .encoder = LibraryImportEncoderSettings{.format = LibraryImportEncoderSettings::OutputFormat::aac, .bitrateKbps = 256}};
    const AlbumTrackFormatPresentation p({song(1, 1, QStringLiteral("mp3")), song(2, 2, QStringLiteral("flac")),
                                          song(3, 3, QStringLiteral("m4a")), aac, song(5, 5, QStringLiteral("mp3"))},
                                         QStringLiteral("k"), Policy::highestQuality, {});
    // The expected order is alphabetical, not the order in which the songs were met, and the MP3
    // of songs 1 and 5 appears once.
    EXPECT_EQ(p.distinctFormatLabels(), (QStringList{QStringLiteral("AAC 256"), QStringLiteral("FLAC"), QStringLiteral("M4A"),
                                                     QStringLiteral("MP3")}));
    // Ties go to the label met first.
    EXPECT_EQ(AlbumTrackFormatPresentation::dominantLabel({QStringLiteral("MP3"), QStringLiteral("FLAC"), QStringLiteral("FLAC"),
                                                           QStringLiteral("MP3")}),
              QStringLiteral("MP3"));
}

} // namespace
