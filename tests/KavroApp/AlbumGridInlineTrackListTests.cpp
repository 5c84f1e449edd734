// The album grid's inline track list on a live widget with a real engine: the AAC copy playing lights
// the FLAC row, a double click on the playing row pauses, a change of song repaints two rows, and the
// pairs, blanks, format options and row equality the panel relies on.
#include <gtest/gtest.h>
#include <QMenu>
#include <QTest>

#include "tests/KavroApp/TrackRowListFixture.h"
#include "KavroApp/TrackList/AlbumGridInlineTrackListView.h"

using namespace kavro;
using namespace kavro::test;

namespace {

using Phase = TrackRowLeadingSlotPhase;

TEST_F(TrackRowListsTest, InlineListLightsTheRowOfAnyPlayingCopyPausesOnDoubleClickAndRepaintsTwoRowsPerSongChange)
{
    const AlbumTrackFormatPresentation presentation(twoFormatAlbum(3), QStringLiteral("band|album"),
                                                    TrackPlaybackVariantPolicy::highestQuality, {});
    const QList<Track> queue = presentation.playbackQueue(); // the FLAC copies
    ASSERT_EQ(idsOf(queue), (QList<qint64>{11, 12, 13}));

    AlbumGridInlineTrackListView list(*model, engine.get(), scheduler);
    QList<qint64> played;
    AlbumGridInlineTrackListView::Inputs inputs;
    inputs.preparedColumns = TrackListPreparedRows::splitPrepared(
        TrackListPreparedRows::prepareAlbumRows(queue, QStringLiteral("Band"), model->favouriteTrackIds()), 1);
    inputs.albumFormatPresentation = presentation;
    inputs.onPlayTrack = [&](const Track& t) { played.append(t.id); };
    inputs.onTogglePlayPause = [&] { engine->togglePlayPause(); };
    list.setInputs(inputs);
    list.resize(600, list.sizeHint().height());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // The AAC copy of song 2 plays; the list shows the FLAC copy.
    engine->playAlbumTracks({copy(2, false)}, 0, true);
    ASSERT_EQ(engine->currentTrack()->id, 22);
    QList<AlbumGridInlineTrackRow> rows = list.inlineRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[0].isNowPlaying);
    EXPECT_TRUE(rows[1].isNowPlaying);
    EXPECT_EQ(rows[1].transportIsPlaying, engine->isPlaying());
    EXPECT_EQ(list.leadingSlotPhase(1), Phase::playingIndicator);
    ASSERT_TRUE(rows[1].formatVariantOptions);
    EXPECT_EQ(rows[1].formatVariantOptions->size(), 2);

    // A double click on the playing row pauses (or resumes) and never plays it over.
    const bool wasPlaying = engine->isPlaying();
    doubleClick(&list, titlePoint(list, 1));
    EXPECT_EQ(toggles, QStringList{wasPlaying ? QStringLiteral("true") : QStringLiteral("false")});
    EXPECT_NE(engine->isPlaying(), wasPlaying);
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(list.inlineRows()[1].transportIsPlaying, engine->isPlaying());

    // Any other row plays its own track.
    doubleClick(&list, titlePoint(list, 2));
    EXPECT_EQ(played, QList<qint64>{13});

    // Song 3's AAC copy plays: rows 2 and 3 repaint, row 1 does not.
    QCoreApplication::processEvents();
    list.takeRepaintedRects();
    engine->playAlbumTracks({copy(3, false)}, 0, true);
    QList<QRect> repainted;
    for (const QRect& area : list.takeRepaintedRects())
        if (!repainted.contains(area))
            repainted.append(area);
    EXPECT_EQ(repainted, (QList<QRect>{list.rowAt(1).rect.toAlignedRect(), list.rowAt(2).rect.toAlignedRect()}));
}

TEST_F(TrackRowListsTest, InlineRowEqualityNamesWhatTheRowShows)
{
    AlbumGridInlineTrackRow a;
    a.row = {copy(1, true), 1, QStringLiteral("Song 1"), QStringLiteral("3:21"), false};
    a.formatVariantOptions = QList<TrackFormatVariantOption>{{11, QStringLiteral("FLAC"), true, true},
                                                             {21, QStringLiteral("M4A"), false, false}};
    AlbumGridInlineTrackRow b = a;
    b.row.isFavourite = true;
    b.row.track.genre = QStringLiteral("Jazz");
    b.playbackContext.queueTracks = {copy(1, true)};
    b.onPlay = [] {};
    EXPECT_TRUE(a == b) << "favourite flag, other track fields, context and actions take no part";
    b = a;
    (*b.formatVariantOptions)[1].isSelected = true;
    EXPECT_FALSE(a == b);
    b = a;
    b.transportIsPlaying = true;
    EXPECT_FALSE(a == b);
    b = a;
    b.row.durationText = QStringLiteral("3:22");
    EXPECT_FALSE(a == b);
}

