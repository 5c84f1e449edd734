// The smart playlist composer over a library file the model opened (sqlite3 and jq read what it
// saves): the session the model opens, previews, cancels and saves; the favourite recounts; the page
// the router shows with its four states, count line, match control and chip columns; and the filter
// picker's edits.
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Playlists/SmartPlaylistCards.h"
#include "KavroApp/Playlists/SmartPlaylistEditableRulesSummary.h"
#include "KavroApp/Playlists/SmartPlaylistFilterPickerView.h"
#include "KavroApp/Playlists/SmartPlaylistRuleSummaryFormatter.h"
#include "KavroApp/SmartPlaylistComposer/SmartPlaylistComposerView.h"
#include "KavroApp/Theme/FocusedButtonReturnKey.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/PixelReads.h"
#include "LibraryCore/Model/TrackRecord.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace kavro;
using ComposerContent = SmartPlaylistComposerFacts::Content;
using Section = LibraryNavigation::Section;
using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;
using Category = SmartPlaylistFilterCategory;

namespace {

// Each call makes a new random id. A test that later compares a stored rule with this one has to
// keep the returned object, since a second call with the same arguments gives a rule with another
// id.
SmartPlaylistRule composerRule(Field field, Op op, Value value)
{
    return SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)};
}

// The operator is contains, so "Rock" also finds "Hard Rock": over the fixture's tracks it matches
// a, b and c, and "Jazz" matches d alone.
SmartPlaylistRule genreRule(const QString& genre)
{
    return composerRule(Field::genre, Op::contains, Value::string(genre));
}

// Match and sort keep their defaults, so a set of several rules asks for all of them and lists by
// title ascending. Tests that need "any" or another order set it afterwards.
SmartPlaylistRules rulesOf(QList<SmartPlaylistRule> rules)
{
    SmartPlaylistRules set;
    set.rules = std::move(rules);
    return set;
}

// The composer and its page over a library of five tracks: three Rock, one Jazz, one without genre.
class ComposerTest : public test::LibraryWindowTest {
protected:
    // The base set-up comes first, because seeding needs the library it opens. An empty genre is
    // passed as nullopt, so track e has no genre at all and not an empty text, and the genre rules
    // pass it by.
    void SetUp() override
    {
        LibraryWindowTest::SetUp();
        for (const auto& [title, genre] : QList<std::pair<QString, QString>>{
                 {u"a"_qs, u"Rock"_qs}, {u"b"_qs, u"Rock"_qs}, {u"c"_qs, u"Hard Rock"_qs}, {u"d"_qs, u"Jazz"_qs}, {u"e"_qs, QString()}})
            trackIds.insert(title, seedTrack(title, u"Album"_qs, genre.isEmpty() ? std::nullopt : std::optional(genre)));
    }

    // The preview once no newer read is pending.
    QStringList previewTitles()
    {
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and cannot
        // stand in a function that returns one. After a timeout the list is still built, from
        // whatever preview is there.
        EXPECT_TRUE(settle([&] { return !model->smartPlaylistPreviewRefreshing(); }));
        QStringList titles;
        for (const Track& track : model->smartPlaylistPreviewTracks())
            titles.append(track.title);
        return titles;
    }
    // Null when no router has been shown or when the drill page is of another kind. Tests wait on
    // this turning non-null after Edit Rules, which opens the composer a little later.
    SmartPlaylistComposerView* page() const
    {
        return router ? qobject_cast<SmartPlaylistComposerView*>(router->drillPage()) : nullptr;
    }
    // The open session.
    const SmartPlaylistComposerSession& session() const { return *model->smartPlaylistComposer(); }
    // Runs the filter over the stored rules of the smart playlists. It takes no playlist name, so
    // it suits a library that holds one smart row; the rules of several would reach jq together.
    QString jq(const QString& filter) const
    {
        const QByteArray rules = sqlite(u"SELECT rules_json FROM playlists WHERE kind = 'smart'"_qs).toUtf8();
        QProcess process;
        process.start(u"jq"_qs, {u"-r"_qs, filter});
        process.write(rules);
        // jq reads until its input ends. With the channel left open it would wait for more and the
        // process would run into the timeout.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The id of each fixture track by its title, for calls such as setFavourite that take an id.
    QHash<QString, qint64> trackIds;
};

} // namespace

// ---- The model's session ----

