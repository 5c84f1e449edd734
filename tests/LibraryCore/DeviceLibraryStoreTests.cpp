// The device library store on a library file, its rows read back with the sqlite3 shell: pairing
// checks, repeat assignments, snapshots, resolution of album tiles (compilations included), the
// removals as one transaction, playlist review, settings and storage.
#include <algorithm>
#include <functional>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"

#include "Support/QtPrinting.h"
#include "tests/LibraryCore/DeviceLibraryFixture.h"

namespace kavro {
namespace {

using Refusal = DeviceLibraryError::Kind;

// Runs the callable and turns a thrown DeviceLibraryError into its kind. A normal return gives
// nullopt, which equals no kind, so a call that should have been refused but went through fails
// the comparison. An exception of another type is not caught here and fails the test by itself.
template <typename F>
std::optional<Refusal> refusalOf(F&& f)
{
    try {
        f();
    } catch (const DeviceLibraryError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// A QSet has no dependable order, so the ids are sorted before they are compared with lists the
// tests build in ascending id order.
QList<qint64> sortedIds(const QSet<qint64>& ids)
{
    QList<qint64> list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

class DeviceLibraryStoreTest : public test::DeviceLibraryFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the store is constructed from the database it
        // provides.
        DeviceLibraryFixture::SetUp();
        store = std::make_unique<DeviceLibraryStore>(database);
    }
    // One line per assignment in the order of insertion, columns parted by '|'. The coalesce calls
    // print NULL as nothing, so a single track with id 1 reads "track||1||". Row ids and creation
    // times are left out, which lets a test write the expected text as a literal.
    QString rows() const
    {
        return sqlite(QStringLiteral("SELECT kind, coalesce(album_key, ''), coalesce(track_id, ''), coalesce(playlist_id, ''),"
                                     " coalesce(playlist_track_ids_json, '') FROM device_library_assignments ORDER BY id;"));
    }
    // A blob request's look-up for one track agrees with the whole resolution, for every track.
    void expectOneTrackResolvesAsAll(const QString& deviceId)
    {
        const QSet<qint64> all = store->resolvedTrackIds(deviceId);
        // On a library without tracks max(id) is NULL and the fallback is 0. The loop goes one id
        // past the last, so an id that belongs to no track is checked too; the set cannot hold it,
        // and the single look-up must say no as well.
        const qint64 last = database->dbWriter->read([](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT max(id) FROM tracks")); }).value_or(0);
        for (qint64 id = 1; id <= last + 1; ++id)
            EXPECT_EQ(store->resolvesTrack(deviceId, id), all.contains(id)) << "track " << id;
    }
    std::unique_ptr<DeviceLibraryStore> store;
};

TEST_F(DeviceLibraryStoreTest, AnUnpairedDeviceWritesNothingAndARepeatLeavesOneRow)
{
    const qint64 track = addTrack({.title = QStringLiteral("One")});
    const qint64 playlist = playlistOf(QStringLiteral("Mix"), {track});
    // Each entry is a store call for a device id that was never paired. The name is printed on
    // failure, since the loop would otherwise not tell which call got through.
    const struct {
        const char* name;
        std::function<void()> call;
    } refused[] = {
        {"track", [&] { store->assignTrack(QStringLiteral("ghost"), track); }},
        {"album", [&] { store->assignAlbum(QStringLiteral("ghost"), QStringLiteral("k"), QStringLiteral("A"), QStringLiteral("B")); }},
        {"playlist", [&] { store->assignPlaylist(QStringLiteral("ghost"), playlist); }},
        {"cap", [&] { store->setMaxBytes(QStringLiteral("ghost"), 10); }},
        {"report", [&] { store->updateStorageReport(QStringLiteral("ghost"), DeviceLibraryStorageReport(1, 2)); }},
        {"last sync", [&] { store->recordLastSync(QStringLiteral("ghost"), QDateTime::currentDateTimeUtc()); }},
        {"transcode", [&] { store->setAudioTranscode(QStringLiteral("ghost"), true, {}); }},
    };
    for (const auto& c : refused)
        EXPECT_EQ(refusalOf(c.call), Refusal::deviceNotPaired) << c.name;
    // A refusal must come before anything is written: neither an assignment nor a settings row may
    // be left behind for the unknown device.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT (SELECT count(*) FROM device_library_assignments) || '/' ||"
                                    " (SELECT count(*) FROM device_library_settings);")),
              u"0/0"_qs);

    pair(QStringLiteral("phone"));
    const DeviceLibraryAssignment first = store->assignTrack(QStringLiteral("phone"), track);
    const DeviceLibraryAssignment again = store->assignTrack(QStringLiteral("phone"), track);
    EXPECT_EQ(again, first) << "same id, same creation time";
    // The second call has the same key with other names and still returns the first assignment, so
    // a repeat does not rewrite the stored names.
    EXPECT_EQ(store->assignAlbum(QStringLiteral("phone"), QStringLiteral("k"), QStringLiteral("A"), QStringLiteral("B")),
              store->assignAlbum(QStringLiteral("phone"), QStringLiteral("k"), QStringLiteral("Other"), QStringLiteral("Names")));
    // Five assignment calls that name the paired phone would leave more than these two rows if
    // repeats inserted: two track calls gave one row, two album calls the other.
    EXPECT_EQ(rows(), u"track||1||\nalbum|k|||"_qs);
    // The phone is paired by now, so these refusals come from the missing track, playlist or
    // assignment and not from the pairing check.
    EXPECT_EQ(refusalOf([&] { store->assignTrack(QStringLiteral("phone"), 999); }), Refusal::trackNotFound);
    EXPECT_EQ(refusalOf([&] { store->assignPlaylist(QStringLiteral("phone"), 999); }), Refusal::playlistNotFound);
    EXPECT_EQ(refusalOf([&] { store->unassignAlbum(QStringLiteral("phone"), QStringLiteral("nope")); }), Refusal::assignmentNotFound);
}

TEST_F(DeviceLibraryStoreTest, APlaylistSnapshotKeepsFirstOccurrencesAndThePairingCascadesOverBothTables)
{
    QList<qint64> ids;
    for (int i = 1; i <= 40; ++i)
        ids.append(addTrack({.title = QStringLiteral("T%1").arg(i)}));
    // The literals below are track ids. This makes sure that the ids run from 1 to 40, so that 7,
    // 12 and 40 name real tracks.
    ASSERT_EQ(ids.last(), 40);
    pair(QStringLiteral("phone"));
    const qint64 playlist = playlistOf(QStringLiteral("Mix"), {12, 7, 12, 40});
    const DeviceLibraryAssignment assigned = store->assignPlaylist(QStringLiteral("phone"), playlist);
    // The snapshot keeps the playlist's order and drops only the later repeat: 12, 7, 12, 40
    // becomes 12, 7, 40. Sorting the ids would put 7 first and fail here.
    EXPECT_EQ(assigned.playlistTrackIds, (QList<qint64>{12, 7, 40}));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT playlist_track_ids_json FROM device_library_assignments;")), u"[12,7,40]"_qs);
    // A second assignment keeps the first snapshot.
    repository->addTrackToPlaylist(playlist, 1);
    // The playlist has gained track 1 since, yet the returned assignment equals the first in full,
    // its track ids included. Taking in the new content is left to updatePlaylistFromMac.
    EXPECT_EQ(store->assignPlaylist(QStringLiteral("phone"), playlist), assigned);
    // Gives the phone a settings row, so that the cascade below has something to delete in both
    // tables.
    store->setMaxBytes(QStringLiteral("phone"), 1000);

    // The pairing row is deleted in SQL, with no store call, so the two tables must empty through
    // the database's own cascade.
    sqlite(QStringLiteral("DELETE FROM music_index_paired_devices WHERE device_id = 'phone';"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT (SELECT count(*) FROM device_library_assignments) || '/' ||"
                                    " (SELECT count(*) FROM device_library_settings);")),
              u"0/0"_qs);
}

TEST_F(DeviceLibraryStoreTest, AnAlbumTileResolvesByItsBrowseHeadlinerAndTitle)
{
    // A compilation: three track artists under one tile, headlined by its series name.
    QList<qint64> compilation;
    // Three different track artists share only the album title and the album artist tag, which is
    // what makes one compilation tile of them.
    for (const QString& artist : {QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")})
        compilation.append(addTrack({.title = artist + QStringLiteral(" song"), .artist = artist, .album = QStringLiteral("Summer Hits"),
                                     .albumArtistTag = QStringLiteral("Various Artists")}));
    const qint64 solo = addTrack({.title = QStringLiteral("Solo"), .artist = QStringLiteral("Dee"), .album = QStringLiteral("Solo Record")});
    // Has the same title as Dee's album but another artist. A match on the title alone would pull
    // this track in below.
    addTrack({.title = QStringLiteral("Same title"), .artist = QStringLiteral("Eve"), .album = QStringLiteral("Solo Record")});
    // The tiles read next are built from the browse index, so it has to be finished after the last
    // track is added.
    finishBrowseIndex();
    const QList<AlbumSummary> albums = repository->albums();
    // Finds a tile by its exact title and headliner. A missing tile records a failure and hands
    // back an empty summary, so the test goes on to its end but is already marked as failed.
    const auto tile = [&](const QString& title, const QString& artist) {
        for (const AlbumSummary& album : albums)
            if (album.album == title && album.artist == artist)
                return album;
        ADD_FAILURE() << "no tile " << title.toStdString() << " by " << artist.toStdString();
        return AlbumSummary{};
    };
    // The headliner is the series name made for the compilation, neither the "Various Artists" tag
    // nor one of the track artists. The store has to resolve the album from that made-up name.
    const AlbumSummary hits = tile(QStringLiteral("Summer Hits"), u"V.A \u00B7 Summer Hits"_qs);
    pair(QStringLiteral("phone"));
    store->assignAlbum(QStringLiteral("phone"), hits);
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(QStringLiteral("phone"))), compilation);
    // Letter case of the stored names does not matter; another artist's album of the same title is not taken.
    store->assignAlbum(QStringLiteral("phone"), QStringLiteral("solo"), QStringLiteral("DEE"), QStringLiteral("solo record"));
    QList<qint64> expected = compilation;
    // The solo track was added after the compilation, so appending its id keeps the expected list
    // ascending.
    expected.append(solo);
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(QStringLiteral("phone"))), expected);
    expectOneTrackResolvesAsAll(QStringLiteral("phone"));
    // The drop sizes and the removal see the same tracks.
    EXPECT_EQ(sortedIds(store->trackIds(DeviceLibraryDropPayload::album(hits))), compilation);
    // Only the compilation's assignment goes; the other album, assigned under its own names, still
    // brings its track.
    store->removeAlbumFromDevice(QStringLiteral("phone"), hits.albumKey, hits.artist, hits.album);
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(QStringLiteral("phone"))), QList<qint64>{solo});
}

