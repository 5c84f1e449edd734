// A page kept on screen (an album, an artist, a genre, a playlist, the grid's open album) and the
// search's results follow a library change made elsewhere: a tag edit saved, its restore from the
// edit history, a removal. Driven on the pages the window's router builds, read back with sqlite3.
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Search/SearchView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Tags/GenreDetailView.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Support/FakeLibraryReading.h"
#include "KavroApp/Songs/TrackTableModel.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QUuid>

using namespace kavro;
using Section = LibraryNavigation::Section;
using DrillRoute = LibraryNavigation::DrillRoute;
using Presentation = LibraryModel::MetadataFindingsScanPresentation;

namespace {

// The titles a page's list shows, in its order.
QStringList titlesShown(const TrackListView* list)
{
    // A null list gives an empty result, which the album test's failure message relies on when it
    // passes nullptr for want of a page.
    QStringList titles;
    if (list)
        for (const Track& track : list->inputs().tracks)
            titles.append(track.title);
    return titles;
}

// Reads the rows the table holds rather than the inputs the list was given, so the result has the
// table's own order and count.
QStringList titlesShown(const ConfigurableTrackListView* list)
{
    QStringList titles;
    if (!list)
        return titles;
    const ConfigurableTrackTable& table = list->table();
    for (int row = 0; row < table.rows().rowCount(); ++row)
        titles.append(table.rowValue(row).track.title);
    return titles;
}

// Sorted, so a comparison does not hang on the order the model lists albums in. Duplicates are
// kept: two summaries named "Fresh" come out twice and fail a comparison with a single "Fresh".
QStringList albumNames(const QList<AlbumSummary>& albums)
{
    QStringList names;
    for (const AlbumSummary& album : albums)
        names.append(album.album);
    names.sort();
    return names;
}

// Answers every query with what the library held before the change: a read begun before it.
class ReadBeforeTheChange final : public test::FakeLibraryReading {
public:
    // The results are taken by value, so later changes in the model do not reach them. The query
    // is ignored when answering: whatever was typed, the same held songs come back.
    explicit ReadBeforeTheChange(SearchResults held) : m_held(std::move(held)) {}
    SearchResults searchGrouped(const QString&) override { return m_held; }

private:
    SearchResults m_held;
};

// The tests share one shape: seed rows, open a page through the model, wait until it shows the old
// state, save an edit, then wait for the new state. Pages are polled because their reads land
// later, while the database is read directly as the second witness.
class ShownPagesFollowChangesTest : public test::LibraryWindowTest {
protected:
    // What Get Info's Save to Library applies, and the batch id its restore names.
    // One save over the songs selected together; edit sets each song's patch by its index.
    QString save(const QList<qint64>& ids, const std::function<void(qsizetype, TrackMetadataPatch&)>& edit)
    {
        // A song whose patch is still empty after edit is left out of the save. In the "one moved"
        // cases Two 1 keeps its album, so of the two ids only One 1 is sent.
        QList<MetadataPatchItem> items;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            MetadataPatchItem item{ids[i], {}, std::nullopt};
            edit(i, item.patch);
            if (item.patch != TrackMetadataPatch{})
                items.append(item);
        }
        // Settling lets the scheduled work run until the save is done; result() on an unfinished
        // future would block this thread. Once it returns, callers may read the database and find
        // the new values there.
        const QFuture<bool> done = model->applyMetadataPatchesAwaitable(items, false, std::nullopt, u"manual"_qs, Presentation::skip);
        EXPECT_TRUE(settle([&] { return done.isFinished(); }));
        EXPECT_TRUE(done.result());
        // Without an acknowledgment the batch id is an empty string. The playlist test is the one
        // that uses it, to name the batch it restores.
        return model->metadataPatchApplyAcknowledgment() ? model->metadataPatchApplyAcknowledgment()->batchId : QString();
    }
    template <typename Page>
    Page* shownPage()
    {
        // The pointer is fetched anew on each poll, as the router may still hold another page or
        // none; qobject_cast turns a page of another type into null. A timeout is not reported
        // here, so callers assert the pointer before they use it.
        Page* page = nullptr;
        settle([&] { return (page = qobject_cast<Page*>(router->drillPage())) && page->isVisible(); });
        return page;
    }
    // Reads the row itself, so a match shows that the save or the restore reached the database and
    // not just the page.
    QString title(qint64 id) { return sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(id)); }
};