TEST_F(ComposerTest, OpeningNeedsANameAndTakesModeAndLiveFlagFromTheEditedPlaylist)
{
    // A name of blanks and a line break is empty once trimmed, so neither a session nor a drill
    // route may appear, although the live flag asks for a playlist.
    model->openSmartPlaylistComposer(u"  \n "_qs, std::nullopt, true, std::nullopt);
    EXPECT_FALSE(model->smartPlaylistComposer());
    EXPECT_FALSE(model->navigation.drill());

    // No playlist: a create session of the trimmed name, the empty rule set, the given flag.
    model->openSmartPlaylistComposer(u" Mix "_qs, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(model->smartPlaylistComposer());
    EXPECT_FALSE(session().mode.isEdit());
    EXPECT_EQ(session().name, u"Mix"_qs);
    EXPECT_EQ(session().rules, SmartPlaylistRules{});
    EXPECT_EQ(session().rules.sort, (SmartPlaylistSort{Field::title, true}));
    EXPECT_FALSE(session().isLive);
    ASSERT_TRUE(model->navigation.drill());
    EXPECT_TRUE(model->navigation.drill()->as<LibraryNavigation::DrillRoute::SmartPlaylistComposer>());

    // A manual playlist: still a create session, with that playlist's live flag.
    Playlist manual;
    // No row has this id, as the library starts without playlists. The session is built from the
    // Playlist value handed in, so the test needs none stored.
    manual.id = 7;
    manual.name = u"Manual"_qs;
    manual.isLive = true;
    model->openSmartPlaylistComposer(manual.name, rulesOf({genreRule(u"Rock"_qs)}), false, manual);
    EXPECT_FALSE(session().mode.isEdit());
    // The argument said false and the playlist says true: when a playlist is given, its own flag
    // wins. The smart playlist below checks the opposite pair, true passed against false held.
    EXPECT_TRUE(session().isLive);

    // A smart one: its rules edited in place.
    Playlist smart = manual;
    smart.kind = PlaylistKind::smart;
    smart.isLive = false;
    model->openSmartPlaylistComposer(smart.name, rulesOf({genreRule(u"Rock"_qs)}), true, smart);
    // Edit mode carries the playlist's id, which is how a later save knows which row to update.
    EXPECT_EQ(session().mode, SmartPlaylistComposerSession::Mode::edit(7));
    EXPECT_FALSE(session().isLive);
    EXPECT_TRUE(model->playlistEntries().isEmpty());
}

TEST_F(ComposerTest, ThePreviewEndsOnTheNewestRulesAndAFailedReadEmptiesItWithASentence)
{
    model->openSmartPlaylistComposer(u"Mix"_qs, rulesOf({genreRule(u"Rock"_qs)}), true, std::nullopt);
    EXPECT_EQ(previewTitles(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    ASSERT_TRUE(model->navigation.drillContext());
    // The drill context holds the previewed tracks too, so it must be filled when the preview
    // lands.
    EXPECT_EQ(model->navigation.drillContext()->tracks.size(), 3);

    // Three edits in one turn: only the last one's preview lands.
    SmartPlaylistComposerSession edited = session();
    // Each genre would leave a different list: Jazz gives d, Hard gives c, and Rock in descending
    // order gives c, b, a. A late result from one of the first two edits would therefore show in
    // the check after the loop.
    for (const QString& genre : {u"Jazz"_qs, u"Hard"_qs, u"Rock"_qs}) {
        edited.rules.rules = {genreRule(genre)};
        edited.rules.sort.ascending = false;
        model->setSmartPlaylistComposer(edited);
        model->refreshSmartPlaylistPreview();
    }
    EXPECT_EQ(previewTitles(), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));

    // Rules that cannot be compiled: no preview, the sentence in lastError.
    edited.rules.rules = {composerRule(Field::bpmAnalyzed, Op::equals, Value::integer(120))};
    // A measured tempo compared by equals is the rule that does not compile; the same field works
    // with a range, as the test of every kind of rule shows. Setting the session does not read by
    // itself here, so the refresh is asked for.
    model->setSmartPlaylistComposer(edited);
    model->refreshSmartPlaylistPreview();
    // The earlier three tracks must be gone. A preview left over from the last good rules would
    // pass for the result of the new ones.
    EXPECT_TRUE(previewTitles().isEmpty());
    ASSERT_TRUE(model->lastError());
    EXPECT_FALSE(model->lastError()->isEmpty());

    // Closing the drill closes the session and its preview.
    model->closeDrill();
    EXPECT_FALSE(model->smartPlaylistComposer());
    EXPECT_TRUE(model->smartPlaylistPreviewTracks().isEmpty());
}

TEST_F(ComposerTest, ThePreviewHoldsAtMostTwoHundredFifty)
{
    // 260 rows, ten more than the preview holds, so a list of exactly 250 can only come from the
    // limit. The rows go straight through the database writer, with distinct paths and titles
    // padded to three digits.
    model->db()->dbWriter->write([&](Connection& db) {
        for (int i = 0; i < 260; ++i) {
            TrackRecord track;
            track.path = u"/m/Many/%1.mp3"_qs.arg(i);
            track.title = u"many %1"_qs.arg(i, 3, 10, QChar(u'0'));
            track.artist = u"Many"_qs;
            track.album = u"Many"_qs;
            track.durationSeconds = 60;
            track.genre = u"Many"_qs;
            // The fixture's folder stands at /m and the lookup is dereferenced without a check, so
            // that row must exist before these inserts run.
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
        }
    });
    model->openSmartPlaylistComposer(u"Many"_qs, rulesOf({genreRule(u"Many"_qs)}), true, std::nullopt);
    EXPECT_EQ(previewTitles().size(), 250);
}

TEST_F(ComposerTest, SavingCreatesASmartRowOrStoresTheRulesAndRenamesOnlyAChangedName)
{
    model->openSmartPlaylistComposer(u"Rocks"_qs, std::nullopt, true, std::nullopt);
    // With an empty rule set the commit returns nothing, keeps the session open for further
    // editing and writes no row. All three are checked, as a return value alone would not show a
    // half-made playlist.
    EXPECT_EQ(model->commitSmartPlaylistComposer(), std::nullopt) << "no rules, nothing to save";
    EXPECT_TRUE(model->smartPlaylistComposer());
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM playlists;"_qs), u"0"_qs);

    // session() gives a const view, so a change is made on a copy and handed back through the
    // setter.
    SmartPlaylistComposerSession edited = session();
    edited.rules.rules = {genreRule(u"Rock"_qs)};
    model->setSmartPlaylistComposer(edited);
    const std::optional<Playlist> saved = model->commitSmartPlaylistComposer();
    ASSERT_TRUE(saved);
    EXPECT_EQ(sqlite(u"SELECT name || '|' || kind || '|' || is_live FROM playlists;"_qs), u"Rocks|smart|1"_qs);
    // Reads the value as it lies in the file: a text sits under value.string._0. The check pins
    // the stored form, which a round trip through the same encoder could not do.
    EXPECT_EQ(jq(u".rules[0] | .field + \"/\" + .op + \"/\" + .value.string._0"_qs), u"genre/contains/Rock"_qs);
    EXPECT_FALSE(model->smartPlaylistComposer());
    // A successful save ends the session and moves the drill from the composer to the saved
    // playlist's page, so the route is tested for its new kind and for the right id.
    ASSERT_TRUE(model->navigation.drill());
    const auto* open = model->navigation.drill()->as<LibraryNavigation::DrillRoute::PlaylistDetail>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->playlist.id, saved->id);

    // Editing: what the library is told, in order.
    sqlite(u"CREATE TABLE change_log (seq INTEGER PRIMARY KEY, what TEXT);"
           "CREATE TRIGGER log_rules AFTER UPDATE OF rules_json ON playlists BEGIN INSERT INTO change_log (what) VALUES ('rules'); END;"
           "CREATE TRIGGER log_name AFTER UPDATE OF name ON playlists BEGIN INSERT INTO change_log (what) VALUES ('name'); END;"_qs);
    // Passing the saved playlist makes this an edit of its row. The name is the stored one, so the
    // triggers should record an update of the rules and none of the name.
    model->openSmartPlaylistComposer(saved->name, rulesOf({genreRule(u"Jazz"_qs)}), true, *saved);
    ASSERT_TRUE(model->commitSmartPlaylistComposer());
    EXPECT_EQ(sqlite(u"SELECT group_concat(what, ',') FROM change_log;"_qs), u"rules"_qs) << "an unchanged name is not renamed";
    EXPECT_EQ(jq(u".rules[0].value.string._0"_qs), u"Jazz"_qs);

    // saved still holds the old name "Rocks", so "Jazz Picks" counts as changed. The log keeps its
    // earlier entry, which is why the expected text has rules twice before name.
    model->openSmartPlaylistComposer(u"Jazz Picks"_qs, rulesOf({genreRule(u"Jazz"_qs)}), true, *saved);
    ASSERT_TRUE(model->commitSmartPlaylistComposer());
    EXPECT_EQ(sqlite(u"SELECT group_concat(what, ',') FROM change_log;"_qs), u"rules,rules,name"_qs) << "renamed after the rules";
    EXPECT_EQ(sqlite(u"SELECT name FROM playlists;"_qs), u"Jazz Picks"_qs);
    // The page that opens after the save must carry the new name. The Playlist value passed in
    // held the old one, so it cannot simply be handed on.
    EXPECT_EQ(model->navigation.drill()->as<LibraryNavigation::DrillRoute::PlaylistDetail>()->playlist.name, u"Jazz Picks"_qs);

    // A failed save keeps the session open and says why.
    sqlite(u"DELETE FROM playlists;"_qs);
    model->openSmartPlaylistComposer(u"Gone"_qs, rulesOf({genreRule(u"Jazz"_qs)}), true, *saved);
    // saved now points to a deleted row, so the update finds nothing to change. The commit must
    // report that as a failure and must not close the session over it.
    EXPECT_EQ(model->commitSmartPlaylistComposer(), std::nullopt);
    EXPECT_TRUE(model->smartPlaylistComposer());
    EXPECT_TRUE(model->lastError());
}

TEST_F(ComposerTest, APresetSessionGoesBackHomeOnlyWhenCancelledFromAnotherSection)
{
    const ListeningContextPreset preset = ListeningContextPresets::catalog().first();
    // No match counts have been set yet, so the model knows of no matches for the preset and
    // refuses to open. Setting a count of 3 below is enough to let it open; the counts are taken
    // as given.
    model->browseListeningContext(preset);
    EXPECT_FALSE(model->smartPlaylistComposer()) << "a preset without matches opens nothing";
    model->setListeningContextMatchCounts({{preset.id, 3}});

    // Counts the section changes in the process-wide breadcrumbs. Other code and earlier tests
    // write there too, so a count means something only as a difference between two calls.
    const auto selections = [] {
        int count = 0;
        for (const CrashBreadcrumb& crumb : CrashDiagnostics::shared().snapshot().breadcrumbs)
            count += crumb.name == u"navigation.selectSection";
        return count;
    };
    // The first round moves to Albums before cancelling and must be brought back Home with one
    // section change. The second is still on Home and must record none, as choosing the current
    // section again would add a needless step.
    for (const bool leaveHome : {true, false}) {
        model->navigation.setSection(Section::home);
        model->browseListeningContext(preset);
        ASSERT_TRUE(model->smartPlaylistComposer());
        EXPECT_EQ(session().name, preset.title);
        EXPECT_EQ(session().rules, preset.rules);
        EXPECT_TRUE(session().isLive);
        EXPECT_EQ(session().listeningContextPresetId, preset.id);
        EXPECT_EQ(session().presetSubtitle, preset.subtitle);
        // The section the preset was opened from is kept in the session. Home is stored as the way
        // back; when the preset is opened from Albums further down, nothing is stored.
        EXPECT_EQ(session().returnSection, Section::home);
        if (leaveHome)
            model->navigation.setSection(Section::albums);
        // Taken after the move to Albums, so that move is not counted and the difference belongs
        // to the cancel alone.
        const int before = selections();
        model->cancelSmartPlaylistComposer();
        EXPECT_FALSE(model->smartPlaylistComposer());
        EXPECT_FALSE(model->navigation.drill());
        EXPECT_EQ(selections() - before, leaveHome ? 1 : 0) << leaveHome;
        if (leaveHome)
            EXPECT_EQ(model->sidebarSelection.section(), Section::home);
    }

    // Opened outside Home it has no way back; a cancel away from the composer only ends the session.
    model->navigation.setSection(Section::albums);
    model->browseListeningContext(preset);
    EXPECT_EQ(session().returnSection, std::nullopt);
    // Clearing the drill leaves the composer, and a bare session is then put back by hand. Cancel
    // thus runs with a session but no composer route, and must drop the session without relying on
    // a page.
    model->navigation.setDrill(std::nullopt);
    model->setSmartPlaylistComposer(SmartPlaylistComposerSession{});
    model->cancelSmartPlaylistComposer();
    EXPECT_FALSE(model->smartPlaylistComposer());
}

TEST_F(ComposerTest, AFavouriteRecountsOnlyTheLivePlaylistsWithAFavouriteRule)
{
    // Three playlists that separate the conditions: Loved is live with a favourite rule, Loved
    // then has the rule but is a snapshot, and Rock is live without the rule. A favourite may
    // recount the first alone.
    const SmartPlaylistRules favourites = rulesOf({composerRule(Field::isFavourite, Op::equals, Value::boolean(true))});
    const std::optional<Playlist> live = model->createSmartPlaylist(u"Loved"_qs, favourites, true);
    const std::optional<Playlist> snapshot = model->createSmartPlaylist(u"Loved then"_qs, favourites, false);
    const std::optional<Playlist> rock = model->createSmartPlaylist(u"Rock"_qs, rulesOf({genreRule(u"Rock"_qs)}), true);
    ASSERT_TRUE(live && snapshot && rock);
    // The creation's own counts must have arrived first. One still on its way could overwrite the
    // markers set below and look like a recount.
    ASSERT_TRUE(settle([&] { return model->playlistTrackCountsById().value(rock->id) == 3; }));
    // The model keeps the ids to recount as a set. The snapshot is missing from it even though its
    // rules name favourites, since its list is fixed.
    EXPECT_EQ(model->smartPlaylistIdsReferencingFavourites, QSet<qint64>{live->id});
    EXPECT_TRUE(model->smartPlaylistIdsReferencingRating.isEmpty());

    // A marker on the counts not recounted shows whether they were touched.
    LibraryModel::PlaylistCounts counts = model->playlistTrackCountsById();
    // A library of five tracks cannot yield 99 or 98, so a recount of either playlist would
    // replace the marker and be seen.
    counts.insert(rock->id, 99);
    counts.insert(snapshot->id, 98);
    model->setPlaylistTrackCountsById(counts);
    model->setFavourite(trackIds.value(u"d"_qs), true);
    // Waiting for the live playlist to go from 0 to 1 shows that the recount has run. Checking the
    // two markers before that would prove nothing.
    ASSERT_TRUE(settle([&] { return model->playlistTrackCountsById().value(live->id) == 1; }));
    EXPECT_EQ(model->playlistTrackCountsById().value(rock->id), 99);
    EXPECT_EQ(model->playlistTrackCountsById().value(snapshot->id), 98);
}

// ---- The page ----

// The preview shows at most 250 rows; its count line and the title count every track the rules hold,
// as the saved playlist and sqlite3 do.
TEST_F(ComposerTest, APreviewOfMoreThanItsRowsCountsTheWholeMatch)
{
    // Three hundred Soul tracks, 50 more than the preview shows. The fixture has no Soul of its
    // own, so the whole match is exactly 300.
    for (int n = 0; n < 300; ++n)
        seedTrack(u"soul %1"_qs.arg(n), u"Soul Album"_qs, u"Soul"_qs);
    showRouter();
    model->openSmartPlaylistComposer(u"Soul"_qs, std::nullopt, true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    composer->appendRule(genreRule(u"Soul"_qs));
    // Waits for the preview as well as counting it. The label and totals checks that follow depend
    // on that wait.
    EXPECT_EQ(previewTitles().size(), 250);
    const QString matches = sqlite(u"SELECT COUNT(*) FROM tracks WHERE genre = 'Soul';"_qs);
    EXPECT_EQ(matches, u"300"_qs);
    EXPECT_EQ(model->smartPlaylistPreviewTotals().count, 300);
    EXPECT_EQ(composer->countLabel()->text(), u"250 of 300 tracks \u00b7 live preview"_qs);
    // The preview table's own line says the same, not its 250 rows alone.
    auto* tableLine = composer->previewTrackList()->findChild<QLabel*>(u"trackCount"_qs);
    ASSERT_TRUE(tableLine);
    EXPECT_EQ(tableLine->text(), u"250 of 300 tracks"_qs);
    // The status line counts the whole match and is updated in its own time, so it is waited for
    // and not read once.
    EXPECT_TRUE(settle([&] { return model->browseStatusLine().startsWith(u"300 tracks"_qs); }))
        << model->browseStatusLine().toStdString();

    const std::optional<Playlist> saved = model->commitSmartPlaylistComposer();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(settle([&] { return model->playlistTrackCountsById().value(saved->id) == 300; }));
}

// Every kind of rule on 400 more tracks where each matches more than the preview's 250 rows: the
// preview's count line, the saved playlist and the count Edit Rules shows are sqlite3's count.
TEST_F(ComposerTest, EveryKindOfRuleCountsItsWholeMatchInThePreviewThePlaylistAndEditRules)
{
    QSet<qint64> favourites;
    // The remainders give every rule below more than 250 matches among 400 tracks. For example n %
    // 4 != 0 holds for 300, n % 5 != 0 for 320, and n % 3 != 0 for 266, the smallest group.
    // Changing a divisor can push a case under the limit.
    model->db()->dbWriter->write([&](Connection& db) {
        const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        for (int n = 0; n < 400; ++n) {
            const bool most = n % 4 != 0;
            TrackRecord track;
            track.path = u"/m/Many/%1.mp3"_qs.arg(n);
            track.title = (most ? u"Blue %1"_qs : u"Red %1"_qs).arg(n);
            track.artist = n % 5 ? u"Nadia Reyes"_qs : u"Band"_qs;
            track.album = n % 4 != 1 ? u"Tides"_qs : u"Other"_qs;
            track.genre = n % 3 ? u"Soul"_qs : u"Jazz"_qs;
            track.composer = n % 6 ? u"Ellis Park"_qs : u"Someone"_qs;
            track.year = 1980 + n % 20;
            track.rating = n % 5 + 1;
            track.playCount = n % 4;
            if (most)
                track.lastPlayedAt = QDateTime::currentDateTimeUtc().addDays(-1);
            // Lengths run from 60 to 459 seconds, so "longer than 150" takes n from 91 to 399,
            // which is 309 of these tracks.
            track.durationSeconds = 60 + n;
            track.trackNumber = n % 20 + 1;
            track.discNumber = most ? 1 : 2;
            track.libraryFolderId = folder;
            // The insert fills in the track's id, and the favourite set and the analysis row below
            // both need it.
            track.insert(db);
            if (most)
                favourites.insert(*track.id);
            // Tempo and mood live in a table of their own, keyed by track. The tempos run from 100
            // to 139, so the range 105 to 134 covers 30 of every 40 tracks, 300 in all.
            db.run(u"INSERT OR REPLACE INTO track_analysis (track_id, status, bpm_analyzed, analysis_mood)"
                   " VALUES (?, 'complete', ?, ?)"_qs,
                   *track.id, 100.0 + n % 40, most ? u"chill"_qs : u"party"_qs);
        }
    });
    // Favourites are no column of the tracks table. The same ids go to the model and, as a
    // written-out list, to the SQL, so both sides count the same set.
    model->setFavouriteTrackIds(favourites);
    QStringList favouriteIds;
    for (const qint64 id : favourites)
        favouriteIds.append(QString::number(id));
    const QString folderId = sqlite(u"SELECT id FROM library_folders WHERE path_prefix = '/m';"_qs);
    // A LEFT JOIN, so tracks without an analysis row stay in the count for the rules that do not
    // ask about analysis.
    const QString many = u"SELECT COUNT(*) FROM tracks t LEFT JOIN track_analysis ta ON ta.track_id = t.id WHERE "_qs;
    // A rule and the same condition written by hand in SQL. The expected number comes from sqlite3
    // and not from the app's own rule compiler, so a mistake there cannot hide in both.
    struct Case {
        SmartPlaylistRule rule;
        QString where;
    };
    // The folder case uses the condition 1, every row, because all tracks here stand under /m. The
    // last-played case asks only for a date, since the dates written are one day old and inside
    // the rule's seven days.
    const QList<Case> cases{
        {composerRule(Field::title, Op::contains, Value::string(u"Blue"_qs)), u"t.title LIKE '%Blue%'"_qs},
        {composerRule(Field::artist, Op::equals, Value::string(u"Nadia Reyes"_qs)), u"t.artist = 'Nadia Reyes'"_qs},
        {composerRule(Field::album, Op::notEquals, Value::string(u"Other"_qs)), u"t.album != 'Other'"_qs},
        {genreRule(u"Soul"_qs), u"t.genre = 'Soul'"_qs},
        {composerRule(Field::composer, Op::contains, Value::string(u"Ellis"_qs)), u"t.composer LIKE '%Ellis%'"_qs},
        {composerRule(Field::year, Op::gte, Value::integer(1985)), u"t.year >= 1985"_qs},
        {composerRule(Field::rating, Op::gte, Value::integer(2)), u"t.rating >= 2"_qs},
        {composerRule(Field::playCount, Op::gt, Value::integer(0)), u"t.play_count > 0"_qs},
        {composerRule(Field::lastPlayedAt, Op::withinLastDays, Value::integer(7)), u"t.last_played_at IS NOT NULL"_qs},
        {composerRule(Field::durationSeconds, Op::gt, Value::integer(150)), u"t.duration_seconds > 150"_qs},
        {composerRule(Field::libraryFolderId, Op::equals, Value::integer(folderId.toLongLong())), u"1"_qs},
        {composerRule(Field::trackNumber, Op::lte, Value::integer(15)), u"t.track_number <= 15"_qs},
        {composerRule(Field::discNumber, Op::equals, Value::integer(1)), u"t.disc_number = 1"_qs},
        {composerRule(Field::search, Op::contains, Value::string(u"Blue"_qs)), u"t.title LIKE 'Blue %'"_qs},
        {composerRule(Field::isFavourite, Op::equals, Value::boolean(true)), u"t.id IN (%1)"_qs.arg(favouriteIds.join(u','))},
        {composerRule(Field::bpmAnalyzed, Op::between, Value::intRange(105, 134)), u"ta.bpm_analyzed BETWEEN 105 AND 134"_qs},
        {composerRule(Field::analysisMood, Op::equals, Value::string(u"chill"_qs)), u"ta.analysis_mood = 'chill'"_qs},
    };
    // One case for each field the app knows. A field added without a case here stops the test
    // instead of going unchecked.
    ASSERT_EQ(cases.size(), allSmartPlaylistRuleFields().size());
    showRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.rule.field).toStdString());
        const qint64 expected = sqlite(many + c.where + u';').toLongLong();
        // The expected line has the form "250 of N tracks", which needs more than 250 matches.
        // Data that gave fewer would test the limit no longer.
        ASSERT_GT(expected, 250);
        const QString line = u"250 of %1 tracks \u00b7 live preview"_qs.arg(expected);

        // Every case starts from a session without rules and adds its rule through the page, so
        // the page's own refresh is what fills the preview.
        model->openSmartPlaylistComposer(toText(c.rule.field), std::nullopt, true, std::nullopt);
        SmartPlaylistComposerView* composer = page();
        ASSERT_NE(composer, nullptr);
        composer->appendRule(c.rule);
        EXPECT_EQ(previewTitles().size(), 250);
        EXPECT_EQ(composer->countLabel()->text(), line);

        const std::optional<Playlist> saved = model->commitSmartPlaylistComposer();
        ASSERT_TRUE(saved);
        // The saved playlist's count is read after the commit returns, so it is waited for.
        EXPECT_TRUE(settle([&] { return model->playlistTrackCountsById().value(saved->id) == expected; }))
            << model->playlistTrackCountsById().value(saved->id) << " saved against " << expected;

        model->drillToPlaylist(*saved);
        auto* playlistPage = qobject_cast<PlaylistDetailView*>(router->drillPage());
        ASSERT_NE(playlistPage, nullptr);
        // Edit Rules replaces the playlist page with a composer, so playlistPage is not used again
        // in this round and the composer is fetched anew once it is there.
        playlistPage->editRulesAction()->trigger();
        ASSERT_TRUE(settle([&] { return page() != nullptr; }));
        EXPECT_EQ(previewTitles().size(), 250);
        EXPECT_EQ(page()->countLabel()->text(), line);
        // Ends the edit session, so the next case does not open over it.
        model->cancelSmartPlaylistComposer();
    }
}