// An album whose spellings fold to one name (one tile) is one album to the device whichever
// spelling it was assigned under: an assignment made under the rarer one takes every song of the
// tile, the tile dropped again adds no second assignment, and one removal takes it off. Names the
// browse keeps apart (an artist without the accent) stay apart.
TEST_F(DeviceLibraryStoreTest, AnAlbumAssignedUnderAnotherSpellingFollowsItsMergedTile)
{
    const QString phone = QStringLiteral("phone");
    QList<qint64> album;
    // Four songs in three spellings: twice the common one, once in capitals, and once with a title
    // that has no accent and a no-break space. All of them must fold into one tile.
    for (const auto& [artist, title] : {std::pair(u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs), std::pair(u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs),
                                        std::pair(u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs), std::pair(u"Bj\u00f6rk"_qs, u"Cafe\u00a0Noir"_qs)})
        album.append(addTrack({.title = u"Song %1"_qs.arg(album.size()), .artist = artist, .album = title}));
    // Here the artist lacks the accent as well, and that is a different name to the browse, so
    // this song gets a tile of its own.
    const qint64 other = addTrack({.title = u"Plain"_qs, .artist = u"Bjork"_qs, .album = u"Cafe Noir"_qs});
    finishBrowseIndex();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM browse_albums;"_qs), u"2"_qs);
    AlbumSummary tile;
    for (const AlbumSummary& summary : repository->albums())
        if (summary.artist == u"Bj\u00f6rk"_qs)
            tile = summary;
    // Stops the test if the spellings did not merge or no tile was found; an empty summary would
    // make the later checks meaningless.
    ASSERT_EQ(tile.trackCount, 4);
    pair(phone);

    // The key is built from the capital spelling instead of being taken from the tile, so the
    // assignment is stored under names that only one of the four songs carries.
    store->assignAlbum(phone, ArtworkKey::storageKey(u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs), u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs);
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(phone)), album);
    EXPECT_EQ(sortedIds(store->trackIds(DeviceLibraryDropPayload::album(tile))), album);
    expectOneTrackResolvesAsAll(phone);
    // The tile brings its own key and spelling. The store must still recognise the album it
    // already holds, which the count of one album row shows.
    store->assignAlbum(phone, tile);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM device_library_assignments WHERE kind = 'album';"_qs), u"1"_qs);

    // A second album, differing from the first by the artist's accent, is on the phone before the
    // removal, to show that the removal does not reach it.
    store->assignAlbum(phone, ArtworkKey::storageKey(u"Bjork"_qs, u"Cafe Noir"_qs), u"Bjork"_qs, u"Cafe Noir"_qs);
    store->removeAlbumFromDevice(phone, tile.albumKey, tile.artist, tile.album);
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(phone)), QList<qint64>{other});
    // A single name comes back, so exactly one row is left: the one assigned in capitals went
    // although the removal named the tile's spelling.
    EXPECT_EQ(sqlite(u"SELECT album_artist FROM device_library_assignments;"_qs), u"Bjork"_qs);
}

