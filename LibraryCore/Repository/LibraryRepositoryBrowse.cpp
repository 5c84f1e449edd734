// Album and artist browse queries: the album buckets and artists of the grids, an artist's albums,
// bucket counts, the next album, and the artwork candidate paths per album. Each query exists in a
// joined form (over the materialised browse entities, grouping on stored ids) and a grouped form
// (over the headliner expression, evaluated per row), chosen by the coverage cache.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TagSpellings.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/BrowseAlbumSql.h"

#include <algorithm>
#include <QHash>
#include <QLocale>

#include <sqlite3.h>
#include <string>
#include <unordered_map>

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Repository/BrowseListAggregation.h"
#include "LibraryCore/Repository/GroupedBrowseBuckets.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

using Form = LibraryRepository::BrowseQueryForm;

const QString kJoinedFrom = QStringLiteral("FROM tracks AS t\n"
                                           "INNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\n"
                                           "LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id");
const QString kBrowseTitleExpr = BrowseAlbumSql::joinedTitleExpr();
const QString kBucketKeyExpr = BrowseAlbumSql::joinedBucketKeyExpr();
// A name sorts as it shows: a byte order mark a paste left at its start is passed over.
QString shownOrder(QStringView column)
{
    return QStringLiteral("LTRIM(") + column.toString() + QStringLiteral(", char(65279)) COLLATE NOCASE");
}

const QString kTitleOrder = QStringLiteral("\nORDER BY ") + shownOrder(u"browse_album") + QStringLiteral("\nLIMIT ?");

Form formFor(bool covers)
{
    return covers ? Form::joined : Form::grouped;
}

// The grouped form reads "FROM tracks" but still qualifies the columns its fragments use: the
// lineage predicate has a subquery over "tracks AS origin_track", where a bare origin_track_id
// would name the inner row's column and never hide a copy.
QString alias(Form form)
{
    return form == Form::joined ? QStringLiteral("t.") : QStringLiteral("tracks.");
}

std::optional<QString> aliasName(Form form)
{
    return form == Form::joined ? QStringLiteral("t") : QStringLiteral("tracks");
}

QString groupingExpr()
{
    return LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("tracks"));
}

// A member of the canonical tags, trimmed, NULL when blank. Text that is not JSON reads as no tags,
// as everywhere else, instead of failing the whole list with "malformed JSON".
QString canonicalTagExpr(Form form, QStringView jsonPath)
{
    return LibraryBrowseAlbumGrouping::sqliteCanonicalTagMemberExpr(alias(form) + QStringLiteral("canonical_tags"), jsonPath);
}

// The joined form's columns albumSummaryFromGroupedRow reads, then the FROM clause.
QString albumColumnsAndFrom()
{
    return QStringLiteral("SELECT ") + kBrowseTitleExpr
        + QStringLiteral(" AS browse_album,\n       ba.name AS browse_headliner,\n       COUNT(*) AS c,\n"
                         "       COALESCE(SUM(t.play_count), 0) AS play_sum,\n       MAX(t.id) AS max_tid,\n"
                         "       MAX(t.year) AS album_year,\n       MAX(")
        + canonicalTagExpr(Form::joined, u"$.compiled_by") + QStringLiteral(") AS rep_compiled_by,\n       MAX(")
        + canonicalTagExpr(Form::joined, u"$.album_artist")
        + QStringLiteral(") AS rep_album_artist,\n       CAST(NULL AS TEXT) AS genre_concat,\n       t.browse_album_release AS browse_release\n")
        + kJoinedFrom;
}

// The joined form's album buckets; the grouped form buckets in memory (GroupedBrowseBuckets).
QString albumGroupBy()
{
    return QStringLiteral("\nGROUP BY ") + kBucketKeyExpr;
}

// The headliner named by one bound value, by the name's key as the scan groups names: joined, the
// browse artist's id, found by name through an index (headlinerArgument); grouped, the computed
// headliner, which every row computes anyway.
QString headlinerEquals(Form form)
{
    return form == Form::joined ? QStringLiteral("ba.id = ?")
                                : QStringLiteral("kavro_artist_key(") + groupingExpr() + QStringLiteral(") = kavro_artist_key(?)");
}

DatabaseValue headlinerArgument(Connection& db, Form form, const QString& name)
{
    if (form == Form::grouped)
        return DatabaseValue(name);
    const std::optional<qint64> id = LibraryRepository::existingBrowseArtistId(db, TrackRecord::storedName(name));
    return id ? DatabaseValue(*id) : DatabaseValue();
}

QString visible(Form form)
{
    return LibraryRepository::browseVisibleTracksPredicate(aliasName(form));
}

QList<AlbumSummary> albumSummaries(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    QList<AlbumSummary> albums;
    CachedStatement statement = db.cached(sql);
    statement->bindValues(arguments);
    while (statement->step())
        albums.append(LibraryRepository::albumSummaryFromGroupedRow(*statement));
    return albums;
}