TEST_F(ComposerTest, ThePageShowsItsFourStatesAndTheirCountLines)
{
    showRouter();
    // The route is set by hand without a session behind it, which gives the first of the four
    // states: a page that explains itself and a Create button that is off.
    model->navigation.setDrill(LibraryNavigation::DrillRoute::smartPlaylistComposer());
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->content(), ComposerContent::noSession);
    EXPECT_TRUE(composer->noSessionState()->isVisible());
    EXPECT_FALSE(composer->primaryButton()->isEnabled());
    EXPECT_EQ(composer->primaryButton()->text(), u"Create"_qs);

    // A new session: the empty composer with its ten cards; nothing to create yet.
    model->openSmartPlaylistComposer(u"Mix"_qs, std::nullopt, true, std::nullopt);
    // The page that showed no session is the one that now shows the new session. Since it is the
    // same object, composer stays valid through the rest of the test.
    ASSERT_EQ(page(), composer);
    EXPECT_EQ(composer->content(), ComposerContent::empty);
    EXPECT_TRUE(composer->emptyComposer()->isVisible());
    EXPECT_EQ(composer->emptyComposerCards().size(), 10);
    const auto [enabledCard, disabledCard] = test::enabledAndDisabled(composer->emptyComposerCards().first());
    EXPECT_NE(enabledCard, disabledCard) << "a disabled card reads as a choice";
    EXPECT_EQ(composer->titleLabel()->text(), u"Mix"_qs);
    EXPECT_EQ(composer->titleSymbolName(), u"sparkles"_qs);
    EXPECT_EQ(composer->backButton()->text(), u"Playlists"_qs);
    EXPECT_FALSE(composer->primaryButton()->isEnabled());
    EXPECT_FALSE(composer->actionRow()->isVisible());
    EXPECT_FALSE(composer->activeFilters()->isVisible()) << "no rules: the card holds only Add filter";
    EXPECT_FALSE(composer->matchControl()->isVisible());
    EXPECT_FALSE(composer->analysisBanner()->isVisible());
    EXPECT_EQ(composer->countLabel()->text(), u"0 tracks \u00b7 live preview"_qs);

    // A filter that matches nothing: the header without actions over "No matching tracks".
    composer->appendRule(genreRule(u"Polka"_qs));
    // Called for its wait alone. Before the read is done the page could still show the state of
    // the earlier rules.
    previewTitles();
    EXPECT_EQ(composer->content(), ComposerContent::noMatch);
    EXPECT_TRUE(composer->noMatchState()->isVisible());
    EXPECT_FALSE(composer->actionRow()->isVisible());
    EXPECT_TRUE(composer->primaryButton()->isEnabled());

    // One that matches: Play and Shuffle all over the preview table.
    const QUuid id = session().rules.rules.first().id;
    // genreRule brings a new id of its own, and replaceRule puts the old one in its place. Later
    // calls, the deletion below among them, go on finding the rule by the first id.
    composer->replaceRule(id, genreRule(u"Jazz"_qs));
    EXPECT_EQ(previewTitles(), QStringList{u"d"_qs});
    EXPECT_EQ(session().rules.rules.first().id, id) << "a replaced rule keeps its id";
    EXPECT_EQ(composer->content(), ComposerContent::preview);
    EXPECT_TRUE(composer->previewTrackList()->isVisible());
    EXPECT_EQ(composer->previewTrackList()->table().rows().rowCount(), 1);
    EXPECT_TRUE(composer->playButton()->isVisible());
    EXPECT_EQ(composer->countLabel()->text(), u"1 track \u00b7 live preview"_qs);
    // A double click on a preview row plays nothing.
    composer->previewTrackList()->table().playRow(0);
    EXPECT_FALSE(engine->currentTrack());

    // Made a snapshot before the rule goes, so that the count line at the end has to take up both
    // changes: no tracks, and "snapshot" in place of "live".
    composer->setLive(false);
    composer->deleteRule(id);
    previewTitles();
    EXPECT_EQ(composer->content(), ComposerContent::empty) << "the last rule gone, the empty composer again";
    EXPECT_EQ(composer->countLabel()->text(), u"0 tracks \u00b7 snapshot preview"_qs);
}

