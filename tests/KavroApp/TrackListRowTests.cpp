#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "LibraryCore/Support/Scheduler.h"
#include "TemporaryLibraryTest.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using C = TrackListColumnID;
using Item = TrackListMenuItem;

namespace {

// A library with one track rated 3, and one painted row of it on the manual scheduler.
class TrackListRowTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, rating) VALUES"
               " ('/music/a.flac', 'Song', 'Artist', 'Album', 200, 3), ('/music/b.flac', 'Other', 'Artist', 'Album', 100, NULL);"_qs);
        trackA = track(1, 3);
        trackB = track(2, std::nullopt);
        view = std::make_unique<TrackListTableRowView>(*model, scheduler, nullptr);
        view->setRow(row(trackA));
        view->resize(view->sizeHint());
    }
    void TearDown() override
    {
        view.reset();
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
    TrackListTableRow row(const Track& t)
    {
        TrackListTableRow r;
        r.track = t;
        r.visibleColumns = TrackListViewOptionsProfile::defaultVisibleColumns();
        r.widthForColumn = [](C column) { return TrackListViewOptionsProfile().width(column); };
        r.onPlay = [this](const Track& played) { plays.append(played.id); };
        return r;
    }
    QPoint heart() const { return TrackListRowPainter::heartRect(view->row(), QRectF(view->rect())).center().toPoint(); }
    QPoint star(int k) const
    {
        const QRectF stars = TrackListRowPainter::starsRect(view->row(), QRectF(view->rect()));
        return QPoint(int(stars.left() + (k - 0.5) * TrackListRatingCell::starSide), int(stars.center().y()));
    }
    QString storedRating(qint64 id) const { return sqlite(u"SELECT IFNULL(rating, 'null') FROM tracks WHERE id = %1;"_qs.arg(id)); }

    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<TrackListTableRowView> view;
    Track trackA, trackB;
    QList<qint64> plays;
};

TEST_F(TrackListRowTest, HeartPressesHandOverOnlyTheLast)
{
    view->setRowHovered(true); // the table's heart shows on hover
    QSignalSpy changes(model.get(), &LibraryModel::favouriteTrackIdsChanged);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, heart());
    EXPECT_TRUE(view->favouriteCell().displayedFavourite());
    QTest::mousePress(view.get(), Qt::LeftButton, {}, heart());
    EXPECT_FALSE(view->favouriteCell().displayedFavourite());
    scheduler.runDue();
    // Only the second press reached the model, which found nothing to change.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(settings.contains(u"favouriteTrackIds"_qs));

    QTest::mousePress(view.get(), Qt::LeftButton, {}, heart());
    EXPECT_FALSE(model->favouriteTrackIds().contains(1)); // not before the hand-over
    scheduler.runDue();
    EXPECT_TRUE(model->favouriteTrackIds().contains(1));
    EXPECT_EQ(settings.intListValue(u"favouriteTrackIds"_qs), QList<qint64>{1});
    EXPECT_EQ(view->favouriteCell().accessibleName(), "Remove favourite");
}

TEST_F(TrackListRowTest, StarsSetClearAndStoreTheRating)
{
    EXPECT_EQ(view->ratingCell().displayedRating(), 3);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, star(3));
    EXPECT_EQ(view->ratingCell().displayedRating(), 0);
    EXPECT_EQ(view->ratingCell().accessibleName(), "Unrated");
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "null");
    QTest::mousePress(view.get(), Qt::LeftButton, {}, star(5));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, star(4));
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "4");
    EXPECT_EQ(view->ratingCell().accessibleName(), "Rating 4 of 5");
    EXPECT_EQ(TrackListRatingCell::starAccessibleName(1), "Rate 1 star");
    EXPECT_EQ(TrackListRatingCell::starAccessibleName(2), "Rate 2 stars");
}

// A failed write puts the flag back; the cell that made the change follows it instead of showing
// an unsaved rating.
TEST_F(TrackListRowTest, FailedRatingWriteShowsTheOldStars)
{
    model->setTrackRatingWriter([](LibraryRepository&, qint64, std::optional<int>) { throw std::runtime_error("disk full"); });
    QTest::mousePress(view.get(), Qt::LeftButton, {}, star(5));
    EXPECT_EQ(view->ratingCell().displayedRating(), 5);
    scheduler.runDue();
    EXPECT_EQ(view->ratingCell().displayedRating(), 3);
    EXPECT_EQ(model->ratingFlag(1).rating(), 3);
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(storedRating(1), "3");
}