// Album artist first: most rows have one, so the "is any member named" check ends early.
constexpr std::array<std::string_view, 2> kAlbumTagMembers = {"album_artist", "compiled_by"};

// The rows of the album list: one per visible track with the figures its bucket sums, and its browse
// keys (joined) or its stored display artist (grouped), and its release. Grouping and ordering happen in memory.
QString albumListRowsSql(Form form, const QString& sourceSql, bool afterTrackId = false)
{
    const QString a = alias(form);
    const QString keys = form == Form::joined ? QStringLiteral("t.browse_artist_id, t.browse_album_id")
                                              : QStringLiteral("tracks.browse_album_display_artist, NULL");
    return QStringLiteral("SELECT ") + a + QStringLiteral("id, ") + a + QStringLiteral("play_count, ") + a
        + QStringLiteral("year, ") + a + QStringLiteral("album, ") + keys + QStringLiteral(", ") + a
        + QStringLiteral("canonical_tags, ") + a + QStringLiteral("browse_album_release") + (form == Form::joined ? QStringLiteral("\nFROM tracks AS t") : QStringLiteral("\nFROM tracks"))
        + QStringLiteral("\nWHERE ") + sourceSql + (afterTrackId ? QStringLiteral(" AND ") + a + QStringLiteral("id > ?") : QString());
}

std::unordered_map<qint64, std::string> textById(Connection& db, const QString& sql)
{
    std::unordered_map<qint64, std::string> texts;
    CachedStatement statement = db.cached(sql);
    while (statement->step())
        texts.emplace(statement->columnInt64(0), std::string(statement->optionalUtf8(1).value_or(std::string_view())));
    return texts;
}

// The headliner rule in full, for a track whose stored display artist is blank (rare; the rule's
// cohort subqueries cost far more than the look-up by id).
std::string fullRuleHeadliner(Connection& db, qint64 trackId)
{
    static const QString sql = QStringLiteral("SELECT ") + groupingExpr() + QStringLiteral("\nFROM tracks\nWHERE tracks.id = ?");
    std::string headliner;
    db.fetchAll(sql, trackId, [&](const Statement& row) { headliner = row.optionalUtf8(0).value_or(std::string_view()); });
    return headliner;
}

// The browse keys of names, each computed once a read: a name recurs on every track of its albums.
class NameKeys {
public:
    explicit NameKeys(std::string (*key)(std::string_view)) : m_key(key) {}
    // Valid until the next call.
    std::string_view operator()(std::string_view name)
    {
        // Most names are plain ASCII, whose key is cheaper to make than to look up.
        if (SqlFunctions::asciiBrowseKeyInto(name, m_ascii))
            return m_ascii;
        // Rows come in id order, so a name is mostly the row before's.
        if (m_last != m_keys.end() && m_last->first == name)
            return m_last->second;
        m_last = m_keys.find(name);
        if (m_last == m_keys.end())
            m_last = m_keys.emplace(std::string(name), m_key(name)).first;
        return m_last->second;
    }

private:
    using Keys = std::unordered_map<std::string, std::string, BrowseListAggregation::KeyHash, std::equal_to<>>;
    std::string (*m_key)(std::string_view);
    std::string m_ascii;
    Keys m_keys;
    Keys::iterator m_last = m_keys.end();
};

std::optional<qint64> numberColumn(const Statement& row, int index)
{
    const int type = sqlite3_column_type(row.handle(), index);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return std::nullopt;
    return sqlite3_column_int64(row.handle(), index);
}