TEST_F(ComposerTest, TheMatchControlShowsFromTwoRulesAndTheChipsTakeTwoColumnsFrom768)
{
    // 768 is the first width with two chip columns; the resize to 767 must go back to one. The
    // control for all or any stays hidden meanwhile, since one rule leaves nothing to combine.
    showRouter(768);
    model->openSmartPlaylistComposer(u"Mix"_qs, rulesOf({genreRule(u"Rock"_qs)}), true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(settle([&] { return composer->isVisible(); }));
    EXPECT_FALSE(composer->matchControl()->isVisible());
    EXPECT_TRUE(composer->activeFilters()->usesTwoColumns());
    router->resize(767, 800);
    ASSERT_TRUE(settle([&] { return !composer->activeFilters()->usesTwoColumns(); }));

    composer->appendRule(genreRule(u"Jazz"_qs));
    EXPECT_TRUE(composer->matchControl()->isVisible());
    // No track is both Rock and Jazz, so under "all" the preview would be empty. After "any" it
    // holds a, b, c and d, which shows that the click reached the rules and not just the button.
    QTest::mouseClick(composer->matchButton(SmartPlaylistMatch::any), Qt::LeftButton);
    EXPECT_EQ(session().rules.match, SmartPlaylistMatch::any);
    EXPECT_EQ(previewTitles(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}));
    // Back to one rule the control hides again, but the choice is kept in the rules, so a second
    // rule added later is combined by "any" without asking again.
    composer->deleteRule(session().rules.rules.last().id);
    EXPECT_FALSE(composer->matchControl()->isVisible());
    EXPECT_EQ(session().rules.match, SmartPlaylistMatch::any) << "the match stays as it was";

    // The empty composer's cards: 2 columns below a content width of 684, 3 below 916, then 4.
    model->openSmartPlaylistComposer(u"Empty"_qs, std::nullopt, true, std::nullopt);
    // The steps are measured on the content, and the page takes 48 of the router's width for
    // itself: content of 684 needs a router of 732. The last two widths show that four columns are
    // the most.
    for (const auto& [contentWidth, columns] : QList<std::pair<int, int>>{{683, 2}, {684, 3}, {916, 4}, {1920, 4}, {2400, 4}}) {
        router->resize(contentWidth + 48, 800);
        ASSERT_TRUE(settle([&] { return composer->emptyComposerColumns() == columns; })) << contentWidth;
    }
}

// At the window's minimum size (780×520 leaves the page about 580 wide and 300–400 high) nothing
// in the header or the filter card is squeezed: the body scrolls and the table keeps its height.
TEST_F(ComposerTest, AtTheWindowsMinimumSizeTheBodyScrollsAndNothingIsSqueezed)
{
    showRouter(580, 400);
    model->openSmartPlaylistComposer(u"Late Night Electronic"_qs, rulesOf({genreRule(u"Rock"_qs), genreRule(u"Hard Rock"_qs)}), true,
                                     std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    // Both rules must hold, and only "Hard Rock" contains both texts, so one track is left and the
    // table is shown with a single row.
    ASSERT_EQ(previewTitles(), QStringList{u"c"_qs});
    auto* scroll = composer->findChild<QScrollArea*>(u"SmartPlaylistComposerScroll"_qs);
    ASSERT_NE(scroll, nullptr);
    auto* header = composer->findChild<QWidget*>(u"SmartPlaylistComposerHeader"_qs);
    auto* cover = composer->findChild<QWidget*>(u"SmartPlaylistComposerCover"_qs);
    ASSERT_TRUE(header && cover);
    // The sizes go down to 520 by 260, below what the window allows, so the layout has room to
    // spare before anything is squeezed.
    for (const QSize size : {QSize(580, 400), QSize(580, 300), QSize(520, 260)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        router->resize(size);
        ASSERT_TRUE(settle([&] { return composer->size() == size && composer->previewTrackList()->isVisible(); }));
        // The size is right by now, but posted layout events may still be waiting. They have to
        // run before heights are measured.
        QCoreApplication::processEvents();
        EXPECT_TRUE(header->rect().contains(cover->geometry())) << "the cover runs past its header";
        QWidget* card = composer->filterCard();
        EXPECT_GE(card->height(), card->minimumSizeHint().height()) << "the filter card is squeezed";
        // Every label in the header and the filter card is measured. Hidden and empty ones are
        // skipped, as they take no height that could be cut, and so are labels elsewhere on the
        // page.
        for (QLabel* label : composer->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(composer) || label->text().isEmpty() || (!card->isAncestorOf(label) && !header->isAncestorOf(label)))
                continue;
            // A wrapped label needs the height for the width it really has; its size hint assumes
            // a width of its own choosing. A label on one line can be compared with the hint
            // directly.
            const int needs = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needs) << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
        }
        EXPECT_GE(composer->previewTrackList()->height(), int(SmartPlaylistComposerFacts::kMinimumTableHeight)) << "the table lost its minimum";
        // The table's bottom is reached by scrolling the body, inside the page.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // The table sits inside the scrolled body, so its corner is mapped to the page. Its
        // position there depends on the scroll value set just before.
        const QRect table(composer->previewTrackList()->mapTo(composer, QPoint()), composer->previewTrackList()->size());
        EXPECT_LE(table.bottom(), composer->height()) << "the table's end cannot be scrolled into the page";
        // Back to the top, so the next size starts from the same place.
        scroll->verticalScrollBar()->setValue(0);
    }
}

