// The device library's values and pure rules: playlist differences, kinds and messages, the
// settings' encoder, storage caps and reports, the drop payload's JSON, the automatic sync policy,
// the network classification and its monitor.
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryNetworkMonitor.h"
#include "LibraryCore/Sync/DeviceLibraryRecords.h"
#include "LibraryCore/Sync/DeviceLibraryStorage.h"
#include "LibraryCore/Sync/DeviceLibrarySyncPolicy.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkInformation>
#include <QSignalSpy>

#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Ids = QList<qint64>;

// The constructor tests membership alone, not counts or order. An id absent from the other side is
// listed as often as it occurs on its own side, so {1, 2, 2, 3} against {3, 4} adds {1, 2, 2} and
// removes {4}.
TEST(DeviceLibraryPlaylistDiff, OnlyMembershipCounts)
{
    // {1, 1, 2} against {2, 1, 2} gives no difference although the counts of 1 and 2 differ, since
    // both ids occur on both sides. The rows with one empty list put its whole counterpart on one
    // side.
    const struct {
        Ids mac, device, added, removed;
    } cases[] = {
        {{1, 2, 2, 3}, {3, 4}, {1, 2, 2}, {4}},
        {{1, 2}, {2, 1}, {}, {}},
        {{1, 1, 2}, {2, 1, 2}, {}, {}},
        {{}, {5}, {}, {5}},
        {{5}, {}, {5}, {}},
    };
    for (const auto& c : cases) {
        const DeviceLibraryPlaylistDiff diff(9, c.mac, c.device);
        EXPECT_EQ(diff.addedTrackIds, c.added);
        EXPECT_EQ(diff.removedTrackIds, c.removed);
        EXPECT_EQ(diff.hasChanges(), !c.added.isEmpty() || !c.removed.isEmpty());
        // The two input lists are kept as given, duplicates and order included, so they can still
        // differ while hasChanges() is false.
        EXPECT_EQ(diff.macTrackIds, c.mac);
        EXPECT_EQ(diff.deviceTrackIds, c.device);
    }
}

TEST(DeviceLibraryRecords, KindsMessagesAndTheSettingsEncoder)
{
    EXPECT_EQ(fromText<DeviceLibraryAssignmentKind>(u"playlist"), DeviceLibraryAssignmentKind::playlist);
    // The lookup is exact and case-sensitive: unknown, wrongly cased and empty texts give nullopt
    // and do not fall back to a default kind.
    for (QStringView text : {u"Album", u"PLAYLIST", u"folder", u""})
        EXPECT_EQ(fromText<DeviceLibraryAssignmentKind>(text), std::nullopt) << text.toString().toStdString();
    const QString capMessage = DeviceLibraryError(DeviceLibraryError::Kind::storageCapExceeded).description();
    EXPECT_EQ(capMessage, u"This device\u2019s storage limit would be exceeded."_qs);
    // The message has 46 characters, and its curly apostrophe takes three bytes in UTF-8, hence
    // 48. A straight apostrophe would give 46 bytes.
    EXPECT_EQ(capMessage.toUtf8().size(), 48);
    EXPECT_EQ(LibraryErrorDescription::userMessage(DeviceLibraryError(DeviceLibraryError::Kind::deviceNotPaired)),
              u"That device is not paired."_qs);

    using Encoder = LibraryImportEncoderSettings;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // The constructor replaces encoder values it does not accept: 100 kbps becomes 256 and 32000
    // Hz becomes 0. Each field is judged on its own, and the accepted pair 320 and 48000 below
    // passes through unchanged.
    const DeviceLibrarySettings odd(u"d"_qs, {}, {}, {}, {}, true, Encoder{.bitrateKbps = 100, .sampleRateHz = 32000}, at);
    EXPECT_EQ(odd.audioTranscodeEncoder.bitrateKbps, 256);
    EXPECT_EQ(odd.audioTranscodeEncoder.sampleRateHz, 0);
    const DeviceLibrarySettings kept(u"d"_qs, {}, {}, {}, {}, true, Encoder{.bitrateKbps = 320, .sampleRateHz = 48000}, at);
    EXPECT_EQ(kept.audioTranscodeEncoder.bitrateKbps, 320);
    EXPECT_EQ(kept.audioTranscodeEncoder.sampleRateHz, 48000);
    EXPECT_EQ(DeviceLibrarySettings::fromJson(kept.toJson()), kept);

    DeviceLibraryAssignment a;
    a.id = 3;
    a.deviceId = u"d"_qs;
    a.kind = DeviceLibraryAssignmentKind::playlist;
    a.playlistId = 4;
    // The list is set but empty, which is a different state from an unset one. The JSON must keep
    // the playlistTrackIds key for this, or the round trip below would lose the distinction.
    a.playlistTrackIds = Ids{};
    a.createdAt = at;
    const QJsonObject json = a.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. It is also exact:
    // a key written for a field left unset here would fail the comparison.
    EXPECT_EQ(json.keys(), (QStringList{u"createdAt"_qs, u"deviceId"_qs, u"id"_qs, u"kind"_qs, u"playlistId"_qs, u"playlistTrackIds"_qs}));
    EXPECT_EQ(DeviceLibraryAssignment::fromJson(json), a) << "an empty snapshot stays apart from none";
    DeviceLibraryAssignment later = a;
    later.createdAt = at.addSecs(1);
    EXPECT_NE(later, a) << "same id, other creation time";
}