// An album page whose own title an edit changed shows its songs under the new title when they all
// moved together; when they parted it stays on its title, and says so once nothing is left there.
TEST_F(ShownPagesFollowChangesTest, AnAlbumPageFollowsItsSongsWhenItsOwnTitleChanges)
{
    // Each case has its own number in its album names, so the edits of one cannot change the
    // counts of the next. In "one moved", One 1 goes to Away 1 and Two 1 stays, so the page keeps
    // Old 1 and lists Two 1 alone.
    const struct {
        const char* name;
        QStringList newAlbums; // per song of the page, in its order
        QString shownAlbum;
        QStringList shownTitles;
        bool saysEmptied;
    } cases[] = {
        {"all retitled", {u"New 0"_qs, u"New 0"_qs}, u"New 0"_qs, {u"One 0"_qs, u"Two 0"_qs}, false},
        {"one moved", {u"Away 1"_qs, u"Old 1"_qs}, u"Old 1"_qs, {u"Two 1"_qs}, false},
        {"parted", {u"Away 2"_qs, u"Elsewhere 2"_qs}, u"Old 2"_qs, {}, true},
    };
    // Every case's album is in the library from the start, as an edit finds them.
    QList<QList<qint64>> songs;
    // One is seeded before Two, and songs[n] keeps that order, so index 0 of newAlbums belongs to
    // One and index 1 to Two.
    for (int n = 0; n < int(std::size(cases)); ++n)
        songs.append({seedTrack(u"One %1"_qs.arg(n), u"Old %1"_qs.arg(n)), seedTrack(u"Two %1"_qs.arg(n), u"Old %1"_qs.arg(n))});
    // Loaded after the seeding, so the browse lists hold the songs of all the cases before the
    // first page opens.
    model->loadBrowseContentFromDatabase();
    showRouter();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before n++ on the next line, so the title and the ids belong to the same case: the
        // first pass uses Old 0 and songs[0].
        const QString old = u"Old %1"_qs.arg(n);
        const QList<qint64> ids = songs[n++];
        // Cleared for each case, since the end of the loop judges lastError: a sentence left by an
        // earlier case would fail a case that expects none.
        model->setLastError(std::nullopt);
        model->openAlbumDetail(ArtworkKey{u"Band"_qs, old});
        AlbumDetailView* page = shownPage<AlbumDetailView>();
        ASSERT_TRUE(page);
        // Both songs must be on the page before the save. Otherwise the page's first read could
        // land after the edit and show the new state without having followed anything.
        ASSERT_TRUE(settle([&] { return titlesShown(page->trackList()).size() == 2; }))
            << titlesShown(page->trackList()).join(u", "_qs).toStdString();

        // A patch is filled only where the album differs from the old one. For "parted" both songs
        // get one, Away 2 and Elsewhere 2, and so no song is left under Old 2.
        save(ids, [&](qsizetype i, TrackMetadataPatch& patch) {
            if (c.newAlbums[i] != old)
                patch.album = c.newAlbums[i];
        });
        // The page is looked up again on each poll instead of reusing the earlier pointer, because
        // a move to the new title may put another view in its place. Title and songs must match in
        // the same poll, so a new title over an old list does not pass.
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<AlbumDetailView*>(router->drillPage());
            return page && page->isVisible() && page->album() == c.shownAlbum && titlesShown(page->trackList()) == c.shownTitles;
        })) << "the page shows " << (page ? page->album() : QString()).toStdString() << ": "
            << titlesShown(page ? page->trackList() : nullptr).join(u", "_qs).toStdString();
        // The database must agree with the page: "all retitled" finds 2 rows under New 0, "one
        // moved" 1 under Old 1, and "parted" 0 under Old 2.
        EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE album = '%1'"_qs.arg(c.shownAlbum)),
                  QString::number(c.shownTitles.size()));
        // The sentence may follow the emptied list by a turn, so it is waited for. Its absence is
        // looked at once, after the page has reached its final state.
        if (c.saysEmptied)
            EXPECT_TRUE(settle([&] { return model->lastError() && model->lastError()->contains(old); }));
        else
            EXPECT_FALSE(model->lastError()) << model->lastError().value_or(QString()).toStdString();
        // Closed before the next case: shownPage accepts an AlbumDetailView whatever its album, so
        // a page left standing could be taken for the next one.
        model->closeDrill();
    }
}

