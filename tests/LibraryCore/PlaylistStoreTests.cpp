// Playlist and smart-playlist storage on a library file, read back with the sqlite3 shell: sort
// orders and positions, snapshots and live playlists, counts, covers, the stored rules text (also
// through jq), and the compiled statements run by sqlite3 itself against the repository's answers.
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Playlists/ListeningContextPresets.h"
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/PlaylistStore/SmartPlaylistSQLCompiler.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Support/QtPrinting.h"
#include "Support/SqliteShell.h"
#include "UnusualCanonicalTags.h"

namespace kavro {
namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;

const QUuid kExampleRuleId = QUuid::fromString(u"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21"_qs);
const char* const kGoldenRulesJson =
    R"({"version":1,"match":"all","rules":[{"id":"6B1E3B0A-2F4C-4D7E-9A11-0C3D5E7F9B21","field":"genre","op":"contains","value":{"string":{"_0":"jazz"}}}],"sort":{"field":"year","ascending":false},"limit":100})";

SmartPlaylistRule rule(Field field, Op op, Value value)
{
    return SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)};
}

SmartPlaylistRules rulesOf(QList<SmartPlaylistRule> list, SmartPlaylistSort sort = {Field::title, true},
                           std::optional<qint64> limit = std::nullopt, SmartPlaylistMatch match = SmartPlaylistMatch::all)
{
    return SmartPlaylistRules{1, match, std::move(list), sort, limit};
}

QList<qint64> idsOf(const QList<Track>& tracks)
{
    QList<qint64> ids;
    for (const Track& track : tracks)
        ids.append(track.id);
    return ids;
}

// Ten visible tracks and one in a hidden folder (ids 1 to 11, in insert order):
//   1 So What, jazz 1959, played 3 times, last in 2020    6 Acid Jazz Thing, "Acid Jazz" 1969
//   2 Take Five, jazz 1961, analysed 174.4 bpm party      7 Undated, jazz, no year
//   3 Naima, "Jazz" 1960, analysed 120.4 bpm chill        8-10 Album B/C/D/E tracks, pop
//   4 Hidden, jazz 1965 (hidden folder)                   11 Album F track, pop
//   5 Rock, rock 1965, analysis pending (workout)
class PlaylistStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setStandard(&settings);
        database = LibraryDatabase::open(path());
        repository = std::make_shared<LibraryRepository>(database);
        const qint64 shown = folder(u"/shown"_qs, true);
        const qint64 hidden = folder(u"/hidden"_qs, false);
        add(shown, u"So What"_qs, u"Miles Davis"_qs, u"Kind of Blue"_qs, u"jazz"_qs, 1959);
        add(shown, u"Take Five"_qs, u"Dave Brubeck"_qs, u"Time Out"_qs, u"jazz"_qs, 1961);
        add(shown, u"Naima"_qs, u"John Coltrane"_qs, u"Giant Steps"_qs, u"Jazz"_qs, 1960);
        add(hidden, u"Hidden"_qs, u"Nobody"_qs, u"Unseen"_qs, u"jazz"_qs, 1965);
        add(shown, u"Rock"_qs, u"Band"_qs, u"Loud"_qs, u"rock"_qs, 1965);
        add(shown, u"Acid Jazz Thing"_qs, u"Groove"_qs, u"Funk"_qs, u"Acid Jazz"_qs, 1969);
        add(shown, u"Undated"_qs, u"Someone"_qs, u"Whenever"_qs, u"jazz"_qs, std::nullopt);
        add(shown, u"B1"_qs, u"Pop Act"_qs, u"Album B"_qs, u"pop"_qs, 2001);
        add(shown, u"C1"_qs, u"Pop Act"_qs, u"Album C"_qs, u"pop"_qs, 2002);
        add(shown, u"D1"_qs, u"Pop Act"_qs, u"Album D"_qs, u"pop"_qs, 2003);
        add(shown, u"E1"_qs, u"Pop Act"_qs, u"Album E"_qs, u"pop"_qs, 2004);
        exec(u"UPDATE tracks SET play_count = 3, last_played_at = '2020-01-01 10:00:00' WHERE id = 1;"
             "UPDATE tracks SET play_count = 1, last_played_at = datetime('now', '-1 days') WHERE id = 2;"
             "INSERT INTO track_analysis (track_id, bpm_analyzed, analysis_mood, status) VALUES"
             " (2, 174.4, 'party', 'complete'), (3, 120.4, 'chill', 'complete'), (5, 130, 'workout', 'pending')"_qs);
    }
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    QString path() const { return dir.filePath(u"library.sqlite"_qs); }

    void exec(const QString& sql)
    {
        database->dbWriter->write([&](Connection& db) { db.execute(sql); });
    }

    qint64 folder(const QString& prefix, bool visible)
    {
        return database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES (?, x'00', ?, 0, ?)"_qs,
                   prefix, prefix, visible);
            return db.lastInsertRowId();
        });
    }

    qint64 add(qint64 folderId, const QString& title, const QString& artist, const QString& album,
               std::optional<QString> genre, std::optional<int> year)
    {
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = QStringLiteral("/shown/%1.mp3").arg(title);
            record.title = title;
            record.artist = artist;
            record.album = album;
            record.genre = genre;
            record.year = year;
            record.durationSeconds = 180;
            record.libraryFolderId = folderId;
            record.insert(db);
            return *record.id;
        });
    }

    // The sqlite3 shell's output for a script, trimmed; lines joined by "\n".
    QString sqlite(const QString& script) const
    {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, path()});
        process.write(script.toUtf8());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The compiled statement run by sqlite3 with its arguments bound by position: the first column
    // of every row.
    QString sqliteRun(const SmartPlaylistCompiledQuery& query, bool idsOnly) const
    {
        QString script = u".parameter init\n"_qs;
        for (qsizetype index = 0; index < query.arguments.size(); ++index) {
            const DatabaseValue& value = query.arguments[index];
            QString literal;
            if (const auto text = value.toText())
                // The shell reads backslashes in a double-quoted word as escapes: each goes as char(92).
                literal = u"\"'"_qs + QString(*text).replace(u"'"_qs, u"''"_qs).replace(u"\\"_qs, u"'||char(92)||'"_qs) + u"'\""_qs;
            else if (value.type() == DatabaseValue::Type::Real)
                literal = QString::number(*value.toDouble(), 'f', 6);
            else
                literal = QString::number(*value.toInt64());
            script += u".parameter set ?%1 %2\n"_qs.arg(index + 1).arg(literal);
        }
        // The shell has neither the kavro_sort collation nor the folded comparisons; over these plain
        // ASCII names NOCASE orders alike and LOWER folds alike.
        const QString sql = QString(query.sql)
                                .replace(u"COLLATE kavro_sort"_qs, u"COLLATE NOCASE"_qs)
                                .replace(QRegularExpression(u"kavro_folded_equals\\(([^(),]+), \\?\\)"_qs), u"LOWER(\\1) = ?"_qs)
                                .replace(QRegularExpression(u"kavro_folded_contains\\(([^(),]+), \\?\\)"_qs), u"INSTR(LOWER(\\1), ?) > 0"_qs);
        script += (idsOnly ? u"SELECT id FROM (\n"_qs + sql + u"\n);"_qs : sql + u';');
        return sqlite(script);
    }

    static QString lines(const QList<qint64>& ids)
    {
        QStringList out;
        for (const qint64 id : ids)
            out.append(QString::number(id));
        return out.join(u'\n');
    }

    QTemporaryDir dir;
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
};

