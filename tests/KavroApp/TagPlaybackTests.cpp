// Play and Shuffle of the Genres and Composers surfaces against a fake model and engine: the
// ordered genre play and its caps, stale plays, the album search of the genre column, list rows,
// the genre shuffle's choice of genre, and the composer actions.
#include "KavroApp/Tags/TagPlayback.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QHash>
#include <QPromise>

using namespace kavro;

namespace {

AlbumSummary tagAlbum(const QString& title, const QString& artist = QStringLiteral("Band"))
{
    AlbumSummary album;
    album.artist = artist;
    album.album = title;
    album.albumKey = artist + QLatin1Char('|') + title;
    return album;
}

QList<Track> tagTracks(const QString& album, qsizetype count)
{
    QList<Track> out;
    for (qsizetype i = 0; i < count; ++i) {
        Track track;
        track.album = album;
        track.title = QStringLiteral("%1-%2").arg(album).arg(i + 1);
        out.append(track);
    }
    return out;
}

BrowseTagSummary tag(const QString& name) { return BrowseTagSummary{name, 1, 1}; }

void drainTagPlayback()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QStringList albumsOf(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& track : tracks)
        if (out.isEmpty() || out.last() != track.album)
            out.append(track.album);
    return out;
}

class TagPlaybackTest : public ::testing::Test {
protected:
    TagPlaybackPort port()
    {
        TagPlaybackPort p;
        p.albums.resolveAlbumTracks = [this](const ArtworkKey& named) {
            const QString& album = named.album;
            return QtFuture::makeReadyFuture(tagTracks(album, trackCounts.value(album, 10)));
        };
        p.albums.resolveAlbumsTracks = [this](const QList<AlbumSummary>& list) {
            if (holdFollowing) {
                auto promise = std::make_shared<QPromise<QList<Track>>>();
                promise->start();
                heldFollowing.append({promise, list});
                return promise->future();
            }
            return QtFuture::makeReadyFuture(tracksOf(list));
        };
        p.albums.playAlbumTracks = [this](const QList<Track>& tracks, int, bool) {
            queue = tracks;
            events.append(QStringLiteral("play ") + tracks.value(0).album);
        };
        p.albums.appendToQueue = [this](const QList<Track>& tracks) { queue += tracks; };
        p.setGenreListSelection = [this](const QString& genre) { selection = genre; };
        p.readGenreAlbums = [this](const QString& genre, std::function<bool()> stillWanted,
                                   std::function<void(const QList<AlbumSummary>&)> done) {
            reads.append(genre);
            pendingReads.append({genre, std::move(stillWanted), std::move(done)});
        };
        p.playGenreTracks = [this](const QString& genre) { events.append(QStringLiteral("genreTracks ") + genre); };
        p.shuffleGenre = [this](const QString& genre, std::function<bool()>) {
            events.append(QStringLiteral("shuffleGenre ") + genre);
        };
        p.playComposer = [this](const QString& name) { events.append(QStringLiteral("composer ") + name); };
        p.shuffleComposer = [this](const QString& name) { events.append(QStringLiteral("shuffleComposer ") + name); };
        p.albums.playGeneration = generation;
        return p;
    }

    QList<Track> tracksOf(const QList<AlbumSummary>& list) const
    {
        QList<Track> all;
        for (const AlbumSummary& album : list)
            all += tagTracks(album.album, trackCounts.value(album.album, 10));
        return all;
    }

    // Answers the oldest read still waiting, as the model does: only while it is still wanted.
    void answerRead(const QList<AlbumSummary>& albums)
    {
        ASSERT_FALSE(pendingReads.isEmpty());
        const PendingRead read = pendingReads.takeFirst();
        if (read.stillWanted())
            read.done(albums);
        drainTagPlayback();
    }

    static TagPlaybackState genresGrid(std::optional<QString> firstVisible)
    {
        TagPlaybackState state;
        state.search.kind = BrowseTagKind::genres;
        state.search.usesListSplitLayout = true;
        state.search.viewMode = BrowseTagViewMode::grid;
        state.search.albumSortRaw = QStringLiteral("albumTitle");
        state.firstVisibleTag = std::move(firstVisible);
        return state;
    }