// Album 5, 6, 7 (ids), track 8 alone, and a playlist [5, 8, 5].
class DeviceLibraryRemovalTest : public DeviceLibraryStoreTest {
protected:
    void SetUp() override
    {
        DeviceLibraryStoreTest::SetUp();
        // The four fillers take ids 1 to 4, so that the album gets 5 to 7 and the single gets 8.
        // The tests use these ids as literals; adding a track before them would shift all of them.
        for (int i = 1; i <= 4; ++i)
            addTrack({.title = QStringLiteral("Filler %1").arg(i), .album = QStringLiteral("Filler")});
        for (int i = 5; i <= 7; ++i)
            addTrack({.title = QStringLiteral("Song %1").arg(i), .album = QStringLiteral("Record")});
        addTrack({.title = QStringLiteral("Single"), .album = QStringLiteral("Other")});
        finishBrowseIndex();
        pair(QStringLiteral("phone"));
        // Track 5 is in the playlist twice, so an assignment's snapshot should read [5,8].
        playlist = playlistOf(QStringLiteral("Mix"), {5, 8, 5});
    }
    // The stored JSON text as it is. It suits tests with one assigned playlist; a second would add
    // another line to the result.
    QString snapshot() const
    {
        return sqlite(QStringLiteral("SELECT playlist_track_ids_json FROM device_library_assignments WHERE kind = 'playlist';"));
    }
    qint64 playlist = 0;
};