// Each statement, run by sqlite3 itself, selects what the repository returns, and what the fixture
// says it should.
TEST_F(PlaylistStore, CompiledStatementsGiveTheRepositoryTracksInTheShell)
{
    const QSet<qint64> favourites{1, 3};
    const struct {
        const char* name;
        SmartPlaylistRules rules;
        QList<qint64> expected;
    } cases[] = {
        {"jazz of the sixties, newest first",
         rulesOf({rule(Field::genre, Op::contains, Value::string(u"jazz"_qs)),
                  rule(Field::year, Op::between, Value::intRange(1960, 1969))},
                 {Field::year, false}, 100),
         {6, 2, 3}},
        {"mood sort keeps analysed tracks only", rulesOf({rule(Field::genre, Op::contains, Value::string(u"jazz"_qs))},
                                                         {Field::analysisMood, true}),
         {3, 2}},
        {"rounded tempo", rulesOf({rule(Field::bpmAnalyzed, Op::eq, Value::integer(120))}), {3}},
        {"re-listen preset", ListeningContextPresets::rediscover().rules, {1}},
        {"favourites", rulesOf({rule(Field::isFavourite, Op::equals, Value::boolean(true))}), {3, 1}},
        {"any of two, capped at 2", rulesOf({rule(Field::year, Op::lt, Value::integer(1960)),
                                             rule(Field::genre, Op::equals, Value::string(u"POP"_qs))},
                                            {Field::year, true}, 2, SmartPlaylistMatch::any),
         {1, 8}},
        {"played in the last 30 days", rulesOf({rule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(30))}), {2}},
        {"a percent sign is text", rulesOf({rule(Field::title, Op::contains, Value::string(u"%"_qs))}), {}},
        {"an underscore is text", rulesOf({rule(Field::title, Op::contains, Value::string(u"_1"_qs))}), {}},
    };
    for (const auto& c : cases) {
        const SmartPlaylistCompileContext context{favourites};
        const SmartPlaylistCompiledQuery query = SmartPlaylistSQLCompiler::compile(c.rules, context, u"tracks"_qs);
        const QList<qint64> fromRepository = idsOf(repository->previewTracks(c.rules, favourites, SmartPlaylistSQLCompiler::effectiveLimit(c.rules)));
        EXPECT_EQ(fromRepository, c.expected) << c.name;
        EXPECT_EQ(sqliteRun(query, true), lines(fromRepository)) << c.name;
        // The ids-only form the repository reads first gives the same ids in the same order.
        EXPECT_EQ(sqliteRun(SmartPlaylistSQLCompiler::compileIds(c.rules, context, u"tracks"_qs), false), lines(fromRepository)) << c.name;
        const SmartPlaylistCompiledQuery count = SmartPlaylistSQLCompiler::compileCount(c.rules, context, u"tracks"_qs);
        EXPECT_EQ(sqliteRun(count, false).toLongLong(), repository->matchCount(c.rules, favourites)) << c.name;
    }
}

