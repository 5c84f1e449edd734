// The genre and composer pages: their texts and sizes, and the live pages the router builds for the
// model's genre and composer drills over a library file (what Play and Shuffle queue is checked
// against sqlite3's order of the same rows), a genre read overtaken by a newer one, a composer page
// left with another composer's context, and the back buttons.
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseDockPlayback.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Tags/ComposerDetailView.h"
#include "KavroApp/Tags/GenreDetailView.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

Track tagPageTrack(qint64 id, double seconds)
{
    Track track;
    track.id = id;
    track.title = u"T%1"_qs.arg(id);
    track.artist = u"A"_qs;
    track.album = u"B"_qs;
    track.durationSeconds = seconds;
    return track;
}

QStringList tagPageTitles(const QList<Track>& tracks)
{
    QStringList titles;
    for (const Track& track : tracks)
        titles.append(track.title);
    return titles;
}

AlbumSummary tagPageAlbum(const QString& title)
{
    AlbumSummary album;
    album.albumKey = ArtworkKey::storageKey(u"Band"_qs, title);
    album.artist = u"Band"_qs;
    album.album = title;
    album.trackCount = 1;
    return album;
}

} // namespace

TEST(GenreComposerPageFacts, CountsLengthsSizesAndBackTitles)
{
    const std::pair<qsizetype, QString> albums[] = {
        {0, u"0 albums"_qs}, {1, u"1 album"_qs}, {2, u"2 albums"_qs}, {300, u"300 albums"_qs}};
    for (const auto& [count, text] : albums)
        EXPECT_EQ(GenreDetailView::albumCountSubtitle(count), text);

    // Songs line and list header; durations below zero or not a number add nothing.
    const struct {
        QList<Track> tracks;
        QString songs, header;
    } lines[] = {
        {{}, u"0 songs \u00b7 0 min"_qs, u"0 tracks - 0 min"_qs},
        {{tagPageTrack(1, 200)}, u"1 song \u00b7 3 min"_qs, u"1 track - 3 min"_qs},
        {{tagPageTrack(1, 59)}, u"1 song \u00b7 1 min"_qs, u"1 track - 1 min"_qs},
        {{tagPageTrack(1, 59.6), tagPageTrack(2, -30), tagPageTrack(3, std::nan(""))}, u"3 songs \u00b7 1 min"_qs,
         u"3 tracks - 1 min"_qs},
        {{tagPageTrack(1, 3599.6)}, u"1 song \u00b7 1 h"_qs, u"1 track - 1 h"_qs},
        {{tagPageTrack(1, 3600), tagPageTrack(2, 125)}, u"2 songs \u00b7 1 h 2 min"_qs, u"2 tracks - 1 h 2 min"_qs},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(ComposerDetailFacts::songsSummary(line.tracks), line.songs);
        EXPECT_EQ(ComposerDetailFacts::tracksSummaryLine(line.tracks), line.header);
    }

    const struct {
        double width, cover, title;
        bool wide;
    } widths[] = {{400, 160, 34, false}, {639.9, 204.768, 34, false}, {640, 204.8, 40, true},
                  {900, 288, 40, true},  {1250, 400, 40, true},       {2000, 400, 40, true}};
    for (const auto& w : widths) {
        EXPECT_DOUBLE_EQ(ComposerDetailFacts::coverSize(w.width), w.cover) << w.width;
        EXPECT_EQ(ComposerDetailFacts::isWide(w.width), w.wide) << w.width;
        EXPECT_EQ(ComposerDetailFacts::titlePointSize(w.width), w.title) << w.width;
    }

    const std::pair<Section, QString> back[] = {{Section::composers, u"Composers"_qs}, {Section::home, u"Home"_qs},
                                                {Section::search, u"Search"_qs},       {Section::genres, u"Back"_qs},
                                                {Section::artists, u"Back"_qs},        {Section::albums, u"Back"_qs}};
    for (const auto& [section, title] : back)
        EXPECT_EQ(ComposerDetailFacts::backButtonTitle(section), title);

    // The first track's album stands for the composer, whatever follows.
    Track first = tagPageTrack(1, 60);
    first.artist = u"Lead"_qs;
    first.album = u"Opening"_qs;
    const std::optional<AlbumSummary> source = ComposerDetailFacts::accentSourceAlbum({first, tagPageTrack(2, 60)});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->albumKey, ArtworkKey::storageKey(u"Lead"_qs, u"Opening"_qs));
    EXPECT_EQ(source->album, u"Opening"_qs);
    EXPECT_EQ(source->artist, u"Lead"_qs);
    EXPECT_FALSE(ComposerDetailFacts::accentSourceAlbum({}).has_value());
}