// Joined form: a track with a browse album counts into that album; one without counts into its
// artist's bucket of the trimmed, ASCII-lower-cased title; one without a browse artist is left out,
// as the inner join leaves it out. Grouped form: buckets of the headliner's and the title's browse
// keys, as the browse entities group them, each named as the entities name theirs (the spelling
// most tracks carry): "ABBA", "Abba" and "abba" are one album before their keys are made too.
// Counts the rows into buckets, only those past afterTrackId when given, and each row read into
// rowCount. Returns whether a row's headliner came from the full rule, which reads the row's album
// cohort.
bool addAlbumRows(Connection& db, const LibraryRepository::LibrarySourcePredicate& source, Form form,
                  BrowseListAggregation::AlbumBuckets& buckets, std::optional<qint64> afterTrackId = std::nullopt,
                  qint64* rowCount = nullptr)
{
    bool usedRule = false;
    std::unordered_map<qint64, std::string> artistNames;
    std::unordered_map<qint64, std::string> albumTitles;
    if (form == Form::joined) {
        artistNames = textById(db, QStringLiteral("SELECT id, name FROM browse_artists"));
        albumTitles = textById(db, QStringLiteral("SELECT id, title FROM browse_albums"));
    }

    std::string key;
    std::string ruleHeadliner;
    std::array<std::optional<std::string>, 2> tagValues;
    NameKeys artistKeys(&SqlFunctions::artistKey);
    NameKeys albumKeys(&SqlFunctions::albumKey);

    CachedStatement statement = db.cached(albumListRowsSql(form, source.sql, afterTrackId.has_value()));
    statement->bindValues(source.arguments);
    if (afterTrackId)
        statement->bind(static_cast<int>(source.arguments.size()) + 1, *afterTrackId);
    while (statement->step()) {
        const Statement& row = *statement;
        if (rowCount)
            ++*rowCount;
        BrowseListAggregation::AlbumRow album;
        album.trackId = sqlite3_column_int64(row.handle(), 0);
        album.playCount = sqlite3_column_int64(row.handle(), 1); // NULL counts as 0, as in SUM
        album.year = numberColumn(row, 2);
        const std::string_view rawAlbum = row.optionalUtf8(3).value_or(std::string_view());
        // Both members in one pass over the text; the same answers as kavro_canonical_tag.
        if (const std::optional<std::string_view> tags = row.optionalUtf8(6))
            SqlFunctions::readCanonicalTagMembers(*tags, kAlbumTagMembers, tagValues);
        else
            tagValues.fill(std::nullopt);
        album.albumArtist = tagValues[0];
        album.compiledBy = tagValues[1];
        album.release = row.optionalUtf8(7).value_or(std::string_view());

        key.clear();
        BrowseListAggregation::appendKeyPart(key, album.release);
        if (form == Form::grouped) {
            album.album = rawAlbum;
            if (const auto stored = LibraryBrowseAlbumGrouping::storedBrowseDisplayArtist(row.optionalUtf8(4))) {
                album.headliner = *stored;
            } else {
                ruleHeadliner = fullRuleHeadliner(db, album.trackId);
                album.headliner = ruleHeadliner;
                usedRule = true;
            }
            const BrowseListAggregation::NameKeys names{artistKeys(album.headliner), albumKeys(album.album)};
            BrowseListAggregation::appendKeyPart(key, names.artist);
            BrowseListAggregation::appendKeyPart(key, names.album);
            buckets.add(key, album, &names);
            continue;
        }

        const std::optional<qint64> artistId = numberColumn(row, 4);
        const auto artist = artistId ? artistNames.find(*artistId) : artistNames.end();
        if (artist == artistNames.end())
            continue;
        album.headliner = artist->second;
        const std::optional<qint64> albumId = numberColumn(row, 5);
        const auto title = albumId ? albumTitles.find(*albumId) : albumTitles.end();
        if (title != albumTitles.end()) {
            key.push_back('b');
            BrowseListAggregation::appendKeyPart(key, *albumId);
            album.album = title->second;
        } else {
            album.album = SqlFunctions::sqlTrimmed(rawAlbum);
            key.push_back('r');
            BrowseListAggregation::appendKeyPart(key, *artistId);
            BrowseListAggregation::appendAsciiLowercased(key, album.album);
        }
        buckets.add(key, album);
    }
    return usedRule;
}

QList<AlbumSummary> allAlbums(Connection& db, std::optional<qint64> libraryFolderId, Form form)
{
    BrowseListAggregation::AlbumBuckets buckets;
    addAlbumRows(db, LibraryRepository::librarySourcePredicate(libraryFolderId, aliasName(form)), form, buckets);
    return buckets.sortedSummaries();
}

// Grouped form: the headliners of the rows the source selects, one bucket per name key named by
// the spelling most of its rows carry. The headliner is computed per row: its rows are summed here
// rather than sorted in SQL.
void addArtistRows(Connection& db, const LibraryRepository::LibrarySourcePredicate& source, BrowseListAggregation::ArtistBuckets& buckets)
{
    NameKeys artistKeys(&SqlFunctions::artistKey);
    CachedStatement statement = db.cached(QStringLiteral("SELECT tracks.id, tracks.play_count, tracks.browse_album_display_artist")
                                          + QStringLiteral("\nFROM tracks\nWHERE ") + source.sql);
    statement->bindValues(source.arguments);
    while (statement->step()) {
        const qint64 trackId = sqlite3_column_int64(statement->handle(), 0);
        const qint64 playCount = sqlite3_column_int64(statement->handle(), 1);
        // By the name's key, as the browse artists group names.
        if (const auto stored = LibraryBrowseAlbumGrouping::storedBrowseDisplayArtist(statement->optionalUtf8(2))) {
            buckets.add(*stored, trackId, playCount, artistKeys(*stored));
        } else {
            const std::string headliner = fullRuleHeadliner(db, trackId);
            buckets.add(headliner, trackId, playCount, artistKeys(headliner));
        }
    }
}