// The album open in the grid follows its songs the way its page does: to their new title when they
// all moved together, else it reads its own again and closes with the page's sentence once empty.
TEST_F(ShownPagesFollowChangesTest, TheGridsOpenAlbumFollowsItsSongsWhenItsOwnTitleChanges)
{
    // Same edits as for the album page, but "parted" ends with no open album instead of an empty
    // page, hence the optional.
    const struct {
        const char* name;
        QStringList newAlbums;
        std::optional<QString> openAlbum; // none: the panel closed
        QStringList shownTitles;
    } cases[] = {
        {"all retitled", {u"New 0"_qs, u"New 0"_qs}, u"New 0"_qs, {u"One 0"_qs, u"Two 0"_qs}},
        {"one moved", {u"Away 1"_qs, u"Old 1"_qs}, u"Old 1"_qs, {u"Two 1"_qs}},
        {"parted", {u"Away 2"_qs, u"Elsewhere 2"_qs}, std::nullopt, {}},
    };
    QList<QList<qint64>> songs;
    for (int n = 0; n < int(std::size(cases)); ++n)
        songs.append({seedTrack(u"One %1"_qs.arg(n), u"Old %1"_qs.arg(n)), seedTrack(u"Two %1"_qs.arg(n), u"Old %1"_qs.arg(n))});
    model->loadBrowseContentFromDatabase();
    showRouter();
    model->selectSection(Section::albums, true);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = router->findChild<AlbumGridView*>()) && grid->isVisible(); }));
    // Takes the open album and its songs in one reading, so both are compared at the same moment.
    // The titles are read even when the panel is closed, so the closed case passes only once the
    // panel's queue is empty too.
    const auto shown = [&] {
        AlbumExpandedPanel& panel = grid->expansionPanel().content();
        QStringList titles;
        for (const Track& track : panel.resolvedQueue())
            titles.append(track.title);
        // The panel counts as open when the widget is visible and the model says it is expanded;
        // if either is false there is no album. A model that closed while its panel stayed up
        // would therefore read as closed.
        return std::pair{grid->expansionPanel().isVisible() && model->albumsExpanded ? std::optional(panel.albumIdentity().album) : std::nullopt,
                         titles};
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString old = u"Old %1"_qs.arg(n);
        const QList<qint64> ids = songs[n++];
        model->setLastError(std::nullopt);
        // The model keeps the time of its last expansion. It is emptied so that each case expands
        // its album with no earlier call on record.
        model->lastExpandAlbumInvocationAt.reset();
        model->expandAlbum(ArtworkKey{u"Band"_qs, old});
        // n has already moved on to the next case, so this case's titles use n - 1: in the first
        // pass n is 1 and the songs are One 0 and Two 0.
        ASSERT_TRUE(settle([&] { return shown() == std::pair{std::optional(old), QStringList{u"One %1"_qs.arg(n - 1), u"Two %1"_qs.arg(n - 1)}}; }))
            << shown().second.join(u", "_qs).toStdString();

        save(ids, [&](qsizetype i, TrackMetadataPatch& patch) {
            if (c.newAlbums[i] != old)
                patch.album = c.newAlbums[i];
        });
        EXPECT_TRUE(settle([&] { return shown() == std::pair{c.openAlbum, c.shownTitles}; }))
            << "the grid shows " << shown().first.value_or(u"no album"_qs).toStdString() << ": "
            << shown().second.join(u", "_qs).toStdString();
        // When the panel stays open, the rows under its album must equal the titles shown. When it
        // closed, the whole sentence is compared, with the old title between curly quotes, where
        // the album page's test looks just for the title.
        if (c.openAlbum)
            EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE album = '%1'"_qs.arg(*c.openAlbum)), QString::number(c.shownTitles.size()));
        else
            EXPECT_TRUE(settle([&] { return model->lastError() == u"No songs are left in \u201c%1\u201d: the library changed."_qs.arg(old); }))
                << model->lastError().value_or(QString()).toStdString();
        // An empty openAlbum is unequal to any title, so "parted" expects 0 rows under the old
        // album. "All retitled" expects 0 as well, since New 0 is not Old 0, and "one moved"
        // expects 1.
        EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE album = '%1'"_qs.arg(old)), QString::number(c.openAlbum == old ? 1 : 0));
        // The next case must open its album from a closed grid.
        model->collapseAlbumsExpansion(false);
    }
}

