// The model's favourite albums and the Favourites lists on a temporary library: rows are written
// and checked with the sqlite3 tool, the stored keys read back from the settings store.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Browse/ArtworkKey.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;

namespace {

class FavouritesModelTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/m', x'00', 'M', 5, 1)"_qs);
    }
    void TearDown() override
    {
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    // One track per (artist, album, title); returns the new ids in order.
    QList<qint64> seed(const QList<std::tuple<QString, QString, QString>>& rows)
    {
        QString sql;
        for (const auto& [artist, album, title] : rows) {
            ++paths;
            sql += u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) VALUES"
                   " ('/m/%1.mp3', '%2', '%3', '%4', 60, (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                       .arg(paths)
                       .arg(title, artist, album);
        }
        sqlite(sql);
        QList<qint64> ids;
        for (const QString& id : sqlite(u"SELECT id FROM tracks ORDER BY id DESC LIMIT %1"_qs.arg(rows.size())).split(u'\n'))
            ids.prepend(id.toLongLong());
        return ids;
    }
    static QString key(const QString& artist, const QString& album) { return ArtworkKey::storageKey(artist, album); }
    static QStringList names(const QList<AlbumSummary>& albums)
    {
        QStringList result;
        for (const AlbumSummary& album : albums)
            result.append(album.album);
        return result;
    }
    QStringList storedKeys() const { return settings.stringListValue(u"favouriteAlbumKeys"_qs).value_or(QStringList{u"<none>"_qs}); }
    bool waitForFavouriteSongs()
    {
        return QTest::qWaitFor([this] { return !model->favouriteBrowseLoading(); }, 10000);
    }

    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    int paths = 0;
};

TEST_F(FavouritesModelTest, FavouriteAlbumsListNewestFirstAndAReloadDropsThoseWhoseAlbumsAreGone)
{
    seed({{u"Abba"_qs, u"Gold"_qs, u"Waterloo"_qs},
          {u"Blur"_qs, u"Parklife"_qs, u"Girls & Boys"_qs},
          {u"Cure"_qs, u"Disintegration"_qs, u"Pictures of You"_qs}});
    const QString gold = key(u"Abba"_qs, u"Gold"_qs);
    const QString parklife = key(u"Blur"_qs, u"Parklife"_qs);
    const QString disintegration = key(u"Cure"_qs, u"Disintegration"_qs);
    // As stored by an earlier version: a key twice, and one whose album left the library.
    settings.setStringList(u"favouriteAlbumKeys"_qs, {gold, u"gone|album"_qs, parklife, gold, disintegration});
    model->loadFavouriteAlbums();
    EXPECT_EQ(model->favouriteAlbumKeys().size(), 4);

    model->reloadBrowseMetadata(false);
    EXPECT_EQ(storedKeys(), (QStringList{gold, parklife, gold, disintegration}));
    EXPECT_EQ(model->favouriteAlbumKeyOrder(), storedKeys());
    // Gold is listed once, where it was hearted last.
    EXPECT_EQ(names(model->favouriteBrowseAlbums()), (QStringList{u"Disintegration"_qs, u"Gold"_qs, u"Parklife"_qs}));

    // Parklife's tracks leave the library: the next reload drops it for good.
    sqlite(u"DELETE FROM tracks WHERE album = 'Parklife'"_qs);
    model->reloadBrowseMetadata(false);
    EXPECT_EQ(storedKeys(), (QStringList{gold, gold, disintegration}));
    EXPECT_EQ(model->favouriteAlbumKeys(), (QSet<QString>{gold, disintegration}));
    EXPECT_EQ(names(model->favouriteBrowseAlbums()), (QStringList{u"Disintegration"_qs, u"Gold"_qs}));

    // Un-hearting the key stored twice removes both entries.
    model->toggleFavouriteAlbum(gold);
    EXPECT_EQ(storedKeys(), QStringList{disintegration});

    // A library without albums keeps no favourites.
    sqlite(u"DELETE FROM tracks"_qs);
    model->reloadBrowseMetadata(false);
    EXPECT_EQ(storedKeys(), QStringList());
    EXPECT_TRUE(model->favouriteAlbumKeys().isEmpty());
    EXPECT_TRUE(model->favouriteBrowseAlbums().isEmpty());
}