    // The list layout with "Rock" selected and its column loaded, searched for query.
    static TagPlaybackState genresList(const QString& query, const QList<AlbumSummary>& column)
    {
        TagPlaybackState state = genresGrid(QStringLiteral("Blues"));
        state.search.viewMode = BrowseTagViewMode::list;
        state.search.tags = {tag(QStringLiteral("Blues")), tag(QStringLiteral("Rock"))};
        state.search.genreListSelection = QStringLiteral("Rock");
        state.search.genreDrillAlbums = column;
        state.search.query = query;
        return state;
    }

    struct PendingRead {
        QString genre;
        std::function<bool()> stillWanted;
        std::function<void(const QList<AlbumSummary>&)> done;
    };

    std::shared_ptr<quint64> generation = std::make_shared<quint64>(0);
    QHash<QString, qsizetype> trackCounts;
    bool holdFollowing = false;
    QList<std::pair<std::shared_ptr<QPromise<QList<Track>>>, QList<AlbumSummary>>> heldFollowing;
    QList<PendingRead> pendingReads;
    QStringList reads;
    std::optional<QString> selection;
    QList<Track> queue;
    QStringList events;
    TagPlaybackActions actions{port()};
};

} // namespace

TEST_F(TagPlaybackTest, GenrePlayQueuesTheFirstAlbumThenFillsTo250FromTheNext31InAlbumOrder)
{
    // 40 albums, 300 tracks: the first (by title) has 12, the next 31 have 8 each, the last 8 have 5.
    QList<AlbumSummary> albums;
    for (int i = 40; i >= 1; --i) { // the read's order is not the play order
        const QString title = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
        albums.append(tagAlbum(title));
        trackCounts.insert(title, i == 1 ? 12 : (i <= 32 ? 8 : 5));
    }
    actions.play(genresGrid(QStringLiteral("Jazz")));
    EXPECT_EQ(selection, QStringLiteral("Jazz"));
    EXPECT_EQ(reads, QStringList{QStringLiteral("Jazz")});
    answerRead(albums);

    ASSERT_EQ(queue.size(), 250); // 12 played, 238 appended
    EXPECT_EQ(events, QStringList{QStringLiteral("play T01")});
    // The cap ends the queue six tracks into T31.
    const QStringList played = albumsOf(queue);
    EXPECT_EQ(played.first(), QStringLiteral("T01"));
    EXPECT_EQ(played.last(), QStringLiteral("T31"));
    EXPECT_EQ(played.size(), 31);
    EXPECT_EQ(queue.last().title, QStringLiteral("T31-6"));

    // A first album of 260 tracks plays whole and nothing is appended.
    queue.clear();
    trackCounts.insert(QStringLiteral("T01"), 260);
    actions.play(genresGrid(QStringLiteral("Jazz")));
    answerRead(albums);
    EXPECT_EQ(queue.size(), 260);
}

TEST_F(TagPlaybackTest, ANewerPlayDropsAnOlderOneStillResolving)
{
    // The first play's album read is still running when a second Play begins: it never plays.
    actions.play(genresGrid(QStringLiteral("Jazz")));
    actions.play(genresGrid(QStringLiteral("Soul")));
    answerRead({tagAlbum(QStringLiteral("J1")), tagAlbum(QStringLiteral("J2"))});
    answerRead({tagAlbum(QStringLiteral("S1")), tagAlbum(QStringLiteral("S2"))});
    EXPECT_EQ(events, QStringList{QStringLiteral("play S1")});
    EXPECT_EQ(albumsOf(queue), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));

    // The first play already sounds but its appends are still resolving: a second Play (here a
    // composer's) drops them, and so does a second genre Play.
    holdFollowing = true;
    for (bool composerSecond : {true, false}) {
        SCOPED_TRACE(composerSecond);
        events.clear();
        heldFollowing.clear();
        actions.play(genresGrid(QStringLiteral("Jazz")));
        answerRead({tagAlbum(QStringLiteral("J1")), tagAlbum(QStringLiteral("J2"))});
        ASSERT_EQ(heldFollowing.size(), 1);
        if (composerSecond) {
            TagPlaybackState composers = genresGrid(QStringLiteral("Bach"));
            composers.search.kind = BrowseTagKind::composers;
            actions.play(composers);
            queue.clear(); // the engine would now hold the composer's tracks
        } else {
            actions.play(genresGrid(QStringLiteral("Soul")));
            answerRead({tagAlbum(QStringLiteral("S1")), tagAlbum(QStringLiteral("S2"))});
        }
        const QList<Track> before = queue;
        heldFollowing[0].first->addResult(tracksOf(heldFollowing[0].second));
        heldFollowing[0].first->finish();
        drainTagPlayback();
        EXPECT_EQ(queue, before);
        EXPECT_FALSE(albumsOf(queue).contains(QStringLiteral("J2")));
    }
}