// The walk in sort order and the filter-first read give what the single statement gave before, for
// every kind of rule, both matches, the sorts (the year's walks its index) and a limit that stops the walk early;
// the repository answers the same. (The shell runs the statements in the test above.)
TEST_F(PlaylistStore, BothReadsOfTheIdsGiveTheSingleStatementsIds)
{
    exec(u"UPDATE tracks SET rating = 4, composer = 'Monk' WHERE id IN (2, 6)"_qs);
    const QSet<qint64> favourites{1, 3, 6};
    const QList<SmartPlaylistRule> kinds = {
        rule(Field::genre, Op::contains, Value::string(u"jazz"_qs)),
        rule(Field::genre, Op::notContains, Value::string(u"pop"_qs)),
        rule(Field::artist, Op::equals, Value::string(u"POP ACT"_qs)),
        rule(Field::album, Op::notEquals, Value::string(u"Album C"_qs)),
        rule(Field::composer, Op::isNull, Value::string(u""_qs)),
        rule(Field::rating, Op::isNotNull, Value::string(u""_qs)),
        rule(Field::year, Op::between, Value::intRange(1960, 2002)),
        rule(Field::year, Op::gte, Value::integer(1961)),
        rule(Field::playCount, Op::gt, Value::integer(0)),
        rule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(30)),
        rule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(30)),
        rule(Field::bpmAnalyzed, Op::between, Value::intRange(100, 180)),
        rule(Field::analysisMood, Op::notEquals, Value::string(u"party"_qs)),
        rule(Field::isFavourite, Op::equals, Value::boolean(true)),
        rule(Field::search, Op::contains, Value::string(u"a"_qs)),
    };
    QList<SmartPlaylistRules> sets;
    for (const SmartPlaylistRule& kind : kinds)
        sets.append(rulesOf({kind}));
    // Two at a time, either match: with the analysis joined in for the tempo and mood ones.
    for (qsizetype index = 0; index + 1 < kinds.size(); ++index)
        for (const SmartPlaylistMatch match : {SmartPlaylistMatch::all, SmartPlaylistMatch::any})
            sets.append(rulesOf({kinds[index], kinds[index + 1]}, {}, std::nullopt, match));
    const SmartPlaylistSort sorts[] = {{Field::title, true}, {Field::title, false}, {Field::artist, true},
                                       {Field::artist, false}, {Field::album, false}, {Field::isFavourite, true},
                                       {Field::search, false}, {Field::year, false}, {Field::year, true},
                                       {Field::rating, false}};
    const SmartPlaylistCompileContext context{favourites};
    int walked = 0;
    int walkedEarly = 0;
    int stoppedEarly = 0;
    for (SmartPlaylistRules rules : sets) {
        for (const SmartPlaylistSort& sort : sorts) {
            for (const std::optional<qint64> limit : {std::optional<qint64>(), std::optional<qint64>(2)}) {
                rules.sort = sort;
                rules.limit = limit;
                const SmartPlaylistCompiledQuery filterFirst = SmartPlaylistSQLCompiler::compileIds(rules, context, u"tracks"_qs);
                const auto walk = SmartPlaylistSQLCompiler::compileIdsWalkingSort(rules, context, u"tracks"_qs);
                // Only the year has an index in its order; the text sorts are in the lists' collation.
                EXPECT_EQ(walk.has_value(), sort.field == Field::year);
                QString expected;
                SmartPlaylistCompiledQuery single = filterFirst;
                single.sql.replace(u"ORDER BY +"_qs, u"ORDER BY "_qs);
                const std::string name = rules.encodeJson().toStdString();
                database->dbWriter->read([&](Connection& db) {
                    QList<qint64> singleIds;
                    CachedStatement statement = db.cached(single.sql);
                    statement->bindValues(single.arguments);
                    while (statement->step())
                        singleIds.append(statement->columnInt64(0));
                    expected = lines(singleIds);
                    const SmartPlaylistOrderedIds whole = SmartPlaylistOrderedIds::read(db, filterFirst, walk, 1'000'000'000);
                    EXPECT_EQ(lines(whole.ids), expected) << name;
                    EXPECT_EQ(whole.walked, walk.has_value()) << name;
                    walked += whole.walked;
                    const SmartPlaylistOrderedIds stopped = SmartPlaylistOrderedIds::read(db, filterFirst, walk, 0);
                    EXPECT_EQ(lines(stopped.ids), expected) << name;
                    EXPECT_FALSE(stopped.walked) << name;
                    // A small budget with the early stop: some walks end, some are given up at their
                    // first rate of matches.
                    const SmartPlaylistOrderedIds early = SmartPlaylistOrderedIds::read(db, filterFirst, walk, 300, true);
                    EXPECT_EQ(lines(early.ids), expected) << name;
                    walkedEarly += early.walked;
                    stoppedEarly += walk && !early.walked;
                });
                EXPECT_EQ(lines(idsOf(repository->previewTracks(rules, favourites, SmartPlaylistSQLCompiler::effectiveLimit(rules)))),
                          expected)
                    << name;
            }
        }
    }
    EXPECT_GT(walked, 0);
    EXPECT_GT(walkedEarly, 0);
    EXPECT_GT(stoppedEarly, 0);
    // A stopped walk leaves the connection's later statements alone.
    EXPECT_EQ(repository->matchCount(rulesOf({kinds[0]}), favourites), 5);
}

TEST_F(PlaylistStore, StoredRulesAreTheGoldenText)
{
    SmartPlaylistRules rules = rulesOf({SmartPlaylistRule{kExampleRuleId, Field::genre, Op::contains, Value::string(u"jazz"_qs)}},
                                       {Field::year, false}, 100);
    const qint64 id = repository->createSmartPlaylist(u"Jazz"_qs, rules, true, {});
    EXPECT_EQ(sqlite(u"SELECT rules_json FROM playlists WHERE id = %1;"_qs.arg(id)), QString::fromUtf8(kGoldenRulesJson));
    // jq reads the stored text as the same JSON value as the example.
    QProcess jq;
    jq.start(u"sh"_qs, {u"-c"_qs, u"printf '%s' \"$1\" | jq -cS . ; printf '%s' \"$2\" | jq -cS ."_qs, u"sh"_qs,
                         sqlite(u"SELECT rules_json FROM playlists;"_qs), QString::fromUtf8(kGoldenRulesJson)});
    ASSERT_TRUE(jq.waitForFinished(30000));
    const QStringList both = QString::fromUtf8(jq.readAllStandardOutput()).trimmed().split(u'\n');
    ASSERT_EQ(both.size(), 2) << jq.readAllStandardError().toStdString();
    EXPECT_EQ(both[0], both[1]);
    EXPECT_EQ(repository->playlist(id).rules, rules);
}

TEST_F(PlaylistStore, SortOrderStartsAtOneAndFollowsReorders)
{
    const qint64 a = repository->createPlaylist(u"abc"_qs);
    EXPECT_EQ(sqlite(u"SELECT sort_order, kind, is_live, rules_json IS NULL FROM playlists;"_qs), u"1|manual|1|1"_qs);
    const qint64 b = repository->createPlaylist(u"ABD"_qs);
    const qint64 c = repository->createPlaylist(u"middle"_qs);
    repository->reorderPlaylists({c, a, b});
    EXPECT_EQ(sqlite(u"SELECT name, sort_order FROM playlists ORDER BY id;"_qs), u"abc|1\nABD|2\nmiddle|0"_qs);
    const qint64 d = repository->createPlaylist(u"next"_qs);
    EXPECT_EQ(sqlite(u"SELECT sort_order FROM playlists WHERE id = %1;"_qs.arg(d)), u"3"_qs);
    // Equal sort orders list by name, case folded.
    repository->reorderPlaylists({b});
    repository->reorderPlaylists({a});
    QStringList names;
    for (const Playlist& playlist : repository->playlists())
        names.append(playlist.name);
    EXPECT_EQ(names, (QStringList{u"abc"_qs, u"ABD"_qs, u"middle"_qs, u"next"_qs}));
    repository->renamePlaylist(a, u"renamed"_qs);
    repository->renamePlaylist(999, u"nothing"_qs);
    repository->deletePlaylist(999);
    EXPECT_EQ(sqlite(u"SELECT name FROM playlists WHERE id = %1;"_qs.arg(a)), u"renamed"_qs);
}

