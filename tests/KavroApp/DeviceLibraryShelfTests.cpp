// A paired device's shelf: the rules of its rows, order, album rows, warning and texts; the cap as
// stored (read back with sqlite3); and the live shelf, sidebar rows and pairing sheet over a real
// library on a manual clock: switching devices, selection clicks, drops and forgetting.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Devices/DeviceLibraryShelfContent.h"
#include "KavroApp/Devices/DeviceLibraryShelfInfoPanel.h"
#include "KavroApp/Devices/DeviceLibraryShelfWidgets.h"
#include "KavroApp/Devices/DeviceLibraryShelfView.h"
#include "KavroApp/Devices/DeviceLibraryStorageCard.h"
#include "KavroApp/Devices/HomeDevicePairingQRSheet.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/KavroLibrarySyncSettingsPane.h"
#include "KavroApp/Shell/RootModelSources.h"
#include "KavroApp/Support/PairingQRCodeView.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/SecretStore.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/PixelReads.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// Disc and number stay empty unless a test passes them, so a track with no disc differs from one
// on disc 1 until a sort treats the two alike.
Track trackOf(qint64 id, QString title, QString artist, QString album, std::optional<int> disc = {}, std::optional<int> number = {})
{
    Track track;
    track.id = id;
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.album = std::move(album);
    track.discNumber = disc;
    track.trackNumber = number;
    return track;
}

// Keeps the order of the input, so comparing the result with a list of titles checks the sort as
// well as the contents.
QStringList titlesOf(const QList<Track>& tracks)
{
    QStringList titles;
    for (const Track& track : tracks)
        titles << track.title;
    return titles;
}

TEST(DeviceLibraryShelfRules, RowsOrderAlbumRowsAndTheWarning)
{
    // Rows: a track the library no longer has shows by its id; playlists count their tracks.
    DeviceLibraryAssignment gone{1, u"phone"_qs, DeviceLibraryAssignmentKind::track};
    // The lookup gets no track and no playlists, so the row can draw on nothing but the assignment
    // itself: a generic title, and the id 42 as the subtitle.
    gone.trackId = 42;
    const auto missing = LibraryModel::shelfItem(gone, nullptr, {});
    EXPECT_EQ(missing.title, u"Track"_qs);
    EXPECT_EQ(missing.subtitle, u"id 42"_qs);
    Playlist road;
    road.id = 9;
    road.name = u"Road"_qs;
    DeviceLibraryAssignment one{2, u"phone"_qs, DeviceLibraryAssignmentKind::playlist};
    one.playlistId = 9;
    // One id in the list gives the singular "1 track". The assignment below leaves its list unset,
    // which counts as 0 and takes the plural.
    one.playlistTrackIds = QList<qint64>{5};
    DeviceLibraryAssignment none{3, u"phone"_qs, DeviceLibraryAssignmentKind::playlist};
    // Playlist 10 is not in the list handed to shelfItem, which holds playlist 9 alone, so the
    // title falls back to the generic word while the count still works.
    none.playlistId = 10;
    EXPECT_EQ(LibraryModel::shelfItem(one, nullptr, {road}).title, u"Road"_qs);
    EXPECT_EQ(LibraryModel::shelfItem(one, nullptr, {road}).subtitle, u"Playlist \u00b7 1 track"_qs);
    EXPECT_EQ(LibraryModel::shelfItem(none, nullptr, {road}).title, u"Playlist"_qs) << "a playlist gone by name";
    EXPECT_EQ(LibraryModel::shelfItem(none, nullptr, {road}).subtitle, u"Playlist \u00b7 0 tracks"_qs);
    DeviceLibraryAssignment album{4, u"phone"_qs, DeviceLibraryAssignmentKind::album};
    album.albumTitle = u"North"_qs;
    album.albumArtist = u"Aalto"_qs;
    // An album row names its artist and gives no track count, unlike the playlist rows above.
    EXPECT_EQ(LibraryModel::shelfItem(album, nullptr, {}).subtitle, u"Album \u00b7 Aalto"_qs);

    // Order: artist, album (case-insensitive), disc (none is 1), number (none last), title.
    QList<Track> tracks{trackOf(1, u"z"_qs, u"b"_qs, u"x"_qs),           trackOf(2, u"late"_qs, u"a"_qs, u"Y"_qs, 2, 1),
                        trackOf(3, u"unnumbered"_qs, u"a"_qs, u"y"_qs), trackOf(4, u"first"_qs, u"a"_qs, u"y"_qs, std::nullopt, 1),
                        trackOf(5, u"second"_qs, u"A"_qs, u"y"_qs, 1, 2), trackOf(6, u"early"_qs, u"a"_qs, u"w"_qs, 3, 9)};
    // A hash has no order of its own, so whatever order comes out of sortedDeviceLibraryTracks
    // must come from its sort and not from the order of insertion.
    QHash<qint64, Track> byId;
    for (const Track& track : std::as_const(tracks))
        byId.insert(track.id, track);
    // Traced: "early" leads because album w precedes y. Within y the missing discs count as 1, so
    // "first" (1), "second" (2) and "unnumbered" (no number) come before "late" on disc 2. Artist
    // b puts "z" last. The artist "A" and the album "Y" would break this order if case counted.
    std::stable_sort(tracks.begin(), tracks.end(), &LibraryModel::deviceLibraryTrackSort);
    const QStringList order{u"early"_qs, u"first"_qs, u"second"_qs, u"unnumbered"_qs, u"late"_qs, u"z"_qs};
    EXPECT_EQ(titlesOf(tracks), order);
    EXPECT_EQ(titlesOf(LibraryModel::sortedDeviceLibraryTracks(byId)), order) << "the refresh's keyed sort agrees";

    // Album rows are split by each track's own artist, titled in order.
    const QList<AlbumSummary> albums = LibraryModel::deviceLibraryAlbums(
        {trackOf(1, u"a"_qs, u"Solo"_qs, u"Split"_qs), trackOf(2, u"b"_qs, u"Guest"_qs, u"Split"_qs),
         trackOf(3, u"c"_qs, u"Solo"_qs, u"Split"_qs), trackOf(4, u"d"_qs, u"Solo"_qs, u"Another"_qs)});
    ASSERT_EQ(albums.size(), 3);
    EXPECT_EQ(albums[0].album, u"Another"_qs);
    EXPECT_EQ(albums[1].artist, u"Solo"_qs);
    EXPECT_EQ(albums[1].trackCount, 2);
    EXPECT_EQ(albums[2].artist, u"Guest"_qs);

    // The warning: none at the cap, one a byte over it.
    DeviceLibraryStorageStatus status;
    // The comparison is on bytes, not on the rounded text: 5,000,000,000 against the same cap
    // gives no warning, while a cap of 4,999,999,999 does, even though both figures then print as
    // "5 GB".
    status.assignedBytes = 5'000'000'000;
    status.effectiveMaxBytes = 5'000'000'000;
    EXPECT_EQ(LibraryModel::storageWarning(status), std::nullopt);
    status.effectiveMaxBytes = 4'999'999'999;
    EXPECT_EQ(LibraryModel::storageWarning(status),
              u"Assigned size (5 GB) exceeds this device\u2019s storage limit (5 GB). Sync will stop when the limit is reached."_qs);
    status.effectiveMaxBytes.reset();
    EXPECT_EQ(LibraryModel::storageWarning(status), std::nullopt) << "no cap, no warning";
}

TEST(DeviceLibraryShelfRules, DurationsReviewLinesCardAndCap)
{
    // Seconds are rounded before they are split: 59.5 becomes 60 and so 1:00, while 59.4 stays
    // 0:59. Minutes are not carried into hours, so 3725 is 62 minutes and 5 seconds. Negative
    // input shows as zero, and a value that is not a number shows dashes.
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{59.5, "1:00"}, {3725, "62:05"}, {0, "0:00"}, {-4, "0:00"}, {59.4, "0:59"}, {std::nan(""), "\u2013:\u2013\u2013"}};
    for (const auto& d : durations)
        EXPECT_EQ(DeviceLibraryTrackRow::formatDuration(d.seconds), QString::fromUtf8(d.text)) << d.seconds;

    Playlist road;
    road.id = 3;
    road.name = u"Road"_qs;
    // The label counts the differences between the two lists. Ids 1, 2 and 3 are in the first
    // alone, giving +3; 9 is in the second alone, giving −1; 4 is in both and is not counted.
    EXPECT_EQ(DeviceLibraryShelfInfoPanel::playlistDiffLabel(DeviceLibraryPlaylistDiff(3, {1, 2, 3, 4}, {4, 9}), {road}),
              u"Road \u00b7 +3 \u00b7 \u22121"_qs);
    // Playlist 8 is not in the list, so the generic name stands in, and a side with nothing to
    // count is left out instead of being shown as zero.
    EXPECT_EQ(DeviceLibraryShelfInfoPanel::playlistDiffLabel(DeviceLibraryPlaylistDiff(8, {1}, {}), {road}), u"Playlist \u00b7 +1"_qs);

    // Over 90 % of the cap the bar turns orange; 90 exactly keeps the accent.
    DeviceLibraryStorageCardValues values;
    // 9,000 of 10,000 is exactly 90 %, and 9,001 is the first whole byte count over it, so the
    // pair pins the comparison as strictly greater.
    values.effectiveMaxBytes = 10'000;
    values.assignedBytes = 9'000;
    EXPECT_FALSE(values.isNearCap());
    values.assignedBytes = 9'001;
    EXPECT_TRUE(values.isNearCap());
    // 31.97 rounds to 32.0 at one decimal and drops the zero, while 12.5 keeps its decimal.
    EXPECT_EQ(DeviceLibraryStorageCard::formatLimitGB(31.97), u"32"_qs);
    EXPECT_EQ(DeviceLibraryStorageCard::formatLimitGB(12.5), u"12.5"_qs);
    EXPECT_EQ(DeviceLibraryStorageCard::limitText(32), u"32 GB limit"_qs);
    // Limits are passed in gigabytes of 10⁹ bytes and shown in the unit that fits: 0.000335 GB is
    // 335,000 bytes and so 335 KB, and 0.5 GB is 500 MB.
    EXPECT_EQ(DeviceLibraryStorageCard::limitText(335e3 / 1e9), u"335 KB limit"_qs);
    EXPECT_EQ(DeviceLibraryStorageCard::limitText(0.5), u"500 MB limit"_qs);

    // "Apply" only while the field holds a number.
    std::optional<double> asked;
    int calls = 0;
    DeviceLibraryStorageCard card([&](std::optional<double> gigabytes) {
        asked = gigabytes;
        ++calls;
    });
    card.openCustomLimit();
    EXPECT_EQ(card.customLimitGB(), 32) << "no cap: 32 to start from";
    for (const QString& text : {QString(), u"abc"_qs, u" "_qs}) {
        card.customLimitField()->setText(text);
        EXPECT_FALSE(card.applyButton()->isEnabled()) << text.toStdString();
    }
    // The number is written in the default locale's own form. With a comma as the decimal sign, a
    // literal "1.5" might not be read as one and a half.
    card.customLimitField()->setText(QLocale().toString(1.5));
    ASSERT_TRUE(card.applyButton()->isEnabled());
    card.applyButton()->click();
    // One click must ask once, and with the typed value, not with the 32 the field started from.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(asked, 1.5);

    // Caps: finite, above zero, within 64 bits of bytes.
    EXPECT_EQ(LibraryModel::deviceLibraryCapBytes(1.5), 1'500'000'000);
    for (double refused : {0.0, -2.0, std::nan(""), double(INFINITY), 1e12})
        EXPECT_EQ(LibraryModel::deviceLibraryCapBytes(refused), std::nullopt) << refused;
}

