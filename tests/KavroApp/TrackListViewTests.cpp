// The simple track list of the detail pages on a live widget with a real engine: columns and numbers,
// one row per song of a two-format album lit while any copy plays, a double click on the playing row
// pausing instead of starting over, and the row's hover controls, heart and menu.
#include <gtest/gtest.h>
#include <QMenu>
#include <QTest>

#include "tests/KavroApp/TrackRowListFixture.h"
#include "KavroApp/TrackList/TrackListView.h"

using namespace kavro;
using namespace kavro::test;

namespace {

using Phase = TrackRowLeadingSlotPhase;

TEST_F(TrackRowListsTest, SimpleListSplitsNumbersAndPlaysChosenCopies)
{
    TrackListView list(*model, engine.get(), scheduler);
    list.resize(1000, 100);
    QList<Track> tracks;
    for (int i = 1; i <= 5; ++i)
        tracks.append(plain(i));
    QList<qint64> played;
    TrackListView::Inputs inputs;
    inputs.tracks = tracks;
    inputs.columnCount = 4;
    inputs.onPlayTrack = [&](const Track& t) { played.append(t.id); };
    list.setInputs(inputs);
    QList<int> perColumn(4, 0);
    for (int i = 0; i < list.rowCount(); ++i)
        ++perColumn[list.columnOfRow(i)];
    EXPECT_EQ(perColumn, (QList<int>{2, 2, 1, 0}));
    const QList<TrackRowView> views = list.rowViews();
    EXPECT_EQ(views[2].displayNumber, 3) << "numbered by position in the whole list";
    EXPECT_EQ(views[3].displayNumber, 4);
    EXPECT_EQ(idsOf(views[2].playbackContext->queueTracks), idsOf(tracks)) << "the whole list, not the column";
    EXPECT_EQ(list.height(), 3 * 36);
    // A repeated track's column counts from its first occurrence.
    EXPECT_EQ(TrackListView::tracksStartIndex({plain(1), plain(2), plain(1)}, {plain(1)}), 0);

    inputs.tracks.clear();
    list.setInputs(inputs);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.height(), 0) << "nothing, not even the blank";

    // One row per song: the FLAC row lights while the AAC copy plays, and plays the chosen copy.
    const AlbumTrackFormatPresentation presentation(twoFormatAlbum(3), QStringLiteral("band|album"),
                                                    TrackPlaybackVariantPolicy::highestQuality, {});
    inputs.albumFormatPresentation = presentation;
    inputs.columnCount = 1;
    inputs.highlightsCurrentTrack = false; // merged rows light whatever this says
    list.setInputs(inputs);
    list.resize(700, list.height());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(list.showsMergedSlots());
    ASSERT_EQ(list.rowCount(), 3);
    engine->playAlbumTracks({copy(2, false)}, 0, true);
    EXPECT_TRUE(list.rowAt(1).isCurrentRow);
    EXPECT_EQ(list.rowAt(1).track.id, 12) << "the row shows the FLAC copy";
    EXPECT_FALSE(list.rowAt(0).isCurrentRow);

    const bool wasPlaying = engine->isPlaying();
    doubleClick(&list, titlePoint(list, 1));
    EXPECT_EQ(toggles.size(), 1);
    EXPECT_NE(engine->isPlaying(), wasPlaying);
    doubleClick(&list, titlePoint(list, 0));
    EXPECT_EQ(played, QList<qint64>{11});

    // The limit shows fewer songs without changing the queue.
    inputs.visibleMergedSlotLimit = -1;
    list.setInputs(inputs);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.height(), 0);
    inputs.visibleMergedSlotLimit = 9;
    list.setInputs(inputs);
    EXPECT_EQ(list.rowCount(), 3);

    // With two columns the rows are per file, and their queue is the chosen copies.
    inputs.tracks = twoFormatAlbum(3);
    inputs.columnCount = 2;
    list.setInputs(inputs);
    EXPECT_EQ(list.rowCount(), 6);
    EXPECT_EQ(idsOf(list.rowViews()[0].playbackContext->queueTracks), (QList<qint64>{11, 12, 13}));
}

TEST_F(TrackRowListsTest, RowsShowTheirControlsOnHoverAndTheHeartTakesItsOwnPresses)
{
    TrackListView list(*model, engine.get(), scheduler);
    TrackListView::Inputs inputs;
    inputs.tracks = {plain(1), plain(2)};
    inputs.showRatingControls = true;
    QList<qint64> played;
    inputs.onPlayTrack = [&](const Track& t) { played.append(t.id); };
    list.setInputs(inputs);
    list.resize(600, list.height());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    EXPECT_EQ(list.leadingSlotPhase(0), Phase::number);
    QTest::mouseMove(&list, titlePoint(list, 0));
    EXPECT_EQ(list.hoveredRow(), 0);
    EXPECT_EQ(list.leadingSlotPhase(0), Phase::playButton);
    const TrackRowLayout hovered = list.layoutOf(0);
    EXPECT_GE(hovered.trailing.width(), 140) << "stars while hovered";
    ASSERT_FALSE(hovered.stars.isEmpty());
    EXPECT_LT(hovered.stars.right(), hovered.heart.left());
    EXPECT_LT(hovered.heart.right(), hovered.duration.left());

    // A double click on the heart is two presses of the heart, and plays nothing.
    doubleClick(&list, hovered.heart.center().toPoint());
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(list.favouriteCell(1).displayedFavourite());
    QTest::mouseClick(&list, Qt::LeftButton, {}, hovered.heart.center().toPoint());
    EXPECT_TRUE(list.favouriteCell(1).displayedFavourite());
    scheduler.advance(0.1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->favouriteTrackIds().contains(1); }, 5000));

    // The leading play control plays the row with one click.
    QTest::mouseMove(&list, list.layoutOf(1).innerBox.center().toPoint());
    EXPECT_EQ(list.leadingSlotPhase(1), Phase::playButton);
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.layoutOf(1).innerBox.center().toPoint());
    EXPECT_EQ(played, QList<qint64>{2});

    // The trailing button opens the track menu with the items the track menu has.
    const QList<TrackListMenuItem> items = list.rowAt(1).menuItems();
    const TrackListMenuItem* edit = TrackListMenuItem::find(items, {QStringLiteral("Edit Track Metadata\u2026")});
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->enabled);
    EXPECT_TRUE(TrackListMenuItem::find(items, {QStringLiteral("Add to Playlist")}));
    EXPECT_TRUE(TrackListMenuItem::find(items, {QStringLiteral("Set Rating")}));
    QTest::mouseMove(&list, titlePoint(list, 1));
    QTest::mousePress(&list, Qt::LeftButton, {}, list.layoutOf(1).menuButton.center().toPoint());
    ASSERT_TRUE(list.openMenu());
    list.openMenu()->close();
    // The button goes up again: a press left down would carry into the next test's pointer.
    QTest::mouseRelease(&list, Qt::LeftButton, {}, list.layoutOf(1).menuButton.center().toPoint());
}