// An artist page opened by the artist's id (the Artists grid) follows a rename of that artist to the
// id its songs now carry; a change of case keeps the id, which takes the new spelling of its songs.
TEST_F(ShownPagesFollowChangesTest, AnArtistPageOpenedByItsIdFollowsItsArtistsNewName)
{
    // sameId is the point of the table: Orbit to The Orbit gives the songs another artist id,
    // while kestrel to Kestrel keeps the id and changes just the spelling stored with it.
    const struct {
        const char* name;
        QString from;
        QString to;
        bool sameId;
        QString headline;
    } cases[] = {
        {"renamed", u"Orbit"_qs, u"The Orbit"_qs, false, u"The Orbit"_qs},
        {"case", u"kestrel"_qs, u"Kestrel"_qs, true, u"Kestrel"_qs},
    };
    QList<QList<qint64>> songs;
    for (const auto& c : cases) {
        QList<qint64> ids{seedTrack(c.from + u" One"_qs, c.from + u" Album"_qs), seedTrack(c.from + u" Two"_qs, c.from + u" Album"_qs)};
        // The seeding calls name no artist, so it is written into the rows here. The first arg
        // fills both %1 marks with the name, and the second fills %2 with the id.
        for (const qint64 id : ids)
            sqlite(u"UPDATE tracks SET artist = '%1', browse_album_display_artist = '%1' WHERE id = %2"_qs.arg(c.from).arg(id));
        songs.append(ids);
    }
    // The artist ids are built from the names just written by hand. Without this step the rows
    // would not carry the ids by which the page is opened.
    model->db()->dbWriter->write([](Connection& db) { LibraryRepository::materializeBrowseForeignKeysBulkSQL(db); });
    model->loadBrowseContentFromDatabase();
    showRouter();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> ids = songs[n++];
        // A missing id reads as an empty string, which toLongLong turns into 0; the assertion
        // below stops the test there instead of opening a page on no artist.
        const qint64 before = sqlite(u"SELECT browse_artist_id FROM tracks WHERE id = %1"_qs.arg(ids[0])).toLongLong();
        ASSERT_GT(before, 0);
        model->setLastError(std::nullopt);
        model->openArtistDetailFromBrowseFacet(c.from, before);
        ArtistDetailView* page = shownPage<ArtistDetailView>();
        ASSERT_TRUE(page);
        // Waits for the old headline and both songs, so that the later match can come only from a
        // change on the page.
        ASSERT_TRUE(settle([&] { return page->drillTracks().size() == 2 && page->headlineLabel()->text() == c.from; }))
            << page->headlineLabel()->text().toStdString();

        save(ids, [&](qsizetype, TrackMetadataPatch& patch) { patch.artist = c.to; });
        // save has waited for its future, so the row already carries the artist id that follows
        // from the new name. The page is then measured against this id and not against a guessed
        // one.
        const qint64 after = sqlite(u"SELECT browse_artist_id FROM tracks WHERE id = %1"_qs.arg(ids[0])).toLongLong();
        // Checks the premise before the page is judged: if the id did not move, or did not stay,
        // as the case says, the page check would prove something else.
        ASSERT_EQ(after == before, c.sameId);
        ASSERT_EQ(sqlite(u"SELECT name FROM browse_artists WHERE id = %1"_qs.arg(after)), c.headline);
        // In the "case" row the id is equal before and after, so there it is the headline that
        // tells a page that followed from one that stood still.
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<ArtistDetailView*>(router->drillPage());
            return page && page->isVisible() && page->browseArtistId() == after && page->drillTracks().size() == 2
                && page->headlineLabel()->text() == c.headline;
        })) << "the page shows " << (page ? page->headlineLabel()->text() : QString()).toStdString() << " with "
            << (page ? page->drillTracks().size() : -1) << " songs";
        // Both songs must sit under the final id, so none stayed behind with the old one.
        EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE browse_artist_id = %1"_qs.arg(after)), u"2"_qs);
        EXPECT_FALSE(model->lastError()) << model->lastError().value_or(QString()).toStdString();
        model->closeDrill();
    }
}