TEST_F(PlaylistStore, EntriesKeepPositionsWithoutGaps)
{
    const qint64 list = repository->createPlaylist(u"Mix"_qs);
    repository->addTracksToPlaylist(list, {1, 2, 3, 5});
    const auto positions = [&] {
        return sqlite(u"SELECT track_id || ':' || position FROM playlist_tracks WHERE playlist_id = %1 ORDER BY position;"_qs.arg(list));
    };
    const QList<PlaylistEntry> entries = repository->entriesInPlaylist(list, {});
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(repository->playlistIdForEntry(entries[1].id), list);
    repository->removePlaylistEntry(entries[1].id);
    EXPECT_EQ(positions(), u"1:0\n3:1\n5:2"_qs);
    repository->removePlaylistEntry(entries[1].id); // gone already: nothing changes
    EXPECT_EQ(positions(), u"1:0\n3:1\n5:2"_qs);

    // A deleted track leaves a gap, which reads tolerate and an append goes past.
    repository->addTrackToPlaylist(list, 6);
    repository->addTrackToPlaylist(list, 1); // the same track again is an entry of its own
    exec(u"DELETE FROM tracks WHERE id = 3"_qs);
    EXPECT_EQ(positions(), u"1:0\n5:2\n6:3\n1:4"_qs);
    repository->addTrackToPlaylist(list, 7);
    EXPECT_EQ(positions(), u"1:0\n5:2\n6:3\n1:4\n7:5"_qs);
    EXPECT_EQ(idsOf(repository->tracksInPlaylist(list)), (QList<qint64>{1, 5, 6, 1, 7}));
    // The hidden folder's track is an entry like any other.
    repository->addTrackToPlaylist(list, 4);
    EXPECT_EQ(repository->tracksInPlaylist(list).last().id, 4);
    EXPECT_THROW(repository->addTrackToPlaylist(list, 999), DatabaseError);
    EXPECT_THROW(repository->entriesInPlaylist(999, {}), LibraryRepositoryError);

    repository->deletePlaylist(list);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlists; SELECT count(*) FROM playlist_tracks;"_qs), u"0\n0"_qs);
}

// A removal moves up only the entries after it, in their order; a list whose row ids run against
// its order (an older library's) comes out the same.
TEST_F(PlaylistStore, RemovingAnEntryMovesUpTheEntriesAfterIt)
{
    const auto positions = [&](qint64 list) {
        return sqlite(u"SELECT id || ':' || track_id || ':' || position FROM playlist_tracks WHERE playlist_id = %1 ORDER BY position;"_qs
                          .arg(list));
    };
    const qint64 list = repository->createPlaylist(u"Mix"_qs);
    repository->addTracksToPlaylist(list, {1, 2, 3, 5, 6});
    const QList<PlaylistEntry> entries = repository->entriesInPlaylist(list, {});
    ASSERT_EQ(entries.size(), 5);
    const qint64 e = entries[0].id;
    repository->removePlaylistEntry(entries[4].id); // the last: nothing moves
    EXPECT_EQ(positions(list), u"%1:1:0\n%2:2:1\n%3:3:2\n%4:5:3"_qs.arg(e).arg(e + 1).arg(e + 2).arg(e + 3));
    repository->removePlaylistEntry(entries[0].id);
    EXPECT_EQ(positions(list), u"%1:2:0\n%2:3:1\n%3:5:2"_qs.arg(e + 1).arg(e + 2).arg(e + 3));
    exec(u"DELETE FROM tracks WHERE id = 2"_qs); // a gap before the one removed stays as it is
    repository->removePlaylistEntry(entries[2].id);
    EXPECT_EQ(positions(list), u"%1:5:1"_qs.arg(e + 3));

    const qint64 older = repository->createPlaylist(u"Older"_qs);
    exec(u"INSERT INTO playlist_tracks (id, playlist_id, track_id, position) VALUES"
         " (904, %1, 1, 0), (903, %1, 3, 1), (902, %1, 5, 2), (901, %1, 6, 3), (900, %1, 1, 4);"_qs.arg(older));
    repository->removePlaylistEntry(903);
    EXPECT_EQ(positions(older), u"904:1:0\n902:5:1\n901:6:2\n900:1:3"_qs);
    EXPECT_EQ(idsOf(repository->tracksInPlaylist(older)), (QList<qint64>{1, 5, 6, 1}));
    // A long add goes in several statements and keeps its order.
    QList<qint64> many;
    for (int i = 0; i < 1203; ++i)
        many.append(QList<qint64>{1, 3, 5, 6}[i % 4]);
    repository->addTracksToPlaylist(older, many);
    EXPECT_EQ(sqlite(u"SELECT count(*), min(position), max(position), count(DISTINCT position) FROM playlist_tracks WHERE playlist_id = %1;"_qs
                         .arg(older)),
              u"1207|0|1206|1207"_qs);
    EXPECT_EQ(sqlite(u"SELECT group_concat(track_id, '') FROM (SELECT track_id FROM playlist_tracks WHERE playlist_id = %1"
                     " AND position BETWEEN 1203 AND 1206 ORDER BY position);"_qs.arg(older)),
              u"6135"_qs);
}

// A long list hands its first screen on before the whole read: those rows in position order and
// the count of all; the whole list after it is the plain read's. A short list and a live playlist
// (evaluated, not stored rows) have no first screen.
TEST_F(PlaylistStore, ALongListsFirstScreenComesFirstWithTheWholeCount)
{
    const qint64 list = repository->createPlaylist(u"Long"_qs);
    QList<qint64> ids;
    for (int round = 0; round < 5; ++round)
        ids << 9 << 1 << 5 << 2 << 8;
    repository->addTracksToPlaylist(list, ids);
    exec(u"DELETE FROM tracks WHERE id = 5"_qs); // its rows go with it: the count follows the rows read

    int heads = 0;
    QList<PlaylistEntry> head;
    qint64 total = 0;
    const QList<PlaylistEntry> all = repository->entriesInPlaylist(list, {}, 7, [&](const QList<PlaylistEntry>& first, qint64 count) {
        ++heads;
        head = first;
        total = count;
    });
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(total, 20);
    EXPECT_EQ(all, repository->entriesInPlaylist(list, {}));
    ASSERT_EQ(all.size(), 20);
    EXPECT_EQ(head, all.mid(0, 7));
    EXPECT_EQ(sqlite(u"SELECT group_concat(track_id) FROM (SELECT track_id FROM playlist_tracks WHERE playlist_id = %1"
                     " ORDER BY position LIMIT 7);"_qs.arg(list)),
              u"9,1,2,8,9,1,2"_qs);

    const qint64 live = repository->createSmartPlaylist(u"Pop"_qs, rulesOf({rule(Field::genre, Op::equals, Value::string(u"pop"_qs))}), true, {});
    ASSERT_GT(repository->entriesInPlaylist(live, {}).size(), 1);
    const struct {
        qint64 playlist;
        int headSize;
    } without[] = {{list, 20}, {live, 1}};
    for (const auto& read : without) {
        heads = 0;
        EXPECT_EQ(repository->entriesInPlaylist(read.playlist, {}, read.headSize, [&](const QList<PlaylistEntry>&, qint64) { ++heads; }),
                  repository->entriesInPlaylist(read.playlist, {}));
        EXPECT_EQ(heads, 0);
    }
}

