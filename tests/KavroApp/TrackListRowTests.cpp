/*
 * Drives the heart and star cells of the track table with mouse events and follows each change
 * from the cell through the model to the settings or the database. A press changes the cell at
 * once, but the model hears of it only when the manual scheduler runs, so the tests check the
 * state before and after runDue(). Row comparison and the track context menu are tested on values
 * built by hand, without the pointer.
 */
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "LibraryCore/Support/Scheduler.h"
#include "PointerEvents.h"
#include "TemporaryLibraryTest.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using C = TrackListColumnID;
using Item = TrackListMenuItem;

namespace {

// A library with one track rated 3 and one unrated, listed in the track table the Songs window
// holds, on the manual scheduler (the cells hand over through it).
class TrackListRowTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        // In a fresh table the two rows get the ids 1 and 2, which the tracks built below repeat.
        // Ratings are written by id, so the two must agree.
        sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, rating) VALUES"
               " ('/music/a.flac', 'Song', 'Artist', 'Album', 200, 3), ('/music/b.flac', 'Other', 'Artist', 'Album', 100, NULL);"_qs);
        trackA = track(1, 3);
        trackB = track(2, std::nullopt);
        table = std::make_unique<ConfigurableTrackTable>(*model, nullptr, scheduler);
        table->setOnPlay([this](const Track& played) { plays.append(played.id); });
        table->rows().setTracks({trackA, trackB});
        // Wider than the default columns need, so they keep their full widths and the cells are
        // inside the viewport.
        table->resize(1400, 300);
        table->show();
        // Lets the table show and lay itself out before the tests ask it for row rectangles.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The table refers to the model, so it goes first.
        table.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    static Track track(qint64 id, std::optional<int> rating)
    {
        Track t;
        t.id = id;
        t.path = id == 1 ? QStringLiteral("/music/a.flac") : QStringLiteral("/music/b.flac");
        t.title = id == 1 ? QStringLiteral("Song") : QStringLiteral("Other");
        t.artist = QStringLiteral("Artist");
        t.album = QStringLiteral("Album");
        t.rating = rating;
        return t;
    }
    static TrackListTableRow row(const Track& t)
    {
        TrackListTableRow r;
        r.track = t;
        r.visibleColumns = TrackListViewOptionsProfile::defaultVisibleColumns();
        // Takes widths from an empty profile, which gives each column its built-in width.
        r.widthForColumn = [](C column) { return TrackListViewOptionsProfile().width(column); };
        return r;
    }
    QWidget* viewport() const { return table->viewport(); }
    // Asks the painter for the rectangle it draws in, so that presses keep hitting the heart if
    // the layout changes. The result is in viewport coordinates.
    QPoint heart(int row = 0) const { return TrackListRowPainter::heartRect(table->rowValue(row), table->rowRect(row)).center().toPoint(); }
    QPoint star(int k, int row = 0) const
    {
        const QRectF stars = TrackListRowPainter::starsRect(table->rowValue(row), table->rowRect(row));
        // Stars count from 1, and the half step aims at the middle of one: star 3 lies 2.5 star
        // widths from the left edge.
        return QPoint(int(stars.left() + (k - 0.5) * TrackListRatingCell::starSide), int(stars.center().y()));
    }
    // Dereferences the lookup without a check, so the row must have a cell by then. The tests
    // hover or press on the row first.
    const TrackListFavouriteCell& heartCell(qint64 id = 1) const { return *table->favouriteCell(id); }
    const TrackListRatingCell& starCell(qint64 id = 1) const { return *table->ratingCell(id); }
    // Reads the database and not the model. IFNULL turns a missing rating into the text "null", so
    // that it cannot be mistaken for an empty query result.
    QString storedRating(qint64 id) const { return sqlite(u"SELECT IFNULL(rating, 'null') FROM tracks WHERE id = %1;"_qs.arg(id)); }

    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ConfigurableTrackTable> table;
    Track trackA, trackB;
    QList<qint64> plays;
};