// Walks one status through the label rules, changing a field or two at a time, so a label that
// changes between two steps can be traced to the fields just set.
TEST(DeviceLibraryShelfRules, LabelsTakeTheFirstRuleThatApplies)
{
    InMemorySettingsStore settings;
    // The standard store is set from the address of a local, so it must be taken back before that
    // local dies. The inner block destroys the model first, then the store is set to null, and the
    // local goes last.
    SettingsStore::setStandard(&settings);
    ManualScheduler scheduler;
    {
        LibraryModel model(scheduler);
        EXPECT_EQ(model.deviceLibraryLastSyncLabel(), u"Sync status unavailable"_qs);
        EXPECT_EQ(model.deviceLibrarySyncDetailLabel(), std::nullopt);

        DeviceLibraryShelfSyncStatus status;
        // A default status counts no resolved tracks. That is a known, empty shelf, which reads
        // differently from the "unavailable" of a model that was given no status at all.
        model.setDeviceLibrarySyncStatus(status);
        EXPECT_EQ(model.deviceLibraryLastSyncLabel(), u"Nothing assigned yet"_qs);
        EXPECT_EQ(model.deviceLibrarySyncDetailLabel(), std::nullopt);

        // Tracks are assigned but lastSyncAt is still empty, which is what makes the label speak
        // of a first sync.
        status.resolvedTrackCount = 3;
        model.setDeviceLibrarySyncStatus(status);
        EXPECT_EQ(model.deviceLibraryLastSyncLabel(), u"Waiting for first Sync on the phone"_qs);
        EXPECT_EQ(model.deviceLibrarySyncDetailLabel(),
                  u"On the phone: Settings \u2192 Sync \u2192 Sync Now (or wait for automatic Sync on Wi\u2011Fi)."_qs);
        status.hasPlaylistReview = true;
        model.setDeviceLibrarySyncStatus(status);
        EXPECT_EQ(model.deviceLibrarySyncDetailLabel(),
                  u"Resolve playlist changes before the phone\u2019s library matches this computer\u2019s membership."_qs)
            << "the review wins over the first sync";

        status.lastSyncAt = scheduler.clock().now().addSecs(-120);
        model.setDeviceLibrarySyncStatus(status);
        // The time is held in two places, the status and the shelf's own value. Both are set here,
        // and below the shelf's own is cleared while the status keeps its time.
        model.setDeviceLibraryLastSyncAt(status.lastSyncAt);
        // The text between the two ends depends on how the time is formatted, so the test checks
        // the ends alone.
        EXPECT_TRUE(model.deviceLibraryLastSyncLabel().startsWith(u"Last synced "_qs));
        EXPECT_TRUE(model.deviceLibraryLastSyncLabel().endsWith(u" \u00b7 playlist review pending"_qs));
        status.hasPlaylistReview = false;
        model.setDeviceLibrarySyncStatus(status);
        model.setDeviceLibraryLastSyncAt(std::nullopt);
        // The status still says that the phone synced two minutes ago, so the label drops the word
        // "first"; with no time of the shelf's own it has none to print.
        EXPECT_EQ(model.deviceLibraryLastSyncLabel(), u"Waiting for Sync on the phone"_qs) << "the shelf's own last sync";
        EXPECT_EQ(model.deviceLibrarySyncDetailLabel(), u"Assigned tracks have not reached the phone yet."_qs);

        // The sidebar's texts come from the cache of each device's summary.
        MusicIndexPairedDevice device;
        device.deviceId = u"pad"_qs;
        device.platform = u"IPAD"_qs;
        // Noon UTC falls on the same calendar day in time zones from twelve hours behind to just
        // under twelve ahead, so the expected text can name 1 May outright.
        device.pairedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        EXPECT_EQ(model.deviceLibrarySidebarSubtitle(device), std::nullopt) << "nothing cached yet";
        model.deviceLibrarySidebarStatusRefreshing.insert(u"pad"_qs); // no load: the cache is the test's
        const QString paired = u"Paired "_qs + QLocale().toString(QDate(2024, 5, 1), QLocale::ShortFormat);
        EXPECT_EQ(model.deviceLibrarySidebarHelp(device), u"iPad \u00b7 "_qs + paired + u" \u00b7 Drop albums, tracks, or playlists to assign"_qs);
        DeviceLibraryShelfSyncStatus three;
        three.resolvedTrackCount = 3;
        // A cache entry pairs the status with the clock reading at which it was taken. The manual
        // clock is not advanced in this test, so the entry gets no older between the checks.
        model.deviceLibrarySidebarStatusCache.insert(u"pad"_qs, {three, scheduler.clock().monotonicSeconds()});
        EXPECT_EQ(model.deviceLibrarySidebarSubtitle(device), u"3 tracks"_qs);
        EXPECT_EQ(model.deviceLibrarySidebarHelp(device), u"iPad \u00b7 "_qs + paired
                                                              + u" \u00b7 3 tracks \u00b7 awaiting Sync \u00b7 Drop albums, tracks, or playlists to assign"_qs);
        // Platform names in capitals turn into their usual spelling, IPAD above and IOS here,
        // while one that is not recognised, as below, is shown as it came.
        device.platform = u"IOS"_qs;
        EXPECT_TRUE(model.deviceLibrarySidebarHelp(device).startsWith(u"iPhone \u00b7 "_qs));
        device.platform = u"Tablet X"_qs;
        EXPECT_TRUE(model.deviceLibrarySidebarHelp(device).startsWith(u"Tablet X \u00b7 "_qs));
        model.deviceLibrarySidebarStatusCache.insert(u"pad"_qs, {DeviceLibraryShelfSyncStatus{}, scheduler.clock().monotonicSeconds()});
        EXPECT_EQ(model.deviceLibrarySidebarSubtitle(device), std::nullopt) << "0 tracks: no subtitle";
    }
    SettingsStore::setStandard(nullptr);
}

// ---- A real library, a hub with an in-memory keyring, the window's own widgets ----

class NoListener final : public HubListener {
public:
    // Does nothing, so ready is not emitted. A test that has to see the hub advertise needs
    // ReadyListener instead.
    void start() override {}
    void cancel() override {}
    // A fixed number for the hub to quote; no socket is open behind it.
    quint16 port() const override { return 4242; }
};

// Reports neither success nor failure, so no discovery error turns up in tests that are about
// something else.
class NoAdvertiser final : public HubAdvertiser {
public:
    void publish(const QString&, quint16) override {}
    void withdraw() override {}
};

// Ready at once; its announcement fails, as with no discovery service.
class ReadyListener final : public HubListener {
public:
    void start() override
    {
        // Queued, so ready arrives on a later turn of the event loop, after start() has returned
        // to its caller. A test has to run the loop to see it. Because this object is the context,
        // the call is dropped if the listener is destroyed first.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT ready(); }, Qt::QueuedConnection);
    }
    void cancel() override {}
    quint16 port() const override { return 4242; }
};
class FailingAdvertiser final : public HubAdvertiser {
public:
    void publish(const QString&, quint16) override
    {
        // Queued for the same reason as the listener's ready: the failure comes back after
        // publish() has returned, as an outside service's answer would, and needs the event loop
        // to run.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(u"Network discovery is off, so phones can\u2019t find this computer."_qs); },
                                  Qt::QueuedConnection);
    }
    void withdraw() override {}
};

// Builds a hub environment that touches no system keyring, no USB and no network. Each call makes
// its own secret store, but copies of one environment share it through the shared pointer.
KavroLANHubEnvironment quietHub()
{
    KavroLANHubEnvironment environment;
    environment.secrets = std::make_shared<InMemorySecretStore>();
    environment.usbEnabled = false;
    // These are factories, not objects: whoever calls one gets a new listener or advertiser and
    // owns it.
    environment.makeListener = [] { return std::make_unique<NoListener>(); };
    environment.makeAdvertiser = [] { return std::make_unique<NoAdvertiser>(); };
    return environment;
}

// As quietHub, with a listener that is ready at once.
KavroLANHubEnvironment readyHub()
{
    // Only the listener is replaced. The silent advertiser stays, so a hub built on this gets
    // ready and hears of no discovery failure.
    KavroLANHubEnvironment environment = quietHub();
    environment.makeListener = [] { return std::make_unique<ReadyListener>(); };
    return environment;
}