// Every whole-track read of a list gives each row exactly as one row read on its own, with its
// stored tags as the general parser reads them over the hot columns: the playlist's join (its
// columns after two of its own), the songs page, a list by ids and an artist's tracks.
TEST_F(PlaylistStore, RowsThatDoNotDecodeHideOnlyThemselves)
{
    repository->createPlaylist(u"Kept"_qs);
    const qint64 wide = repository->createPlaylist(u"Wide"_qs);
    const qint64 undated = repository->createPlaylist(u"Undated"_qs);
    repository->createPlaylist(u"Also kept"_qs);
    exec(u"UPDATE playlists SET sort_order = 1099511627776 WHERE id = %1;"
         "UPDATE playlists SET created_at = 'not a date' WHERE id = %2;"_qs.arg(wide).arg(undated));
    QStringList unreadable;
    QStringList names;
    for (const Playlist& playlist : repository->playlists(&unreadable))
        names.append(playlist.name);
    EXPECT_EQ(names, (QStringList{u"Kept"_qs, u"Also kept"_qs}));
    EXPECT_EQ(unreadable, (QStringList{u"Undated"_qs, u"Wide"_qs}));
    EXPECT_EQ(repository->playlists().size(), 2) << "no list to fill: the good rows still read";
}

TEST_F(PlaylistStore, RulesPastTheQueryLimitsGetTheUsersSentence)
{
    // SQLite refuses an expression over 1,000 levels deep.
    QList<SmartPlaylistRule> many;
    for (int i = 0; i < 1200; ++i)
        many.append(rule(Field::genre, Op::contains, Value::string(u"j%1"_qs.arg(i))));
    const SmartPlaylistRules cases[] = {
        rulesOf(many, {Field::title, true}, std::nullopt, SmartPlaylistMatch::any),
    };
    // A text to find is no pattern: one longer than LIKE takes (50,000 bytes) is looked for as any other.
    EXPECT_EQ(repository->matchCount(rulesOf({rule(Field::genre, Op::contains, Value::string(QString(60000, u'j')))}), {}), 0);
    for (const SmartPlaylistRules& rules : cases) {
        try {
            repository->matchCount(rules, {});
            ADD_FAILURE() << "the statement ran";
        } catch (const std::exception& error) {
            EXPECT_EQ(LibraryErrorDescription::userMessage(error), LibraryErrorDescription::queryLimitMessage.toString());
        }
    }
}

TEST_F(PlaylistStore, TrackListsReadEveryFieldOfRowsWithUnusualTags)
{
    const QList<QByteArray> texts = UnusualCanonicalTags::texts();
    QList<qint64> ids;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const qint64 id = i < 11 ? i + 1 : add(1, u"Extra %1"_qs.arg(i), u"Pop Act"_qs, u"Album X"_qs, std::nullopt, 2000);
        database->dbWriter->write([&](Connection& db) {
            db.run(u"UPDATE tracks SET canonical_tags = ?, rating = ?, composer = ? WHERE id = ?"_qs,
                   QString::fromUtf8(texts[i]), i % 3 == 0 ? DatabaseValue() : DatabaseValue(qint64(i % 6)),
                   i % 2 ? DatabaseValue(u"  Someone  "_qs) : DatabaseValue(), id);
        });
        ids.append(id);
    }
    exec(u"UPDATE tracks SET canonical_tags = NULL WHERE id = 2; UPDATE tracks SET canonical_tags = '' WHERE id = 3"_qs);
    // The flagged compilation without an album artist is a Various Artists album of its own title:
    // in Album X it would take every Extra row away from Pop Act.
    exec(u"UPDATE tracks SET album = 'Album Y' WHERE canonical_tags LIKE '%\"is_compilation\":true%'"_qs);

    QHash<qint64, Track> expected;
    database->dbWriter->read([&](Connection& db) {
        for (const qint64 id : ids) {
            CachedStatement row = db.cached(u"SELECT * FROM tracks WHERE id = ?"_qs);
            row->bindAll(id);
            ASSERT_TRUE(row->step());
            const TrackRecord record = TrackRecord::fromRow(*row);
            Track track = record.toHotShapeTrack();
            const CanonicalTrackTags projection = CanonicalTrackTags::projectingHotTrack(track);
            const std::optional<CanonicalTrackTags> stored =
                record.canonicalTags ? UnusualCanonicalTags::byTheGeneralParser(record.canonicalTags->toUtf8()) : std::nullopt;
            track.canonicalTags = stored ? stored->overlayFillingAbsent(projection) : projection;
            expected.insert(id, track);
        }
    });
    const auto expectSame = [&](const QList<Track>& tracks, qsizetype count, const char* read) {
        EXPECT_EQ(tracks.size(), count) << read;
        for (const Track& track : tracks)
            EXPECT_EQ(track, expected.value(track.id)) << read << " " << track.id;
    };

    const qint64 list = repository->createPlaylist(u"Unusual"_qs);
    repository->addTracksToPlaylist(list, ids);
    QList<Track> entries;
    for (const PlaylistEntry& entry : repository->entriesInPlaylist(list, {}))
        entries.append(entry.track);
    expectSame(entries, ids.size(), "playlist");
    expectSame(repository->tracksPage(0, 1000, SongsSortKey::title, true).tracks, ids.size() - 1, "songs page"); // 4 is hidden
    expectSame(repository->tracksMatchingOrderedIds(ids), ids.size(), "by ids");
    expectSame(repository->tracksForArtist(u"Pop Act"_qs), ids.size() - 11 + 4 - 1, "artist");
}