// The cap is the free space plus what the library already uses, less a buffer of 512 MiB, and not
// below zero. A user limit can lower that figure but not raise it.
TEST(DeviceLibraryStoragePolicy, TheEffectiveCapLeavesTheBufferFree)
{
    constexpr qint64 GiB = 1073741824;
    constexpr qint64 MiB = 1048576;
    // With 1000000000 bytes free and nothing used, 1000000000 - 536870912 leaves 463129088. With
    // exactly 536870912 free, or less, the cap is 0. When the free space is unknown the user's
    // limit stands alone, and with neither value there is no cap. In the row with the largest
    // qint64 free and 10 bytes used, the sum has to stop at that maximum before the buffer comes
    // off, because a plain addition would overflow.
    const struct {
        std::optional<qint64> user, free;
        qint64 used;
        std::optional<qint64> cap;
    } cases[] = {
        {{}, 2 * GiB, 0, 3 * GiB / 2},
        {{}, 536870912, 0, 0},
        {{}, 100000000, 0, 0},
        {{}, -5, 0, 0},
        {{}, 1000000000, 0, 463129088},
        {GiB, 2 * GiB, 0, GiB},
        {3 * GiB, 2 * GiB, 0, 3 * GiB / 2},
        {10 * GiB, {}, 0, 10 * GiB},
        {{}, {}, 0, {}},
        // The free space leaves the library out: a 700 MiB volume holding 150 MiB keeps room for 188 MiB.
        {{}, 550 * MiB, 150 * MiB, 188 * MiB},
        {{}, 100 * MiB, 600 * MiB, 188 * MiB},
        {{}, std::numeric_limits<qint64>::max(), 10, std::numeric_limits<qint64>::max() - 512 * MiB},
        {10 * MiB, 100 * MiB, 600 * MiB, 10 * MiB},
        {10 * MiB, {}, 600 * MiB, 10 * MiB},
    };
    // Unknown free space is printed as -1 in a failure message. The row with -5 free bytes still
    // shows its own number.
    for (const auto& c : cases)
        EXPECT_EQ(DeviceLibraryStoragePolicy::effectiveMaxBytes(c.user, c.free, c.used), c.cap) << c.free.value_or(-1) << " " << c.used;

    // The constructor raises negative sizes to zero, so a report built in code holds no negative
    // count. Reading one from JSON behaves differently, as the next test shows.
    EXPECT_EQ(DeviceLibraryStorageReport(-5, -1), DeviceLibraryStorageReport(0, 0));
    // The arguments are the cap, the assigned bytes, the bytes used on the device and the reported
    // free bytes. What remains is the cap less the used bytes, held at zero: 100 - 150 gives 0,
    // and 100 - 40 gives 60.
    EXPECT_EQ(DeviceLibraryStorageCap(100, -1, 150, 0).remainingBytes(), 0);
    EXPECT_EQ(DeviceLibraryStorageCap(100, -1, 150, 0).assignedBytes, 0);
    EXPECT_EQ(DeviceLibraryStorageCap(100, 0, 40, 0).remainingBytes(), 60);

    // Being over the cap is a strict comparison. 100 assigned bytes under a cap of 100 still fit,
    // under 99 they do not, and without a cap no amount is over.
    DeviceLibraryStorageStatus status{.assignedBytes = 100, .effectiveMaxBytes = 100};
    EXPECT_FALSE(status.isOverCap());
    status.effectiveMaxBytes = 99;
    EXPECT_TRUE(status.isOverCap());
    status.effectiveMaxBytes.reset();
    EXPECT_FALSE(status.isOverCap());

    // A first sync is due when assignments have resolved to tracks and no sync time is recorded.
    // Two assignments that resolve to nothing are not enough.
    EXPECT_FALSE((DeviceLibraryShelfSyncStatus{.assignmentCount = 2}.needsFirstSync()));
    EXPECT_TRUE((DeviceLibraryShelfSyncStatus{.resolvedTrackCount = 1}.needsFirstSync()));
    EXPECT_FALSE((DeviceLibraryShelfSyncStatus{.lastSyncAt = QDateTime::currentDateTimeUtc(), .resolvedTrackCount = 1}.needsFirstSync()));

    // A missing file counts as zero bytes and can be added into a sum, while a missing volume
    // gives nullopt, since 0 would read as a full disk.
    EXPECT_EQ(DeviceLibraryStoragePolicy::fileSize(u"/no/such/file"_qs), 0);
    EXPECT_EQ(DeviceLibraryStoragePolicy::volumeFreeBytes(u"/no/such/folder"_qs), std::nullopt);
}