// Fixture over a library on disk with eight songs in four albums and two paired devices, phone-a
// and phone-b. Work is posted to a manual scheduler, so what the model reads in the background
// shows up while settle() runs and not before. Rows written straight into the database stay
// unknown to the model until something makes it read again.
class DeviceShelfTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        // The base runs first, since the library and the paths under root rest on what it
        // prepares.
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler, quietHub());
        // Opens the library that db() gives out, so it has to come before every write below. If it
        // fails, the assertion ends SetUp and googletest skips the test's body.
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        environment = std::make_unique<BrowseEnvironment>(*model, engine, theme);
        sources = std::make_unique<DefaultRootModelSources>(*model);
        const QString music = root.path() + u"/music"_qs;
        QDir().mkpath(music);
        // The folder row comes before the songs because addTrack stores its id in each of them.
        // The id is read inside the same write, since SQLite keeps the last inserted row id per
        // connection and a later insert would change it.
        folderId = model->db()->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, x'00', 'Music', 0, 1)"_qs,
                   music);
            return db.lastInsertRowId();
        });
        // Dividing by 2 puts two songs on each artist and album, and the remainder numbers them.
        // With i = 5: "Song 5" by "Artist 2" on "Album 2", track number 2.
        for (int i = 0; i < 8; ++i)
            tracks << addTrack(u"Song %1"_qs.arg(i), u"Artist %1"_qs.arg(i / 2), u"Album %1"_qs.arg(i / 2), i % 2 + 1);
        // The songs were inserted as bare records, so the columns that browsing by album relies on
        // are filled here. The display artists are refreshed before the keys are written; tests
        // that add songs of their own repeat the steps in this order.
        model->db()->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        pair(u"phone-a"_qs, u"Alpha"_qs);
        pair(u"phone-b"_qs, u"Beta"_qs);
        bool read = false;
        // pair() wrote behind the hub's back, so the hub must read its devices again. The wait
        // asks for the callback as well as for both devices, so SetUp does not end with the read
        // still under way.
        model->lanHub.reloadPairedDevices([&] { read = true; });
        ASSERT_TRUE(settle([&] { return read && model->lanHub.pairedDevices().size() == 2; }));
    }
    void TearDown() override
    {
        // Taken down from the outside in: the window's view refers to the environment, and the
        // environment refers to the model. The base goes last, once nothing here has the library
        // open.
        window.reset();
        environment.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    // Under music/ as "<title>.mp3" unless a path under music/ is given.
    qint64 addTrack(const QString& title, const QString& artist, const QString& album, int number,
                    std::optional<int> year = std::nullopt, const QString& underMusic = {})
    {
        // Writes a database row and no audio file, so a song counts as missing from the computer
        // unless a test creates the file at this path. The write hands back what the lambda
        // returns.
        return model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = root.path() + u"/music/"_qs + (underMusic.isEmpty() ? title + u".mp3"_qs : underMusic);
            record.title = title;
            record.artist = artist;
            record.album = album;
            record.year = year;
            record.trackNumber = number;
            record.durationSeconds = 180;
            record.libraryFolderId = folderId;
            record.insert(db);
            // insert() fills in the id, so it can be read after the insert and not before.
            return *record.id;
        });
    }
    void pair(const QString& id, const QString& name)
    {
        // Goes in through sqlite3 with an empty secret, past the hub. The hub learns of the device
        // when reloadPairedDevices is called.
        sqlite(u"INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
               " VALUES ('%1', '%2', 'iOS', x'', '2024-05-01 12:00:00.000');"_qs.arg(id, name));
    }
    // Runs the manual clock's due work and the pools' queued results until the condition holds.
    bool settle(const std::function<bool()>& condition = {})
    {
        // qWaitFor tries the predicate again and again, processing events in between, for up to 20
        // seconds of real time. Due work runs before the condition is tested, so one pass can see
        // its own results. The manual clock is not moved, so anything set for later does not fire
        // here. Without a condition this returns at once if no load has begun, so call it after
        // the step that starts one.
        return QTest::qWaitFor(
            [&] {
                scheduler.runDue();
                return condition ? condition() : !model->deviceLibraryShelfLoading();
            },
            20000);
    }
    RootView* showWindow()
    {
        // Replaces any earlier window. The main window takes ownership of the view through
        // setCentralWidget, so the returned pointer is good only as long as the window is.
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        auto* view = new RootView(*environment, system, *sources, settings);
        window->setCentralWidget(view);
        window->show();
        QCoreApplication::processEvents();
        return view;
    }
    // Null before the window exists and also while the shelf is not mounted, which is why tests
    // select a device and settle before they ask for it.
    DeviceLibraryShelfView* shownShelf() const { return window ? window->findChild<DeviceLibraryShelfView*>() : nullptr; }
    // The window on phone-a's shelf, every track assigned, in its Songs view; null when it did not load.
    DeviceLibraryShelfView* showSongsShelf()
    {
        showWindow();
        QList<DeviceLibraryDropPayload> items;
        // Assigns in the order of the ids, and for these songs the shelf's own sort gives the same
        // order: row i is "Song i".
        for (qint64 id : tracks)
            items << DeviceLibraryDropPayload::track(id);
        model->assignDeviceLibraryPayloads(items, u"phone-a"_qs);
        model->selectDeviceLibrary(u"phone-a"_qs);
        // Loading alone could read as finished before the load has begun, so the count of eight is
        // required too.
        if (!settle([&] { return !model->deviceLibraryShelfLoading() && model->deviceLibraryResolvedTracks().size() == 8; }))
            return nullptr;
        DeviceLibraryShelfView* shelf = shownShelf();
        if (!shelf)
            return nullptr;
        // The window opens the shelf on its albums, so the list of songs has to be asked for.
        shelf->setMusicView(DeviceLibraryShelfView::MusicView::songs);
        // The Songs list is made before the shelf's first paint, which a busy machine delays.
        return settle([&] { return shelf->songList() && shelf->songList()->isVisible(); }) ? shelf : nullptr;
    }
    QString assignedRows() const
    {
        // Each kind of row fills its own id column, and coalesce picks the one that is set, giving
        // lines such as "track:12". Sorting by id keeps the order in which the rows were assigned.
        return sqlite(u"SELECT kind || ':' || coalesce(album_key, track_id, playlist_id) FROM device_library_assignments"
                      " WHERE device_id = 'phone-a' ORDER BY id;"_qs);
    }
    QMimeData* listData(const QList<DeviceLibraryDropPayload>& items) const
    {
        // The caller owns the result. It is written by the payload list itself, so the data has
        // the form a real drag carries.
        auto* data = new QMimeData;
        DeviceLibraryDropPayloadList{items}.writeTo(*data);
        return data;
    }
    static bool drop(QWidget* target, QMimeData* data)
    {
        // A widget gets a drag's enter before its drop, so both are sent, at the middle of the
        // target. The events borrow the data and do not delete it. The result says whether the
        // drop was accepted.
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    // Members are built in the order they are declared and destroyed in reverse. The output and
    // the scheduler must stand before the engine that takes them, and the colour scheme before the
    // theme.
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    SystemPlaybackIntegration system;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<BrowseEnvironment> environment;
    std::unique_ptr<DefaultRootModelSources> sources;
    std::unique_ptr<QMainWindow> window;
    // Zero until SetUp has inserted the folder; addTrack reads it.
    qint64 folderId = 0;
    // Ids by song number, so tracks[4] is the id of "Song 4". The tests count on this to work out
    // albums and file names.
    QList<qint64> tracks;
};

TEST_F(DeviceShelfTest, TheCapIsStoredOnlyAsAPositiveFiniteByteCount)
{
    model->selectDeviceLibrary(u"phone-a"_qs);
    ASSERT_TRUE(settle());
    // Reads the stored value with sqlite3 and not through the model. A NULL cap reads as "none",
    // which differs from the empty output a missing row would give.
    const auto cap = [&] { return sqlite(u"SELECT coalesce(max_bytes, 'none') FROM device_library_settings WHERE device_id = 'phone-a';"_qs); };
    model->setDeviceLibraryMaxGB(1.5);
    ASSERT_TRUE(settle([&] { return model->deviceLibraryMaxBytes() == 1'500'000'000; }));
    EXPECT_EQ(cap(), u"1500000000"_qs);
    for (double refused : {0.0, std::nan(""), 1e12}) {
        // Cleared on each pass, so the message checked below must come from this value and not
        // from the one before it.
        model->setLastError(std::nullopt);
        model->setDeviceLibraryMaxGB(refused);
        ASSERT_TRUE(settle());
        // A refused value leaves the cap stored earlier in place; it neither clears it nor stores
        // a zero.
        EXPECT_EQ(cap(), u"1500000000"_qs) << refused;
        EXPECT_EQ(model->lastError(), u"A storage limit must be a number of gigabytes above zero."_qs);
    }
    // An empty value is a request for no limit and is accepted, unlike 0, which is refused above.
    model->setDeviceLibraryMaxGB(std::nullopt);
    ASSERT_TRUE(settle([&] { return !model->deviceLibraryMaxBytes(); }));
    EXPECT_EQ(cap(), u"none"_qs) << "no figure clears the cap";
}

TEST_F(DeviceShelfTest, AnotherDeviceClearsTheRowsAndKeepsTheStorageUntilItsRefresh)
{
    showWindow();
    // Songs 0 and 1 share "Album 0", so two assignments make two rows but one album tile.
    model->assignDeviceLibraryPayloads({DeviceLibraryDropPayload::track(tracks[0]), DeviceLibraryDropPayload::track(tracks[1])}, u"phone-a"_qs);
    model->selectDeviceLibrary(u"phone-a"_qs);
    ASSERT_TRUE(settle());
    DeviceLibraryShelfView* shelf = shownShelf();
    ASSERT_TRUE(shelf);
    EXPECT_EQ(model->deviceLibraryShelfItems().size(), 2);
    EXPECT_EQ(shelf->albumGrid()->albums().size(), 1) << "two tracks of one album";
    const qint64 assigned = model->deviceLibraryAssignedBytes();
    // Phone-b's own figure is 0, as checked at the end. The added 77 keeps the old and the new
    // figure apart even if phone-a's was 0 as well.
    model->setDeviceLibraryAssignedBytes(assigned + 77); // a figure only the refresh replaces

    model->selectDeviceLibrary(u"phone-b"_qs);
    QCoreApplication::processEvents(); // the view's turn; the pools' results wait for the clock
    EXPECT_TRUE(model->deviceLibraryShelfItems().isEmpty()) << "at once";
    EXPECT_TRUE(model->deviceLibraryResolvedTracks().isEmpty());
    EXPECT_TRUE(shelf->albumGrid()->albums().isEmpty());
    EXPECT_EQ(shelf->content()->currentWidget(), shelf->emptyState());
    EXPECT_EQ(model->deviceLibraryAssignedBytes(), assigned + 77) << "the storage waits for the refresh";
    EXPECT_TRUE(model->deviceLibraryShelfLoading());
    // A re-selection meanwhile: A's refresh does not end the loading, only B's does, with B's figures.
    QList<qint64> bytesWhenLoaded;
    // Notes the figure at the very moment loading turns false. The list expected below has a
    // single 0: loading ended once, and phone-b's bytes were already in place by then. Had
    // phone-a's refresh ended it, there would be a second entry.
    QObject::connect(model.get(), &LibraryModel::deviceLibraryShelfLoadingChanged, [&] {
        if (!model->deviceLibraryShelfLoading())
            bytesWhenLoaded << model->deviceLibraryAssignedBytes();
    });
    // Two selections with no turn of the event loop between them, so phone-a's refresh is out of
    // date before it can deliver.
    model->selectDeviceLibrary(u"phone-a"_qs);
    model->selectDeviceLibrary(u"phone-b"_qs);
    EXPECT_TRUE(model->deviceLibraryShelfLoading());
    ASSERT_TRUE(settle());
    EXPECT_EQ(bytesWhenLoaded, QList<qint64>{0});
    EXPECT_EQ(model->selectedDeviceLibraryDeviceId(), u"phone-b"_qs);
    EXPECT_EQ(model->deviceLibraryAssignedBytes(), 0);
    EXPECT_TRUE(model->deviceLibraryShelfItems().isEmpty());
    EXPECT_TRUE(shelf->emptyState()->isVisible());
}

TEST_F(DeviceShelfTest, ClicksSelectWithTheirModifiersAndEscapeIsTakenOnlyWhileSelecting)
{
    DeviceLibraryShelfView* shelf = showSongsShelf();
    ASSERT_TRUE(shelf);
    QCoreApplication::processEvents();

    // Sent before selecting begins. An Escape the shelf does not accept stays free for whatever
    // else handles the key.
    QKeyEvent early(QEvent::KeyPress, Qt::Key_Escape, {});
    QCoreApplication::sendEvent(shelf, &early);
    EXPECT_FALSE(early.isAccepted()) << "not selecting: Escape goes on";

    QTest::mouseClick(shelf->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(shelf->isSelecting());
    // Remove with nothing selected is drawn faded, as the disabled control it is.
    BrowseToolbarDestructiveButton* remove = shelf->bulkBar()->removeButton();
    EXPECT_FALSE(remove->isEnabled());
    // Measured while the button is disabled, to be compared at the end with the same button
    // enabled.
    const double faded = test::inkContrast(remove->grab().toImage());
    DeviceLibrarySongList* songs = shelf->songList();
    // visualRect is in the coordinates of the viewport, so the click goes to the viewport and not
    // to the list around it.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect rect = songs->visualRect(songs->model()->index(row, 0));
        QTest::mouseClick(songs->viewport(), Qt::LeftButton, modifiers, rect.center());
    };
    // Turns the chosen ids back into positions in the model's resolved tracks, the order the rows
    // are expected in, so the checks below can speak of row numbers.
    const auto selectedRows = [&] {
        QList<int> rows;
        for (int i = 0; i < model->deviceLibraryResolvedTracks().size(); ++i)
            if (shelf->selectedTrackIds().contains(model->deviceLibraryResolvedTracks()[i].id))
                rows << i;
        return rows;
    };
    click(2, {});
    EXPECT_EQ(selectedRows(), QList<int>{2});
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{2, 3, 4, 5, 6}));
    // If a second Shift-click replaced the selection with a range from the first clicked row, 2,
    // only rows 0 to 2 would be left. Rows 3 to 6 have to stay.
    click(0, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // Ctrl takes one selected row out and leaves the others: seven rows less row 3 make the six
    // the bar counts.
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 4, 5, 6}));
    EXPECT_TRUE(shelf->bulkBar()->isPresent());
    EXPECT_EQ(shelf->bulkBar()->label()->text(), u"6 tracks selected"_qs);
    ASSERT_TRUE(remove->isEnabled());
    // Disabled, the button's contrast must be under three quarters of what it is enabled, so the
    // difference can be seen and is not just a changed flag.
    EXPECT_LT(faded, test::inkContrast(remove->grab().toImage()) * 0.75);

    // Done answers Escape while the bar shows (its click comes a moment later, as a button's does).
    QTest::keyClick(shelf, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shelf->isSelecting(); }, 5000));
    EXPECT_FALSE(shelf->isSelecting());
    EXPECT_TRUE(shelf->selectedTrackIds().isEmpty());
}