TEST_F(PlaylistStore, SnapshotsAreWrittenRefreshedAndDroppedForLive)
{
    const SmartPlaylistRules jazz60s = rulesOf({rule(Field::genre, Op::contains, Value::string(u"jazz"_qs)),
                                                rule(Field::year, Op::between, Value::intRange(1960, 1969))},
                                               {Field::year, false});
    const qint64 id = repository->createSmartPlaylist(u"Sixties"_qs, jazz60s, false, {});
    const QString rows = u"SELECT track_id || ':' || position FROM playlist_tracks WHERE playlist_id = %1 ORDER BY position;"_qs.arg(id);
    EXPECT_EQ(sqlite(rows), u"6:0\n2:1\n3:2"_qs);
    EXPECT_EQ(sqlite(u"SELECT kind, is_live FROM playlists;"_qs), u"smart|0"_qs);

    // A snapshot keeps what it held until refreshed.
    exec(u"UPDATE tracks SET year = 1950 WHERE id = 6"_qs);
    EXPECT_EQ(idsOf(repository->tracksMatchingSmartPlaylist(id, {})), (QList<qint64>{6, 2, 3}));
    repository->refreshSmartPlaylistSnapshot(id, {});
    EXPECT_EQ(sqlite(rows), u"2:0\n3:1"_qs);

    repository->updateSmartPlaylistRules(id, jazz60s, true, {});
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks; SELECT is_live FROM playlists;"_qs), u"0\n1"_qs);
    const QList<PlaylistEntry> live = repository->entriesInPlaylist(id, {});
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[1].id, 3); // a live entry's id is its track's
    EXPECT_EQ(live[1].position, 1);
    repository->updateSmartPlaylistRules(id, jazz60s, false, {});
    EXPECT_EQ(sqlite(rows), u"2:0\n3:1"_qs);

    // Only snapshot smart playlists refresh; only smart ones take rules. Nothing changes.
    const qint64 manual = repository->createPlaylist(u"Manual"_qs);
    repository->updateSmartPlaylistRules(id, jazz60s, true, {});
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { repository->refreshSmartPlaylistSnapshot(id, {}); },
             [&] { repository->refreshSmartPlaylistSnapshot(manual, {}); },
             [&] { repository->updateSmartPlaylistRules(manual, jazz60s, false, {}); },
             [&] { repository->tracksMatchingSmartPlaylist(manual, {}); }}) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const LibraryRepositoryError& error) {
            EXPECT_EQ(error.kind(), LibraryRepositoryError::Kind::playlistNotFound);
        }
    }
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks; SELECT kind, rules_json IS NULL FROM playlists WHERE id = %1;"_qs.arg(manual)),
              u"0\nmanual|1"_qs);

    // A live one takes no tracks, its rules choose them; a snapshot takes them as a manual one does.
    try {
        repository->addTracksToPlaylist(id, {1});
        ADD_FAILURE() << "a live smart playlist took a track";
    } catch (const LibraryRepositoryError& error) {
        EXPECT_EQ(error.kind(), LibraryRepositoryError::Kind::playlistTakesNoTracks);
    }
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks;"_qs), u"0"_qs);
    repository->updateSmartPlaylistRules(id, jazz60s, false, {});
    repository->addTracksToPlaylist(id, {1});
    EXPECT_EQ(sqlite(rows), u"2:0\n3:1\n1:2"_qs);
}

// A rule set that cannot compile is refused before anything is stored, live or snapshot.
TEST_F(PlaylistStore, RulesThatCannotCompileAreNeverStored)
{
    const SmartPlaylistRules good = rulesOf({rule(Field::genre, Op::equals, Value::string(u"pop"_qs))});
    const qint64 kept = repository->createSmartPlaylist(u"Kept"_qs, good, true, {});
    const QString before = sqlite(u"SELECT id, rules_json, is_live FROM playlists;"_qs);
    const struct {
        const char* name;
        SmartPlaylistRules rules;
    } cases[] = {
        {"no rules", rulesOf({})},
        {"limit 0", rulesOf(good.rules, good.sort, 0)},
        {"limit -1", rulesOf(good.rules, good.sort, -1)},
        {"tempo equals", rulesOf({rule(Field::bpmAnalyzed, Op::equals, Value::integer(120))})},
        {"negative days", rulesOf({rule(Field::lastPlayedAt, Op::olderThanDays, Value::integer(-5))})},
    };
    for (const auto& c : cases) {
        for (const bool live : {true, false}) {
            EXPECT_THROW(repository->createSmartPlaylist(u"Broken"_qs, c.rules, live, {}), SmartPlaylistRulesError) << c.name;
            EXPECT_THROW(repository->updateSmartPlaylistRules(kept, c.rules, live, {}), SmartPlaylistRulesError) << c.name;
        }
    }
    EXPECT_EQ(sqlite(u"SELECT id, rules_json, is_live FROM playlists;"_qs), before);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks;"_qs), u"0"_qs);
}

