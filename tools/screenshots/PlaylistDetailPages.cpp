/*
 * Seeds two demo playlists in the library database and opens one of them in the main window for a
 * screenshot. The shot picks the playlist and the appearance; the rows are written by SQL, and the
 * model is then reloaded so that it lists them. The order matters: the playlist has to appear in
 * the model before it can be opened, and its table has to be filled before the picture is taken.
 * If the playlist never appears, the main window is returned without it.
 */
#include "PlaylistDetailPages.h"

#include <QCoreApplication>
#include <QWidget>

#include "PageSettle.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

// Each name is used to insert the playlist, to see whether it was seeded before and to find it in
// the model, so all three have to share one constant.
const QString kOrdinaryName = QStringLiteral("Road Trip");
const QString kSnapshotName = QStringLiteral("Electronic Picks");

// Demo playlists written the way the library stores them: "Road Trip", the first tracks of four
// albums with one track listed twice; "Electronic Picks", a snapshot of its one rule's matches.
void seedPlaylists(LibraryModel& model)
{
    auto database = model.db();
    if (!database)
        return;
    database->dbWriter->write([](Connection& db) {
        // One of the two names is enough to skip both playlists, so repeated shots add nothing.
        if (db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM playlists WHERE name IN (?, ?)"), kOrdinaryName,
                             kSnapshotName)
                .value_or(0)
            > 0)
            return;
        // A fixed time, so the creation date doesn't change from run to run.
        const QString stamp = QStringLiteral("2026-01-01 00:00:00");
        const auto addPlaylist = [&](const QString& name, const QString& kind, const std::optional<QString>& rules) {
            // Places the playlist after the existing ones: a highest order of 4 gives 5, and an
            // empty table gives 1.
            const qint64 order = db.fetchOneInt64(QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM playlists")).value_or(1);
            if (rules)
                db.run(QStringLiteral("INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live)"
                                      " VALUES (?, ?, ?, ?, ?, 0)"),
                       name, stamp, order, kind, *rules);
            else
                db.run(QStringLiteral("INSERT INTO playlists (name, created_at, sort_order, kind, is_live)"
                                      " VALUES (?, ?, ?, ?, 0)"),
                       name, stamp, order, kind);
            // SQLite keeps this id per connection, so it has to be read on the same one and before
            // the entries are inserted.
            return *db.fetchOneInt64(QStringLiteral("SELECT last_insert_rowid()"));
        };
        const auto addEntries = [&](qint64 playlist, const QList<qint64>& tracks) {
            // Positions run from 0 without gaps. A track listed twice gets two rows that differ in
            // position.
            for (qsizetype i = 0; i < tracks.size(); ++i)
                db.run(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (?, ?, ?)"),
                       playlist, tracks.at(i), qint64(i));
        };

        QList<qint64> road;
        db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE album IN (SELECT album FROM tracks GROUP BY album"
                                   " ORDER BY album LIMIT 4) ORDER BY album, disc_number, track_number LIMIT 14"),
                    [&](const Statement& row) { road.append(row.columnInt64(0)); });
        // The copy goes in just before the last entry: ids 1, 2, 3 become 1, 2, 2, 3, and a full
        // 14 become 15. Shorter lists stay as they are.
        if (road.size() > 2)
            road.insert(road.size() - 1, road.at(1)); // one track listed twice
        addEntries(addPlaylist(kOrdinaryName, QStringLiteral("manual"), std::nullopt), road);

        // The query below repeats this rule and its sorting by hand, since the entries are stored
        // as a fixed list. A change to one needs the same change in the other.
        SmartPlaylistRules rules;
        SmartPlaylistRule genre;
        genre.field = SmartPlaylistRuleField::genre;
        genre.op = SmartPlaylistRuleOperator::contains;
        genre.value = SmartPlaylistRuleValue::string(QStringLiteral("Electronic"));
        rules.rules.append(genre);
        rules.sort = SmartPlaylistSort{SmartPlaylistRuleField::title, true};
        QList<qint64> electronic;
        db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE genre LIKE '%Electronic%' ORDER BY title COLLATE NOCASE"),
                    [&](const Statement& row) { electronic.append(row.columnInt64(0)); });
        addEntries(addPlaylist(kSnapshotName, QStringLiteral("smart"), rules.encodeJson()), electronic);
    });
    // Runs even when the playlists were there already, so the model's list is fresh in both cases.
    model.reloadBrowseMetadata(false);
}

std::optional<Playlist> playlistNamed(LibraryModel& model, const QString& name)
{
    for (const Playlist& playlist : model.playlists())
        if (playlist.name == name)
            return playlist;
    return std::nullopt;
}

} // namespace

QWidget* showPlaylistDetail(KavroApp& app, PlaylistDetailShot shot)
{
    LibraryModel& model = app.library();
    // The setting outlasts the call, so the other shots remove it; otherwise a dark shot would
    // carry over into the next one.
    if (shot == PlaylistDetailShot::ordinaryDark)
        SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        SettingsStore::standard().remove(AppearanceModes::storageKey);
    model.closeDrill();
    seedPlaylists(model);
    model.selectSection(LibraryNavigation::Section::playlists, true);
    QCoreApplication::processEvents();
    const QString name = shot == PlaylistDetailShot::smartSnapshot ? kSnapshotName : kOrdinaryName;
    shots::settleWhen([&] { return playlistNamed(model, name).has_value(); }, 8000, 0);
    // Looked up again because the wait above also ends on its timeout, with no playlist found.
    const std::optional<Playlist> playlist = playlistNamed(model, name);
    if (!playlist)
        return app.mainWindow();
    model.drillToPlaylist(*playlist);
    // The covers arrive from the artwork pool: let them land and paint.
    shots::settleWhen([&] {
        // Looked up on each pass, since the page may not exist until the drill has been handled.
        // Equal row counts alone would also hold for an empty table and an empty entry list, so
        // the pending total and the content kind are checked too.
        auto* page = app.mainWindow()->findChild<PlaylistDetailView*>();
        return page && page->isVisible() && page->content() == PlaylistDetailFacts::Content::table
            && !model.playlistEntriesPendingTotal()
            && page->trackList()->table().rows().rowCount() == model.playlistEntries().size();
    }, 8000, 1200);
    return app.mainWindow();
}

} // namespace kavro