TEST_F(TrackListRowTest, HeartPressesHandOverOnlyTheLast)
{
    // The spy is connected before the first press, so that a change signalled too early would be
    // counted as well.
    QSignalSpy changes(model.get(), &LibraryModel::favouriteTrackIdsChanged);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, heart());
    EXPECT_TRUE(heartCell().displayedFavourite());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, heart());
    EXPECT_FALSE(heartCell().displayedFavourite());
    scheduler.runDue();
    // Only the second press reached the model, which found nothing to change.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.contains(u"favouriteTrackIds"_qs));

    QTest::mousePress(viewport(), Qt::LeftButton, {}, heart());
    EXPECT_FALSE(model->favouriteTrackIds().contains(1)); // not before the hand-over
    scheduler.runDue();
    EXPECT_TRUE(model->favouriteTrackIds().contains(1));
    EXPECT_EQ(settings.intListValue(u"favouriteTrackIds"_qs), QList<qint64>{1});
    // The name tells what the next press will do, not what the state is.
    EXPECT_EQ(heartCell().accessibleName(), "Remove favourite");
}

TEST_F(TrackListRowTest, StarsSetClearAndStoreTheRating)
{
    QTest::mouseMove(viewport(), star(1));
    // Hovering the first star does not preview a rating: the cell still shows the stored 3.
    EXPECT_EQ(starCell().displayedRating(), 3);
    // Pressing the star that equals the current rating clears it. The cell then shows 0, while the
    // database gets NULL and not 0.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, star(3));
    EXPECT_EQ(starCell().displayedRating(), 0);
    EXPECT_EQ(starCell().accessibleName(), "Unrated");
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "null");
    // Two presses before the scheduler runs: only the later 4 is stored.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, star(5));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, star(4));
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "4");
    EXPECT_EQ(starCell().accessibleName(), "Rating 4 of 5");
    EXPECT_EQ(TrackListRatingCell::starAccessibleName(1), "Rate 1 star");
    EXPECT_EQ(TrackListRatingCell::starAccessibleName(2), "Rate 2 stars");
}

// A failed write puts the flag back; the cell that made the change follows it instead of showing
// an unsaved rating.
TEST_F(TrackListRowTest, FailedRatingWriteShowsTheOldStars)
{
    // The replacement throws where the write would take place. The exception must not escape
    // runDue(). It shows up as the model's last error instead.
    model->setTrackRatingWriter([](LibraryRepository&, qint64, std::optional<int>) { throw std::runtime_error("disk full"); });
    QTest::mousePress(viewport(), Qt::LeftButton, {}, star(5));
    EXPECT_EQ(starCell().displayedRating(), 5);
    scheduler.runDue();
    EXPECT_EQ(starCell().displayedRating(), 3);
    EXPECT_EQ(model->ratingFlag(1).rating(), 3);
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(storedRating(1), "3");
}

TEST_F(TrackListRowTest, CellsFollowChangesMadeElsewhere)
{
    QTest::mouseMove(viewport(), star(1));
    const QList<Item> items = table->contextMenuItems(0);
    // Goes through the menu, so the cell has no part in the change and can learn of it only from
    // the model. It must do so without runDue(), which is needed here just for the database write.
    Item::find(items, {"Set Rating", QStringLiteral("\u2605")})->action();
    EXPECT_EQ(starCell().displayedRating(), 1);
    Item::find(items, {"Add to Favourites"})->action();
    EXPECT_TRUE(heartCell().displayedFavourite());
    // Asks for a new menu, because the list fetched earlier keeps its old title.
    EXPECT_TRUE(Item::find(table->contextMenuItems(0), {"Remove from Favourites"}));
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "1");
}