// Rows written before the rules were checked on the way in: a broken live playlist loses only its
// own count, and rules that no longer read have an error of their own.
TEST_F(PlaylistStore, BrokenStoredRulesFailAloneWithTheirOwnError)
{
    const qint64 manual = repository->createPlaylist(u"Manual"_qs);
    repository->addTracksToPlaylist(manual, {1, 2});
    const qint64 good = repository->createSmartPlaylist(u"Pop"_qs, rulesOf({rule(Field::genre, Op::equals, Value::string(u"pop"_qs))}), true, {});
    auto minusOne = rulesOf({rule(Field::genre, Op::equals, Value::string(u"pop"_qs))});
    minusOne.limit = -1;
    exec(u"INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES"
         " ('Empty', datetime('now'), 9, 'smart', '%1', 1),"
         " ('Unlimited', datetime('now'), 10, 'smart', '%2', 1),"
         " ('Garbled', datetime('now'), 11, 'smart', '{\"version\":1,', 1)"_qs.arg(rulesOf({}).encodeJson(), minusOne.encodeJson()));
    const qint64 empty = good + 1, unlimited = good + 2, garbled = good + 3;

    const LibraryRepository::PlaylistCountsById counts = repository->playlistTrackCounts({});
    EXPECT_EQ(counts, (LibraryRepository::PlaylistCountsById{{manual, 2}, {good, 4}, {garbled, 0}}));
    EXPECT_EQ(repository->playlistTrackCounts({good, empty, 999}, {}), (LibraryRepository::PlaylistCountsById{{good, 4}}));
    EXPECT_TRUE(repository->playlistTrackCounts({}, {}).isEmpty());

    EXPECT_THROW(repository->entriesInPlaylist(empty, {}), SmartPlaylistRulesError);
    EXPECT_THROW(repository->smartPlaylistTrackCount(unlimited, {}), SmartPlaylistRulesError);
    try {
        repository->entriesInPlaylist(garbled, {});
        ADD_FAILURE() << "garbled rules read";
    } catch (const LibraryRepositoryError& error) {
        EXPECT_EQ(error.kind(), LibraryRepositoryError::Kind::playlistRulesUnreadable);
    }
    // Listed all the same, the garbled one without rules.
    const QList<Playlist> listed = repository->playlists();
    ASSERT_EQ(listed.size(), 5);
    EXPECT_FALSE(listed.last().rules.has_value());
    EXPECT_TRUE(listed.last().isSmart());
}

TEST_F(PlaylistStore, LiveCountsStopAtTheLimitAndFavouritesComeFromTheCaller)
{
    // 850 tracks of one genre and 5150 of another, so 6000 more titles that say Bulk.
    exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)\n"
         "INSERT INTO tracks (path, title, artist, album, duration_seconds, genre, library_folder_id)\n"
         "SELECT '/shown/bulk' || i || '.mp3', 'Bulk ' || i, 'Bulk Artist', 'Bulk Album', 60,"
         " CASE WHEN i <= 850 THEN 'Alpha' ELSE 'Beta' END, 1 FROM n"_qs);
    const qint64 capped200 = repository->createSmartPlaylist(
        u"Alpha"_qs, rulesOf({rule(Field::genre, Op::equals, Value::string(u"alpha"_qs))}, {Field::title, true}, 200), true, {});
    const qint64 uncapped = repository->createSmartPlaylist(
        u"Bulk"_qs, rulesOf({rule(Field::title, Op::contains, Value::string(u"Bulk"_qs))}), true, {});
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE genre = 'Alpha'; SELECT count(*) FROM tracks WHERE title LIKE '%Bulk%';"_qs),
              u"850\n6000"_qs);
    // Counted in one scan beside these: analysed facets count completed analyses only, also when
    // only the sort reads them.
    const qint64 tempo = repository->createSmartPlaylist(
        u"Tempo"_qs, rulesOf({rule(Field::bpmAnalyzed, Op::gte, Value::integer(100))}), true, {});
    const qint64 moodSorted = repository->createSmartPlaylist(
        u"Jazz by mood"_qs, rulesOf({rule(Field::genre, Op::contains, Value::string(u"jazz"_qs))}, {Field::analysisMood, true}),
        true, {});
    const auto counts = repository->playlistTrackCounts({});
    EXPECT_EQ(counts.value(capped200), 200);
    EXPECT_EQ(counts.value(uncapped), 5000);
    EXPECT_EQ(counts.value(tempo), 2);
    EXPECT_EQ(counts.value(moodSorted), 2);
    EXPECT_EQ(repository->smartPlaylistTrackCount(tempo, {}), 2);
    EXPECT_EQ(repository->smartPlaylistTrackCount(capped200, {}), 200);
    EXPECT_EQ(repository->entriesInPlaylist(capped200, {}).size(), 200);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks;"_qs), u"0"_qs);

    const qint64 favourites = repository->createSmartPlaylist(
        u"Loved"_qs, rulesOf({rule(Field::isFavourite, Op::equals, Value::string(u"yes"_qs))}), true, {});
    EXPECT_EQ(idsOf(repository->tracksMatchingSmartPlaylist(favourites, {7, 2})), (QList<qint64>{2, 7}));
    EXPECT_TRUE(repository->tracksInPlaylist(favourites).isEmpty());
    EXPECT_EQ(repository->playlistTrackCounts({7, 2}).value(favourites), 2);

    // Counts kept across a playlist's own write follow a change of the tracks and other favourites.
    const qint64 gamma = repository->createSmartPlaylist(
        u"Gamma"_qs, rulesOf({rule(Field::genre, Op::equals, Value::string(u"gamma"_qs))}), true, {});
    EXPECT_EQ(repository->playlistTrackCounts({7, 2}).value(gamma), 0);
    repository->renamePlaylist(gamma, u"Gamma renamed"_qs);
    EXPECT_EQ(repository->playlistTrackCounts({7, 2}).value(gamma), 0);
    exec(u"UPDATE tracks SET genre = 'Gamma' WHERE title = 'Bulk 1'"_qs);
    EXPECT_EQ(repository->playlistTrackCounts({7, 2}).value(gamma), 1);
    EXPECT_EQ(repository->playlistTrackCounts({7}).value(favourites), 1);
}