TEST_F(TrackListRowTest, CellsFollowChangesMadeElsewhere)
{
    const QList<Item> items = view->contextMenuItems();
    Item::find(items, {"Set Rating", QStringLiteral("\u2605")})->action();
    EXPECT_EQ(view->ratingCell().displayedRating(), 1);
    Item::find(items, {"Add to Favourites"})->action();
    EXPECT_TRUE(view->favouriteCell().displayedFavourite());
    EXPECT_TRUE(Item::find(view->contextMenuItems(), {"Remove from Favourites"}));

    // Without rating controls the favourite column is text that follows the favourite set.
    TrackListTableRow textRow = row(trackA);
    textRow.showRatingControls = false;
    view->setRow(textRow);
    const int before = view->repaintRequests();
    model->setFavourite(1, false);
    EXPECT_GT(view->repaintRequests(), before);
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "1");
}

TEST_F(TrackListRowTest, ReusedRowShowsTheNewTrackAndThePressLandsOnTheOld)
{
    QTest::mousePress(view.get(), Qt::LeftButton, {}, star(1));
    view->setRow(row(trackB));
    EXPECT_EQ(view->ratingCell().displayedRating(), 0);
    scheduler.runDue();
    EXPECT_EQ(storedRating(1), "1");
    EXPECT_EQ(storedRating(2), "null");
    EXPECT_EQ(view->ratingCell().displayedRating(), 0);
}

TEST_F(TrackListRowTest, DoubleClickPlaysExceptOnACell)
{
    view->setRowHovered(true);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, star(2));
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, heart());
    EXPECT_TRUE(plays.isEmpty());
    const QRectF title = TrackListRowPainter::slotRect(view->row(), QRectF(view->rect()), C::title);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(int(title.right() - 4), 4));
    EXPECT_EQ(plays, QList<qint64>{1});
}

// A row redraws when anything its shown columns show changes, and only then.
TEST_F(TrackListRowTest, RowsCompareByWhatTheirColumnsShow)
{
    struct Case {
        const char* name;
        std::function<void(TrackListTableRow&)> change;
        bool same;
    };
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
        if (!c.same)
            for (const C column : changed.visibleColumns)
                if (!base.visibleColumns.contains(column))
                    base.visibleColumns.append(column);
        EXPECT_EQ(changed.showsSameAs(base), c.same) << c.name;
    }

    TrackListTableRow shown = row(trackA);
    shown.visibleColumns.append(C::composer);
    view->setRow(shown);
    const int before = view->repaintRequests();
    shown.onPlay = {};
    view->setRow(shown);
    EXPECT_EQ(view->repaintRequests(), before);
    shown.track.composer = u"Bach"_qs;
    view->setRow(shown);
    EXPECT_GT(view->repaintRequests(), before);
}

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
                                          "Set Rating", "|", QStringLiteral("Edit Track Metadata\u2026 (off)"), "|", "Show in File Manager", "|",
                                          QStringLiteral("Remove\u2026 (off)")}));
    EXPECT_EQ(titles(Item::find(items, {"Add to Playlist"})->children),
              (QStringList{QStringLiteral("New Playlist\u2026 (off)"), "|", "No playlists (off)"}));
    EXPECT_EQ(titles(Item::find(items, {"Set Rating"})->children),
              (QStringList{QStringLiteral("\u2605"), QStringLiteral("\u2605\u2605"), QStringLiteral("\u2605\u2605\u2605"),
                           QStringLiteral("\u2605\u2605\u2605\u2605"), QStringLiteral("\u2605\u2605\u2605\u2605\u2605"), "|", "Clear Rating"}));
    EXPECT_TRUE(items.last().destructive);

    TrackContextMenu::Inputs entry = songs;
    entry.showRatingControls = false;
    entry.context.playlistId = 4;
    EXPECT_FALSE(titles(TrackContextMenu::items(*model, nullptr, entry)).contains("Remove from Playlist (off)"));
    entry.context.playlistEntryId = 9;
    const QStringList entryTitles = titles(TrackContextMenu::items(*model, nullptr, entry));
    EXPECT_EQ(entryTitles.mid(6, 3), (QStringList{"Add to Favourites", "|", "Remove from Playlist (off)"}));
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
    formats->children.at(0).action();
    formats->children.at(1).action();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(selected, QList<qint64>{5});
    variants.formatVariantOptions->removeLast();
    EXPECT_FALSE(Item::find(TrackContextMenu::items(*model, nullptr, variants), {"Playback Format"}));
}

} // namespace