// The list moves under a pending press (a re-sort puts another track on the row): the row shows
// the new track's stars at once, and the press still lands on the track that was clicked.
TEST_F(TrackListRowTest, ReusedRowShowsTheNewTrackAndThePressLandsOnTheOld)
{
    QTest::mousePress(viewport(), Qt::LeftButton, {}, star(1));
    table->rows().setTracks({trackB, trackA});
    // Hovering gives the track now on this row its own cell, which the lookup by id 2 depends on.
    QTest::mouseMove(viewport(), star(2));
    ASSERT_NE(table->ratingCell(2), nullptr);
    EXPECT_EQ(starCell(2).displayedRating(), 0);
    scheduler.runDue();
    // The pending press is tied to the track's id and not to the row number, so the rating goes to
    // track 1 although row 0 now shows track 2.
    EXPECT_EQ(storedRating(1), "1");
    EXPECT_EQ(storedRating(2), "null");
    EXPECT_EQ(starCell(2).displayedRating(), 0);
}

TEST_F(TrackListRowTest, DoubleClickPlaysExceptOnACell)
{
    // Each is the cell's two presses: the stars go 3 -> 2 -> cleared, the heart fills and empties.
    test::doubleClick(viewport(), star(2));
    test::doubleClick(viewport(), heart());
    EXPECT_TRUE(plays.isEmpty());
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "null");
    EXPECT_TRUE(model->favouriteTrackIds().isEmpty());
    const QRectF title = TrackListRowPainter::slotRect(table->rowValue(0), table->rowRect(0), C::title);
    // Four pixels in from the right edge of the title slot, where no heart or star lies, so the
    // double click counts for the row.
    test::doubleClick(viewport(), QPoint(int(title.right() - 4), int(title.center().y())));
    EXPECT_EQ(plays, QList<qint64>{1});
}

// A row redraws when anything its shown columns show changes, and only then.
TEST_F(TrackListRowTest, RowsCompareByWhatTheirColumnsShow)
{
    // Each case applies one change to a copy of a row and says whether the two should still count
    // as showing the same.
    struct Case {
        const char* name;
        std::function<void(TrackListTableRow&)> change;
        bool same;
    };
    // A path counts only while its column is shown. A new play action never shows, so replacing it
    // must not cause a redraw.
    const Case cases[] = {
        {"nothing", [](TrackListTableRow&) {}, true},
        {"hidden path", [](TrackListTableRow& r) { r.track.path = u"/elsewhere.flac"_qs; }, true},
        {"shown path", [](TrackListTableRow& r) { r.visibleColumns.append(C::path); r.track.path = u"/elsewhere.flac"_qs; }, false},
        {"shown disc", [](TrackListTableRow& r) { r.visibleColumns.append(C::discNumber); r.track.discNumber = 2; }, false},
        {"shown composer", [](TrackListTableRow& r) { r.visibleColumns.append(C::composer); r.track.composer = u"Bach"_qs; }, false},
        {"shown last played", [](TrackListTableRow& r) { r.visibleColumns.append(C::lastPlayed); r.track.lastPlayedAt = QDateTime::currentDateTimeUtc(); }, false},
        {"shown tag", [](TrackListTableRow& r) { r.visibleColumns.append(C::albumArtist); r.track.canonicalTags = CanonicalTrackTags{}; r.track.canonicalTags->albumArtist = u"X"_qs; }, false},
        {"rating", [](TrackListTableRow& r) { r.track.rating = 4; }, false},
        {"row index", [](TrackListTableRow& r) { r.rowIndex = 1; }, false},
        {"now playing", [](TrackListTableRow& r) { r.isNowPlaying = true; }, false},
        {"new play action", [](TrackListTableRow& r) { r.onPlay = [](const Track&) {}; }, true},
    };
    for (const Case& c : cases) {
        TrackListTableRow base = row(trackA);
        TrackListTableRow changed = base;
        c.change(changed);
        // A change that reveals a column would differ by the column list alone. Giving the base
        // the same columns leaves only the value to tell them apart, such as disc number 2 against
        // none.
        if (!c.same)
            for (const C column : changed.visibleColumns)
                if (!base.visibleColumns.contains(column))
                    base.visibleColumns.append(column);
        EXPECT_EQ(changed.showsSameAs(base), c.same) << c.name;
    }
}