// A clicked list takes the keys: Up and Down move a ring from row to row (holding at the ends),
// Return plays the ringed row, Shift+F10 opens its menu.
TEST_F(TrackRowListsTest, AClickedListTakesUpDownReturnAndTheMenuKey)
{
    TrackListView list(*model, engine.get(), scheduler);
    TrackListView::Inputs inputs;
    inputs.tracks = {plain(1), plain(2), plain(3)};
    QList<qint64> played;
    inputs.onPlayTrack = [&](const Track& t) { played.append(t.id); };
    list.setInputs(inputs);
    list.resize(600, list.height());
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    ThemeTokens tokens;
    tokens.accent = QColor(200, 0, 0);
    list.setTokens(tokens);
    // The ring runs down the row's leading edge.
    const auto ringed = [&](int index) {
        const QRectF row = list.rowAt(index).rect;
        return list.grab().toImage().pixelColor(QPoint(int(row.left()) + 1, int(row.center().y()))) == tokens.accent;
    };

    QTest::mouseClick(&list, Qt::LeftButton, {}, titlePoint(list, 0));
    EXPECT_TRUE(list.hasFocus()) << "a click gives the rows the keys";
    EXPECT_EQ(list.keyRow(), 0);
    EXPECT_TRUE(ringed(0));
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.keyRow(), 1);
    EXPECT_TRUE(ringed(1));
    EXPECT_FALSE(ringed(0));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(played, QList<qint64>{2});
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.keyRow(), 2) << "the last row holds";
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.keyRow(), 1);

    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(list.openMenu());
    list.openMenu()->close();
    list.clearFocus();
    EXPECT_FALSE(ringed(1)) << "no ring once the keys are elsewhere";
}

TEST(TrackRowChrome, TrailingWidthsAndLeadingPhases)
{
    const TrackRowMetrics regular = TrackRowMetrics::of(TrackRowDensity::regular);
    const TrackRowMetrics readable = TrackRowMetrics::of(TrackRowDensity::readable);
    EXPECT_EQ(TrackRowChrome::trailingMinWidth(regular, false, false), 66);
    EXPECT_EQ(TrackRowChrome::trailingMinWidth(regular, false, true), 80);
    EXPECT_EQ(TrackRowChrome::trailingMinWidth(regular, true, true), 140);
    EXPECT_EQ(TrackRowChrome::trailingMinWidth(readable, false, false), 74);
    EXPECT_EQ(TrackRowChrome::trailingMinWidth(readable, false, true), 88);
    EXPECT_EQ(TrackRowChrome::trailingMinWidth(readable, true, true), 148);
    // Stars at rest only with the setting on and a rating.
    EXPECT_TRUE(TrackRowChrome::starsShown(true, false, true, 3));
    EXPECT_FALSE(TrackRowChrome::starsShown(true, false, false, 3));
    EXPECT_FALSE(TrackRowChrome::starsShown(false, true, true, 3));

    const struct {
        bool current, playing, rowHovered, leadingHovered;
        Phase phase;
    } cases[] = {
        {true, true, false, false, Phase::playingIndicator}, {true, true, true, false, Phase::playingIndicator},
        {true, true, true, true, Phase::pauseButton},        {true, false, true, true, Phase::playButton},
        {false, false, true, false, Phase::playButton},      {false, false, false, false, Phase::number},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackRowChrome::leadingSlotPhase(c.current, c.playing, c.rowHovered, c.leadingHovered), c.phase);

    // Highlighting off: the playing track's row is an ordinary row that plays.
    TrackRowView row;
    row.track = plain(1);
    row.highlightsCurrentTrack = false;
    row.nowPlayingTrackId = 1;
    int plays = 0;
    row.onPlay = [&] { ++plays; };
    EXPECT_FALSE(row.isPlaying());
    row.performLeadingControlAction(nullptr);
    EXPECT_EQ(plays, 1);
    // A copy's id makes the row current.
    row.highlightsCurrentTrack = true;
    row.nowPlayingTrackId = 21;
    row.formatVariantOptions = QList<TrackFormatVariantOption>{{1, QStringLiteral("FLAC"), true, true},
                                                               {21, QStringLiteral("M4A"), false, false}};
    EXPECT_TRUE(row.isPlaying());
    row.transportIsPlayingOverride = false;
    EXPECT_FALSE(row.transportIsPlaying(nullptr));
    row.durationTextOverride = QStringLiteral("live");
    EXPECT_EQ(row.durationText(), QStringLiteral("live"));
}

} // namespace