QList<ArtistSummary> allArtists(Connection& db, std::optional<qint64> libraryFolderId, Form form)
{
    const LibraryRepository::LibrarySourcePredicate source =
        LibraryRepository::librarySourcePredicate(libraryFolderId, aliasName(form));
    if (form == Form::grouped) {
        BrowseListAggregation::ArtistBuckets buckets;
        addArtistRows(db, source, buckets);
        return buckets.sortedSummaries();
    }

    const QString sql = QStringLiteral("SELECT ba.name AS browse_headliner, ba.id AS browse_artist_pk, COUNT(*) AS c,\n"
                                       "       COALESCE(SUM(t.play_count), 0) AS play_sum,\n"
                                       "       MAX(t.id) AS max_tid\n"
                                       "FROM tracks AS t\n"
                                       "INNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\n"
                                       "WHERE ")
        + source.sql + QStringLiteral(" AND ")
        + LibraryBrowseAlbumGrouping::sqliteExcludeBareVariousArtistsBrowseFacetExpr(u"ba.name")
        + QStringLiteral("\nGROUP BY ba.id\nORDER BY ") + shownOrder(u"browse_headliner");
    QList<ArtistSummary> artists;
    CachedStatement statement = db.cached(sql);
    statement->bindValues(source.arguments);
    while (statement->step()) {
        ArtistSummary artist;
        artist.artist = statement->optionalText("browse_headliner").value_or(QString());
        artist.trackCount = statement->columnInt64("c");
        artist.playCount = statement->columnInt64("play_sum");
        artist.maxTrackId = statement->columnInt64("max_tid");
        artist.browseArtistId = statement->columnInt64("browse_artist_pk");
        artists.append(std::move(artist));
    }
    return artists;
}

QString joinedBucketCountSql(const QString& condition)
{
    return QStringLiteral("SELECT COUNT(*) FROM (\n  SELECT 1\n  ") + kJoinedFrom + QStringLiteral("\n  WHERE ")
        + visible(Form::joined) + QStringLiteral(" AND ") + condition + QStringLiteral("\n  GROUP BY ") + kBucketKeyExpr
        + QStringLiteral("\n)");
}

// Paths of the visible tracks per album (row order), albums sorted by artist then title.
// Keeps at most maxPathsPerAlbum paths of each album (the first ones in path order).
QList<std::pair<ArtworkKey, QStringList>> artworkPathsPerAlbum(Connection& db, Form form, qsizetype maxPathsPerAlbum)
{
    const QString sql = form == Form::joined
        ? QStringLiteral("SELECT ba.name AS browse_artist, ") + kBrowseTitleExpr
            + QStringLiteral(" AS album, t.browse_album_release AS browse_release, t.path AS path\n")
            + kJoinedFrom + QStringLiteral("\nWHERE ") + visible(form)
            + QStringLiteral("\nORDER BY browse_artist COLLATE NOCASE, album COLLATE NOCASE, browse_release, path COLLATE NOCASE")
        : QStringLiteral("SELECT ") + groupingExpr()
            + QStringLiteral(" AS browse_artist, album, browse_album_release AS browse_release, path\nFROM tracks\nWHERE ")
            + visible(form)
            + QStringLiteral("\nORDER BY browse_artist COLLATE NOCASE, album COLLATE NOCASE, browse_release, path COLLATE NOCASE");

    QList<std::pair<ArtworkKey, QStringList>> albums;
    QHash<ArtworkKey, qsizetype> indexByKey;
    CachedStatement statement = db.cached(sql);
    while (statement->step()) {
        ArtworkKey key{statement->optionalText("browse_artist").value_or(QString()),
                       statement->optionalText("album").value_or(QString()),
                       statement->optionalText("browse_release").value_or(QString())};
        const QString path = statement->optionalText("path").value_or(QString());
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.cend()) {
            if (albums[*found].second.size() < maxPathsPerAlbum)
                albums[*found].second.append(path);
        } else {
            indexByKey.insert(key, albums.size());
            albums.append({std::move(key), QStringList{path}});
        }
    }

    // Platform-style ordering of names: case-insensitive, accents considered, digit runs by value.
    const QCollator collator = Collation::localizedCaseInsensitive(true);
    std::stable_sort(albums.begin(), albums.end(), [&](const auto& lhs, const auto& rhs) {
        const int byArtist = collator.compare(lhs.first.artist, rhs.first.artist);
        if (byArtist != 0)
            return byArtist < 0;
        return collator.compare(lhs.first.album, rhs.first.album) < 0;
    });
    return albums;
}

} // namespace

QList<AlbumSummary> LibraryRepository::albums()
{
    return albums(std::nullopt);
}

QList<AlbumSummary> LibraryRepository::albums(std::optional<qint64> libraryFolderId)
{
    return m_db->dbWriter->read([&](Connection& db) {
        return allAlbums(db, libraryFolderId, formFor(browseForeignKeysCoverVisibleTracks(db)));
    });
}

struct LibraryRepository::FollowedAlbums::State {
    std::mutex lock;
    // Set by a commit that changed more than new rows (or new rows in a way not listed).
    bool stale = true;
    bool joined = false;
    qint64 takenInThrough = 0; // the largest track id of the last read's snapshot
    qint64 trackCount = 0;
    std::weak_ptr<DatabasePool> pool;
    DatabasePool::ObserverToken observer = 0;
    // Used by the read alone, which runs one at a time.
    std::mutex reading;
    BrowseListAggregation::AlbumBuckets buckets;
    int wholeReads = 0;