TEST_F(TrackRowListsTest, InlineListLaysOutPairsAndKeepsTheBlankAfterTheLastLine)
{
    AlbumGridInlineTrackListView list(*model, engine.get(), scheduler);
    list.resize(800, 100);
    AlbumGridInlineTrackListView::Inputs inputs;
    list.setInputs(inputs);
    EXPECT_EQ(list.height(), 36) << "no rows: the blank alone";

    QList<Track> tracks;
    for (int i = 1; i <= 5; ++i)
        tracks.append(plain(i));
    inputs.preparedColumns = TrackListPreparedRows::splitPrepared(TrackListPreparedRows::prepareAlbumRows(tracks, QStringLiteral("Band"), {}), 2);
    inputs.columnCount = 2;
    list.setInputs(inputs);
    ASSERT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.height(), 3 * 36 + 36);
    EXPECT_EQ(idsOf(list.queueTracks()), (QList<qint64>{1, 2, 3, 4, 5}));
    // Lines pair rows 1 and 4, 2 and 5, 3 and nothing; both halves are equally wide.
    EXPECT_EQ(list.rowAt(1).track.id, 4);
    EXPECT_EQ(list.rowAt(1).rect.top(), list.rowAt(0).rect.top());
    EXPECT_GT(list.rowAt(1).rect.left(), list.rowAt(0).rect.right());
    EXPECT_EQ(list.rowAt(0).rect.width(), list.rowAt(1).rect.width());
    EXPECT_EQ(list.rowAt(4).track.id, 3);

    inputs.columnCount = 1;
    list.setInputs(inputs);
    EXPECT_EQ(list.rowCount(), 3) << "one column shows the first prepared column only";

    // Without a presentation a row plays only as its own track and offers no formats.
    EXPECT_FALSE(list.formatVariantOptions(list.formatSlot(tracks[0])));
    engine->playAlbumTracks({tracks[1]}, 0, true);
    EXPECT_TRUE(list.inlineRows()[1].isNowPlaying);
    EXPECT_FALSE(list.inlineRows()[1].hasFormatVariantOverride);
}

TEST_F(TrackRowListsTest, InlineFormatOptionsFollowOverridesThatNameNoCopy)
{
    const QString key = QStringLiteral("band|album");
    const AlbumTrackFormatPresentation probe(twoFormatAlbum(1) << copy(2, true), key, TrackPlaybackVariantPolicy::highestQuality, {});
    // Song 1's override names a copy that is gone.
    const AlbumTrackFormatPresentation presentation(twoFormatAlbum(1) << copy(2, true), key, TrackPlaybackVariantPolicy::highestQuality,
                                                    {{probe.overrideStorageKey(probe.slots()[0]), 999}});
    AlbumGridInlineTrackListView list(*model, engine.get(), scheduler);
    AlbumGridInlineTrackListView::Inputs inputs;
    inputs.albumFormatPresentation = presentation;
    inputs.preparedColumns = {TrackListPreparedRows::prepareAlbumRows(presentation.playbackQueue(), QStringLiteral("Band"), {})};
    QList<std::pair<QString, qint64>> selected;
    inputs.onSelectFormatVariant = [&](const AlbumTrackSlot& slot, qint64 id) { selected.append({slot.id, id}); };
    list.setInputs(inputs);
    const QList<AlbumGridInlineTrackRow> rows = list.inlineRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].hasFormatVariantOverride);
    ASSERT_TRUE(rows[0].formatVariantOptions);
    for (const TrackFormatVariantOption& option : *rows[0].formatVariantOptions)
        EXPECT_EQ(option.isSelected, option.trackId == 11) << "the policy's choice stays selected";
    // A single copy: one option, selected and the default.
    ASSERT_EQ(rows[1].formatVariantOptions->size(), 1);
    EXPECT_TRUE(rows[1].formatVariantOptions->front().isSelected);
    EXPECT_TRUE(rows[1].formatVariantOptions->front().isPolicyDefault);

    // The row menu's other copy reaches the panel with the song.
    const QList<TrackListMenuItem> items = rows[0].menuItems(*model, engine.get());
    const TrackListMenuItem* aac = TrackListMenuItem::find(items, {QStringLiteral("Playback Format"), QStringLiteral("M4A")});
    ASSERT_TRUE(aac);
    aac->action();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].second, 21);
    EXPECT_EQ(selected[0].first, presentation.slots()[0].id);
}

} // namespace