TEST_F(DeviceLibraryRemovalTest, RemovingATrackTakesItOffEveryPathThatBringsIt)
{
    store->assignAlbum(QStringLiteral("phone"), QStringLiteral("record"), QStringLiteral("Artist"), QStringLiteral("Record"));
    store->assignPlaylist(QStringLiteral("phone"), playlist);
    // Track 5 now reaches the phone in three ways: through the album, through the playlist and as
    // a single track.
    store->assignTrack(QStringLiteral("phone"), 5);
    expectOneTrackResolvesAsAll(QStringLiteral("phone"));
    // A playlist without its snapshot brings its tracks of now.
    sqlite(QStringLiteral("UPDATE device_library_assignments SET playlist_track_ids_json = NULL WHERE kind = 'playlist';"));
    expectOneTrackResolvesAsAll(QStringLiteral("phone"));
    // Track 8 is in neither the album nor a single assignment, so with the snapshot gone only the
    // live playlist can bring it.
    EXPECT_TRUE(store->resolvesTrack(QStringLiteral("phone"), 8));
    // Puts back the snapshot that assigning [5, 8, 5] produces, so that the removal has a stored
    // list to edit.
    sqlite(QStringLiteral("UPDATE device_library_assignments SET playlist_track_ids_json = '[5,8]' WHERE kind = 'playlist';"));

    store->removeTrackFromDevice(QStringLiteral("phone"), 5);
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(QStringLiteral("phone"))), (QList<qint64>{6, 7, 8}));
    // The playlist comes first because its row is older than the two that replaced the album. The
    // album row and the single assignment of 5 are gone, and 6 and 7 are now assigned one by one
    // so that they stay on the phone.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT kind || ':' || coalesce(track_id, '') FROM device_library_assignments ORDER BY id;")),
              u"playlist:\ntrack:6\ntrack:7"_qs)
        << "the album gave way to its other tracks";
    EXPECT_EQ(snapshot(), u"[8]"_qs);
    // The playlist still holds 5 here: it is offered again for review.
    const QList<DeviceLibraryPlaylistDiff> diffs = store->playlistDiffs(QStringLiteral("phone"));
    // An assertion and not an expectation, since the next line reads the first element.
    ASSERT_EQ(diffs.size(), 1);
    // Track 5 is listed once although the playlist holds it twice.
    EXPECT_EQ(diffs[0].addedTrackIds, QList<qint64>{5});

    // Track 1 is a filler that no assignment brings, so there is nothing to take off and the call
    // is refused.
    EXPECT_EQ(refusalOf([&] { store->removeTrackFromDevice(QStringLiteral("phone"), 1); }), Refusal::assignmentNotFound);
}