// A name whose case alone is fixed moves its page too, where the page's read tells the two apart: a
// composer is read exactly, an artist with SQLite's NOCASE, which folds no accented letter.
TEST_F(ShownPagesFollowChangesTest, APageWhoseNameOnlyChangesCaseFollowsWhereItsReadTellsThemApart)
{
    const qint64 composed = seedTrack(u"Fugue"_qs, u"Works"_qs);
    const qint64 sung = seedTrack(u"Chanson"_qs, u"Songs"_qs);
    // One string holds two statements: the composer goes to the first song and the artist to the
    // second, so each case edits a song the other does not touch.
    sqlite(u"UPDATE tracks SET composer = 'bachmann' WHERE id = %1; UPDATE tracks SET artist = 'élodie Crane' WHERE id = %2"_qs
               .arg(composed)
               .arg(sung));
    model->loadBrowseContentFromDatabase();
    showRouter();
    // SQLite's NOCASE folds ASCII letters alone: kestrel and Kestrel are equal to it, élodie and
    // Élodie are not. A page left on the old spelling would therefore find no song for either of
    // these two cases.
    const struct {
        const char* name;
        qint64 id;
        bool composer;
        QString from;
        QString to;
    } cases[] = {
        {"composer", composed, true, u"bachmann"_qs, u"Bachmann"_qs},
        {"accented artist", sung, false, u"élodie Crane"_qs, u"Élodie Crane"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setLastError(std::nullopt);
        if (c.composer)
            model->drillToComposer(c.from);
        else
            model->openArtistDetail(c.from);
        // Reads the name from the route the model stands on, whichever of the two kinds it is. No
        // page, or a page of another kind, gives an empty string, which matches neither spelling.
        const auto shownName = [&] {
            const std::optional<DrillRoute> drill = model->navigation.drill();
            if (!drill)
                return QString();
            if (const auto* composer = drill->as<DrillRoute::Composer>())
                return composer->name;
            const auto* artist = drill->as<DrillRoute::Artist>();
            return artist ? artist->name : QString();
        };
        // Tracks count only if their context belongs to the route now open. While the old route's
        // tracks are still held the answer is -1, so one stale song cannot pass for the new page's
        // song; 0 means that the page was read and came out empty.
        const auto songsShown = [&] {
            const auto& context = model->navigation.drillContext();
            return context && context->route == model->navigation.drill() ? context->tracks.size() : qsizetype(-1);
        };
        ASSERT_TRUE(settle([&] { return shownName() == c.from && songsShown() == 1; }));
        save({c.id}, [&](qsizetype, TrackMetadataPatch& patch) {
            if (c.composer)
                patch.composer = c.to;
            else
                patch.artist = c.to;
        });
        // Name and count are checked together: the new name with -1 or 0 songs means that the
        // route moved but its songs were not found.
        EXPECT_TRUE(settle([&] { return shownName() == c.to && songsShown() == 1; }))
            << "the page stands on " << shownName().toStdString() << " with " << songsShown() << " songs";
        EXPECT_EQ(sqlite(u"SELECT %1 FROM tracks WHERE id = %2"_qs.arg(c.composer ? u"composer"_qs : u"artist"_qs).arg(c.id)), c.to);
        EXPECT_FALSE(model->lastError()) << model->lastError().value_or(QString()).toStdString();
        model->closeDrill();
    }
}

// A playlist page, ordinary or live, shows a title saved in Get Info and its restore from the edit
// history; the live one also loses the row its rule no longer matches.
TEST_F(ShownPagesFollowChangesTest, APlaylistPageFollowsATagSaveAndItsRestore)
{
    const qint64 one = seedTrack(u"Echo One"_qs, u"A"_qs);
    const qint64 two = seedTrack(u"Echo Two"_qs, u"A"_qs);
    SmartPlaylistRules rules;
    // The live playlist holds titles that contain Echo. Renaming Echo One to Plain One drops it
    // from the rule, and the restore brings it back.
    rules.rules = {SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::title, SmartPlaylistRuleOperator::contains,
                                     SmartPlaylistRuleValue::string(u"Echo"_qs)}};
    // Compact JSON quotes with double quotes, so it fits into the single-quoted SQL text below as
    // long as the rule's own text holds no apostrophe.
    const QString json = QString::fromUtf8(QJsonDocument(rules.toJson()).toJson(QJsonDocument::Compact));
    sqlite(u"INSERT INTO playlists (name, created_at, sort_order, kind, is_live) VALUES ('Mix', '2026-01-01 00:00:00', 0, 'manual', 0);"
           "INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES ('Echoes', '2026-01-01 00:00:00', 1, 'smart', '%1', 1);"_qs
               .arg(json));
    // Rows are stored for Mix alone, at positions 0 and 1, which fixes the order the page must
    // show. Echoes gets none; its songs come from its rule.
    sqlite(u"INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT id, %1, 0 FROM playlists WHERE name = 'Mix';"
           "INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT id, %2, 1 FROM playlists WHERE name = 'Mix';"_qs
               .arg(one)
               .arg(two));
    showRouter();
    model->reloadPlaylistsInBackground();
    // Both playlists must be listed before the loop, or it could run over fewer than two and pass
    // without testing the live one.
    ASSERT_TRUE(settle([&] { return model->playlists().size() == 2; }));
    for (const Playlist& playlist : model->playlists()) {
        SCOPED_TRACE(playlist.name.toStdString());
        model->drillToPlaylist(playlist);
        PlaylistDetailView* page = shownPage<PlaylistDetailView>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(settle([&] { return titlesShown(page->trackList()) == (QStringList{u"Echo One"_qs, u"Echo Two"_qs}); }))
            << titlesShown(page->trackList()).join(u", "_qs).toStdString();

        // The batch id is kept, because the restore further down names the save it undoes.
        const QString batch = save({one}, [](qsizetype, TrackMetadataPatch& patch) { patch.title = u"Plain One"_qs; });
        ASSERT_EQ(title(one), u"Plain One"_qs);
        // Mix keeps the renamed song in its first place. Echoes loses it, since Plain One does not
        // contain Echo, and is left with Echo Two.
        const QStringList saved = playlist.isLive ? QStringList{u"Echo Two"_qs} : QStringList{u"Plain One"_qs, u"Echo Two"_qs};
        EXPECT_TRUE(settle([&] { return titlesShown(page->trackList()) == saved; }))
            << "after the save the page shows " << titlesShown(page->trackList()).join(u", "_qs).toStdString();
        // The count in the header is checked apart from the list, as it has to fall from two to
        // one as well.
        if (playlist.isLive)
            EXPECT_TRUE(settle([&] { return page->countLabel()->text().startsWith(u"1 track"_qs); })) << page->countLabel()->text().toStdString();

        // Two signs are awaited, the finished future and the cleared in-flight flag, so the next
        // playlist does not begin its save while the model still counts this restore as running.
        const QFuture<void> restored = model->revertMetadataPatchBatch(batch);
        ASSERT_TRUE(settle([&] { return restored.isFinished() && !model->metadataPatchRevertInFlight(); }));
        ASSERT_EQ(title(one), u"Echo One"_qs);
        // The same two titles in the same order as at the start: Mix gets the name back, and
        // Echoes gets the whole row back.
        EXPECT_TRUE(settle([&] { return titlesShown(page->trackList()) == (QStringList{u"Echo One"_qs, u"Echo Two"_qs}); }))
            << "after the restore the page shows " << titlesShown(page->trackList()).join(u", "_qs).toStdString();
        model->closeDrill();
    }
}