TEST_F(ComposerTest, TheOptionsMenuEditsLiveSortAndOrderAndHidesForAPreset)
{
    showRouter();
    model->openSmartPlaylistComposer(u"Mix"_qs, rulesOf({genreRule(u"Rock"_qs)}), true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    QMenu* menu = composer->optionsMenu();
    // Stands in for opening the menu: the entries can be read and triggered without a popup on the
    // screen. It is sent again below, after the live flag has changed, to bring the entries up to
    // date.
    Q_EMIT menu->aboutToShow();
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? u"--"_qs : action->text());
    EXPECT_EQ(items, (QStringList{u"Keep playlist live"_qs, u"--"_qs, u"Sort by"_qs, u"Order"_qs}));
    QMenu* sortBy = menu->findChild<QMenu*>(u"SmartPlaylistSortBy"_qs);
    ASSERT_NE(sortBy, nullptr);
    // There are 17 rule fields and search is not one to sort by, which leaves 16. The loop below
    // names search, so dropping some other field by mistake would not pass.
    EXPECT_EQ(sortBy->actions().size(), 16) << "every field but search";
    for (QAction* action : sortBy->actions())
        EXPECT_NE(action->text(), displayName(Field::search));
    sortBy->actions().at(1)->trigger(); // artist
    EXPECT_EQ(session().rules.sort.field, Field::artist);
    menu->findChild<QMenu*>(u"SmartPlaylistOrder"_qs)->actions().at(1)->trigger();
    EXPECT_FALSE(session().rules.sort.ascending);
    EXPECT_EQ(previewTitles().size(), 3);
    // The generation goes up with each preview read. Kept here, after the reads for sort and order
    // are done, it shows whether the live switch starts another.
    const quint64 reads = model->smartPlaylistPreviewGeneration;
    menu->actions().first()->trigger();
    EXPECT_FALSE(session().isLive);
    EXPECT_EQ(model->smartPlaylistPreviewGeneration, reads) << "live or snapshot reads nothing again";
    EXPECT_EQ(previewTitles().size(), 3);
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions().last()->text(), u"Snapshot playlists can be refreshed from the playlist detail view."_qs);

    // A preset's preview: its symbol and subtitle, no card, no menu, "Save as playlist".
    const ListeningContextPreset preset = ListeningContextPresets::catalog().first();
    // A preset without matches opens nothing, so it is given a count first.
    model->setListeningContextMatchCounts({{preset.id, 3}});
    model->browseListeningContext(preset);
    // Fetched again, since opening the preset may have put another page in place of the one held
    // so far.
    composer = page();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->titleSymbolName(), preset.symbol);
    EXPECT_EQ(composer->subtitleLabel()->text(), preset.subtitle);
    EXPECT_FALSE(composer->filterCard()->isVisible());
    EXPECT_FALSE(composer->optionsButton()->isVisible());
    EXPECT_EQ(composer->primaryButton()->text(), u"Save as playlist"_qs);
}

TEST_F(ComposerTest, ThePickerOpensOnTheEditedRuleAndSavesItUnchangedUnderItsId)
{
    showRouter();
    // Without genres in the model the genre step later in this test must show no chips, which is
    // checked there.
    model->setGenres({});
    // Seven lies beyond the five stars, and "sleepy" further down is no mood the cards offer. Both
    // are values a file can hold and the picker has no button for, which is the case where an edit
    // could lose the rule.
    const SmartPlaylistRule rating = composerRule(Field::rating, Op::gte, Value::integer(7));
    const SmartPlaylistRule mood = composerRule(Field::analysisMood, Op::equals, Value::string(u"sleepy"_qs));
    model->openSmartPlaylistComposer(u"Mix"_qs, rulesOf({rating, genreRule(u"Rock"_qs), mood}), true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);

    // A rating of 7 no star says opens with none lit and the rule named; saved unchanged, it stays.
    composer->presentFilterPicker({std::nullopt, rating});
    SmartPlaylistFilterPickerView* picker = composer->filterPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isModal());
    EXPECT_GE(picker->minimumWidth(), 640);
    EXPECT_GE(picker->minimumHeight(), 480);
    EXPECT_EQ(picker->step(), Category::rating);
    ASSERT_EQ(picker->starButtons().size(), 5);
    for (QAbstractButton* star : picker->starButtons())
        EXPECT_FALSE(star->isChecked());
    ASSERT_NE(picker->keptRuleLine(), nullptr);
    EXPECT_TRUE(picker->keptRuleLine()->isVisibleTo(picker));
    EXPECT_TRUE(picker->keptRuleLine()->text().contains(u"\u201CRated at least 7 stars\u201D"_qs));
    EXPECT_EQ(picker->primaryButton()->text(), u"Save filter"_qs);
    // Nothing was changed, so the rule must come back as it was. The second call checks that the
    // sheet submits once: acting again could add or replace a rule, and the count must stay at
    // three.
    picker->submit();
    picker->submit(); // once only
    ASSERT_EQ(session().rules.rules.size(), 3);
    EXPECT_EQ(session().rules.rules.first(), rating);
    // The closed sheet goes away later, so the test waits until the composer has none. The old
    // pointer is not used after this, and the next sheet is fetched anew.
    ASSERT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));

    // A star clicked replaces it with the picker's own "at least", under its id.
    composer->presentFilterPicker({std::nullopt, rating});
    picker = composer->filterPicker();
    ASSERT_NE(picker, nullptr);
    // Index 4 is the fifth star, so the rule saved becomes "at least 5" in place of "at least 7".
    QTest::mouseClick(picker->starButtons().at(4), Qt::LeftButton);
    EXPECT_TRUE(picker->starButtons().at(4)->isChecked());
    // With a star chosen the stored rule will no longer be kept, so the line that promised to keep
    // it has to go.
    EXPECT_FALSE(picker->keptRuleLine()->isVisibleTo(picker));
    QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(session().rules.rules.first(), (SmartPlaylistRule{rating.id, Field::rating, Op::gte, Value::integer(5)}));
    ASSERT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));

    // An unknown mood shows no card chosen.
    composer->presentFilterPicker({std::nullopt, mood});
    picker = composer->filterPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->step(), Category::mood);
    QStringList chosen;
    for (QAbstractButton* card : picker->cards())
        if (static_cast<SmartPlaylistSelectableCard*>(card)->isSelected())
            chosen << static_cast<SmartPlaylistCard*>(card)->title();
    EXPECT_EQ(chosen, QStringList{});
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));
    // The list order counts here: mood was given as the last of the three rules and still stands
    // there.
    EXPECT_EQ(session().rules.rules.last(), mood) << "cancelled: unchanged";

    // Adding a genre: blanks cannot be added; " Rock " adds Rock.
    composer->presentFilterPicker({Category::genre, std::nullopt});
    picker = composer->filterPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->genreChips().isEmpty()) << "no genres in the library, no chips";
    ASSERT_NE(picker->textField(), nullptr);
    picker->textField()->setText(u"   "_qs);
    EXPECT_FALSE(picker->primaryButton()->isEnabled());
    picker->textField()->setText(u" Rock "_qs);
    EXPECT_TRUE(picker->primaryButton()->isEnabled());
    EXPECT_EQ(picker->primaryButton()->text(), u"Add filter"_qs);
    QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(session().rules.rules.size(), 4);
    // The field held " Rock " with blanks around it and the rule holds "Rock". The same trimming
    // is why three blanks alone left the button off.
    EXPECT_EQ(session().rules.rules.last().value, Value::string(u"Rock"_qs));

    // Tempo starts on Groovy; the grid of ten shows with Cancel alone.
    composer->presentFilterPicker({Category::tempo, std::nullopt});
    picker = composer->filterPicker();
    chosen.clear();
    for (QAbstractButton* card : picker->cards())
        if (static_cast<SmartPlaylistSelectableCard*>(card)->isSelected())
            chosen << static_cast<SmartPlaylistCard*>(card)->title();
    // A step of single choice opens with one option already chosen, so a tempo filter can be added
    // without touching a card.
    EXPECT_EQ(chosen, QStringList{u"Groovy"_qs});
    // At the sheet's own width every option's title shows whole, none cut to "Energ…".
    picker->resize(picker->minimumSize().expandedTo(QSize(840, 670)));
    // The cards have no useful width until the sheet has been laid out. More than 100 tells that
    // this has happened, and only then can the titles be measured against them.
    ASSERT_TRUE(settle([&] { return picker->isVisible() && picker->cards().first()->width() > 100; }));
    for (QAbstractButton* card : picker->cards()) {
        const auto* shown = static_cast<SmartPlaylistCard*>(card);
        EXPECT_GE(shown->width(), shown->titleFittingWidth()) << shown->title().toStdString();
    }
    // From a step, back leads to the choice of category, where there is no current step: hence
    // nullopt, ten cards, and neither a back nor an add button.
    picker->goBack();
    EXPECT_EQ(picker->step(), std::nullopt);
    EXPECT_EQ(picker->cards().size(), 10);
    EXPECT_EQ(picker->titleLabel()->text(), u"What should match?"_qs);
    EXPECT_FALSE(picker->primaryButton()->isVisible());
    EXPECT_FALSE(picker->backButton()->isVisible());

    // A new presentation replaces the sheet that is up.
    composer->presentFilterPicker({});
    EXPECT_NE(composer->filterPicker(), picker);
    // A presentation with neither a category nor a rule has the id "add-any", so the sheet that is
    // up belongs to the new call and not to the earlier tempo step.
    EXPECT_EQ(composer->filterPickerPresentation()->id(), u"add-any"_qs);
}