// While the selection bar floats over the foot of Songs, the list scrolled to its end shows its last
// row whole above the bar; once the bar goes, the list gives that room back.
TEST_F(DeviceShelfTest, TheLastSongScrollsClearOfTheSelectionBar)
{
    DeviceLibraryShelfView* shelf = showSongsShelf();
    ASSERT_TRUE(shelf);
    window->resize(780, 520); // eight rows overflow the list
    DeviceLibrarySongList* songs = shelf->songList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return songs->verticalScrollBar()->maximum() > 0; }, 5000));
    // Index of the last row, used to ask the list where that row is drawn.
    const int last = int(songs->tracks().size()) - 1;
    // The last row's foot and the bar's top, in window coordinates, once scrolled to the end.
    const auto lastRowFoot = [&] {
        songs->verticalScrollBar()->setValue(songs->verticalScrollBar()->maximum());
        const QRect row = songs->rowContentRect(last);
        return row.bottom() < songs->viewport()->height() ? songs->viewport()->mapTo(window.get(), row.bottomLeft()).y() : -1;
    };
    // Taken before the bar appears. It is both the proof that the bar would cover the row and the
    // place the row must return to afterwards.
    const int plainFoot = lastRowFoot();
    ASSERT_GT(plainFoot, 0) << "the last row never shows whole";

    QTest::mouseClick(shelf->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(shelf->isSelecting());
    DeviceLibraryBulkSelectionBar* bar = shelf->bulkBar();
    const auto barTop = [&] { return bar->mapTo(window.get(), QPoint(0, 0)).y(); };
    // The bar rests with its foot 16 pixels above its parent's foot. Waiting for exactly that
    // keeps the test from reading its top while it is still on the move.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return bar->isPresent() && bar->y() + bar->height() + 16 == bar->parentWidget()->height();
    }, 5000)) << "the bar never came to rest";
    ASSERT_GT(plainFoot, barTop()) << "the bar does not cover the last row here, so the case shows nothing";
    // Scrolled to the end again with the bar in place; the row must now end higher up than the bar
    // begins.
    const int foot = lastRowFoot();
    EXPECT_GT(foot, 0);
    EXPECT_LT(foot, barTop()) << "the last row stays under the selection bar";

    QTest::keyClick(shelf, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shelf->isSelecting(); }, 5000));
    // Equality, not just visibility: any leftover room would put the last row higher than it was
    // at the start.
    EXPECT_EQ(lastRowFoot(), plainFoot) << "the room for the bar stayed after it went";
}

// The checked Albums/Songs segment takes the theme's fill and ring in both schemes, enabled and
// (while tracks are selected) disabled; a palette without the theme's disabled colours drew it in
// Qt's stock grey with a blue ring.
TEST_F(DeviceShelfTest, TheCheckedViewSegmentDrawsInTheThemesColoursEnabledAndDisabled)
{
    DeviceLibraryShelfView* shelf = showSongsShelf();
    ASSERT_TRUE(shelf);
    SettingsSegment* songs = nullptr;
    // Looked up by its text among the shelf's segments; the pointer stays null, and the test
    // stops, if none is called "Songs".
    for (SettingsSegment* segment : shelf->findChildren<SettingsSegment*>())
        if (segment->text() == u"Songs"_qs)
            songs = segment;
    ASSERT_TRUE(songs);
    ASSERT_TRUE(songs->isChecked());
    // A straight mix of each channel: alpha 0 gives the lower colour and 1 the upper. A channel of
    // 1.0 under 0.0 at alpha 0.4 comes out as 0.6.
    const auto blend = [](const QColor& under, const QColor& over, double alpha) {
        return QColor::fromRgbF(under.redF() + (over.redF() - under.redF()) * alpha, under.greenF() + (over.greenF() - under.greenF()) * alpha,
                                under.blueF() + (over.blueF() - under.blueF()) * alpha);
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The scheme changes first and the theme is applied after it, so the tokens handed to the
        // application are those of the new scheme.
        scheme.set(dark ? ColorScheme::Dark : ColorScheme::Light);
        ThemeApplication::applyToApplication(theme.tokens(), theme.colorScheme());
        QCoreApplication::processEvents();
        const ThemeTokens& tokens = theme.tokens();
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(enabled ? "enabled" : "disabled");
            // Selecting with tracks picked is what disables the picker.
            if (!enabled) {
                // Entering selection does not disable the picker by itself; one row has to be
                // picked as well, so the first is clicked.
                QTest::mouseClick(shelf->selectButton(), Qt::LeftButton);
                DeviceLibrarySongList* list = shelf->songList();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
            }
            ASSERT_EQ(songs->isEnabled(), enabled);
            ASSERT_TRUE(songs->isVisible());
            // The segment as it paints itself, on the shelf's ground (the window may still show its
            // loading cover over the shelf).
            const QColor behind = tokens.background;
            QImage shot(songs->size(), QImage::Format_RGB32);
            shot.fill(behind);
            // The painter is a temporary and ends with this statement, so the picture is finished
            // before pixels are read from it.
            QPainter(&shot).drawImage(0, 0, songs->grab().toImage());
            // The segment's surface, the selection tint over it, its accent ring; faded alike when disabled.
            const double alpha = enabled ? 1.0 : 0.4;
            const QColor surface = blend(behind, tokens.surface, alpha);
            const QColor tint = tokens.accentSelectionBackground;
            // Five pixels in from the left, at half height, lies inside the ring; column 0 on the
            // same line is the ring itself.
            const QColor fill = shot.pixelColor(5, shot.height() / 2);
            const QColor ring = shot.pixelColor(0, shot.height() / 2);
            // The tint has an alpha of its own, so the two multiply: a tint of 0.5 in a control
            // faded to 0.4 counts as 0.2.
            EXPECT_TRUE(test::closeColour(fill, blend(surface, tint, tint.alphaF() * alpha), 16))
                << fill.name().toStdString() << " for " << blend(surface, tint, tint.alphaF() * alpha).name().toStdString();
            EXPECT_TRUE(test::closeColour(ring, blend(behind, tokens.accent, alpha), 60))
                << ring.name().toStdString() << " for " << blend(behind, tokens.accent, alpha).name().toStdString();
            // Leaves selection so that the next scheme starts with the picker enabled. The wait
            // that follows passes at once for the enabled case.
            if (!enabled)
                QTest::keyClick(shelf, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return songs->isEnabled(); }, 5000));
        }
    }
}