// "is" over artists and albums finds what the artist page and the album tile group as one name:
// another case beyond ASCII, a decomposed accent, a pasted decomposed value; "contains" finds what a
// search finds, accents or none; other rule kinds read the column as it is. The ids are read back
// with sqlite3.
TEST_F(PlaylistStore, ArtistAndAlbumRulesMatchTheNamesTheListsGroupAsOne)
{
    const qint64 shown = folder(u"/names"_qs, true);
    const QList<qint64> elan{add(shown, u"N1"_qs, u"\u00c9lan"_qs, u"Caf\u00e9"_qs, std::nullopt, std::nullopt),
                             add(shown, u"N2"_qs, u"E\u0301lan"_qs, u"Cafe\u0301"_qs, std::nullopt, std::nullopt),
                             add(shown, u"N3"_qs, u"\u00c9LAN"_qs, u"CAF\u00c9"_qs, std::nullopt, std::nullopt)};
    const qint64 other = add(shown, u"N4"_qs, u"Elan Vital"_qs, u"Cafe Society"_qs, std::nullopt, std::nullopt);
    const struct {
        const char* name;
        SmartPlaylistRule rule;
        QList<qint64> expected;
    } cases[] = {
        {"artist is, lower case", rule(Field::artist, Op::equals, Value::string(u"\u00e9lan"_qs)), elan},
        {"artist is, pasted decomposed", rule(Field::artist, Op::equals, Value::string(u" e\u0301lan "_qs)), elan},
        {"artist contains", rule(Field::artist, Op::contains, Value::string(u"\u00e9la"_qs)), elan + QList<qint64>{other}},
        {"artist contains, no accent", rule(Field::artist, Op::contains, Value::string(u"elan"_qs)), elan + QList<qint64>{other}},
        {"artist is, no accent", rule(Field::artist, Op::equals, Value::string(u"elan"_qs)), {}},
        {"album is", rule(Field::album, Op::equals, Value::string(u"caf\u00e9"_qs)), elan},
        {"album contains", rule(Field::album, Op::contains, Value::string(u"CAF"_qs)), elan + QList<qint64>{other}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmartPlaylistRules rules = rulesOf({c.rule}, {Field::title, true});
        QList<qint64> found;
        for (const qint64 id : idsOf(repository->previewTracks(rules, {}, 250)))
            if (id > 11)
                found.append(id);
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(repository->matchCount(rules, {}), c.expected.size());
    }
    // The negations keep the other names and no spelling of the grouped one.
    const auto notElan = rulesOf({rule(Field::artist, Op::notEquals, Value::string(u"\u00e9lan"_qs)),
                                  rule(Field::artist, Op::notContains, Value::string(u"\u00c9L"_qs))});
    EXPECT_EQ(repository->matchCount(notElan, {}), 10) << "the ten other visible tracks: Elan Vital holds \"\u00c9L\" as search reads it";
    const QString stored = sqlite(u"SELECT COUNT(*) FROM tracks WHERE title GLOB 'N[123]' AND artist = '\u00e9lan' COLLATE NOCASE"_qs);
    EXPECT_EQ(stored, u"0"_qs) << "the rows keep their own spellings";
}

TEST_F(PlaylistStore, RuleSetsWithoutAPlaylist)
{
    const SmartPlaylistRules pop = rulesOf({rule(Field::genre, Op::equals, Value::string(u"pop"_qs))}, {Field::year, true}, 2);
    EXPECT_EQ(repository->matchCount(pop, {}), 4); // the limit plays no part
    EXPECT_EQ(idsOf(repository->previewTracks(pop, {}, 250)), (QList<qint64>{8, 9, 10, 11}));
    EXPECT_EQ(idsOf(repository->previewTracks(pop, {}, 3)), (QList<qint64>{8, 9, 10}));
    // A preview maps the library file only while it reads: the pages it touched stop counting in
    // the process's memory.
    QFile maps(u"/proc/self/maps"_qs);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(maps.readAll()).contains(path() + u'\n'));
    const QList<qint64> sample = idsOf(repository->randomTracks(pop, {}, 10, {8, 11}));
    EXPECT_EQ(QSet<qint64>(sample.cbegin(), sample.cend()), (QSet<qint64>{9, 10}));
    EXPECT_TRUE(repository->randomTracks(pop, {}, 0, {}).isEmpty());
    EXPECT_EQ(repository->matchCount(rulesOf({}), {}), 0);
    EXPECT_TRUE(repository->previewTracks(rulesOf({}), {}, 10).isEmpty());
}

TEST_F(PlaylistStore, CoverAlbumsInOrderOfFirstEntry)
{
    const qint64 list = repository->createPlaylist(u"Mosaic"_qs);
    repository->addTracksToPlaylist(list, {8, 1, 9, 8, 10, 11, 2});
    const qint64 single = repository->createPlaylist(u"One"_qs);
    repository->addTrackToPlaylist(single, 3);
    repository->createPlaylist(u"Empty"_qs);
    const LibraryRepository::PlaylistCoverAlbumsById covers = repository->playlistCoverAlbums(4);
    ASSERT_EQ(covers.size(), 2);
    QStringList albums;
    for (const AlbumSummary& album : covers.value(list))
        albums.append(album.album);
    EXPECT_EQ(albums, (QStringList{u"Album B"_qs, u"Kind of Blue"_qs, u"Album C"_qs, u"Album D"_qs}));
    EXPECT_EQ(covers.value(list).first().albumKey, ArtworkKey::storageKey(u"Pop Act", u"Album B"));
    EXPECT_EQ(covers.value(single).size(), 1);
    EXPECT_TRUE(repository->playlistCoverAlbums(0).isEmpty());
}

// A compilation's tracks name their performers, but the album grid (and the artwork stored for it)
// names the album by its headliner: the mosaic finds the cover under that name.
TEST_F(PlaylistStore, CoverAlbumsOfACompilationAreKeyedAsTheAlbumGridKeysThem)
{
    const qint64 sunny = add(1, u"Sunny"_qs, u"Aster"_qs, u"Weather Mix"_qs, u"pop"_qs, 2010);
    const qint64 rain = add(1, u"Rain"_qs, u"Birch"_qs, u"Weather Mix"_qs, u"pop"_qs, 2010);
    exec(u"INSERT INTO browse_artists (name) VALUES ('Various Artists');"
         "INSERT INTO browse_albums (browse_artist_id, title) VALUES (last_insert_rowid(), 'Weather Mix');"
         "UPDATE tracks SET browse_artist_id = (SELECT id FROM browse_artists), browse_album_id = (SELECT id FROM browse_albums),"
         " browse_album_display_artist = 'Various Artists' WHERE album = 'Weather Mix';"_qs);
    const qint64 mix = repository->createPlaylist(u"Mix"_qs);
    repository->addTracksToPlaylist(mix, {sunny, rain, 8});
    const QList<AlbumSummary> albums = repository->playlistCoverAlbums(4).value(mix);
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums.at(0).artist, u"Various Artists"_qs);
    EXPECT_EQ(albums.at(0).album, u"Weather Mix"_qs);
    EXPECT_EQ(albums.at(0).albumKey, ArtworkKey::storageKey(u"Various Artists", u"Weather Mix"));
    EXPECT_EQ(albums.at(1).albumKey, ArtworkKey::storageKey(u"Pop Act", u"Album B")) << "an album without browse keys keeps its artist's";
}

} // namespace
} // namespace kavro