    void note(const CommittedChanges& changes)
    {
        std::lock_guard guard(lock);
        for (const QString& table : changes.tables) {
            if (table == QLatin1String("tracks")) {
                // Track ids only grow: an insert cannot land inside what was taken in.
                const auto rows = changes.rowIds.find(std::string("tracks"));
                if (rows == changes.rowIds.end() || !rows->second.onlyInserted)
                    stale = true;
            } else if (table == QLatin1String("library_folders")
                       || (joined && (table == QLatin1String("browse_artists") || table == QLatin1String("browse_albums")))) {
                stale = true;
            }
        }
    }
};

LibraryRepository::FollowedAlbums::FollowedAlbums(LibraryRepository& repository, std::shared_ptr<State> state)
    : m_repository(repository), m_state(std::move(state))
{
}

LibraryRepository::FollowedAlbums::~FollowedAlbums()
{
    if (const std::shared_ptr<DatabasePool> pool = m_state->pool.lock())
        pool->removeCommitObserver(m_state->observer);
}

std::shared_ptr<LibraryRepository::FollowedAlbums> LibraryRepository::followAlbums()
{
    auto state = std::make_shared<FollowedAlbums::State>();
    state->pool = m_db->dbWriter;
    state->observer = m_db->dbWriter->addCommitChangesObserver([weak = std::weak_ptr<FollowedAlbums::State>(state)](const CommittedChanges& changes) {
        if (const std::shared_ptr<FollowedAlbums::State> alive = weak.lock())
            alive->note(changes);
    });
    return std::shared_ptr<FollowedAlbums>(new FollowedAlbums(*this, std::move(state)));
}

LibraryRepository::FollowedAlbums::Lists LibraryRepository::FollowedAlbums::read()
{
    State& state = *m_state;
    std::lock_guard reading(state.reading);
    for (;;) {
        bool whole = false;
        {
            std::lock_guard guard(state.lock);
            whole = std::exchange(state.stale, false);
        }
        bool joined = false;
        bool usedRule = false;
        qint64 through = 0;
        Lists lists;
        try {
            lists.albums = m_repository.m_db->dbWriter->read([&](Connection& db) {
                joined = m_repository.browseForeignKeysCoverVisibleTracks(db);
                whole = whole || joined != state.joined;
                if (whole) {
                    state.buckets = {};
                    state.trackCount = 0;
                }
                usedRule = addAlbumRows(db, librarySourcePredicate(std::nullopt, aliasName(formFor(joined))), formFor(joined), state.buckets,
                                        whole ? std::nullopt : std::optional<qint64>(state.takenInThrough), &state.trackCount);
                through = db.fetchOneInt64(QStringLiteral("SELECT MAX(id) FROM tracks")).value_or(0);
                return state.buckets.sortedSummaries();
            });
        } catch (...) {
            std::lock_guard guard(state.lock);
            state.stale = true; // the buckets may hold part of a read
            throw;
        }
        std::lock_guard guard(state.lock);
        state.wholeReads += whole ? 1 : 0;
        state.joined = joined;
        state.takenInThrough = through;
        // A rule headliner reads its album's other rows, which new rows can change.
        if (usedRule)
            state.stale = true;
        // A change in the middle of a read of only the new rows may be in its snapshot: read it all.
        lists.trackCount = state.trackCount;
        if (whole || !state.stale || usedRule)
            return lists;
    }
}

int LibraryRepository::FollowedAlbums::wholeReadsForTesting() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->wholeReads;
}

QList<ArtistSummary> LibraryRepository::artists()
{
    return artists(std::nullopt);
}

QList<ArtistSummary> LibraryRepository::artists(std::optional<qint64> libraryFolderId)
{
    return m_db->dbWriter->read([&](Connection& db) {
        return allArtists(db, libraryFolderId, formFor(browseForeignKeysCoverVisibleTracks(db)));
    });
}

QList<AlbumSummary> LibraryRepository::albums(std::optional<qint64> libraryFolderId, BrowseQueryForm form) const
{
    return m_db->dbWriter->read([&](Connection& db) { return allAlbums(db, libraryFolderId, form); });
}

QList<ArtistSummary> LibraryRepository::artists(std::optional<qint64> libraryFolderId, BrowseQueryForm form) const
{
    return m_db->dbWriter->read([&](Connection& db) { return allArtists(db, libraryFolderId, form); });
}

QList<AlbumSummary> GroupedBrowseBuckets::albums(Connection& db, const LibraryRepository::LibrarySourcePredicate& rows, AlbumOrder order)
{
    BrowseListAggregation::AlbumBuckets buckets;
    addAlbumRows(db, {visible(Form::grouped) + QStringLiteral(" AND (") + rows.sql + u')', rows.arguments}, Form::grouped, buckets);
    return buckets.sortedSummaries(order == AlbumOrder::title ? BrowseListAggregation::AlbumBuckets::Order::title
                                                              : BrowseListAggregation::AlbumBuckets::Order::headlinerThenTitle);
}