TEST_F(DeviceShelfTest, ListsDroppedOnTheShelfAndOnARowAssignEveryItemInOrder)
{
    RootView* root = showWindow();
    model->selectDeviceLibrary(u"phone-a"_qs);
    ASSERT_TRUE(settle());
    DeviceLibraryShelfView* shelf = shownShelf();
    ASSERT_TRUE(shelf);
    // An empty playlist is enough here, since what is counted is assignments and not the tracks
    // they resolve to.
    const qint64 playlist = model->repository()->createPlaylist(u"Road"_qs);
    const DeviceLibraryDropPayloadList two{{DeviceLibraryDropPayload::track(tracks[3]), DeviceLibraryDropPayload::playlist(playlist)}};
    const DeviceLibraryDropPayloadList three{{DeviceLibraryDropPayload::track(tracks[0]), DeviceLibraryDropPayload::track(tracks[5]),
                                              DeviceLibraryDropPayload::track(tracks[1])}};
    // Two lists in one drop are taken one after the other, each in its own order, giving 2 + 3 = 5
    // rows. The tracks are out of order on purpose, so a shelf that sorted them would fail.
    ASSERT_TRUE(shelf->dropLists({two, three}));
    ASSERT_TRUE(settle([&] { return model->deviceLibraryShelfItems().size() == 5; }));
    const QString expected = u"track:%1\nplaylist:%2\ntrack:%3\ntrack:%4\ntrack:%5"_qs.arg(tracks[3]).arg(playlist).arg(tracks[0]).arg(tracks[5]).arg(tracks[1]);
    EXPECT_EQ(assignedRows(), expected);

    // The same drop on the sidebar's row of the other device; each list comes as the drag's data.
    SidebarDeviceLibraryDropRow* row = root->sidebar()->deviceRow(u"phone-b"_qs);
    ASSERT_TRUE(row);
    // The events only borrow this data, so it is held here until both drops are over.
    std::unique_ptr<QMimeData> first(listData(two.items)), second(listData(three.items));
    // An enter of its own, so the highlight can be checked while the drag hovers. The drop helper
    // then sends an enter again before its drop.
    QDragEnterEvent enter(row->rect().center(), Qt::CopyAction, first.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isDropTargeted()) << "one highlight for both types";
    EXPECT_TRUE(drop(row, first.get()));
    EXPECT_FALSE(row->isDropTargeted());
    EXPECT_TRUE(drop(row, second.get()));
    // Waits on the database, because the model shows phone-a's shelf and its lists do not tell
    // when phone-b's rows have been written.
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT count(*) FROM device_library_assignments WHERE device_id = 'phone-b';"_qs) == u"5"; }));
    // Joined with line breaks over an ordered subquery, so the text has the same form as
    // assignedRows() and can be compared with the same expected value.
    EXPECT_EQ(sqlite(u"SELECT group_concat(kind || ':' || coalesce(track_id, playlist_id), char(10)) FROM"
                     " (SELECT * FROM device_library_assignments WHERE device_id = 'phone-b' ORDER BY id);"_qs),
              expected);
    EXPECT_EQ(model->deviceLibraryShelfItems().size(), 5) << "the shown shelf is A's";
    EXPECT_EQ(model->deviceLibraryStorageWarning(), std::nullopt);

    // Plain data the shelf does not take is refused and lights nothing.
    QMimeData text;
    text.setText(u"hello"_qs);
    EXPECT_FALSE(drop(shelf, &text));
    EXPECT_FALSE(shelf->isDropTargeted());
}

TEST_F(DeviceShelfTest, TheSidebarRowFollowsARemovalAndAServedDeviceShowsItsNewShelf)
{
    RootView* root = showWindow();
    SidebarPanelColumn* sidebar = root->sidebar();
    model->assignDeviceLibraryPayloads({DeviceLibraryDropPayload::track(tracks[0]), DeviceLibraryDropPayload::track(tracks[2])}, u"phone-a"_qs);
    model->selectDeviceLibrary(u"phone-a"_qs);
    // Looks the row up on each call instead of keeping a pointer. The words in brackets tell a row
    // without a subtitle from a row that is not there, so a failure says which it was.
    const auto rowText = [&] {
        const auto* row = sidebar->deviceRow(u"phone-a"_qs);
        return row ? row->subtitle().value_or(u"(none)"_qs).toStdString() : std::string("(no row)");
    };
    const auto rowSays = [&](const QString& wanted) { return settle([&] { return rowText() == wanted.toStdString(); }); };
    ASSERT_TRUE(rowSays(u"2 tracks"_qs)) << rowText();

    // A removal on the shelf: the row reads the shelf's count, not the count it had.
    ASSERT_TRUE(settle([&] { return model->deviceLibraryResolvedTracks().size() == 2; }));
    model->removeDeviceLibraryTrack(model->deviceLibraryResolvedTracks().first());
    ASSERT_TRUE(settle([&] { return model->deviceLibraryResolvedTracks().size() == 1; }));
    EXPECT_TRUE(rowSays(u"1 track"_qs)) << rowText();

    // The hub serves that device (its sync changed the shelf behind the model): the open shelf and
    // the row show it without a Refresh.
    DeviceLibraryStore(model->db()).assignTrack(u"phone-a"_qs, tracks[4]);
    Q_EMIT model->lanHub.deviceServed(u"phone-a"_qs);
    EXPECT_TRUE(settle([&] { return model->deviceLibraryResolvedTracks().size() == 2; }));
    EXPECT_TRUE(rowSays(u"2 tracks"_qs)) << rowText();
}

TEST_F(DeviceShelfTest, ASidebarStatusReadBeforeARemovalAndLandingAfterItIsReadAgain)
{
    // The rows' status reads run on a low-priority worker: on busy cores one begun before a removal
    // lands after the removal's own refresh asked for the row again.
    std::atomic_bool holdNext = false;
    std::atomic_bool readWhileHeld = false;
    // Starts with no permits, so the reader's acquire blocks until the test releases one.
    QSemaphore release;
    const std::shared_ptr<LibraryDatabase> database = model->db();
    // The database is captured by value, so the reader shares ownership of it. The flags and the
    // semaphore are captured by reference and must outlive any read.
    model->setDeviceShelfStatusReader([&, database](const QString& id) -> std::optional<DeviceLibraryShelfSyncStatus> {
        // Read before the hold, not after it. The held result is then the count from before the
        // removal, which is the stale answer the test needs.
        const DeviceLibraryShelfSyncStatus status = DeviceLibraryStore(database).shelfSyncStatus(id);
        // exchange clears the flag as it tests it, so a single read is held; the next read of the
        // same device goes straight through.
        if (id == u"phone-a"_qs && holdNext.exchange(false)) {
            readWhileHeld = true;
            release.acquire();
        }
        return status;
    });
    // If an assertion ends the test early, a reader could still be waiting. The guard releases
    // enough permits for any that are, and it runs before the semaphore and flags are destroyed,
    // being declared after them.
    const auto letGo = qScopeGuard([&] { release.release(1000); });
    RootView* root = showWindow();
    model->assignDeviceLibraryPayloads({DeviceLibraryDropPayload::track(tracks[0]), DeviceLibraryDropPayload::track(tracks[2])}, u"phone-a"_qs);
    model->selectDeviceLibrary(u"phone-a"_qs);
    const auto rowText = [&] {
        const auto* row = root->sidebar()->deviceRow(u"phone-a"_qs);
        return row ? row->subtitle().value_or(u"(none)"_qs).toStdString() : std::string("(no row)");
    };
    // Waits until no status read is under way as well, so the read caught next is the one started
    // by the refresh below.
    ASSERT_TRUE(settle([&] { return rowText() == "2 tracks" && model->deviceLibrarySidebarStatusRefreshing.isEmpty(); })) << rowText();

    // Set before the refresh, since the read could begin as soon as that is called.
    holdNext = true;
    model->refreshDeviceLibraryShelf();
    ASSERT_TRUE(settle([&] { return readWhileHeld.load(); })) << "the row's status was read";
    model->removeDeviceLibraryTrack(model->deviceLibraryResolvedTracks().first());
    // The shelf must have finished with the removal before the old status is let go; that is the
    // order the test is about.
    ASSERT_TRUE(settle([&] { return model->deviceLibraryResolvedTracks().size() == 1; }));
    // The held read now delivers its count of 2. The row must still end at 1 track, which takes a
    // second read after the first has landed.
    release.release();
    EXPECT_TRUE(settle([&] { return rowText() == "1 track"; })) << rowText();
}

TEST_F(DeviceShelfTest, TheShelfNamesTheAssignedTracksWhoseAudioIsNotOnThisComputer)
{
    showWindow();
    // Writes to the path addTrack stored for the song with that number. The file closes when the
    // lambda ends, so its full size is on disk for the next refresh. The assertion leaves the
    // lambda, not the test.
    const auto writeFile = [&](int track, qint64 bytes) {
        QFile file(root.path() + u"/music/Song %1.mp3"_qs.arg(track));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'a'));
    };
    // Songs 0 and 2 get files of 1,000 and 2,000 bytes and song 4 gets none. The assigned size is
    // therefore 3,000, and song 4 is the one to be named.
    writeFile(0, 1000);
    writeFile(2, 2000);
    model->assignDeviceLibraryPayloads({DeviceLibraryDropPayload::track(tracks[0]), DeviceLibraryDropPayload::track(tracks[2]),
                                        DeviceLibraryDropPayload::track(tracks[4])},
                                       u"phone-a"_qs);
    model->selectDeviceLibrary(u"phone-a"_qs);
    // The info panel is built in a step of its own after the shelf mounts.
    ASSERT_TRUE(settle([&] {
        return shownShelf() && model->deviceLibraryResolvedTracks().size() == 3
            && window->findChild<DeviceLibraryShelfInfoPanel*>()
            && window->findChild<DeviceLibraryShelfInfoPanel*>()->missingAudioLabel()->isVisible();
    }));
    auto* panel = window->findChild<DeviceLibraryShelfInfoPanel*>();
    ASSERT_TRUE(panel);
    QLabel* missing = panel->missingAudioLabel();
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), u"The audio file of “Song 4” isn’t on this computer, so the device can’t get it."_qs);
    EXPECT_EQ(model->deviceLibraryAssignedBytes(), 3000);
    EXPECT_EQ(missing->palette().color(QPalette::WindowText), theme.tokens().destructive);

    // Back in place, the line goes; two gone, both are named.
    writeFile(4, 500);
    model->refreshDeviceLibraryShelf();
    ASSERT_TRUE(settle([&] { return model->deviceLibraryAssignedBytes() == 3500; }));
    EXPECT_FALSE(missing->isVisible());
    // Without songs 0 and 2 just the 500 bytes of song 4 are left, and the text changes to its
    // plural form with both titles.
    ASSERT_TRUE(QFile::remove(root.path() + u"/music/Song 0.mp3"_qs));
    ASSERT_TRUE(QFile::remove(root.path() + u"/music/Song 2.mp3"_qs));
    model->refreshDeviceLibraryShelf();
    ASSERT_TRUE(settle([&] { return model->deviceLibraryAssignedBytes() == 500; }));
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), u"The audio files of 2 tracks aren’t on this computer, so the device can’t get them: “Song 0”, “Song 2”."_qs);
}