TEST_F(DeviceLibraryRemovalTest, ARemovalFailingHalfWayLeavesTheDeviceAsItWas)
{
    store->assignAlbum(QStringLiteral("phone"), QStringLiteral("record"), QStringLiteral("Artist"), QStringLiteral("Record"));
    store->assignPlaylist(QStringLiteral("phone"), playlist);
    // Taken before the trigger exists, as the state that both failed removals must leave
    // untouched.
    const QString before = rows();
    // The second single assignment the removal makes is refused.
    sqlite(QStringLiteral("CREATE TRIGGER refuse_seven BEFORE INSERT ON device_library_assignments"
                          " WHEN NEW.track_id = 7 BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // The trigger's abort is a database error and not one of the store's refusals, so any
    // exception type is accepted. What matters is the rollback: without a single transaction, the
    // album row could already be gone or a row for track 6 left over.
    EXPECT_ANY_THROW(store->removeTrackFromDevice(QStringLiteral("phone"), 5));
    EXPECT_EQ(rows(), before);
    // No track belongs to this album, so the removal must throw here too and change nothing.
    EXPECT_ANY_THROW(store->removeAlbumFromDevice(QStringLiteral("phone"), QStringLiteral("other"), QStringLiteral("Artist"),
                                                  QStringLiteral("Nothing")));
    EXPECT_EQ(rows(), before);
}

TEST_F(DeviceLibraryRemovalTest, RemovingAnAlbumTakesItsSingleTracksAndItsPlaylistEntries)
{
    // Track 6 belongs to the album and must go; track 8 does not and must stay. The album itself
    // is never assigned here, so the removal has to work from the tracks that belong to it.
    store->assignTrack(QStringLiteral("phone"), 6);
    store->assignTrack(QStringLiteral("phone"), 8);
    store->assignPlaylist(QStringLiteral("phone"), playlist);
    store->removeAlbumFromDevice(QStringLiteral("phone"), QStringLiteral("record"), QStringLiteral("Artist"), QStringLiteral("Record"));
    EXPECT_EQ(sortedIds(store->resolvedTrackIds(QStringLiteral("phone"))), QList<qint64>{8});
    // The album's track 5 is cut from the snapshot [5,8], leaving [8].
    EXPECT_EQ(snapshot(), u"[8]"_qs);
    // Nothing of that album is left to remove.
    EXPECT_EQ(refusalOf([&] {
                  store->removeAlbumFromDevice(QStringLiteral("phone"), QStringLiteral("record"), QStringLiteral("Artist"),
                                               QStringLiteral("Record"));
              }),
              Refusal::assignmentNotFound);
}

TEST_F(DeviceLibraryRemovalTest, APlaylistReviewSendsOrKeepsTheDevicesVersion)
{
    store->assignPlaylist(QStringLiteral("phone"), playlist);
    // The playlist holds 5 twice and the snapshot once. That alone must not count as a difference,
    // or a freshly assigned playlist would be up for review at once.
    EXPECT_TRUE(store->playlistDiffs(QStringLiteral("phone")).isEmpty());
    repository->addTrackToPlaylist(playlist, 6);
    // Keeping the device's version stores no decision, so the same difference is offered again
    // afterwards.
    store->keepPlaylistOnDevice(QStringLiteral("phone"), playlist);
    ASSERT_EQ(store->playlistDiffs(QStringLiteral("phone")).size(), 1) << "keeping changes nothing";
    EXPECT_TRUE(store->shelfSyncStatus(QStringLiteral("phone")).hasPlaylistReview);
    store->updatePlaylistFromMac(QStringLiteral("phone"), playlist);
    EXPECT_TRUE(store->playlistDiffs(QStringLiteral("phone")).isEmpty());
    // The live playlist is now 5, 8, 5, 6. The new snapshot follows its order and again drops the
    // repeat.
    EXPECT_EQ(snapshot(), u"[5,8,6]"_qs);

    // This playlist exists but was never assigned to the phone, so both review actions fail on the
    // assignment.
    const qint64 unassigned = playlistOf(QStringLiteral("Other"), {1});
    EXPECT_EQ(refusalOf([&] { store->updatePlaylistFromMac(QStringLiteral("phone"), unassigned); }), Refusal::assignmentNotFound);
    EXPECT_EQ(refusalOf([&] { store->keepPlaylistOnDevice(QStringLiteral("phone"), unassigned); }), Refusal::assignmentNotFound);
    repository->deletePlaylist(unassigned);
    // The same call names a different reason once the playlist is deleted: its existence is
    // checked ahead of its assignment.
    EXPECT_EQ(refusalOf([&] { store->updatePlaylistFromMac(QStringLiteral("phone"), unassigned); }), Refusal::playlistNotFound);
}

TEST_F(DeviceLibraryStoreTest, SettingsKeepWhatAnOperationDoesNotChange)
{
    pair(QStringLiteral("phone"));
    // Pairing alone makes no settings row; the first write below does.
    EXPECT_EQ(store->settings(QStringLiteral("phone")), std::nullopt);
    store->setMaxBytes(QStringLiteral("phone"), 5000);
    store->updateStorageReport(QStringLiteral("phone"), DeviceLibraryStorageReport(1000000000, 300));
    // The requested bitrate of 200 is not kept: the stored JSON and the settings read back both
    // say 256, while the format stays mp3.
    store->setAudioTranscode(QStringLiteral("phone"), true, {.format = LibraryImportEncoderSettings::OutputFormat::mp3, .bitrateKbps = 200});
    const QDateTime synced = QDateTime::fromString(u"2024-05-01T10:00:00.250Z"_qs, Qt::ISODateWithMs);
    store->recordLastSync(QStringLiteral("phone"), synced);
    // Each of the four calls must leave the others' columns alone, so one row shows all the values
    // together. The sync time appears in two forms: last_sync_at as seconds since 1970 with a
    // fraction, updated_at as text, both for 10:00:00.250 UTC.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT max_bytes, reported_free_bytes, used_on_device_bytes, last_sync_at, updated_at,"
                                    " audio_transcode_enabled, audio_transcode_encoder_json, audio_transcode_profile"
                                    " FROM device_library_settings;")),
              u"5000|1000000000|300|1714557600.25|2024-05-01 10:00:00.250|1|"
              R"({"format":"mp3","channelMode":"source","bitrateKbps":256,"sampleRateHz":0})"
              u"|aac256"_qs);
    // An empty value takes the cap off and touches nothing else; the reported free space and the
    // sync time are still there below.
    store->setMaxBytes(QStringLiteral("phone"), std::nullopt);
    const std::optional<DeviceLibrarySettings> stored = store->settings(QStringLiteral("phone"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->maxBytes, std::nullopt);
    EXPECT_EQ(stored->reportedFreeBytes, 1000000000);
    // The quarter second survives the trip through a floating-point column, as .25 has an exact
    // binary form.
    EXPECT_EQ(stored->lastSyncAt, synced);
    // Stored as its REAL column's kind, the time outlives the next open: nothing is cleared or copied aside.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT typeof(last_sync_at) FROM device_library_settings;")), u"real"_qs);
    // The store and the repository were built on this database, so they are let go before it. The
    // file is then opened anew and both are rebuilt on the new database.
    store.reset();
    repository.reset();
    database.reset();
    database = LibraryDatabase::open(path());
    EXPECT_FALSE(database->catalogueCleanup);
    EXPECT_FALSE(database->clearLateValues());
    repository = std::make_shared<LibraryRepository>(database);
    store = std::make_unique<DeviceLibraryStore>(database);
    EXPECT_EQ(store->settings(QStringLiteral("phone"))->lastSyncAt, synced);
    EXPECT_EQ(stored->audioTranscodeEncoder.bitrateKbps, 256);

    // An encoder column that does not read gives the defaults; an unknown kind fails the listing.
    sqlite(QStringLiteral("UPDATE device_library_settings SET audio_transcode_encoder_json = 'not json';"
                          "INSERT INTO device_library_assignments (device_id, kind, created_at)"
                          " VALUES ('phone', 'Album', '2024-01-01 00:00:00.000');"));
    EXPECT_EQ(store->settings(QStringLiteral("phone"))->audioTranscodeEncoder, LibraryImportEncoderSettings::defaults());
    // The kind is matched by exact letter case: 'Album' is not 'album'. One such row makes the
    // whole listing throw instead of being left out.
    EXPECT_EQ(refusalOf([&] { store->assignments(QStringLiteral("phone")); }), Refusal::invalidAssignment);
}