QList<ArtistSummary> GroupedBrowseBuckets::artists(Connection& db, const LibraryRepository::LibrarySourcePredicate& rows)
{
    BrowseListAggregation::ArtistBuckets buckets;
    addArtistRows(db, {visible(Form::grouped) + QStringLiteral(" AND (") + rows.sql + u')', rows.arguments}, buckets);
    return buckets.sortedSummaries(BrowseListAggregation::ArtistBuckets::VariousArtists::kept);
}

namespace {

// The first limit albums (all for a negative one, as LIMIT -1).
QList<AlbumSummary> first(QList<AlbumSummary> albums, int limit)
{
    if (limit >= 0 && albums.size() > limit)
        albums.resize(limit);
    return albums;
}

} // namespace

QList<AlbumSummary> LibraryRepository::albumsForArtist(const QString& headliner, const std::optional<QString>& excludingAlbum,
                                                       int limit, const QString& excludingRelease)
{
    return m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        if (form == Form::grouped) {
            // The album left out after the buckets are named, so its rows still vote for the artist's name.
            QList<AlbumSummary> albums = GroupedBrowseBuckets::albums(db, {headlinerEquals(form), {headlinerArgument(db, form, headliner)}},
                                                                       GroupedBrowseBuckets::AlbumOrder::title);
            if (excludingAlbum) {
                const std::string excluded = SqlFunctions::albumKey(excludingAlbum->toStdString());
                albums.removeIf([&](const AlbumSummary& album) {
                    return album.release == excludingRelease && SqlFunctions::albumKey(album.album.toStdString()) == excluded;
                });
            }
            return first(std::move(albums), limit);
        }
        QString sql = albumColumnsAndFrom() + QStringLiteral("\nWHERE ") + visible(form) + QStringLiteral(" AND ")
            + headlinerEquals(form);
        QList<DatabaseValue> arguments{headlinerArgument(db, form, headliner)};
        if (excludingAlbum) {
            // By the title's key, as the grouped form leaves it out: any spelling of the album.
            sql += QStringLiteral(" AND NOT (kavro_album_key(") + kBrowseTitleExpr + QStringLiteral(") = ? AND t.browse_album_release = ?)");
            arguments << DatabaseValue(MetadataUnicodeNormalization::browseAlbumCompareKey(*excludingAlbum)) << DatabaseValue(excludingRelease);
        }
        arguments << DatabaseValue(limit);
        return albumSummaries(db, sql + albumGroupBy() + kTitleOrder, arguments);
    });
}

QList<AlbumSummary> LibraryRepository::albumsForBrowseArtistId(qint64 browseArtistId,
                                                               const std::optional<QString>& excludingAlbum, int limit) const
{
    QString sql = albumColumnsAndFrom() + QStringLiteral("\nWHERE ") + visible(Form::joined)
        + QStringLiteral(" AND ba.id = ?");
    QList<DatabaseValue> arguments{DatabaseValue(browseArtistId)};
    if (excludingAlbum) {
        sql += QStringLiteral(" AND NOT (kavro_album_key(") + kBrowseTitleExpr + QStringLiteral(") = ?)");
        arguments << DatabaseValue(MetadataUnicodeNormalization::browseAlbumCompareKey(*excludingAlbum));
    }
    arguments << DatabaseValue(limit);
    sql += albumGroupBy() + kTitleOrder;
    return m_db->dbWriter->read([&](Connection& db) { return albumSummaries(db, sql, arguments); });
}

QList<AlbumSummary> LibraryRepository::albumsWhereCompiledBy(const QString& compilerMatches, int limit)
{
    // The compiler by the name's key, as the artist lists group names: "BJÖRK" compiled what
    // "Björk" did, "Daft\u00a0Punk" what "Daft Punk" did.
    const QString key = MetadataUnicodeNormalization::browseArtistCompareKey(compilerMatches);
    if (key.isEmpty())
        return {};
    return m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        // The GLOB admits every row whose tags can name a compiler and lets the planner read the
        // partial index of those rows instead of every track.
        const QString condition = alias(form) + QStringLiteral("canonical_tags GLOB '*\"compiled_by\"*' AND kavro_artist_key(")
            + canonicalTagExpr(form, u"$.compiled_by") + QStringLiteral(") = ?");
        if (form == Form::grouped)
            return first(GroupedBrowseBuckets::albums(db, {condition, {DatabaseValue(key)}}, GroupedBrowseBuckets::AlbumOrder::title), limit);
        const QString sql = albumColumnsAndFrom() + QStringLiteral("\nWHERE ") + visible(form) + QStringLiteral(" AND ")
            + condition + albumGroupBy() + kTitleOrder;
        return albumSummaries(db, sql, {DatabaseValue(key), DatabaseValue(limit)});
    });
}