TEST_F(DeviceShelfTest, TheSyncSettingsShowTheirStoredValuesWhenTheShelfFirstPaints)
{
    LibraryImportEncoderSettings encoder;
    encoder.format = LibraryImportEncoderSettings::OutputFormat::mp3;
    encoder.bitrateKbps = 160;
    // Stored before the device is selected and before any window exists, so the values the panel
    // shows can only come from what was saved.
    DeviceLibraryStore(model->db()).setAudioTranscode(u"phone-a"_qs, true, encoder);
    model->selectDeviceLibrary(u"phone-a"_qs);
    // The model has the settings before the window is made. The test is then about the panel's
    // first paint and not about how long loading takes.
    ASSERT_TRUE(settle([&] { return model->deviceLibraryAudioTranscodeEnabled(); }));

    // What the info panel shows when the window first paints the shelf.
    struct FirstPaint final : QObject {
        // Empty until that first paint; once set, later paints are ignored.
        std::optional<std::string> seen;
        QList<QPoint> where; // the panel and two pickers, in the window
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The window paints what changed on its update request.
            if (event->type() != QEvent::UpdateRequest || seen || !watched->isWidgetType())
                return false;
            // The cast is sound because objects that are not widgets were turned away just above.
            auto* shelf = static_cast<QWidget*>(watched)->findChild<DeviceLibraryShelfView*>();
            if (!shelf || !shelf->isVisible())
                return false;
            const DeviceLibraryShelfInfoPanel* panel = shelf->infoPanel();
            // A shelf painted without its panel or pickers is itself recorded, so the test fails
            // on it instead of waiting for a later and more complete paint.
            if (!panel || !panel->isVisible() || !panel->formatPicker())
                return seen = std::string("no sync settings"), false;
            where = {panel->mapTo(panel->window(), QPoint()), panel->formatPicker()->mapTo(panel->window(), QPoint()),
                     panel->bitratePicker()->mapTo(panel->window(), QPoint())};
            // Everything goes into one string, so a mismatch shows the whole state at once.
            seen = QStringList{panel->syncSettingsSwitch()->isChecked() ? u"on"_qs : u"off"_qs,
                               panel->encodedSwitch()->isChecked() ? u"encoded"_qs : u"original"_qs,
                               panel->encoderRows()->isVisible() ? u"rows"_qs : u"no rows"_qs, panel->formatPicker()->currentText(),
                               panel->bitratePicker()->currentText()}
                       .join(u", ")
                       .toStdString();
            return false;
        }
    } probe;
    // Installed before the window is shown, so its first paint cannot slip by, and removed again
    // while the probe still exists.
    qApp->installEventFilter(&probe);
    showWindow();
    const bool painted = settle([&] { return probe.seen.has_value(); });
    qApp->removeEventFilter(&probe);
    ASSERT_TRUE(painted);
    EXPECT_EQ(*probe.seen, "on, encoded, rows, MP3, 160 kbps");
    // Laid out where they stay.
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();
    const DeviceLibraryShelfInfoPanel* panel = shownShelf()->infoPanel();
    // The same three points as the probe took. Equal positions mean that nothing moved after the
    // shelf was first seen.
    const QList<QPoint> settled{panel->mapTo(window.get(), QPoint()), panel->formatPicker()->mapTo(window.get(), QPoint()),
                                panel->bitratePicker()->mapTo(window.get(), QPoint())};
    EXPECT_EQ(probe.where, settled);
}

TEST_F(DeviceShelfTest, ACompilationsTilesShowItsCoverAtFirstSight)
{
    // "Summer Mix" by three artists under one album-artist tag: three tiles, one album in the
    // Albums grid, its cover cached under that album's key as indexing leaves it.
    QList<qint64> mix;
    // Inserted by hand because addTrack has no way to set the tags that join these songs into one
    // album.
    for (const QString& artist : {u"Ann"_qs, u"Bo"_qs, u"Cy"_qs})
        mix << model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = root.path() + u"/music/Mix "_qs + artist + u".mp3"_qs;
            record.title = artist + u" Song"_qs;
            record.artist = artist;
            record.album = u"Summer Mix"_qs;
            record.durationSeconds = 180;
            record.libraryFolderId = folderId;
            // The shared album artist in these tags makes one album for the Albums grid, while the
            // shelf splits its tiles by each track's own artist and so shows three.
            record.canonicalTags = uR"({"album_artist":"Various Artists","artists":[],"genres":[],"performers":[]})"_qs;
            record.insert(db);
            return *record.id;
        });
    model->db()->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(red.save(&buffer, "JPEG"));
    QList<AlbumSummary> inAlbumsGrid;
    for (const AlbumSummary& album : model->repository()->albums())
        if (album.album == u"Summer Mix")
            inAlbumsGrid << album;
    // Checked before first() is called, and also the premise of the test: one album in the library
    // against three tiles on the shelf.
    ASSERT_EQ(inAlbumsGrid.size(), 1);
    const AlbumSummary& album = inAlbumsGrid.first();
    // Makes sure that a cover stored under this artist and title is stored under the album's own
    // key, so a tile without a cover means a failed lookup and not a misplaced picture.
    ASSERT_EQ(ArtworkKey::storageKey(album.artist, album.album), album.albumKey);
    ASSERT_TRUE(model->artworkCache()->storeJPEG(jpeg, ArtworkKey{album.artist, album.album}, root.path() + u"/music/Mix Ann.mp3"_qs));
    QList<DeviceLibraryDropPayload> payloads;
    for (qint64 id : mix)
        payloads << DeviceLibraryDropPayload::track(id);
    model->assignDeviceLibraryPayloads(payloads, u"phone-a"_qs);
    showWindow();
    model->selectDeviceLibrary(u"phone-a"_qs);
    ASSERT_TRUE(settle([&] { return shownShelf() && shownShelf()->albumGrid()->albums().size() == 3; }));
    DeviceLibraryAlbumGrid* grid = shownShelf()->albumGrid();
    // The picture is a grab in device pixels while coverRect is in logical ones, hence the factor.
    // JPEG does not keep colours exactly, so red is recognised by bounds and not by equality.
    const auto coversAreRed = [&] {
        const QImage shot = grid->viewport()->grab().toImage();
        for (int position = 0; position < 3; ++position) {
            const QColor ink = shot.pixelColor(grid->coverRect(position).center().toPoint() * shot.devicePixelRatio());
            if (ink.red() < 150 || ink.green() > 90)
                return false;
        }
        return true;
    };
    // settle() does not move the manual clock, so this loop does, 0.02 seconds a pass, to let work
    // set for a little later take place. The limit of five seconds is real time.
    const QDeadlineTimer deadline(5000);
    while (!coversAreRed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        scheduler.advance(0.02);
    }
    EXPECT_TRUE(coversAreRed());
}