TEST_F(TagPlaybackTest, TheGenreColumnSearchDecidesWhatPlaysAndWhetherPlayIsEnabled)
{
    const QList<AlbumSummary> column = {tagAlbum(QStringLiteral("Zoo Live")), tagAlbum(QStringLiteral("Studio")),
                                        tagAlbum(QStringLiteral("Alive and Live"))};
    // Only the matching loaded albums, in album order, and no read.
    actions.play(genresList(QStringLiteral("live"), column));
    drainTagPlayback();
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(albumsOf(queue), (QStringList{QStringLiteral("Alive and Live"), QStringLiteral("Zoo Live")}));

    const struct {
        const char* name;
        TagPlaybackState state;
        bool enabled;
    } cases[] = {
        {"column with matches", genresList(QStringLiteral("live"), column), true},
        {"column without a match", genresList(QStringLiteral("polka"), column), false},
        {"column still loading", [&] {
             TagPlaybackState s = genresList(QStringLiteral("live"), {});
             s.genreListAlbumsLoading = true;
             return s;
         }(),
         false},
        {"grid with a tile", genresGrid(QStringLiteral("Rock")), true},
        {"grid without tiles", genresGrid(std::nullopt), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TagPlayback::playEnabled(c.state), c.enabled);
    }
    EXPECT_FALSE(reads.size() > 0); // judging the buttons never reads

    // No match in the column: Play falls back to the first visible genre.
    actions.play(genresList(QStringLiteral("polka"), column));
    EXPECT_EQ(selection, QStringLiteral("Blues"));
    EXPECT_EQ(reads, QStringList{QStringLiteral("Blues")});
}

TEST_F(TagPlaybackTest, ListRowsPlayTheirAlbumsOrFallBackToTheGenresTracks)
{
    const QList<AlbumSummary> column = {tagAlbum(QStringLiteral("Live One")), tagAlbum(QStringLiteral("Studio"))};
    // The selected row honours the column's search without a read.
    actions.playGenreListRow(QStringLiteral("Rock"), genresList(QStringLiteral("live"), column));
    drainTagPlayback();
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(albumsOf(queue), QStringList{QStringLiteral("Live One")});

    // Another row ignores the search and plays all its albums.
    actions.playGenreListRow(QStringLiteral("Blues"), genresList(QStringLiteral("live"), column));
    EXPECT_EQ(selection, QStringLiteral("Blues"));
    answerRead({tagAlbum(QStringLiteral("B2")), tagAlbum(QStringLiteral("B1"))});
    EXPECT_EQ(albumsOf(queue), (QStringList{QStringLiteral("B1"), QStringLiteral("B2")}));

    // A genre with tracks but no albums (or a failed read) plays its tracks.
    events.clear();
    actions.playGenreListRow(QStringLiteral("Loose"), genresList(QString(), column));
    answerRead({});
    EXPECT_EQ(events, QStringList{QStringLiteral("genreTracks Loose")});
}

TEST_F(TagPlaybackTest, ShuffleChoosesTheGenreAsTheListWritesItAndComposersActOnTheFirstTile)
{
    TagPlaybackState list = genresList(QString(), {});
    list.search.genreListSelection = QStringLiteral("rock");
    actions.shuffle(list);
    EXPECT_EQ(selection, QStringLiteral("Rock"));

    TagPlaybackState grid = genresGrid(QStringLiteral("Blues"));
    grid.search.genreListSelection = QStringLiteral("Rock");
    actions.shuffle(grid);

    TagPlaybackState composers = genresGrid(QStringLiteral("Bach"));
    composers.search.kind = BrowseTagKind::composers;
    actions.play(composers);
    actions.shuffle(composers);
    composers.firstVisibleTag.reset();
    actions.play(composers);
    actions.shuffle(composers);
    EXPECT_FALSE(TagPlayback::playEnabled(composers));

    EXPECT_EQ(events, (QStringList{QStringLiteral("shuffleGenre Rock"), QStringLiteral("shuffleGenre Blues"),
                                   QStringLiteral("composer Bach"), QStringLiteral("shuffleComposer Bach")}));
}