QList<AlbumSummary> LibraryRepository::albumsWhereHotPerformerNotBrowseHeadliner(const QString& hotPerformerMatches, int limit)
{
    // Performer and headliner by the name's key, as the lists group names: "ÄRZTE" performs as
    // "Ärzte", "Daft\u00a0Punk" as "Daft Punk", and an album headlined by a spelling of the name is
    // the artist's own. The performer's rows come as tracksForHotPerformer finds them: a plain
    // spelling through the NOCASE index, any other among the oddly spelled names its partial index
    // holds (its condition repeated word for word).
    const QString key = MetadataUnicodeNormalization::browseArtistCompareKey(hotPerformerMatches);
    if (key.isEmpty())
        return {};
    return m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        const QString performer = alias(form)
            + QStringLiteral("id IN (\n"
                             "  SELECT id FROM tracks WHERE artist COLLATE NOCASE = ?1\n"
                             "  UNION ALL\n"
                             "  SELECT id FROM tracks\n"
                             "  WHERE (artist GLOB '*[^ -~]*' OR artist GLOB '*  *' OR artist GLOB ' *' OR artist GLOB '* ')\n"
                             "    AND kavro_artist_key(artist) = ?1\n)\n  AND kavro_artist_key(")
            + alias(form) + QStringLiteral("artist) = ?1 AND ");
        const QString headlinerDiffers = form == Form::joined
            ? QStringLiteral("kavro_artist_key(ba.name) != ?1")
            : QStringLiteral("kavro_artist_key(") + groupingExpr() + QStringLiteral(") != ?1");
        if (form == Form::grouped)
            return first(GroupedBrowseBuckets::albums(db, {performer + headlinerDiffers, {DatabaseValue(key)}}, GroupedBrowseBuckets::AlbumOrder::title),
                         limit);
        const QString sql = albumColumnsAndFrom() + QStringLiteral("\nWHERE ") + visible(form) + QStringLiteral(" AND ")
            + performer + headlinerDiffers + albumGroupBy() + kTitleOrder;
        return albumSummaries(db, sql, {DatabaseValue(key), DatabaseValue(limit)});
    });
}

QList<AlbumSummary> LibraryRepository::albumsForGenre(const QString& browseName)
{
    return m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        QString condition;
        QList<DatabaseValue> arguments;
        if (BrowseGenrePolicy::isUnknownGenreBucket(browseName)) {
            condition = BrowseGenrePolicy::missingGenreSQL(u"genre", aliasName(form));
        } else {
            const GenreSQLFilter filter = TagSpellings::genreFilter(db, browseName, aliasName(form));
            condition = filter.clause;
            for (const QString& tag : filter.arguments)
                arguments.append(DatabaseValue(tag));
        }
        // Grouped, the buckets come by headliner then title already.
        if (form == Form::grouped)
            return GroupedBrowseBuckets::albums(db, {condition, arguments});
        const QString sql = albumColumnsAndFrom() + QStringLiteral("\nWHERE ") + visible(form) + QStringLiteral(" AND ")
            + condition + albumGroupBy()
            + QStringLiteral("\nORDER BY ") + shownOrder(u"browse_headliner") + QStringLiteral(", ") + shownOrder(u"browse_album");
        return albumSummaries(db, sql, arguments);
    });
}

int LibraryRepository::browseAlbumBucketCountForArtist(const QString& headliner)
{
    return m_db->dbWriter->read([&](Connection& db) {
        if (browseForeignKeysCoverVisibleTracks(db))
            return static_cast<int>(db.fetchOneInt64(joinedBucketCountSql(headlinerEquals(Form::joined)),
                                                     headlinerArgument(db, Form::joined, headliner))
                                        .value_or(0));
        return static_cast<int>(GroupedBrowseBuckets::albums(db, {headlinerEquals(Form::grouped), {DatabaseValue(headliner)}}).size());
    });
}

int LibraryRepository::browseAlbumBucketCountForBrowseArtistId(qint64 browseArtistId) const
{
    const QString sql = joinedBucketCountSql(QStringLiteral("ba.id = ?"));
    return m_db->dbWriter->read(
        [&](Connection& db) { return static_cast<int>(db.fetchOneInt64(sql, browseArtistId).value_or(0)); });
}

bool LibraryRepository::browseFacetHasIndexedTracks(const QString& headliner)
{
    return m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        const QString from = form == Form::joined
            ? QStringLiteral("FROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id")
            : QStringLiteral("FROM tracks");
        const QString sql = QStringLiteral("SELECT EXISTS(\n  SELECT 1 ") + from + QStringLiteral("\n  WHERE ") + visible(form)
            + QStringLiteral(" AND ") + headlinerEquals(form) + QStringLiteral("\n)");
        return db.fetchOneInt64(sql, headlinerArgument(db, form, headliner)).value_or(0) != 0;
    });
}

std::optional<AlbumSummary> LibraryRepository::nextAlbum(const ArtworkKey& after)
{
    const QList<AlbumSummary> all = albums();
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        if (all[i].artist == after.artist && all[i].album == after.album && all[i].release == after.release)
            return all[i + 1];
    }
    return std::nullopt;
}