// Each key a type expects must be present, or reading throws. Unknown keys such as extra are
// skipped, so a sender can add fields without breaking this reader.
TEST(DeviceLibraryStorageJson, ReportsAndCapsNeedEveryKey)
{
    const auto object = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    EXPECT_THROW(DeviceLibraryStorageReport::fromJson(object(R"({"freeBytes": 5})")), JsonDecodingError);
    // The parsed -5 is kept as received; fromJson() does not apply the constructor's floor of
    // zero.
    EXPECT_EQ(DeviceLibraryStorageReport::fromJson(object(R"({"freeBytes": -5, "usedDeviceLibraryBytes": 2})")).freeBytes, -5);
    const DeviceLibraryStorageCap cap = DeviceLibraryStorageCap::fromJson(
        object(R"({"effectiveMaxBytes": 1, "assignedBytes": 2, "usedOnDeviceBytes": 3, "reportedFreeBytes": 4, "extra": true})"));
    EXPECT_EQ(cap, DeviceLibraryStorageCap(1, 2, 3, 4));
    EXPECT_EQ(cap.toJson().keys(),
              (QStringList{u"assignedBytes"_qs, u"effectiveMaxBytes"_qs, u"reportedFreeBytes"_qs, u"usedOnDeviceBytes"_qs}));
}

// The payloads are compared byte for byte, so key order matters as well as content. kind comes
// first, whereas a serialised QJsonObject would sort its keys and begin with albumArtist.
TEST(DeviceLibraryDropPayload, ItemsCarryOnlyTheKeysOfTheirKind)
{
    AlbumSummary a;
    a.albumKey = u"k1"_qs;
    a.artist = u"A"_qs;
    a.album = u"T"_qs;
    AlbumSummary b = a;
    b.albumKey = u"k2"_qs;
    b.release = u"2004"_qs;
    // The only or earliest release is written as before, so a drag from an older build reads the same.
    EXPECT_EQ(DeviceLibraryDropPayload::album(a).jsonBytes(), R"({"kind":"album","albumKey":"k1","albumArtist":"A","albumTitle":"T"})");
    EXPECT_EQ(DeviceLibraryDropPayload::album(b).jsonBytes(),
              R"({"kind":"album","albumKey":"k2","albumArtist":"A","albumTitle":"T","albumRelease":"2004"})");
    EXPECT_EQ(DeviceLibraryDropPayload::track(7).jsonBytes(), R"({"kind":"track","trackId":7})");
    EXPECT_EQ(DeviceLibraryDropPayload::playlist(3).jsonBytes(), R"({"kind":"playlist","playlistId":3})");
    EXPECT_EQ(DeviceLibraryDropPayloadList::albums({}).jsonBytes(), R"({"items":[]})");

    // The list keeps the caller's order, here b before a. An album without a release comes back as
    // nullopt and not as an empty text, which matches the key being left out of its JSON.
    const DeviceLibraryDropPayloadList list = DeviceLibraryDropPayloadList::albums({b, a});
    EXPECT_EQ(list.items.size(), 2);
    EXPECT_EQ(list.items[0].albumKey, u"k2"_qs);
    EXPECT_EQ(list.items[0].albumRelease, u"2004"_qs);
    EXPECT_EQ(list.items[1].albumRelease, std::nullopt);
    EXPECT_EQ(DeviceLibraryDropPayloadList::fromJson(RecordJson::topLevelObject(list.jsonBytes())), list);

    const auto item = [](const char* json) { return DeviceLibraryDropPayload::fromJson(QJsonDocument::fromJson(json).object()); };
    // The kind is the one thing a payload cannot lack: an unknown kind and a missing kind both
    // throw, even where a trackId is there to hint at one.
    EXPECT_THROW(item(R"({"kind": "folder"})"), JsonDecodingError);
    EXPECT_THROW(item(R"({"trackId": 4})"), JsonDecodingError);
    // With a valid kind the other fields may be absent. The result equals a default-built payload,
    // so a consumer has to check that the album fields hold something.
    EXPECT_EQ(item(R"({"kind": "album", "other": 1})"), DeviceLibraryDropPayload{});
}