// Flattens one menu level for comparison, with "|" for a divider and "(off)" after a disabled
// title.
QStringList titles(const QList<Item>& items)
{
    QStringList out;
    for (const Item& item : items)
        out << (item.kind == Item::Kind::divider ? QStringLiteral("|") : item.title + (item.enabled ? QString() : QStringLiteral(" (off)")));
    return out;
}

TEST_F(TrackListRowTest, TrackMenuItems)
{
    TrackContextMenu::Inputs songs;
    songs.track = trackA;
    songs.showRatingControls = true;
    const QList<Item> items = TrackContextMenu::items(*model, nullptr, songs);
    EXPECT_EQ(titles(items), (QStringList{"Play", "Play Next", "Play After", "|", "Add to Playlist", "|", "Add to Favourites", "|",
                                          "Set Rating", "|", QStringLiteral("Edit Track Metadata\u2026"), "|", "Show in File Manager", "|",
                                          QStringLiteral("Remove\u2026")}));
    EXPECT_EQ(titles(Item::find(items, {"Add to Playlist"})->children),
              (QStringList{QStringLiteral("New Playlist\u2026"), "|", "No playlists (off)"}));
    EXPECT_EQ(titles(Item::find(items, {"Set Rating"})->children),
              (QStringList{QStringLiteral("\u2605"), QStringLiteral("\u2605\u2605"), QStringLiteral("\u2605\u2605\u2605"),
                           QStringLiteral("\u2605\u2605\u2605\u2605"), QStringLiteral("\u2605\u2605\u2605\u2605\u2605"), "|", "Clear Rating"}));
    // Remove comes last and is marked as destructive, so a menu can set it apart.
    EXPECT_TRUE(items.last().destructive);

    TrackContextMenu::Inputs entry = songs;
    entry.showRatingControls = false;
    entry.context.playlistId = 4;
    // The playlist alone is not enough. Removal needs the id of the entry, and the item appears
    // once that is set below.
    EXPECT_FALSE(titles(TrackContextMenu::items(*model, nullptr, entry)).contains("Remove from Playlist"));
    entry.context.playlistEntryId = 9;
    const QStringList entryTitles = titles(TrackContextMenu::items(*model, nullptr, entry));
    // Skips the six items before it: the three play items, a divider, the playlist submenu and
    // another divider.
    EXPECT_EQ(entryTitles.mid(6, 3), (QStringList{"Add to Favourites", "|", "Remove from Playlist"}));
    EXPECT_FALSE(entryTitles.contains("Set Rating"));

    QList<qint64> selected;
    int cleared = 0;
    TrackContextMenu::Inputs variants = songs;
    variants.formatVariantOptions = QList<TrackFormatVariantOption>{{1, u"FLAC"_qs, true, true}, {5, u"MP3"_qs, false, false}};
    variants.onSelectFormatVariant = [&](qint64 id) { selected.append(id); };
    variants.onClearFormatVariantOverride = [&] { ++cleared; };
    const QList<Item> variantItems = TrackContextMenu::items(*model, nullptr, variants);
    EXPECT_EQ(titles(variantItems).mid(3, 2), (QStringList{"|", "Playback Format"}));
    const Item* formats = Item::find(variantItems, {"Playback Format"});
    EXPECT_EQ(titles(formats->children), (QStringList{"FLAC", "MP3"}));
    EXPECT_TRUE(formats->children.at(0).checked);
    // FLAC, the first option, clears the override and does not select id 1, while MP3 reports its
    // id 5. Each callback therefore runs exactly once.
    formats->children.at(0).action();
    formats->children.at(1).action();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(selected, QList<qint64>{5});
    // With a single format left there is nothing to choose between, so the submenu goes away.
    variants.formatVariantOptions->removeLast();
    EXPECT_FALSE(Item::find(TrackContextMenu::items(*model, nullptr, variants), {"Playback Format"}));
}

} // namespace