TEST_F(FavouritesModelTest, HeartingWhileFavouritesShowsPutsTheAlbumFirstAtOnceElsewhereTheListWaits)
{
    seed({{u"Abba"_qs, u"Gold"_qs, u"Waterloo"_qs}, {u"Blur"_qs, u"Parklife"_qs, u"Girls & Boys"_qs}});
    model->reloadBrowseMetadata(false);
    const QString gold = key(u"Abba"_qs, u"Gold"_qs);
    const QString parklife = key(u"Blur"_qs, u"Parklife"_qs);

    model->navigation.setSection(LibraryNavigation::Section::songs);
    model->toggleFavouriteAlbum(gold);
    EXPECT_TRUE(model->favouriteBrowseAlbums().isEmpty());

    model->navigation.setSection(LibraryNavigation::Section::favourites);
    model->toggleFavouriteAlbum(parklife);
    EXPECT_EQ(names(model->favouriteBrowseAlbums()), (QStringList{u"Parklife"_qs, u"Gold"_qs}));
    // Un-hearting and hearting again makes it the newest, not back in its first place.
    model->toggleFavouriteAlbum(gold);
    model->toggleFavouriteAlbum(gold);
    EXPECT_EQ(names(model->favouriteBrowseAlbums()), (QStringList{u"Gold"_qs, u"Parklife"_qs}));
    EXPECT_EQ(storedKeys(), (QStringList{parklife, gold}));
}

TEST_F(FavouritesModelTest, FavouriteSongsAreReadOffTheMainThreadAndOnlyTheNewestReadLands)
{
    const QList<qint64> ids = seed({{u"Abba"_qs, u"Gold"_qs, u"Waterloo"_qs},
                                    {u"Blur"_qs, u"Parklife"_qs, u"Girls & Boys"_qs},
                                    {u"Cure"_qs, u"Disintegration"_qs, u"Lullaby"_qs}});
    QSignalSpy published(model.get(), &LibraryModel::favouriteBrowseTracksChanged);

    // Hearted in this order; a deleted track's id stays in the order but lists nothing.
    model->favouriteTrackIdOrder = {ids[1], 99999, ids[0]};
    model->loadFavouriteBrowseTracks();
    // The call returns before the read is in: an empty list shows its skeleton meanwhile.
    EXPECT_TRUE(model->favouriteBrowseLoading());
    EXPECT_TRUE(model->favouriteBrowseTracks().isEmpty());
    model->favouriteTrackIdOrder = {ids[1], ids[0], ids[2]};
    model->loadFavouriteBrowseTracks();
    ASSERT_TRUE(waitForFavouriteSongs());

    QStringList titles;
    for (const Track& track : model->favouriteBrowseTracks())
        titles.append(track.title);
    // The rows as the tool reads them, newest favourite first.
    const QString expected = sqlite(u"SELECT title FROM tracks WHERE id IN (%1, %2, %3) ORDER BY CASE id WHEN %3 THEN 0 WHEN %2 THEN 1 ELSE 2 END"_qs
                                        .arg(ids[1])
                                        .arg(ids[0])
                                        .arg(ids[2]));
    EXPECT_EQ(titles.join(u'\n'), expected);
    EXPECT_EQ(published.size(), 1); // the first read's result was dropped, never shown

    // Hearting a song reloads the list; the shown list stays up meanwhile, with no skeleton. The reload may
    // land at any point after the post runs, so every list published on the way must be a full one.
    const qint64 fourth = seed({{u"Dido"_qs, u"No Angel"_qs, u"Thankyou"_qs}}).first();
    QList<qsizetype> shownSizes;
    QObject::connect(model.get(), &LibraryModel::favouriteBrowseTracksChanged, model.get(),
                     [&] { shownSizes.append(model->favouriteBrowseTracks().size()); });
    model->setFavourite(fourth, true);
    scheduler.runDue();
    EXPECT_FALSE(model->favouriteBrowseLoading());
    EXPECT_GE(model->favouriteBrowseTracks().size(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->favouriteBrowseTracks().size() == 4; }, 10000));
    EXPECT_FALSE(model->favouriteBrowseLoading());
    EXPECT_FALSE(shownSizes.contains(0));
    EXPECT_EQ(model->favouriteBrowseTracks().first().id, fourth);
}

TEST_F(FavouritesModelTest, AFailedSongReadEmptiesTheListAndSaysWhy)
{
    const QList<qint64> ids = seed({{u"Abba"_qs, u"Gold"_qs, u"Waterloo"_qs}});
    model->favouriteTrackIdOrder = ids;
    model->loadFavouriteBrowseTracks();
    ASSERT_TRUE(waitForFavouriteSongs());
    ASSERT_EQ(model->favouriteBrowseTracks().size(), 1);

    sqlite(u"ALTER TABLE tracks RENAME TO tracks_moved"_qs);
    model->loadFavouriteBrowseTracks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 10000));
    EXPECT_TRUE(model->favouriteBrowseTracks().isEmpty());
    EXPECT_FALSE(model->favouriteBrowseLoading());
    EXPECT_FALSE(model->lastError()->isEmpty());

    // Before the library is open there is nothing to read and nothing loads.
    LibraryModel closed(scheduler);
    closed.favouriteTrackIdOrder = ids;
    closed.loadFavouriteBrowseTracks();
    EXPECT_FALSE(closed.favouriteBrowseLoading());
    EXPECT_TRUE(closed.favouriteBrowseTracks().isEmpty());
}

} // namespace