TEST(DeviceLibrarySyncPolicy, AnAutomaticSyncNeedsALocalRouteAndFiveIdleMinutes)
{
    using Net = DeviceLibraryNetworkKind;
    const QDateTime now = QDateTime::fromString(u"2024-05-01T12:00:00Z"_qs, Qt::ISODate);
    // The defaults describe a case in which a sync may run, so a row names just what it changes.
    // run comes last and is written out in each row, because leaving it out would silently expect
    // false.
    const struct Case {
        const char* name;
        bool paired = true, reachable = true;
        Net network = Net::localLAN;
        bool syncing = false, playing = false, enabled = true;
        std::optional<double> lastSyncSecondsAgo;
        bool usb = false;
        bool run;
    } cases[] = {
        {.name = "all favourable, never synced", .run = true},
        {.name = "299 s ago", .lastSyncSecondsAgo = 299, .run = false},
        {.name = "300 s ago", .lastSyncSecondsAgo = 300, .run = true},
        {.name = "later than now", .lastSyncSecondsAgo = -1, .run = false},
        {.name = "constrained", .network = Net::constrained, .run = false},
        {.name = "constrained over USB", .network = Net::constrained, .usb = true, .run = true},
        {.name = "USB still cools down", .network = Net::unavailable, .lastSyncSecondsAgo = 10, .usb = true, .run = false},
        {.name = "hub not reachable", .reachable = false, .run = false},
        {.name = "playing", .playing = true, .run = false},
        {.name = "syncing", .syncing = true, .run = false},
        {.name = "switched off", .enabled = false, .usb = true, .run = false},
        {.name = "not paired", .paired = false, .usb = true, .run = false},
    };
    // Seconds ago become a time relative to the fixed now: 300 gives 11:55:00, which is just long
    // enough, and 299 falls one second short. -1 gives a time after now and is refused too, as a
    // clock set back could produce. A row without a value leaves last empty, meaning never synced.
    for (const Case& c : cases) {
        std::optional<QDateTime> last;
        if (c.lastSyncSecondsAgo)
            last = now.addMSecs(qint64(-*c.lastSyncSecondsAgo * 1000));
        EXPECT_EQ(DeviceLibrarySyncPolicy::shouldRunAutomaticSync(c.paired, c.reachable, c.network, c.syncing, c.playing,
                                                                  c.enabled, last, c.usb, now),
                  c.run)
            << c.name;
    }
    using Trigger = DeviceLibrarySyncTrigger;
    // An explicit request does not override a constrained network by itself; the last argument
    // does. On a local network an automatic sync may download without it.
    EXPECT_FALSE(DeviceLibrarySyncPolicy::shouldDownloadAudio(Trigger::explicit_, Net::constrained, false));
    EXPECT_TRUE(DeviceLibrarySyncPolicy::shouldDownloadAudio(Trigger::explicit_, Net::constrained, true));
    EXPECT_TRUE(DeviceLibrarySyncPolicy::shouldDownloadAudio(Trigger::automatic, Net::localLAN, false));
    EXPECT_EQ(toText(Trigger::explicit_), u"explicit"_qs);
}