// The pages the router builds over a library file the model opened; sqlite3 reads it back.
class TagPageRouterTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        sqlite(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
        // Inserted out of the repository's order (artist, album, disc, track, title).
        seed(u"Zed"_qs, u"Zeta"_qs, 1, 1, u"z1"_qs, u"Rock"_qs, u"Bach"_qs);
        seed(u"Alpha"_qs, u"Beta"_qs, 2, 1, u"b21"_qs, u"Rock"_qs, u"Bach"_qs);
        seed(u"Alpha"_qs, u"Beta"_qs, 1, 2, u"b12"_qs, u"Rock"_qs, u"Bach"_qs);
        seed(u"Alpha"_qs, u"Beta"_qs, 1, 1, u"b11"_qs, u"Rock"_qs, u"Bach"_qs);
        seed(u"Trio"_qs, u"Blue"_qs, 1, 1, u"j1"_qs, u"Jazz"_qs, u"Mozart"_qs);
        model->db()->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
    }
    void TearDown() override
    {
        router.reset();
        environment.reset();
        engine.reset();
        model.reset();
        BrowseDockPlayback::clear();
        TemporaryLibraryTest::TearDown();
    }

    void seed(const QString& artist, const QString& album, int disc, int number, const QString& title,
              const QString& genre, const QString& composer)
    {
        model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord track;
            track.path = u"/m/%1/%2/%3.mp3"_qs.arg(artist, album, title);
            track.title = title;
            track.artist = artist;
            track.album = album;
            track.genre = genre;
            track.composer = composer;
            track.discNumber = disc;
            track.trackNumber = number;
            track.durationSeconds = 60;
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
        });
    }
    // Titles as sqlite3 orders the rows the condition picks, in the repository's track order.
    QStringList orderedTitles(const QString& where) const
    {
        return sqlite(u"SELECT title FROM tracks WHERE "_qs + where
                      + u" ORDER BY artist, album, disc_number, track_number, title;"_qs)
            .split(u'\n', Qt::SkipEmptyParts);
    }
    void showRouter(Section section)
    {
        model->navigation.setSection(section);
        router = std::make_unique<MainSurfaceRouter>(*model, RootViewSeams::surfaceFactories(), environment.get(), motion,
                                                     scheduler);
        router->resize(1100, 800);
        router->show();
    }
    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 10000);
    }
    template <typename Page>
    Page* page() const
    {
        return router ? qobject_cast<Page*>(router->drillPage()) : nullptr;
    }
    GenreDetailView* genrePageWith(qsizetype albums)
    {
        GenreDetailView* shown = nullptr;
        const bool ok = settle([&] {
            shown = page<GenreDetailView>();
            return shown && shown->isVisible() && !shown->isLoading() && shown->drillAlbums().size() == albums;
        });
        return ok ? shown : nullptr;
    }
    static QString subtitleOf(GenreDetailView* page)
    {
        AlbumGridContentTitleHeader* header = page->grid()->contentTitleHeader();
        return header ? header->titleRow().subtitleLabel().text() : QString();
    }

    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    FixedColorSchemeSource scheme{ColorScheme::Dark};
    ThemeController theme{settings, scheme};
    std::unique_ptr<BrowseEnvironment> environment;
    FixedMotionPreference motion;
    std::unique_ptr<MainSurfaceRouter> router;
};