// The Add Filter sheet: Return on its focused Cancel adds nothing and closes it as cancelled;
// Return or Enter on the focused "Add filter" adds the rule, once.
TEST_F(ComposerTest, ReturnPressesTheFiltersFocusedButton)
{
    FocusedButtonReturnKey::install(); // as the main window does for the process
    showRouter();
    model->setGenres({});
    model->openSmartPlaylistComposer(u"Keys"_qs, std::nullopt, true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    // rulesAfter is the total in the session, which runs through all four cases: two cancels leave
    // 0, the first add makes 1 and the second 2. The order of the cases therefore matters.
    struct Case {
        const char* name;
        bool onCancel;
        Qt::Key key;
        qsizetype rulesAfter;
    };
    const Case cases[] = {
        {"Return on Cancel", true, Qt::Key_Return, 0},
        {"Enter on Cancel", true, Qt::Key_Enter, 0},
        {"Return on Add filter", false, Qt::Key_Return, 1},
        {"Enter on Add filter", false, Qt::Key_Enter, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        composer->presentFilterPicker({Category::genre, std::nullopt});
        // A QPointer turns null when the sheet is destroyed, so the check at the end of the round
        // can tell whether it is still there.
        QPointer<SmartPlaylistFilterPickerView> picker = composer->filterPicker();
        ASSERT_TRUE(picker);
        // Minus one is neither Accepted nor Rejected. A sheet that vanished without reporting a
        // result would leave it and fail the comparison.
        QDialog::DialogCode closedAs = QDialog::DialogCode(-1);
        QObject::connect(picker, &QDialog::finished, picker, [&](int result) { closedAs = QDialog::DialogCode(result); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        picker->activateWindow();
        picker->textField()->setText(u"Ambient"_qs);
        // The default button is "Add filter" even while Cancel has the focus. Plain dialog
        // handling of Return could press the default, so this makes the Cancel cases worth
        // testing.
        ASSERT_TRUE(picker->primaryButton()->isDefault());
        QPushButton* button = c.onCancel ? picker->cancelButton() : picker->primaryButton();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 2000));
        // The Enter key stands on the keypad and carries the keypad modifier, while Return does
        // not. The key is sent with the modifier a real keyboard would give.
        QTest::keyClick(button, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));
        EXPECT_EQ(closedAs, c.onCancel ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_EQ(session().rules.rules.size(), c.rulesAfter);
        // A sheet left open by a failed check is closed here, so that it does not disturb the next
        // round.
        if (picker)
            picker->reject();
    }

    // A genre chip is a box to tick: Space picks it, and Return on it adds the picked genre as the
    // default button does, where it used to flip the chip off and leave "Add filter" disabled.
    model->setGenres({BrowseTagSummary{u"Jazz"_qs, 3, 1}, BrowseTagSummary{u"Soul"_qs, 2, 2}});
    composer->presentFilterPicker({Category::genre, std::nullopt});
    QPointer<SmartPlaylistFilterPickerView> picker = composer->filterPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    picker->activateWindow();
    QAbstractButton* jazz = nullptr;
    for (QAbstractButton* chip : picker->findChildren<QAbstractButton*>(u"SmartPlaylistGenreChip"_qs))
        if (chip->text() == u"Jazz")
            jazz = chip;
    ASSERT_NE(jazz, nullptr);
    jazz->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jazz->hasFocus(); }, 2000));
    // Space ticks the chip, and that in turn switches "Add filter" on. Return afterwards must
    // leave the tick alone, or no genre would be left to add.
    QTest::keyClick(jazz, Qt::Key_Space);
    ASSERT_TRUE(jazz->isChecked());
    ASSERT_TRUE(picker->primaryButton()->isEnabled());
    QTest::keyClick(jazz, Qt::Key_Return);
    EXPECT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));
    // Two rules come from the loop above and Jazz is the third.
    ASSERT_EQ(session().rules.rules.size(), 3);
    EXPECT_TRUE(session().rules.rules.last().value.stringValue().contains(u"Jazz"_qs))
        << session().rules.rules.last().value.stringValue().toStdString();
    if (picker)
        picker->reject();
}

// Mood and tempo are one of many: their cards read as options with the chosen one checked, are one
// Tab stop that the arrows walk and choose, and Return on the chosen card adds the filter, where it
// picked again (Mood) or picked and stayed (Tempo) with the sheet left open.
TEST_F(ComposerTest, ReturnOnAChosenMoodOrTempoCardAddsTheFilter)
{
    FocusedButtonReturnKey::install(); // as the main window does for the process
    showRouter();
    model->openSmartPlaylistComposer(u"Keys"_qs, std::nullopt, true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    for (const Category category : {Category::mood, Category::tempo}) {
        SCOPED_TRACE(category == Category::mood ? "mood" : "tempo");
        // The rules add up over both categories, so each round compares with the number it started
        // from.
        const qsizetype before = session().rules.rules.size();
        composer->presentFilterPicker({category, std::nullopt});
        QPointer<SmartPlaylistFilterPickerView> picker = composer->filterPicker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        picker->activateWindow();
        const QList<QAbstractButton*> cards = picker->findChildren<QAbstractButton*>(u"SmartPlaylistChoiceCard"_qs);
        ASSERT_GE(cards.size(), 3);
        cards[0]->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cards[0]->hasFocus(); }, 2000));
        // Space chooses the first card. Right then moves the focus and the choice together, so the
        // card to check is whichever one has the focus afterwards.
        QTest::keyClick(cards[0], Qt::Key_Space);
        QTest::keyClick(cards[0], Qt::Key_Right);
        QAbstractButton* chosen = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        ASSERT_TRUE(chosen && chosen != cards[0] && cards.contains(chosen));
        int checked = 0;
        for (QAbstractButton* card : cards) {
            // Reads the card as a screen reader would: a radio button, checked when it is the
            // chosen one. The same loop checks that this card alone accepts Tab, so Tab enters the
            // group once and the arrows do the rest.
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(card);
            EXPECT_EQ(reader->role(), QAccessible::RadioButton) << qPrintable(card->accessibleName());
            EXPECT_EQ(reader->state().checked, card == chosen) << qPrintable(card->accessibleName());
            checked += card->isChecked() ? 1 : 0;
            EXPECT_EQ((card->focusPolicy() & Qt::TabFocus) == Qt::TabFocus, card == chosen) << qPrintable(card->accessibleName());
        }
        EXPECT_EQ(checked, 1);
        // Copied now, because Return closes the sheet and its cards go with it.
        const QString name = chosen->accessibleName();
        QTest::keyClick(chosen, Qt::Key_Return);
        EXPECT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));
        ASSERT_EQ(session().rules.rules.size(), before + 1);
        // The rule is compared through its readable summary, so the check holds for moods and
        // tempos alike. Case is ignored, since a sentence may write the option's name in small
        // letters.
        const QString added = SmartPlaylistRuleSummaryFormatter::summary(session().rules.rules.last());
        EXPECT_TRUE(added.contains(name, Qt::CaseInsensitive)) << qPrintable(added) << " for " << qPrintable(name);
        if (picker)
            picker->reject();
    }
}

// A rule the sheet adds takes the focus (it used to land on the nameless "No matching tracks" area);
// Tab walks the rules' buttons in the order they stand, above "Add filter", and each button names
// its rule.
TEST_F(ComposerTest, ANewRuleTakesTheFocusAndTabWalksTheRulesAboveAddFilter)
{
    FocusedButtonReturnKey::install();
    showRouter();
    model->setGenres({});
    model->openSmartPlaylistComposer(u"Keys"_qs, std::nullopt, true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    // Keyboard focus exists in the active window alone. Without this wait focusWidget could return
    // nothing and the checks below would fail for no fault of the page.
    router->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(router.get()));
    auto* summary = composer->findChild<SmartPlaylistEditableRulesSummary*>();
    ASSERT_TRUE(summary);
    for (const QString& genre : {u"Ambient"_qs, u"Dub"_qs, u"Soul"_qs}) {
        composer->presentFilterPicker({Category::genre, std::nullopt});
        QPointer<SmartPlaylistFilterPickerView> picker = composer->filterPicker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        picker->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
        picker->textField()->setText(genre);
        // Return in the text field presses the sheet's default button, so the whole round is done
        // from the keyboard and no click can move the focus.
        QTest::keyClick(picker->textField(), Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return composer->filterPicker() == nullptr; }));
        router->activateWindow(); // the window manager's part as the sheet closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(router.get()));
        // The summary builds its rows after the rules change. Once the numbers agree, the last row
        // belongs to the rule just added.
        ASSERT_TRUE(settle([&] { return summary->rows().size() == session().rules.rules.size(); }));
        auto* edit = summary->rows().last()->findChild<QToolButton*>(u"ActiveFilterEdit"_qs);
        ASSERT_TRUE(edit);
        EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == edit; }))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
    // Edit and Delete for each of three rules, then "Add filter": seven names in the order they
    // are drawn, which Tab has to follow.
    QStringList expected;
    for (QWidget* row : summary->rows())
        for (const QString& name : {u"ActiveFilterEdit"_qs, u"ActiveFilterDelete"_qs})
            expected.append(row->findChild<QToolButton*>(name)->accessibleName());
    expected.append(u"Add filter"_qs);
    // Each genre must appear in exactly two names, its Edit and its Delete. Buttons called just
    // "Edit" could not be told apart by ear.
    for (const QString& genre : {u"Ambient"_qs, u"Dub"_qs, u"Soul"_qs})
        EXPECT_EQ(expected.filter(genre).size(), 2) << qPrintable(expected.join(u" | "_qs));
    summary->rows().first()->findChild<QToolButton*>(u"ActiveFilterEdit"_qs)->setFocus(Qt::TabFocusReason);
    QStringList walked;
    // The name is noted before Tab is sent, so the walk starts with the first Edit button and ends
    // with "Add filter". The Tab after the last name goes on to a control that is not checked.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(focus);
        walked.append(reader ? reader->text(QAccessible::Name) : QString());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(walked, expected);
}