// Stands in for the system's source so that a test decides when a path arrives. The counter lives
// outside the object because the monitor takes a new source for each start, and a count held
// inside would be lost with the old one.
class FakePathSource final : public NetworkPathSource {
public:
    explicit FakePathSource(int* starts) : m_starts(starts) {}
    void start() override { ++*m_starts; }
    // Emits at once in the caller's thread, so the monitor's kind can be read as soon as send()
    // returns, without running an event loop.
    void send(const NetworkPath& path) { Q_EMIT pathChanged(path); }

private:
    // Not owned. It must outlive each source that is started, which the test ensures by declaring
    // the counter before the monitor.
    int* m_starts;
};

TEST(DeviceLibraryNetworkMonitor, ClassifiesThePathAndTellsOnlyOfChanges)
{
    using Net = DeviceLibraryNetworkKind;
    // An unsatisfied path is unavailable whatever medium it names. Among satisfied paths, cellular
    // or the constrained flag makes it constrained, while isExpensive does not: Wi-Fi marked
    // expensive is still a local network. A path with no known medium counts as local.
    const struct {
        NetworkPath path;
        Net kind;
    } cases[] = {
        {{.isSatisfied = true, .usesWifi = true, .isExpensive = true}, Net::localLAN},
        {{.isSatisfied = true, .usesWiredEthernet = true}, Net::localLAN},
        {{.isSatisfied = true, .usesCellular = true}, Net::constrained},
        {{.isSatisfied = true, .isConstrained = true}, Net::constrained},
        {{.isSatisfied = true}, Net::localLAN},
        {{.isSatisfied = false, .usesWifi = true}, Net::unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceLibraryNetworkMonitor::classify(c.path), c.kind);

    int starts = 0;
    FakePathSource* current = nullptr;
    // The monitor calls this factory when it starts and owns what it returns. The raw pointer is
    // taken before ownership passes on and is good only as long as the monitor keeps that source.
    DeviceLibraryNetworkMonitor monitor([&] {
        auto source = std::make_unique<FakePathSource>(&starts);
        current = source.get();
        return source;
    });
    QSignalSpy changes(&monitor, &DeviceLibraryNetworkMonitor::kindChanged);
    EXPECT_EQ(monitor.kind(), Net::unavailable);
    monitor.start();
    // A second start() while running must not create or start another source, so the counter stays
    // at 1.
    monitor.start();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(monitor.kind(), Net::unavailable) << "until the first path";
    // Wi-Fi and then wired Ethernet are two paths of one kind. The first moves the kind from
    // unavailable to localLAN and signals, the second changes nothing and stays silent, which
    // leaves one signal in all.
    current->send({.isSatisfied = true, .usesWifi = true});
    current->send({.isSatisfied = true, .usesWiredEthernet = true});
    EXPECT_EQ(monitor.kind(), Net::localLAN);
    EXPECT_EQ(changes.count(), 1);
    // Stopping forgets the last kind, so a stopped monitor cannot go on reporting a local network
    // that nobody is watching any more.
    monitor.stop();
    EXPECT_EQ(monitor.kind(), Net::unavailable);
    monitor.start();
    EXPECT_EQ(starts, 2) << "a new source for each start";
}

TEST(DeviceLibraryNetworkMonitor, TheSystemSourceReportsItsFirstPathAfterStarting)
{
    SystemNetworkPathSource source;
    QSignalSpy paths(&source, &NetworkPathSource::pathChanged);
    source.start();
    EXPECT_EQ(paths.count(), 0) << "never from inside start()";
    // wait() runs the event loop for up to five seconds, which lets the queued first path arrive.
    // The assertion ends the test on a timeout, since the lines below read the first recorded
    // signal.
    ASSERT_TRUE(paths.wait(5000));
    // With no backend (no NetworkManager or GLib monitor, as in CI) the path is usable and of no
    // known medium, which counts as a local network.
    if (!QNetworkInformation::instance()) {
        // The first first() picks the earliest emission and the second its only argument, which
        // the spy stores as a QVariant.
        const NetworkPath path = paths.first().first().value<NetworkPath>();
        EXPECT_EQ(DeviceLibraryNetworkMonitor::classify(path), DeviceLibraryNetworkKind::localLAN);
    }
}

} // namespace
} // namespace kavro