// An artist page's albums, the album open in the grid and a genre page read again after an edit.
TEST_F(ShownPagesFollowChangesTest, ArtistAlbumsTheOpenGridAlbumAndAGenrePageFollowAnEdit)
{
    // Both songs start on the album Old with the genre Rock. The three parts below build on each
    // other's edits, so their order matters.
    const qint64 one = seedTrack(u"One"_qs, u"Old"_qs, u"Rock"_qs);
    seedTrack(u"Two"_qs, u"Old"_qs, u"Rock"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();

    model->openArtistDetail(u"Band"_qs);
    ArtistDetailView* artist = shownPage<ArtistDetailView>();
    ASSERT_TRUE(artist);
    ASSERT_TRUE(settle([&] { return albumNames(model->artistAlbums()) == QStringList{u"Old"_qs}; }));
    // Kept so the line can be compared with itself after the edit; the check needs it to change
    // and does not fix its wording.
    const QString countsBefore = artist->countsLine();
    // Moving One to Fresh leaves Two alone on Old: the artist now has two albums, and the open
    // album in the next part has one song.
    save({one}, [](qsizetype, TrackMetadataPatch& patch) { patch.album = u"Fresh"_qs; });
    EXPECT_TRUE(settle([&] { return albumNames(model->artistAlbums()) == (QStringList{u"Fresh"_qs, u"Old"_qs}); }))
        << albumNames(model->artistAlbums()).join(u", "_qs).toStdString();
    EXPECT_TRUE(settle([&] { return artist->countsLine() != countsBefore; })) << countsBefore.toStdString();
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT album) FROM tracks WHERE artist = 'Band'"_qs), u"2"_qs);
    model->closeDrill();

    model->expandAlbum(ArtworkKey{u"Band"_qs, u"Old"_qs});
    // Waiting for the loading flag as well keeps a read still under way from landing after the
    // next save and hiding a missing refresh.
    ASSERT_TRUE(settle([&] { return model->albumsExpandedTracks().size() == 1 && !model->albumsExpandedTracksLoading(); }));
    // The remaining song's id is taken from the open album, since its seeding call did not keep
    // it.
    const qint64 two = model->albumsExpandedTracks().first().id;
    save({two}, [](qsizetype, TrackMetadataPatch& patch) { patch.title = u"Deux"_qs; });
    // In the message, value(0) gives a default track when the list is empty, where first() would
    // not be allowed.
    EXPECT_TRUE(settle([&] { return model->albumsExpandedTracks().size() == 1 && model->albumsExpandedTracks().first().title == u"Deux"_qs; }))
        << "the open album still shows " << model->albumsExpandedTracks().value(0).title.toStdString();
    EXPECT_EQ(title(two), u"Deux"_qs);
    // The edit must refresh the album in place; a panel that closed over it would fail here.
    ASSERT_TRUE(model->albumsExpanded);
    model->collapseAlbumsExpansion(false);

    model->drillToGenre(u"Rock"_qs);
    GenreDetailView* genre = shownPage<GenreDetailView>();
    ASSERT_TRUE(genre);
    ASSERT_TRUE(settle([&] { return albumNames(genre->drillAlbums()) == (QStringList{u"Fresh"_qs, u"Old"_qs}); }))
        << albumNames(genre->drillAlbums()).join(u", "_qs).toStdString();
    // With Two moved as well, Old has no song left in the genre and Fresh has both. The page must
    // drop one album and list the other once.
    save({two}, [](qsizetype, TrackMetadataPatch& patch) { patch.album = u"Fresh"_qs; });
    EXPECT_TRUE(settle([&] { return albumNames(genre->drillAlbums()) == QStringList{u"Fresh"_qs}; }))
        << "the genre page still lists " << albumNames(genre->drillAlbums()).join(u", "_qs).toStdString();
}