QList<std::pair<ArtworkKey, QStringList>> LibraryRepository::sortedAlbumArtworkPathsPerAlbum()
{
    return m_db->dbWriter->read([&](Connection& db) {
        // The warm tries no more than these; the rest of a large album's paths would only take memory.
        return artworkPathsPerAlbum(db, formFor(browseForeignKeysCoverVisibleTracks(db)), ArtworkCache::artworkWarmMaxPathsPerAlbum);
    });
}

QList<std::pair<ArtworkKey, QString>> LibraryRepository::representativeTrackPathsPerAlbum()
{
    const QList<std::pair<ArtworkKey, QStringList>> perAlbum = m_db->dbWriter->read([&](Connection& db) {
        return artworkPathsPerAlbum(db, formFor(browseForeignKeysCoverVisibleTracks(db)), 1);
    });
    QList<std::pair<ArtworkKey, QString>> representatives;
    representatives.reserve(perAlbum.size());
    for (const auto& [key, paths] : perAlbum) {
        if (!paths.isEmpty() && !paths.front().isEmpty())
            representatives.append({key, paths.front()});
    }
    return representatives;
}

QStringList LibraryRepository::sortedPathsForAlbumArtwork(const ArtworkKey& album)
{
    return m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        const std::optional<QString> a = aliasName(form);
        const QString source = QStringLiteral("(") + browseVisibleTracksPredicate(a) + QStringLiteral(") AND (")
            + importLineageDedupPredicate(a) + QStringLiteral(")");
        const BrowseAlbumSql::Rows rows =
            form == Form::joined ? BrowseAlbumSql::joinedRows(db, {album}) : BrowseAlbumSql::groupedRows(u"tracks", {album});
        const QString sql = form == Form::joined
            ? QStringLiteral("SELECT t.path AS path\n") + kJoinedFrom + QStringLiteral("\nWHERE ") + source
                + QStringLiteral("\n  AND ") + rows.sql + QStringLiteral("\nORDER BY t.path COLLATE NOCASE")
            : QStringLiteral("SELECT path FROM tracks\nWHERE ") + source + QStringLiteral("\n  AND ") + rows.sql
                + QStringLiteral("\nORDER BY path COLLATE NOCASE");
        QStringList paths;
        CachedStatement statement = db.cached(sql);
        statement->bindValues(rows.arguments);
        while (statement->step())
            paths.append(statement->optionalText("path").value_or(QString()));
        return paths;
    });
}

QHash<qint64, ArtworkKey> LibraryRepository::artworkBrowseAlbumIdentityByTrackId(const QList<qint64>& trackIds)
{
    QHash<qint64, ArtworkKey> identities;
    if (trackIds.isEmpty())
        return identities;
    identities.reserve(trackIds.size());
    m_db->dbWriter->read([&](Connection& db) {
        const Form form = formFor(browseForeignKeysCoverVisibleTracks(db));
        DatabaseChunking::forEachChunk(trackIds, [&](const QList<qint64>& chunk) {
            const QString placeholders = DatabaseChunking::placeholders(chunk.size());
            const QString sql = form == Form::joined
                ? QStringLiteral("SELECT t.id AS tid, ba.name AS browse_artist, ") + kBrowseTitleExpr
                    + QStringLiteral(" AS browse_album, t.browse_album_release AS browse_release\n") + kJoinedFrom
                    + QStringLiteral("\nWHERE t.id IN (") + placeholders
                    + QStringLiteral(")")
                : QStringLiteral("SELECT t.id AS tid, (")
                    + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"))
                    + QStringLiteral(") AS browse_artist, t.album AS browse_album, t.browse_album_release AS browse_release\n"
                                     "FROM tracks AS t\nWHERE t.id IN (")
                    + placeholders + QStringLiteral(")");
            QList<DatabaseValue> arguments;
            arguments.reserve(chunk.size());
            for (const qint64 id : chunk)
                arguments.append(DatabaseValue(id));
            CachedStatement statement = db.cached(sql);
            statement->bindValues(arguments);
            while (statement->step())
                identities.insert(statement->columnInt64("tid"),
                                  ArtworkKey{statement->optionalText("browse_artist").value_or(QString()),
                                             statement->optionalText("browse_album").value_or(QString()),
                                             statement->optionalText("browse_release").value_or(QString())});
        });
        if (form == Form::joined || identities.isEmpty())
            return;
        // Before every track has its keys a song is named by its album's tile, as the grouped lists
        // name it by the votes of its keys over the library, not by the song's own spelling.
        QHash<QString, ArtworkKey> tiles;
        for (const AlbumSummary& album : GroupedBrowseBuckets::albums(db, librarySourcePredicate(std::nullopt, QStringLiteral("tracks"))))
            tiles.insert(BrowseAlbumSql::keyedIdentity(ArtworkKey::from(album)), ArtworkKey::from(album));
        for (ArtworkKey& identity : identities) {
            const auto tile = tiles.constFind(BrowseAlbumSql::keyedIdentity(identity));
            if (tile != tiles.cend())
                identity = *tile;
        }
    });
    return identities;
}

} // namespace kavro