TEST_F(DeviceShelfTest, TwoReleasesOfOneTitleAreTwoAlbumsOnTheShelfAndOnTheDevice)
{
    // "Velvet" by one artist twice: 9 MP3 of 1973 and 12 Ogg of 2004, each in a folder of its own.
    QHash<int, QList<qint64>> byYear;
    // The title, the path and the file type all carry the release: the first song of 1973 is
    // "Velvet 1973 1", stored as "1973 - Velvet/1.mp3". The ids are kept by year for the
    // comparisons below.
    for (const auto& [year, count, format] : {std::tuple(1973, 9, u"mp3"_qs), std::tuple(2004, 12, u"ogg"_qs)})
        for (int number = 1; number <= count; ++number)
            byYear[year] << addTrack(u"Velvet %1 %2"_qs.arg(year).arg(number), u"Bruno Okafor"_qs, u"Velvet"_qs, number, year,
                                     u"Bruno Okafor/%1 - Velvet/%2.%3"_qs.arg(year).arg(number).arg(format));
    model->db()->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        // The releases are worked out between the display artists and the keys; without this the
        // two albums would have nothing to be told apart by.
        LibraryRepository::refreshAllBrowseAlbumReleases(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    QHash<QString, AlbumSummary> tiles; // by release
    for (const AlbumSummary& album : model->repository()->albums())
        if (album.album == u"Velvet")
            tiles.insert(album.release, album);
    ASSERT_EQ(tiles.size(), 2);
    ASSERT_TRUE(tiles.contains(u"2004"_qs));

    showWindow();
    model->selectDeviceLibrary(u"phone-a"_qs);
    ASSERT_TRUE(settle());
    DeviceLibraryShelfView* shelf = shownShelf();
    ASSERT_TRUE(shelf);
    // One line of title, year and track count per tile, with 0 standing for a missing year.
    const auto shelfAlbums = [&] {
        QStringList shown;
        for (const AlbumSummary& album : shelf->albumGrid()->albums())
            shown << u"%1 %2 %3"_qs.arg(album.album).arg(album.year.value_or(0)).arg(album.trackCount);
        return shown.join(u", ");
    };
    const auto sorted = [](QList<qint64> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // Asks the store directly, past the model, so the check covers what the device would be given.
    // A set has no order, so both sides are sorted before they are compared.
    const auto resolved = [&] {
        const QSet<qint64> ids = DeviceLibraryStore(model->db()).resolvedTrackIds(u"phone-a"_qs);
        return sorted(QList<qint64>(ids.cbegin(), ids.cend()));
    };
    // The later release dropped on the shelf brings its own 12 songs, not the 21 of both.
    ASSERT_TRUE(shelf->dropLists({DeviceLibraryDropPayloadList{{DeviceLibraryDropPayload::album(tiles[u"2004"_qs])}}}));
    ASSERT_TRUE(settle([&] { return model->deviceLibraryResolvedTrackCount() > 0; }));
    EXPECT_EQ(shelfAlbums(), u"Velvet 2004 12"_qs);
    EXPECT_EQ(resolved(), sorted(byYear[2004]));
    // The row must hold the release beside the album key, since the title and artist are the same
    // for both.
    EXPECT_EQ(sqlite(u"SELECT album_key || '|' || album_release FROM device_library_assignments WHERE device_id = 'phone-a';"_qs),
              tiles[u"2004"_qs].albumKey + u"|2004"_qs);

    // Both releases: two tiles, each with its own year and count, each opening its own songs.
    ASSERT_TRUE(shelf->dropLists({DeviceLibraryDropPayloadList{{DeviceLibraryDropPayload::album(tiles[QString()])}}}));
    // 9 songs and 12 make 21, so the second drop adds to the first and does not replace it.
    ASSERT_TRUE(settle([&] { return model->deviceLibraryResolvedTrackCount() == 21; }));
    EXPECT_EQ(shelfAlbums(), u"Velvet 1973 9, Velvet 2004 12"_qs);
    // The two tiles share a title and an artist, so opening one must go by its release; the year
    // picks out the ids to expect.
    for (const AlbumSummary& album : shelf->albumGrid()->albums()) {
        QList<qint64> ids;
        for (const Track& track : model->deviceLibraryTracks(album))
            ids << track.id;
        EXPECT_EQ(sorted(ids), sorted(byYear[album.year.value_or(0)])) << album.year.value_or(0);
    }
    // Songs lists each release whole, the earlier first, not 1, 1, 2, 2…
    shelf->setMusicView(DeviceLibraryShelfView::MusicView::songs);
    ASSERT_TRUE(settle([&] { return shelf->songList() && shelf->songList()->isVisible(); }));
    QStringList songs, expected;
    // Artist, album and number alone would mix the releases, since both have a track 1, a track 2
    // and so on. The expected list runs through 1973 from 1 to 9 before 2004 begins.
    for (const Track& track : shelf->songList()->tracks())
        songs << track.title;
    for (const auto& [year, count] : {std::pair(1973, 9), std::pair(2004, 12)})
        for (int number = 1; number <= count; ++number)
            expected << u"Velvet %1 %2"_qs.arg(year).arg(number);
    EXPECT_EQ(songs, expected);
    shelf->setMusicView(DeviceLibraryShelfView::MusicView::albums);

    // Taking the earlier one off leaves the later whole.
    model->removeDeviceLibraryAlbum(shelf->albumGrid()->albums().first());
    ASSERT_TRUE(settle([&] { return model->deviceLibraryResolvedTrackCount() == 12; }));
    EXPECT_EQ(shelfAlbums(), u"Velvet 2004 12"_qs);
    EXPECT_EQ(resolved(), sorted(byYear[2004]));
}

// An album assigned under a spelling its tile has since merged with ("CAFÉ NOIR" by "BJÖRK", one
// tile with "Café Noir" by "Björk") is that whole album on the shelf: one album of all its songs,
// shown as the tile spells it; the tile dropped on the shelf adds no second one, and taking the
// shelf's album off leaves nothing of it assigned (sqlite3).
TEST_F(DeviceShelfTest, AnAlbumAssignedUnderAnotherSpellingIsItsMergedTileOnTheShelf)
{
    QList<qint64> ids;
    // Two songs with the usual spelling and one in capitals. The number of ids so far gives both
    // the title and the track number, so they run from 1 to 3.
    for (const auto& [artist, title] : {std::pair(u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs), std::pair(u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs),
                                        std::pair(u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs)})
        ids << addTrack(u"Noir %1"_qs.arg(ids.size() + 1), artist, title, int(ids.size()) + 1);
    model->db()->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    AlbumSummary tile;
    for (const AlbumSummary& album : model->repository()->albums())
        if (album.album == u"Caf\u00e9 Noir"_qs)
            tile = album;
    // Three songs on the one tile show that the library has merged the spellings; without that the
    // rest would prove nothing.
    ASSERT_EQ(tile.trackCount, 3);
    // Assigned through the store under the key of the spelling in capitals, which the model has no
    // part in. The shelf has to find the merged album from that key when it loads.
    DeviceLibraryStore(model->db()).assignAlbum(u"phone-a"_qs, ArtworkKey::storageKey(u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs),
                                                u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs, QString());

    showWindow();
    model->selectDeviceLibrary(u"phone-a"_qs);
    // A shelf that matched the stored spelling alone would stop at 1 track.
    ASSERT_TRUE(settle([&] { return !model->deviceLibraryShelfLoading() && model->deviceLibraryResolvedTrackCount() == 3; }))
        << model->deviceLibraryResolvedTrackCount();
    DeviceLibraryShelfView* shelf = shownShelf();
    ASSERT_TRUE(shelf);
    const auto shelfAlbums = [&] {
        QStringList shown;
        for (const AlbumSummary& album : shelf->albumGrid()->albums())
            shown << u"%1/%2/%3"_qs.arg(album.artist, album.album).arg(album.trackCount);
        return shown.join(u", ");
    };
    EXPECT_EQ(shelfAlbums(), u"Bj\u00f6rk/Caf\u00e9 Noir/3"_qs);
    ASSERT_EQ(shelf->albumGrid()->albums().size(), 1);
    EXPECT_EQ(model->deviceLibraryTracks(shelf->albumGrid()->albums().first()).size(), 3);

    // The drop is accepted although nothing new is stored: the album is already there under its
    // other spelling, so the count of rows stays at 1.
    ASSERT_TRUE(shelf->dropLists({DeviceLibraryDropPayloadList{{DeviceLibraryDropPayload::album(tile)}}}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM device_library_assignments WHERE device_id = 'phone-a';"_qs), u"1"_qs);
    EXPECT_EQ(shelfAlbums(), u"Bj\u00f6rk/Caf\u00e9 Noir/3"_qs);

    // The shelf hands over the album as the tile spells it, while the row is stored under the
    // capitals. The removal has to reach that row, which the count of 0 confirms.
    model->removeDeviceLibraryAlbum(shelf->albumGrid()->albums().first());
    ASSERT_TRUE(settle([&] { return !model->deviceLibraryShelfLoading() && model->deviceLibraryResolvedTrackCount() == 0; }));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM device_library_assignments WHERE device_id = 'phone-a';"_qs), u"0"_qs);
    EXPECT_EQ(shelfAlbums(), QString());
}

TEST_F(DeviceShelfTest, ForgettingTheShownDeviceGoesHomeAndAnotherLeavesTheShelf)
{
    RootView* root = showWindow();
    SidebarPanelColumn* sidebar = root->sidebar();
    ASSERT_TRUE(sidebar->deviceRow(u"phone-a"_qs));
    // A real click on the row, so it covers the way from the sidebar through the model's
    // navigation to the section and to the row's own selected state.
    QTest::mouseClick(sidebar->deviceRow(u"phone-a"_qs), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->navigation.section(), Section::deviceLibrary);
    EXPECT_EQ(sources->selectedDeviceLibraryDeviceId(), u"phone-a"_qs);
    ASSERT_TRUE(sidebar->deviceRow(u"phone-a"_qs)->isSelected());

    // Forgetting the other one: confirmed, it goes, the shelf stays.
    sidebar->deviceRow(u"phone-b"_qs)->triggerMenuItem(u"Forget Device\u2026"_qs);
    QMessageBox* confirmation = sidebar->forgetConfirmation();
    ASSERT_TRUE(confirmation);
    // The button is found by its role and not by its text, so the check does not depend on the
    // wording.
    for (QAbstractButton* button : confirmation->buttons())
        if (confirmation->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    ASSERT_TRUE(settle([&] { return model->lanHub.pairedDevices().size() == 1; }));
    EXPECT_EQ(model->navigation.section(), Section::deviceLibrary);
    EXPECT_EQ(model->selectedDeviceLibraryDeviceId(), u"phone-a"_qs);

    // Forgetting the shown one goes Home.
    model->revokePairedDevice(u"phone-a"_qs);
    ASSERT_TRUE(settle([&] { return model->lanHub.pairedDevices().isEmpty(); }));
    EXPECT_EQ(model->navigation.section(), Section::home);
    EXPECT_EQ(model->selectedDeviceLibraryDeviceId(), std::nullopt);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM music_index_paired_devices;"_qs), u"0"_qs);
    // With no device left the section keeps a single row, the one that offers pairing.
    ASSERT_TRUE(settle([&] { return sidebar->deviceRows().size() == 1; }));
    EXPECT_EQ(sidebar->deviceRows().first()->title(), u"Pair a device"_qs);
}

TEST_F(DeviceShelfTest, TheSyncPaneForgetsOneDeviceAtOnceAndAllAfterItsConfirmation)
{
    MusicIndexPairedDevice pad;
    pad.platform = u"IPAD"_qs;
    pad.pairedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // The expected date goes through local time, as the pane's text does.
    EXPECT_EQ(KavroLibrarySyncSettingsPane::deviceMeta(pad), u"iPad \u00b7 "_qs + QLocale().toString(pad.pairedAt.toLocalTime().date(), QLocale::ShortFormat));
    EXPECT_EQ(KavroLibrarySyncSettingsPane::usbRowText(1), u"1 phone tunnelled"_qs);
    EXPECT_EQ(KavroLibrarySyncSettingsPane::usbRowText(3), u"3 phones tunnelled"_qs);
    EXPECT_EQ(KavroLibrarySyncSettingsPane::hubStatusLabel(model->lanHub, QDateTime::currentDateTimeUtc()), u"On"_qs);

    model->selectDeviceLibrary(u"phone-a"_qs);
    ASSERT_TRUE(settle());
    // Stands alone without the app's window, on the same model and hub, so its effects can be read
    // from both.
    KavroLibrarySyncSettingsPane pane(*model, model->lanHub, scheduler);
    pane.show();
    ASSERT_TRUE(settle([&] { return pane.devicesList()->findChildren<QWidget*>(u"pairedDevice"_qs).size() == 2; }));
    ASSERT_TRUE(pane.forgetAllButton());
    // Each device has a button of its own; the accessible name tells them apart.
    QPushButton* forgetB = nullptr;
    for (QPushButton* button : pane.devicesList()->findChildren<QPushButton*>())
        if (button->accessibleName() == u"Forget Beta")
            forgetB = button;
    ASSERT_TRUE(forgetB);
    QTest::mouseClick(forgetB, Qt::LeftButton);
    EXPECT_FALSE(pane.isForgetAllPresented()) << "one device goes at once";
    ASSERT_TRUE(settle([&] { return model->lanHub.pairedDevices().size() == 1; }));
    EXPECT_EQ(sqlite(u"SELECT device_id FROM music_index_paired_devices;"_qs), u"phone-a"_qs);
    EXPECT_EQ(model->navigation.section(), Section::deviceLibrary) << "the shown device stays";

    // With phone-b gone this brings the count back to two. The row is written past the hub, so the
    // reload is needed before the pane can know of it.
    pair(u"phone-c"_qs, u"Gamma"_qs);
    bool read = false;
    model->lanHub.reloadPairedDevices([&] { read = true; });
    ASSERT_TRUE(settle([&] { return read && pane.forgetAllButton(); }));
    QTest::mouseClick(pane.forgetAllButton(), Qt::LeftButton);
    ASSERT_TRUE(pane.isForgetAllPresented());
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM music_index_paired_devices;"_qs), u"2"_qs) << "nothing before the confirmation";
    // Pressing the button on the question is what sets the deletion off; the two waits then look
    // at the database and at the hub's own list.
    for (QAbstractButton* button : pane.forgetAllConfirmation()->buttons())
        if (pane.forgetAllConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT count(*) FROM music_index_paired_devices;"_qs) == u"0"; }));
    ASSERT_TRUE(settle([&] { return model->lanHub.pairedDevices().isEmpty(); }));
    EXPECT_EQ(model->navigation.section(), Section::home) << "the shown device went too";
}

TEST(HomeDevicePairingQRSheet, NamesOnlyADeviceUnknownWhenShownAndClosesAfterItsDelay)
{
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    ManualScheduler scheduler;
    {
        // Built without a model or a library; the sheet needs no more than the hub and a clock.
        KavroLANHubController hub(u"hub-id"_qs, u"Studio"_qs, quietHub());
        MusicIndexPairedDevice known;
        known.deviceId = u"known"_qs;
        known.deviceName = u"Old Phone"_qs;
        // Given to the hub before the sheet opens. The sheet takes the ids it finds at that moment
        // as already known and announces none of them later.
        hub.setPairedDevices({known});
        const auto open = [&] {
            auto sheet = std::make_unique<HomeDevicePairingQRSheet>(hub, scheduler);
            sheet->show();
            QCoreApplication::processEvents();
            return sheet;
        };
        auto sheet = open();
        EXPECT_EQ(sheet->knownPairedDeviceIds(), QSet<QString>{u"known"_qs});
        // A long error grows the sheet; it never lies over the code.
        ASSERT_TRUE(hub.pairingOffer());
        hub.setLastError(u"Network discovery is off, so phones can\u2019t find this computer on the network (Daemon not running)."_qs);
        QCoreApplication::processEvents();
        // The code may sit inside other widgets, so its corner is mapped into the sheet's own
        // coordinates first.
        const QRect code(sheet->qrCode()->mapTo(sheet.get(), QPoint(0, 0)), sheet->qrCode()->size());
        ASSERT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_GE(sheet->errorLabel()->geometry().top(), code.bottom());
        EXPECT_LE(sheet->captionLabel()->geometry().bottom(), sheet->height());
        hub.setLastError(std::nullopt);
        EXPECT_EQ(sheet->dismissButton()->text(), u"Done"_qs);
        hub.setPairedDevices({known, known}); // the known one again: not announced
        EXPECT_EQ(sheet->newlyPairedDeviceName(), std::nullopt);

        MusicIndexPairedDevice fresh;
        fresh.deviceId = u"fresh"_qs;
        fresh.deviceName = u"Pocket"_qs;
        // The one id that was not there when the sheet opened. It gives the name to show, turns
        // "Done" into "Close" and starts the countdown to closing.
        hub.setPairedDevices({known, fresh});
        EXPECT_EQ(sheet->newlyPairedDeviceName(), u"Pocket"_qs);
        EXPECT_EQ(sheet->dismissButton()->text(), u"Close"_qs);
        EXPECT_TRUE(sheet->pairedLabel()->text().contains(u"Pocket"_qs));
        // 1.19 seconds and then 0.01 more reach 1.2 exactly, so the sheet is seen open just before
        // its time and closed at it.
        scheduler.advance(1.19);
        scheduler.runDue();
        EXPECT_TRUE(sheet->isVisible()) << "not before 1.2 s";
        scheduler.advance(0.01);
        scheduler.runDue();
        EXPECT_FALSE(sheet->isVisible());

        // "Close" first: the pending close never fires on the next sheet's watch.
        hub.setPairedDevices({known});
        sheet = open();
        int results = 0;
        // Counts how often the dialog ends, which tells one close from two even though the sheet
        // is hidden after the first.
        QObject::connect(sheet.get(), &QDialog::finished, [&] { ++results; });
        hub.setPairedDevices({known, fresh});
        ASSERT_TRUE(sheet->hasPendingAutoDismiss());
        QTest::mouseClick(sheet->dismissButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->hasPendingAutoDismiss());
        EXPECT_EQ(results, 1);
        // Shown again, so that a close left over from before would end it a second time and bring
        // the count to 2. Two seconds is well past the 1.2 it would have waited for.
        sheet->show();
        scheduler.advance(2);
        scheduler.runDue();
        EXPECT_EQ(results, 1) << "the cancelled close does not fire";
    }
    SettingsStore::setStandard(nullptr);
}

TEST(HomeDevicePairingQRSheet, ACodeWithdrawnAfterWrongCodesOffersANewOneWithoutTheSentence)
{
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    ManualScheduler scheduler;
    {
        KavroLANHubEnvironment environment = readyHub();
        KavroLANHubController hub(u"hub-id"_qs, u"Studio"_qs, environment);
        hub.startHub();
        // The listener's ready is queued, so the hub advertises only after the event loop has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub.isAdvertising(); }, 5000));
        HomeDevicePairingQRSheet sheet(hub, scheduler);
        sheet.show();
        ASSERT_TRUE(hub.expectedPairingCode());
        // Whatever code the hub has made, this one differs from it: should the real one be 000000,
        // the guess becomes 000001.
        const QString wrong = *hub.expectedPairingCode() == u"000000" ? u"000001"_qs : u"000000"_qs;
        int answered = 0;
        // The same wrong code is sent as many times as the hub allows; repeats count, so the last
        // one withdraws the offer.
        for (int i = 0; i < KavroLANHubController::maxWrongPairingCodes; ++i)
            hub.processIncoming(LANPairRequest{wrong, u"6a1f0c2e-9d3b-4e5f-8a7b-0c1d2e3f4a5b"_qs, u"Guess"_qs, u"iOS"_qs}.jsonBytes(),
                                [&](const KavroLANHubController::Reply&, KavroLANHubController::Settle settle) {
                                    // Replies come through this callback, so the test waits until
                                    // as many have come as requests were sent before it looks at
                                    // the sheet.
                                    ++answered;
                                    settle(true);
                                });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered == KavroLANHubController::maxWrongPairingCodes; }, 5000));
        // Nothing is on its way: the sheet says the code went, and offers a new one.
        EXPECT_EQ(sheet.presentation().kind, KavroLANPairingSheetPresentation::Case::withdrawn);
        EXPECT_TRUE(sheet.withdrawnNewQRButton()->isVisible());
        EXPECT_FALSE(sheet.findChild<QProgressBar*>()->isVisible()) << "no spinner";
        // The hub still holds the message while the sheet hides its error line, since the page for
        // a withdrawn code already says it.
        EXPECT_EQ(hub.lastError(), KavroLANHubController::withdrawnOfferMessage());
        EXPECT_FALSE(sheet.errorLabel()->isVisible()) << "said once, on the page";
        // Twelve seconds on the manual clock change nothing: the sheet stays on this page until a
        // new code is asked for.
        scheduler.advance(12);
        scheduler.runDue();
        EXPECT_EQ(sheet.presentation().kind, KavroLANPairingSheetPresentation::Case::withdrawn);
        QTest::mouseClick(sheet.withdrawnNewQRButton(), Qt::LeftButton);
        EXPECT_EQ(sheet.presentation().kind, KavroLANPairingSheetPresentation::Case::active);
        // The label shows the hub's present code, read again after the click and not kept from the
        // withdrawn offer.
        EXPECT_EQ(sheet.codeLabel()->text(), *hub.expectedPairingCode());
        EXPECT_EQ(hub.lastError(), std::nullopt);
        EXPECT_FALSE(sheet.errorLabel()->isVisible()) << "the sentence went with the offer it was about";
    }
    SettingsStore::setStandard(nullptr);
}

TEST(KavroLibrarySyncSettingsPane, TheDiscoveryLineStaysWhileItHoldsAndGoesWithTheHub)
{
    // Used twice below: as the second failure given to the hub and as the second line expected in
    // the pane.
    const QString withdrawn = KavroLANHubController::withdrawnOfferMessage();
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    ManualScheduler scheduler;
    {
        KavroLANHubEnvironment environment = readyHub();
        // The listener still gets ready, so the hub comes on while its announcement fails; the
        // switch and the error line must both show.
        environment.makeAdvertiser = [] { return std::make_unique<FailingAdvertiser>(); };
        LibraryModel model(scheduler, environment);
        KavroLibrarySyncSettingsPane pane(model, model.lanHub, scheduler);
        pane.show();
        // Turning the switch on starts the hub. Its readiness and the failure come over the event
        // loop, hence the wait for both.
        pane.hubSwitch()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.hubSwitch()->isChecked() && pane.errorLabel()->isVisible(); }, 5000));
        EXPECT_TRUE(pane.errorLabel()->text().startsWith(u"Network discovery is off"_qs));
        // Another failure shows beside it; a pairing or a new code, which clear that one, leave it said.
        model.lanHub.setLastError(withdrawn);
        // Two failures share one label, a line for each, with discovery first.
        EXPECT_EQ(pane.errorLabel()->text(), u"Network discovery is off, so phones can\u2019t find this computer.\n"_qs + withdrawn);
        // Clearing the hub's last error takes away the second line alone, so the discovery failure
        // is kept apart from it and is not lost when another message is cleared.
        model.lanHub.setLastError(std::nullopt);
        EXPECT_EQ(pane.errorLabel()->text(), u"Network discovery is off, so phones can\u2019t find this computer."_qs);
        EXPECT_TRUE(pane.errorLabel()->isVisible());
        // Asking for a new code clears an old message about codes, but discovery is still off, so
        // its line must stay.
        model.lanHub.showPairingCode();
        EXPECT_TRUE(pane.errorLabel()->text().startsWith(u"Network discovery is off"_qs)) << "a new code";
        // The second click stops the hub, and the discovery line goes with it because it was about
        // the running hub.
        pane.hubSwitch()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.hubSwitch()->isChecked(); }, 5000));
        EXPECT_FALSE(pane.errorLabel()->isVisible()) << "a stopped hub announces nothing";
        EXPECT_EQ(model.lanHub.lastError(), std::nullopt);
    }
    SettingsStore::setStandard(nullptr);
}

} // namespace