// Search entered again after a removal made in Songs reads again, also when a search that read the
// library before the removal was still on its way when the user left.
TEST_F(ShownPagesFollowChangesTest, SearchEnteredAgainAfterARemovalShowsTheLibraryOfNow)
{
    const qint64 gone = seedTrack(u"Quasar Letters"_qs, u"Q"_qs);
    seedTrack(u"Quasar Fields"_qs, u"Q"_qs);
    const qint64 goneInFlight = seedTrack(u"Quasar Gone"_qs, u"Q"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();
    // The best result may also be among the top tracks, so it is added and duplicates are removed.
    // Sorting leaves ranking out of the comparison, which is about which songs are found.
    const auto titles = [&] {
        QStringList found;
        for (const Track& track : model->searchResults().topTracks)
            found.append(track.title);
        if (const auto& best = model->searchResults().bestResult)
            found.append(best->title);
        found.removeDuplicates();
        found.sort();
        return found;
    };
    const QStringList before{u"Quasar Fields"_qs, u"Quasar Gone"_qs, u"Quasar Letters"_qs};
    // Kept so that the second pass can put the real reader back after using the one with held
    // results.
    const std::shared_ptr<LibraryReading> realReader = model->searchReader;
    for (const bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "a search on its way" : "results shown");
        // The passes share one library: the first removes Quasar Letters and leaves two songs, the
        // second removes Quasar Gone and leaves Quasar Fields.
        const qint64 removed = inFlight ? goneInFlight : gone;
        model->selectSection(Section::search, true);
        SearchView* view = nullptr;
        ASSERT_TRUE(settle([&] { return (view = router->findChild<SearchView*>()) && view->isVisible(); }));
        auto& field = view->queryRow().field();
        field.clear();
        QList<std::function<void()>> held; // the searches asked for, not yet read
        if (inFlight) {
            // Freezes the results the model holds at this moment, before the removal, and answers
            // the coming search with them.
            model->searchReader = std::make_shared<ReadBeforeTheChange>(model->searchResults());
            // The runner stores the read instead of running it, which keeps the search on its way
            // until the test decides to let it land.
            model->setGroupedSearchRunnerForTesting([&](std::function<void()> read) { held.append(std::move(read)); });
        }
        // The second pass types a longer query than the first, and the expected answer to it is
        // Quasar Fields alone.
        QTest::keyClicks(&field, inFlight ? u"Quasar F"_qs : u"Quasar"_qs);
        QTest::keyClick(&field, Qt::Key_Return);
        // In the first pass the results must be on screen before the user leaves. In the second,
        // one stored read shows that the search was asked for and not yet answered.
        if (!inFlight)
            ASSERT_TRUE(settle([&] { return titles() == before; })) << titles().join(u", "_qs).toStdString();
        else
            ASSERT_TRUE(settle([&] { return held.size() == 1; }));

        model->selectSection(Section::songs, true);
        // The row is deleted behind the model's back, so the reload that follows is what tells the
        // model of the change.
        sqlite(u"DELETE FROM tracks WHERE id = %1"_qs.arg(removed));
        (void)model->reloadBrowseMetadataInBackground();
        // The count falls to 2 in the first pass and to 1 in the second. Waiting for it makes sure
        // that the model knows of the removal before Search is entered again.
        ASSERT_TRUE(settle([&] { return model->libraryTrackCount() == (inFlight ? 1 : 2); }));
        // std::exchange empties the list before the reads run, so a read that asks for another
        // search would append to the empty list and not to the one being walked.
        if (inFlight) {
            // Lands after the removal, with what it read before it.
            for (auto& read : std::exchange(held, {}))
                read();
            // Runs what the landed read has posted, so its old results have arrived before the
            // reader is changed.
            scheduler.runDue();
            // Reader and runner are both put back before Search is entered again: the next search
            // must read the library as it is now, and do so at once.
            model->searchReader = realReader;
            model->setGroupedSearchRunnerForTesting([](std::function<void()> read) { read(); });
        }

        model->selectSection(Section::search, true);
        ASSERT_TRUE(settle([&] { return (view = router->findChild<SearchView*>()) && view->isVisible(); }));
        // Quasar Gone is still expected after the first pass, since its removal belongs to the
        // second.
        const QStringList now = inFlight ? QStringList{u"Quasar Fields"_qs} : QStringList{u"Quasar Fields"_qs, u"Quasar Gone"_qs};
        EXPECT_TRUE(settle([&] { return titles() == now; })) << "Search shows " << titles().join(u", "_qs).toStdString();
        EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE title LIKE 'Quasar%'"_qs), QString::number(now.size()));
    }
}

} // namespace