TEST_F(DeviceLibraryStoreTest, StorageCountsTheFilesOnDiskOnce)
{
    const qint64 a = addTrack({.title = QStringLiteral("A"), .fileBytes = 1000});
    const qint64 b = addTrack({.title = QStringLiteral("B"), .fileBytes = 250});
    // Added without a file size, this track stands for one whose file is not on disk. It can be
    // assigned and resolved but adds no bytes.
    const qint64 missing = addTrack({.title = QStringLiteral("Gone"), .album = QStringLiteral("Other")});
    finishBrowseIndex();
    pair(QStringLiteral("phone"));
    DeviceLibraryStorageStatus status = store->storageStatus(QStringLiteral("phone"));
    // A paired phone with no assignments and no report gives the plain default status.
    EXPECT_EQ(status, DeviceLibraryStorageStatus{});
    EXPECT_EQ(store->shelfSyncStatus(QStringLiteral("phone")), DeviceLibraryShelfSyncStatus{});

    store->assignTrack(QStringLiteral("phone"), a);
    store->assignTrack(QStringLiteral("phone"), missing);
    // 1000 for the first track plus nothing for the missing one.
    EXPECT_EQ(store->estimatedAssignedBytes(QStringLiteral("phone")), 1000);
    // Track a is already assigned, and the dropped album covers a and b again. Counted over
    // distinct tracks the sum is 1000 + 250 = 1250; adding each payload up by itself would give
    // more.
    EXPECT_EQ(store->projectedAssignedBytes(QStringLiteral("phone"),
                                            {DeviceLibraryDropPayload::track(a), DeviceLibraryDropPayload::track(b),
                                             DeviceLibraryDropPayload::album(QStringLiteral("k"), QStringLiteral("Artist"),
                                                                             QStringLiteral("Album"))}),
              1250);
    // An id that belongs to no track adds nothing and is not an error.
    EXPECT_EQ(store->estimatedBytes({999}), 0);
    store->updateStorageReport(QStringLiteral("phone"), DeviceLibraryStorageReport(1000000000, 77));
    status = store->storageStatus(QStringLiteral("phone"));
    EXPECT_EQ(status.assignedBytes, 1000);
    EXPECT_EQ(status.usedOnDeviceBytes, 77);
    // No cap was set, so the limit comes from the report: 1000000000 free bytes less 536870912
    // gives 463129088, and the 77 bytes already used on the device are added back.
    EXPECT_EQ(status.effectiveMaxBytes, 463129088 + 77) << "the audio held counts once, beside the free space";
    EXPECT_FALSE(status.isOverCap());
    const DeviceLibraryShelfSyncStatus shelf = store->shelfSyncStatus(QStringLiteral("phone"));
    EXPECT_EQ(shelf.assignmentCount, 2);
    // The track without a file counts here although it added nothing to the bytes.
    EXPECT_EQ(shelf.resolvedTrackCount, 2);
    // A storage report is not a sync: the phone still needs its first one, as recordLastSync was
    // never called.
    EXPECT_TRUE(shelf.needsFirstSync());
}

} // namespace
} // namespace kavro