// A rule of another text operator reads as itself on its card and keeps it when saved unchanged:
// "does not contain" never turns into "contains".
TEST_F(ComposerTest, ARuleThatDoesNotContainATextStaysSoWhenItsFilterIsSavedUnchanged)
{
    showRouter();
    model->setGenres({});
    const SmartPlaylistRule notFill = composerRule(Field::artist, Op::notContains, Value::string(u"Fill"_qs));
    model->openSmartPlaylistComposer(u"Not Fill"_qs, rulesOf({notFill}), true, std::nullopt);
    SmartPlaylistComposerView* composer = page();
    ASSERT_NE(composer, nullptr);
    const QList<QLabel*> cards = composer->findChildren<QLabel*>(u"ActiveFilterSummary"_qs);
    ASSERT_FALSE(cards.isEmpty());
    for (QLabel* line : cards)
        EXPECT_EQ(line->text(), u"Artist does not contain \u201CFill\u201D"_qs);

    composer->presentFilterPicker({std::nullopt, notFill});
    SmartPlaylistFilterPickerView* picker = composer->filterPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->step(), Category::artist);
    ASSERT_NE(picker->textField(), nullptr);
    // The field shows the bare text of the rule. The operator is not part of it, so the picker has
    // to carry "does not contain" through to the save by itself.
    EXPECT_EQ(picker->textField()->text(), u"Fill"_qs);
    QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
    ASSERT_EQ(session().rules.rules.size(), 1);
    EXPECT_EQ(session().rules.rules.first(), notFill);
}

// A search rule stored with an operator a library search cannot run ("does not contain", from an
// older or hand-made file): the page's chip and the editor's card say the same rule, and neither the
// page, the preview nor a save runs it as "contains"; the user reads why.
TEST_F(ComposerTest, ASearchRuleThatDoesNotContainIsSaidAsItIsAndRefusedEverywhere)
{
    // Two songs hold the text, so a search wrongly run as "contains" would list or count 2. The
    // checks on the empty page and on the playlist's count rest on that number.
    seedTrack(u"Fill One"_qs, u"Fill"_qs);
    seedTrack(u"Fill Two"_qs, u"Fill"_qs);
    ASSERT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE title LIKE '%fill%';"_qs), u"2"_qs);
    // Written straight into the table, as a stored file would bring it, so none of the app's own
    // checks see the rule before the playlist is opened.
    sqlite(u"INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES ('Not Fill',"
           " '2026-01-01 00:00:00', 9, 'smart', '{\"version\":1,\"match\":\"all\",\"rules\":[{\"id\":"
           "\"6B1C1A52-0C1E-4E4B-9D4A-3F1D2E5A7B31\",\"field\":\"search\",\"op\":\"not_contains\",\"value\":"
           "{\"string\":{\"_0\":\"fill\"}}}],\"sort\":{\"field\":\"title\",\"ascending\":true}}', 1);"_qs);
    const QString storedRules = sqlite(u"SELECT rules_json FROM playlists WHERE name = 'Not Fill';"_qs);
    const QString said = u"Search does not contain \u201Cfill\u201D"_qs;
    const QString why = u"A Search filter can only find songs that contain its words. Edit the filter to use \u201Ccontains\u201D."_qs;
    (void)model->reloadPlaylistsInBackground();
    std::optional<Playlist> stored;
    // The model does not know of a row added behind its back. It has been asked to reload, and the
    // playlist is picked by name once it appears in the list.
    ASSERT_TRUE(settle([&] {
        for (const Playlist& playlist : model->playlists())
            if (playlist.name == u"Not Fill"_qs)
                stored = playlist;
        return stored.has_value();
    }));
    showRouter();
    model->drillToPlaylist(*stored);
    auto* playlistPage = qobject_cast<PlaylistDetailView*>(router->drillPage());
    ASSERT_NE(playlistPage, nullptr);
    ASSERT_TRUE(settle([&] { return model->lastError() == why; })) << qPrintable(model->lastError().value_or(u"no error"_qs));
    QStringList chips;
    for (QWidget* chip : playlistPage->findChildren<QWidget*>(u"SmartPlaylistRuleChip"_qs))
        chips.append(chip->accessibleName());
    EXPECT_EQ(chips, QStringList{said});
    EXPECT_TRUE(model->playlistEntries().isEmpty()) << "the page lists the songs that contain the text";
    EXPECT_NE(model->playlistTrackCountsById().value(stored->id), 2);

    // Cleared, so that the sentence found after the composer opens was set by the composer's own
    // preview and is not the one left by the playlist page.
    model->setLastError(std::nullopt);
    playlistPage->editRulesAction()->trigger();
    ASSERT_TRUE(settle([&] { return page() != nullptr; }));
    const QList<QLabel*> cards = page()->findChildren<QLabel*>(u"ActiveFilterSummary"_qs);
    ASSERT_FALSE(cards.isEmpty());
    for (QLabel* line : cards)
        EXPECT_EQ(line->text(), said);
    EXPECT_TRUE(previewTitles().isEmpty());
    EXPECT_EQ(model->lastError(), why);
    EXPECT_FALSE(model->commitSmartPlaylistComposer());
    // The refused save must leave the row as it was, compared as text: the operator is neither
    // corrected nor turned into another.
    EXPECT_EQ(sqlite(u"SELECT rules_json FROM playlists WHERE name = 'Not Fill';"_qs), storedRules);
}

// Artist and album rules typed in Greek capitals that end on a sigma ("ΜΟΥΣ") find the names that
// hold it in the middle of a word ("Μουσική"), and capitals without the tonos find the name that has
// it ("ΣΙΣ" finds "Σίσυφος"), in the preview and the saved playlist, as sqlite3 counts.
TEST_F(ComposerTest, GreekCapitalsEndingOnSigmaFindTheNamesThatHoldIt)
{
    model->db()->dbWriter->write([&](Connection& db) {
        const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        // Three tracks have the names in ordinary writing with the tonos, and two have them in
        // capitals without it. Each rule below has to find both groups, 5 tracks; finding one
        // alone would give 3 or 2.
        const QList<std::tuple<QString, QString, int>> names{{u"\u03A3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2"_qs, u"\u039C\u03BF\u03C5\u03C3\u03B9\u03BA\u03AE"_qs, 3},
                                                               {u"\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3"_qs, u"\u039C\u039F\u03A5\u03A3\u0399\u039A\u0397 \u03A4\u039F\u03A5 \u039A\u039F\u03A3\u039C\u039F\u03A5"_qs, 2}};
        int n = 0;
        for (const auto& [artist, album, count] : names)
            for (int i = 0; i < count; ++i) {
                TrackRecord track;
                // n runs on over both groups, so no two tracks share a path.
                track.path = u"/m/Greek/%1.mp3"_qs.arg(n++);
                track.title = u"Greek %1"_qs.arg(n);
                track.artist = artist;
                track.album = album;
                track.durationSeconds = 60;
                track.libraryFolderId = folder;
                track.insert(db);
            }
    });
    // ΣΙΣΥΦΟΣ and ΜΟΥΣΙΚΗ…: sqlite3 counts the rows by their stored names.
    const auto count = [&](const QString& where) { return sqlite(u"SELECT COUNT(*) FROM tracks WHERE "_qs + where + u';').toLongLong(); };
    const QString sisyphus = u"artist IN ('\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3', '\u03A3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2')"_qs;
    // Greek has two small sigmas, one for the end of a word and one for elsewhere. A typed "ΜΟΥΣ"
    // ends on a sigma that stands in the middle of the name sought, so the two must count as the
    // same letter. The last case turns the search round: it must leave out all five and keep the
    // rest.
    const struct {
        const char* name;
        SmartPlaylistRule rule;
        qint64 expected;
    } cases[] = {
        {"album contains capitals", composerRule(Field::album, Op::contains, Value::string(u"\u039C\u039F\u03A5\u03A3"_qs)), count(u"album LIKE '\u039C%'"_qs)},
        {"album contains small letters", composerRule(Field::album, Op::contains, Value::string(u"\u03BC\u03BF\u03C5\u03C3"_qs)), count(u"album LIKE '\u039C%'"_qs)},
        {"artist contains capitals", composerRule(Field::artist, Op::contains, Value::string(u"\u03A3\u0399\u03A3"_qs)), count(sisyphus)},
        {"artist does not contain capitals", composerRule(Field::artist, Op::notContains, Value::string(u"\u03A3\u0399\u03A3"_qs)),
         count(u"NOT "_qs + sisyphus)},
    };
    showRouter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong condition in the SQL would give 0, and an empty preview would then agree with
        // it.
        ASSERT_GT(c.expected, 0);
        model->openSmartPlaylistComposer(QString::fromUtf8(c.name), std::nullopt, true, std::nullopt);
        ASSERT_NE(page(), nullptr);
        page()->appendRule(c.rule);
        EXPECT_EQ(previewTitles().size(), c.expected);
        const std::optional<Playlist> saved = model->commitSmartPlaylistComposer();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(settle([&] { return model->playlistTrackCountsById().value(saved->id) == c.expected; }))
            << model->playlistTrackCountsById().value(saved->id) << " against sqlite3's " << c.expected;
    }
}