TEST_F(TagPageRouterTest, GenrePageShowsItsAlbumsAfterTheReadPlaysTheGenreAndGoesBack)
{
    showRouter(Section::genres);
    model->drillToGenre(u"Rock"_qs);
    GenreDetailView* rock = genrePageWith(2);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->tagName(), u"Rock"_qs);
    ASSERT_TRUE(settle([&] { return rock->grid()->state().gridAlbums().size() == 2; }));
    EXPECT_EQ(rock->grid()->contentCase(), AlbumGridView::ContentCase::grid);
    EXPECT_EQ(subtitleOf(rock), u"2 albums"_qs);
    EXPECT_EQ(BrowseDockPlayback::current().subject, u"Rock"_qs);
    EXPECT_TRUE(BrowseDockPlayback::canPlay());

    // The headline's Play queues the whole genre in the repository's order.
    BrowseHeadlinePlaybackButton* play = rock->grid()->contentTitleHeader()->titleRow().playButton();
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(settle([&] { return play->isEnabled() && play->isVisible(); }));
    QTest::mouseClick(play, Qt::LeftButton);
    const QStringList rockOrder = orderedTitles(u"genre = 'Rock'"_qs);
    ASSERT_EQ(rockOrder, (QStringList{u"b11"_qs, u"b12"_qs, u"b21"_qs, u"z1"_qs}));
    // The engine's own scheduled work stays on the manual clock meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagPageTitles(engine->queue()) == rockOrder; }, 10000));

    // Another genre: a page of its own, its own count.
    model->drillToGenre(u"Jazz"_qs);
    GenreDetailView* jazz = genrePageWith(1);
    ASSERT_NE(jazz, nullptr);
    EXPECT_EQ(subtitleOf(jazz), u"1 album"_qs);

    QTest::mouseClick(jazz->backButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return router->drillPage() == nullptr; }));
    EXPECT_FALSE(model->navigation.drill().has_value());
    EXPECT_FALSE(BrowseDockPlayback::hasOwner()); // the page took its offer with it
}

TEST_F(TagPageRouterTest, GenreWithoutAlbumsSaysSoAndOffersNoPlay)
{
    showRouter(Section::genres);
    model->drillToGenre(u"Polka"_qs);
    GenreDetailView* polka = genrePageWith(0);
    ASSERT_NE(polka, nullptr);
    EXPECT_EQ(polka->grid()->state().gridContentSubtitle(), u"0 albums"_qs);
    EXPECT_EQ(polka->grid()->contentCase(), AlbumGridView::ContentCase::libraryEmpty);
    EXPECT_EQ(BrowseDockPlayback::current().subject, u"Polka"_qs);
    EXPECT_FALSE(BrowseDockPlayback::canPlay());
}

TEST_F(TagPageRouterTest, ComposerPagePlaysAndShufflesItsTracksInRepositoryOrder)
{
    showRouter(Section::composers);
    model->drillToComposer(u"Bach"_qs);
    ComposerDetailView* bach = nullptr;
    ASSERT_TRUE(settle([&] {
        bach = page<ComposerDetailView>();
        return bach && bach->isVisible() && bach->trackList()->inputs().tracks.size() == 4;
    }));
    const QStringList bachOrder = orderedTitles(u"composer = 'Bach'"_qs);
    ASSERT_EQ(bachOrder, (QStringList{u"b11"_qs, u"b12"_qs, u"b21"_qs, u"z1"_qs}));
    EXPECT_EQ(tagPageTitles(bach->trackList()->inputs().tracks), bachOrder);
    EXPECT_EQ(bach->titleLabel()->text(), u"Bach"_qs);
    EXPECT_EQ(bach->songsSummaryLabel()->text(), u"4 songs \u00b7 4 min"_qs);
    EXPECT_EQ(bach->tracksSummaryLabel()->text(), u"4 tracks - 4 min"_qs);
    EXPECT_EQ(bach->backButton()->text(), u"\u2039 Composers"_qs);
    // Cover and wash follow the first track's album.
    EXPECT_EQ(bach->accentSourceAlbum()->albumKey, ArtworkKey::storageKey(u"Alpha"_qs, u"Beta"_qs));

    QTest::mouseClick(bach->playButton(), Qt::LeftButton);
    EXPECT_EQ(tagPageTitles(engine->queue()), bachOrder);
    EXPECT_EQ(engine->currentQueueIndex(), 0);
    EXPECT_EQ(engine->currentTrack()->title, u"b11"_qs);

    // A row plays the whole list from itself.
    bach->playback().play(bach->trackList()->inputs().tracks.at(2));
    EXPECT_EQ(tagPageTitles(engine->queue()), bachOrder);
    EXPECT_EQ(engine->currentTrack()->title, u"b21"_qs);

    ASSERT_TRUE(bach->shuffleAllButton()->isEnabled());
    QTest::mouseClick(bach->shuffleAllButton(), Qt::LeftButton);
    QStringList shuffled = tagPageTitles(engine->queue());
    shuffled.sort();
    EXPECT_EQ(shuffled, bachOrder); // the same four, in the engine's shuffle
    EXPECT_TRUE(engine->shuffleEnabled());

    QTest::mouseClick(bach->backButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return router->drillPage() == nullptr; }));
    EXPECT_FALSE(model->navigation.drill().has_value());
}

TEST_F(TagPageRouterTest, ALongComposerNameEndsItsLastShownLineInAnEllipsis)
{
    const QString name = u"Johann Friedrich Wilhelm Ambrosius Kleinschmidt-Oberhausen Und Sein Grosses Orchester Der Nordprovinzen"_qs;
    seed(u"Alpha"_qs, u"Beta"_qs, 1, 1, u"one"_qs, u"Classical"_qs, name);
    showRouter(Section::composers);
    model->drillToComposer(name);
    ComposerDetailView* composer = nullptr;
    ASSERT_TRUE(settle([&] {
        composer = page<ComposerDetailView>();
        return composer && composer->isVisible() && composer->trackList()->inputs().tracks.size() == 1;
    }));
    QLabel* title = composer->titleLabel();
    EXPECT_LE(title->heightForWidth(title->width()), title->height() + 2);
    EXPECT_TRUE(title->text().endsWith(u'\u2026')) << title->text().toStdString();
    EXPECT_EQ(title->accessibleName(), name);
}

TEST_F(TagPageRouterTest, ComposerPageNeverShowsAnotherComposersTracks)
{
    showRouter(Section::home);
    model->drillToComposer(u"Bach"_qs);
    ASSERT_TRUE(settle([&] {
        ComposerDetailView* bach = page<ComposerDetailView>();
        return bach && bach->trackList()->inputs().tracks.size() == 4;
    }));

    // Mozart's read fails: the model keeps Bach's context, the Mozart page lists nothing of it.
    sqlite(u"ALTER TABLE tracks RENAME TO tracks_gone;"_qs);
    model->drillToComposer(u"Mozart"_qs);
    ComposerDetailView* mozart = nullptr;
    ASSERT_TRUE(settle([&] {
        mozart = page<ComposerDetailView>();
        return mozart && mozart->tagName() == u"Mozart"_qs && model->lastError().has_value();
    }));
    ASSERT_EQ(model->navigation.drillContext()->tracks.size(), 4);
    EXPECT_TRUE(mozart->composerTracks().isEmpty());
    EXPECT_TRUE(mozart->trackList()->inputs().tracks.isEmpty());
    EXPECT_EQ(mozart->songsSummaryLabel()->text(), u"0 songs \u00b7 0 min"_qs);
    EXPECT_EQ(mozart->tracksSummaryLabel()->text(), u"0 tracks - 0 min"_qs);
    EXPECT_FALSE(mozart->accentSourceAlbum().has_value());
    EXPECT_FALSE(mozart->shuffleAllButton()->isEnabled());
    EXPECT_EQ(mozart->backButton()->text(), u"\u2039 Home"_qs);

    mozart->playback().playAll();
    mozart->playback().shuffleAll();
    EXPECT_TRUE(engine->queue().isEmpty());
}