// A rating or play-count rule no card says, opened from the playlist's Edit Rules and saved unchanged
// from its card's Edit, is the stored rule still: the same card, and sqlite3's count before and after.
TEST_F(ComposerTest, ARatingOrPlayCountRuleNoCardSaysIsStoredUnchangedWhenSavedFromItsCard)
{
    model->db()->dbWriter->write([&](Connection& db) {
        const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        for (int n = 0; n < 40; ++n) {
            TrackRecord track;
            track.path = u"/m/Rated/%1.mp3"_qs.arg(n);
            track.title = u"Rated %1"_qs.arg(n);
            track.artist = u"Band"_qs;
            track.album = u"Rated"_qs;
            // Ratings 1 to 5 come eight times each in 40 tracks, so "at most 2" finds 16 of them.
            // Play counts run from 0 to 6, and "less than 3" finds 18.
            track.rating = n % 5 + 1;
            track.playCount = n % 7;
            track.durationSeconds = 60;
            track.libraryFolderId = folder;
            track.insert(db);
        }
    });
    struct Case {
        QString name;
        SmartPlaylistRule rule;
        // Written by hand for sqlite3. The play-count condition takes a missing count as 0, so
        // tracks without one are counted as never played.
        QString where;
        QString card;
        QString stored; // field, operator and value as the row holds them
    };
    const QList<Case> cases{
        {u"Low Rated"_qs, composerRule(Field::rating, Op::lte, Value::integer(2)), u"rating <= 2"_qs, u"Rating is at most 2"_qs,
         u"rating lte 2"_qs},
        {u"Seldom"_qs, composerRule(Field::playCount, Op::lt, Value::integer(3)), u"COALESCE(play_count, 0) < 3"_qs,
         u"Play count is less than 3"_qs, u"play_count lt 3"_qs},
    };
    showRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const qint64 expected = sqlite(u"SELECT COUNT(*) FROM tracks WHERE "_qs + c.where + u';').toLongLong();
        ASSERT_GT(expected, 0);
        model->openSmartPlaylistComposer(c.name, std::nullopt, true, std::nullopt);
        ASSERT_NE(page(), nullptr);
        page()->appendRule(c.rule);
        const std::optional<Playlist> saved = model->commitSmartPlaylistComposer();
        ASSERT_TRUE(saved);
        // Waits for the first count, so that the same number after the second save can be read as
        // unchanged.
        ASSERT_TRUE(settle([&] { return model->playlistTrackCountsById().value(saved->id) == expected; }));

        model->drillToPlaylist(*saved);
        auto* playlistPage = qobject_cast<PlaylistDetailView*>(router->drillPage());
        ASSERT_NE(playlistPage, nullptr);
        playlistPage->editRulesAction()->trigger();
        ASSERT_TRUE(settle([&] { return page() != nullptr; }));
        SmartPlaylistComposerView* composer = page();
        const QList<QLabel*> lines = composer->findChildren<QLabel*>(u"ActiveFilterSummary"_qs);
        ASSERT_FALSE(lines.isEmpty());
        for (QLabel* line : lines)
            EXPECT_EQ(line->text(), c.card);
        // The page may hold more than one button of this name. The one wanted is shown and
        // enabled, as a user could press it.
        QToolButton* edit = nullptr;
        for (QToolButton* button : composer->findChildren<QToolButton*>(u"ActiveFilterEdit"_qs))
            if (button->isVisibleTo(composer) && button->isEnabled())
                edit = button;
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        SmartPlaylistFilterPickerView* picker = composer->filterPicker();
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->keptRuleLine(), nullptr);
        // The line in the sheet must name the rule in the same words as its card, since no option
        // is marked to show what is being edited.
        EXPECT_TRUE(picker->keptRuleLine()->text().contains(c.card));
        for (QAbstractButton* card : picker->cards())
            EXPECT_FALSE(static_cast<SmartPlaylistSelectableCard*>(card)->isSelected());
        // Pressed with nothing chosen. The rule must come back equal to the one put in, not as the
        // "at least" form that the picker's own rating choices make.
        QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
        ASSERT_EQ(session().rules.rules.size(), 1);
        EXPECT_EQ(session().rules.rules.first(), c.rule);
        EXPECT_EQ(previewTitles().size(), expected);
        for (QLabel* line : page()->findChildren<QLabel*>(u"ActiveFilterSummary"_qs))
            EXPECT_EQ(line->text(), c.card);

        ASSERT_TRUE(model->commitSmartPlaylistComposer());
        // Built from the JSON in the row, for example "rating lte 2". It shows the operator in its
        // stored spelling, so a rule that only reads the same on its card would not pass.
        EXPECT_EQ(sqlite(u"SELECT json_extract(rules_json, '$.rules[0].field') || ' ' || json_extract(rules_json, '$.rules[0].op')"
                         " || ' ' || json_extract(rules_json, '$.rules[0].value.int._0') FROM playlists WHERE name = '"_qs
                         + c.name + u"';"_qs),
                  c.stored);
        EXPECT_TRUE(settle([&] { return model->playlistTrackCountsById().value(saved->id) == expected; }))
            << model->playlistTrackCountsById().value(saved->id) << " against sqlite3's " << expected;
    }
}

TEST_F(ComposerTest, TheTopGenresAreTheEighteenWithMostTracksTiesInTheModelsOrder)
{
    // G0 to G3 have 5 tracks each and G4 to G19 have 14 to 29. Those sixteen fill the first places
    // with G19 on top, and the last two go to G0 and G1 out of the four that tie. A sort that did
    // not keep equal items in order could pick others.
    QList<BrowseTagSummary> genres;
    for (int i = 0; i < 20; ++i) {
        BrowseTagSummary genre;
        genre.name = u"G%1"_qs.arg(i);
        genre.trackCount = i < 4 ? 5 : 10 + i;
        genres.append(genre);
    }
    const QStringList top = SmartPlaylistComposerFacts::topGenreNames(genres);
    ASSERT_EQ(top.size(), 18);
    EXPECT_EQ(top.first(), u"G19"_qs);
    EXPECT_EQ(top.mid(16), (QStringList{u"G0"_qs, u"G1"_qs})) << "equal counts keep their order";
}

TEST_F(ComposerTest, SongsSaveAndEditRulesOnAPlaylistPageOpenTheComposer)
{
    // The Songs surface the window builds: its filter saved under the name given.
    std::unique_ptr<QWidget> songsWidget(SongsListView::make(environment.get()));
    // The maker returns a plain widget, so the cast also proves that the window gets this kind of
    // Songs page. The unique_ptr owns it; songs only points into it.
    auto* songs = qobject_cast<SongsListView*>(songsWidget.get());
    ASSERT_NE(songs, nullptr);
    EXPECT_TRUE(songs->saveSmartPlaylistButton().isEnabled());
    model->navigation.setSection(Section::songs);
    model->scheduleSongsFilterUpdate(u"Rock"_qs);
    // The filter is applied after a delay that runs on the test's scheduler. Moving that forward
    // lets it happen at once, and the query must be in place before it is saved as a rule.
    scheduler.advance(1);
    ASSERT_EQ(model->songsBrowse.filterQuery(), u"Rock"_qs);
    ASSERT_TRUE(songs->continueSaveAsSmartPlaylist(u" Saved "_qs));
    ASSERT_TRUE(model->smartPlaylistComposer());
    EXPECT_EQ(session().name, u"Saved"_qs);
    EXPECT_TRUE(session().isLive);
    ASSERT_EQ(session().rules.rules.size(), 1);
    // The typed filter becomes one search rule, and the given name is trimmed from " Saved " to
    // "Saved".
    EXPECT_EQ(session().rules.rules.first().field, Field::search);
    // Saving from Songs moves to the Playlists section as well as opening the composer, so the
    // section and the route are both checked.
    EXPECT_EQ(model->navigation.section(), Section::playlists);
    ASSERT_TRUE(model->navigation.drill());
    EXPECT_TRUE(model->navigation.drill()->as<LibraryNavigation::DrillRoute::SmartPlaylistComposer>());
    // Ends the first session without saving, so the second half starts with none open. No page was
    // needed up to here, and the router is shown just after.
    model->cancelSmartPlaylistComposer();

    showRouter();
    const SmartPlaylistRules rules = rulesOf({genreRule(u"Rock"_qs)});
    // Made as a snapshot, so the false flag found in the session further down must have come from
    // the playlist; the session from Songs was live.
    const std::optional<Playlist> rocks = model->createSmartPlaylist(u"Rocks"_qs, rules, false);
    ASSERT_TRUE(rocks);
    model->drillToPlaylist(*rocks);
    auto* playlistPage = qobject_cast<PlaylistDetailView*>(router->drillPage());
    ASSERT_NE(playlistPage, nullptr);
    ASSERT_TRUE(playlistPage->rulesSummary());
    playlistPage->editRulesAction()->trigger();
    ASSERT_TRUE(settle([&] { return page() != nullptr; }));
    // Edit Rules must open this playlist for editing, with its id and its own rules. A create
    // session would look much the same but would save a second playlist, and its button would say
    // "Create" and not "Save".
    EXPECT_EQ(session().mode, SmartPlaylistComposerSession::Mode::edit(rocks->id));
    EXPECT_EQ(session().rules, rules);
    EXPECT_FALSE(session().isLive);
    EXPECT_EQ(page()->primaryButton()->text(), u"Save"_qs);
}