// One composer spelled in capitals, with a no-break space or a full-width letter is one tile on the
// Composers surface, and its page lists the tracks of every spelling.
TEST_F(TagPageRouterTest, OneComposerInManySpellingsIsOneTileWithAllItsTracks)
{
    seed(u"Alpha"_qs, u"Gamma"_qs, 1, 1, u"caps"_qs, u"Rock"_qs, u"BACH"_qs);
    seed(u"Alpha"_qs, u"Gamma"_qs, 1, 2, u"wide"_qs, u"ROCK"_qs, u"\uff22ach"_qs);
    seed(u"Alpha"_qs, u"Gamma"_qs, 1, 3, u"joined"_qs, u"Rock"_qs, u"Johann\u00a0Sebastian Bach"_qs);
    seed(u"Alpha"_qs, u"Gamma"_qs, 1, 4, u"spaced"_qs, u"Rock"_qs, u"Johann Sebastian Bach"_qs);
    model->reloadBrowseMetadata(false);
    showRouter(Section::composers);
    // The list the Composers surface lays its tiles out from.
    QStringList shown;
    ASSERT_TRUE(settle([&] {
        shown.clear();
        for (const BrowseTagSummary& tag : model->composers())
            shown.append(u"%1 %2"_qs.arg(tag.name).arg(tag.trackCount));
        return shown.size() == 3;
    })) << shown.join(u", "_qs).toStdString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"Bach 6"_qs, u"Johann Sebastian Bach 2"_qs, u"Mozart 1"_qs}));

    // Opened by its tile's name: every spelling's tracks, as sqlite3 lists them.
    model->drillToComposer(u"Bach"_qs);
    ComposerDetailView* bach = nullptr;
    ASSERT_TRUE(settle([&] {
        bach = page<ComposerDetailView>();
        return bach && bach->isVisible() && bach->trackList()->inputs().tracks.size() == 6;
    }));
    EXPECT_EQ(tagPageTitles(bach->trackList()->inputs().tracks), orderedTitles(u"composer IN ('Bach', 'BACH', '\uff22ach')"_qs));
    EXPECT_EQ(bach->songsSummaryLabel()->text(), u"6 songs \u00b7 6 min"_qs);
}

// A page read overtaken by a newer one: only the newer one's albums land, whichever arrives last.
TEST(GenreDetailPage, AStaleAlbumsReadNeverLands)
{
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    ManualScheduler scheduler;
    OfflineOutput output;
    {
        LibraryModel model(scheduler);
        PlaybackEngine engine(output, scheduler, settings);
        FixedColorSchemeSource scheme;
        ThemeController theme(settings, scheme);
        BrowseEnvironment environment(model, engine, theme);
        struct Held {
            std::function<bool()> stillWanted;
            std::function<void(const QList<AlbumSummary>&)> done;
        };
        QList<Held> held;
        GenreDetailView::Services services;
        services.model = &model;
        services.engine = &engine;
        services.environment = &environment;
        services.settings = &settings;
        services.readAlbums = [&](const QString& genre, std::function<bool()> stillWanted,
                                  std::function<void(const QList<AlbumSummary>&)> done) {
            EXPECT_EQ(genre, u"Rock"_qs);
            held.append({std::move(stillWanted), std::move(done)});
        };
        const auto land = [](const Held& read, const QList<AlbumSummary>& albums) {
            if (read.stillWanted())
                read.done(albums);
        };

        GenreDetailView page(u"Rock"_qs, services);
        page.resize(900, 700);
        page.show(); // the first read
        ASSERT_EQ(held.size(), 1);
        EXPECT_TRUE(page.isLoading());
        EXPECT_EQ(page.grid()->contentCase(), AlbumGridView::ContentCase::skeleton);

        page.reloadDrillAlbums();
        ASSERT_EQ(held.size(), 2);
        land(held[1], {tagPageAlbum(u"New One"_qs), tagPageAlbum(u"New Two"_qs)});
        land(held[0], {tagPageAlbum(u"Old"_qs)});
        EXPECT_FALSE(page.isLoading());
        ASSERT_EQ(page.drillAlbums().size(), 2);
        EXPECT_EQ(page.drillAlbums().first().album, u"New One"_qs);
        EXPECT_EQ(page.grid()->state().gridContentSubtitle(), u"2 albums"_qs);
        EXPECT_EQ(page.grid()->contentCase(), AlbumGridView::ContentCase::grid);

        // The older read landing first is replaced by the newer one.
        page.reloadDrillAlbums();
        page.reloadDrillAlbums();
        land(held[2], {tagPageAlbum(u"Old"_qs)});
        EXPECT_EQ(page.drillAlbums().size(), 2);
        land(held[3], {tagPageAlbum(u"Only"_qs)});
        ASSERT_EQ(page.drillAlbums().size(), 1);
        EXPECT_EQ(page.grid()->state().gridContentSubtitle(), u"1 album"_qs);
    }
    BrowseDockPlayback::clear();
    SettingsStore::setStandard(nullptr);
}
