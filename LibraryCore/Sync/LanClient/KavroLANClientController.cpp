#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"

#include <algorithm>
#include <QRegularExpression>
#include <QSet>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

#include "LibraryCore/Sync/DeviceLibraryBlobReceiver.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/KavroLANPairing.h"
#include "LibraryCore/Sync/KavroLANPairingQR.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANReplySink.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/LanClient/AvahiHubBrowser.h"
#include "LibraryCore/Sync/LanClient/USBNetworkDuplex.h"
#include "LibraryCore/Sync/LibsecretSecretStore.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"
#include "LibraryCore/Sync/SecretStore.h"

namespace kavro {

namespace {

const QString kDeviceIdKey = QStringLiteral("kavro.lan.deviceId");
const QString kPairedHubKey = QStringLiteral("kavro.lan.pairedHub");
const QString kLegacySecretKey = QStringLiteral("kavro.lan.sharedSecret");
const QString kHubDeviceIdKey = QStringLiteral("kavro.lan.hubDeviceId");
const QString kPeerCursorKey = QStringLiteral("kavro.lan.peerCursor");
const QString kCapKey = QStringLiteral("kavro.lan.deviceLibraryCap");
// The cursor of the snapshot the library holds whole (written once it was applied), which a sync
// sends back to take an "unchanged" answer. A key of its own since rows kept the hub's releases:
// the snapshot an earlier build held lacks them, so the first sync after it takes the whole one.
const QString kSnapshotCursorKey = QStringLiteral("kavro.lan.releasesSnapshotCursor");
const QString kOldSnapshotCursorKey = QStringLiteral("kavro.lan.snapshotCursor");
const QString kLastSyncAtKey = QStringLiteral("kavro.lan.lastSyncAt");
const QString kAutoSyncKey = QStringLiteral("kavro.lan.autoSyncEnabled");
const QString kLastProofSecondKey = QStringLiteral("kavro.lan.lastProofSecond");
// The tracks whose download failed when last tried (ids, space apart): asked for after the others.
const QString kFailedDownloadsKey = QStringLiteral("kavro.lan.failedDownloads");
// The hub whose tracks the local library holds; it outlives an unpairing that keeps the library.
const QString kLibraryHubKey = QStringLiteral("kavro.lan.libraryHubDeviceId");

// The hub's "took too long" without its proof: the link held the request (or someone copied the
// hub's words), said as the phone saw it.
const QString kHeldRequest = QStringLiteral("The network held the request on its way to the Mac hub, so the hub gave up on it.");
const QString kSelectHubFirst = QStringLiteral("Select a discovered Mac hub first (start browsing on the same Wi‑Fi).");
const QString kRevoked = QStringLiteral("This phone is no longer recognized by your Mac hub. Unpair here, then on your computer open "
                                        "Kavro’s Settings → Sync, show a pairing code and pair again.");

// Standard Base64 with nothing outside its alphabet (no line breaks); empty when it is not.
QByteArray strictBase64(const QString& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.contains(u'\n') || text.contains(u'\r') || text.contains(u' '))
        return {};
    return *decoded;
}

// A decimal 64-bit integer, its sign optional, nothing else.
std::optional<qint64> strictInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QString sortKey(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C);
}

// The files are not dropped: they stand as last seen and are looked at again next time.
QString uncheckedNote(qint64 uncheckedFiles)
{
    if (uncheckedFiles < 1)
        return {};
    return uncheckedFiles == 1 ? QStringLiteral(" — the disk is slow: 1 file not checked in time")
                               : QStringLiteral(" — the disk is slow: %1 files not checked in time").arg(uncheckedFiles);
}

// Named a few at a time, as the cap's titles are: a link that fails every file would otherwise
// read out the rest of the library.
constexpr qsizetype kTitlesNamed = 3;
QString fewOf(const QStringList& items, QStringView separator)
{
    QString text = items.mid(0, kTitlesNamed).join(separator);
    if (items.size() > kTitlesNamed)
        text += separator.toString() + u'…';
    return text;
}

// The room the hub's cap gives the library, made of the free space the phone reported: below 0 where
// the free space is less than the room the hub keeps free, which the cap, never below 0, hides.
qint64 roomOf(const DeviceLibraryStorageCap& cap)
{
    qint64 held = 0;
    if (__builtin_add_overflow(std::max<qint64>(cap.reportedFreeBytes, 0), std::max<qint64>(cap.usedOnDeviceBytes, 0), &held))
        return std::numeric_limits<qint64>::max();
    return held - DeviceLibraryStoragePolicy::freeSpaceBufferBytes;
}

// The hub's cap is the smaller of the user's maximum and the room its own figures of the phone's
// free and used space make. Below that room it is the user's maximum, which a part held does not
// raise: the part's bytes are the library's once its file is whole.
bool isUsersMaximum(const DeviceLibraryStorageCap& cap)
{
    const std::optional<qint64> room =
        DeviceLibraryStoragePolicy::effectiveMaxBytes(std::nullopt, cap.reportedFreeBytes, cap.usedOnDeviceBytes);
    return room && cap.effectiveMaxBytes < *room;
}

} // namespace

struct KavroLANClientController::PairingAttempt {
    QString code;
    std::optional<QString> hubName;
    std::optional<QString> expectedHubId;
    Done done;
};

struct KavroLANClientController::SyncRun {
    DeviceLibrarySyncTrigger trigger = DeviceLibrarySyncTrigger::automatic;
    Done done;
    std::optional<LANHubEndpoint> endpoint;
    bool usb = false;
    DeviceLibraryNetworkKind network = DeviceLibraryNetworkKind::unavailable;
    MusicIndexApplyResult applied;
    QList<qint64> needingAudio;
    int downloaded = 0;
    QSet<qint64> fetched; // the tracks whose files came in this run
    int pending = 0;
    QString pendingTitle; // the one track still wanting its file, when one does
    bool listTaken = false;
    bool takesUnchanged = false; // the request asked for an "unchanged" answer
    bool unchanged = false;      // and got it: the library already holds the snapshot
    qint64 uncheckedFiles = 0;   // files the hub's slow disk let it look at too late: as last seen
    QStringList missing; // titles of the tracks the hub had no audio for
    QStringList takenOff; // titles of the tracks taken off this phone on the hub during the run
    struct Skipped {
        QString title;
        QString reason; // a sentence: what happened
        // For want of room on the volume: the free bytes it needs. The files the run stores after it
        // take room too, so its amount is said as the run ends.
        std::optional<qint64> freeNeeded;
        qint64 bytesToCome = 0; // and the bytes of it still to come, which it would take of them
    };
    QList<Skipped> skipped; // tracks whose download failed: named, and tried again next run
    int silentInARow = 0;
    bool stopped = false; // the hub can no longer be reached: no further file is asked for
    bool unreachable = false; // and no connection to it is made at all (nor the tunnel there)
    // The hub's marks of the files, as the snapshot gave them; the partial file of the track in hand.
    QHash<qint64, DeviceLibraryFileMark> hubMarks;
    std::optional<DeviceLibraryPartialAudio> partial;
    // The track's own file, fetched under a stamp a later write could have kept, offered to the hub
    // by its hash: proven the hub's, it is kept as fetched and nothing comes again.
    std::optional<DeviceLibraryPartialAudio> recheck;
    // The tracks offered so in this run: a proof that failed sends the file anew, which is never
    // offered again in the run, or a file the hub cannot prove in time would come for ever.
    QSet<qint64> rechecked;
    // The part size asked for once the link cut a part short; the hub's own size until then. The
    // track of the last cut and the bytes then kept of it: a cut after no kept part is not asked
    // again at the same size.
    std::optional<qint64> partBytes;
    std::optional<std::pair<qint64, qint64>> lastCut;
    // The smaller size is for the cut part only: it doubles back after wholeToGrow parts in a row
    // came whole, a number that doubles each time a grown part is cut again (a link that cuts at
    // one size costs fewer and fewer cut parts).
    int wholeToGrow = 1;
    int wholeInARow = 0;
    bool grownSinceCut = false;
    // Files the storage cap has no room for: the first few titles, how many, and what the first lacks.
    QStringList overCapTitles;
    int overCap = 0;
    qint64 overCapMissing = 0;
    qint64 overCapNow = 0; // what the file in hand lacks, as its header was held to the cap
    // The first of them, and what it would add to the library: what it lacks is said as the run
    // ends, from the library the files after it made.
    qint64 overCapTrack = -1;
    qint64 overCapAdds = 0;
    std::optional<qint64> overCapNowAdds; // and what the file in hand would add
    std::optional<qint64> freeNeededNow; // the free bytes the file in hand needs, as its header was held to the volume
    // The bytes of parts held as the run began that have since become the library's or free: the
    // cap the hub made of the free space counted them as neither. The part of the file in hand held then.
    qint64 capCredit = 0;
    // The cap is the user's own maximum: a part held is no room under it, and nothing is credited.
    bool capIsUsersMaximum = false;
    // The hub holds the library to the free space less the room it keeps free (so a volume filling
    // lowers the cap), and how far below 0 that went, which the cap does not say: freeing space on
    // the phone gets a file only once both are made up.
    bool capKeepsRoom = false;
    qint64 capHidden = 0;
    qint64 heldAtStart = 0;
    // The part of the file in hand was left by an earlier run, and no reply has answered for its
    // bytes yet: another program may have changed them since, so the hub is offered their hash.
    bool keptUnchecked = false;
    double lastShown = -1e9;
    // The pace of the file in hand over the look under way: its track, when the look began, the
    // bytes that came since, and when the last of them came.
    struct Pace {
        qint64 macTrackId = -1;
        double lookStart = 0;
        qint64 bytes = 0;
        double lastAt = 0;
    } pace;
    // The file in hand as the hub's replies last named it, and how often it changed since the run began.
    struct Changes {
        qint64 macTrackId = -1;
        std::optional<DeviceLibraryFileMark> mark;
        std::optional<QString> version;
        int count = 0;
        bool unsettled = false; // a reply said the file changed as the hub read its stamp
    } changes;
    // The sync request, and its reply as it comes in parts: what came under the hub's mark for it,
    // the part size (smaller once the link cut one short), and the failures since a part came.
    MusicIndexSyncRequest listRequest;
    struct ListFetch {
        QByteArray gathered;
        QString mark;
        qint64 totalBytes = 0;
        qint64 partBytes = DeviceLibraryBlobWire::maxPartBytes;
        int failuresInARow = 0;
        int repliesBegun = 0; // asks whose reply began to come before it failed
        // The hub sent it in parts, and records the sync once told it came whole: by a file
        // asked for, or by an ask of its own.
        bool inParts = false;
        bool applied = false;
        bool told = false;
    } list;
    // The media store's audio folder, listed once as the run begins and followed by its writes:
    // a download costs no listing however many files the phone holds.
    std::optional<DeviceLibraryAudioInventory> audio;
    // The partial folder, listed once at the run's first download; each track's entry is taken as it comes.
    std::optional<QHash<qint64, DeviceLibraryPartialAudio>> partials;
    // The volume's free bytes as last read, less what the run has written since: never more than
    // the run left, so only a file that seems not to fit costs a fresh read.
    std::optional<qint64> freeBytes;
    bool freeBytesRead = false;
    bool volumeFullAtFailure = false; // the volume was full as the download in hand failed

    QString delta() const { return unchanged ? QStringLiteral("no changes") : trackDeltaLabel(applied); }
};

QString KavroLANClientController::sharedSecretService()
{
    return QStringLiteral("local.kavro.lan-client.shared-secret");
}

QString KavroLANClientController::sharedSecretAccount(const QString& deviceId)
{
    return QStringLiteral("paired-hub ") + deviceId;
}

QString KavroLANClientController::legacySharedSecretAccount()
{
    return QStringLiteral("paired-hub");
}

KavroLANClientController::KavroLANClientController(std::optional<QString> deviceId, QString deviceName, QString platform,
                                                   Environment environment, QObject* parent)
    : QObject(parent),
      m_scheduler(environment.scheduler ? *environment.scheduler : Scheduler::main()),
      m_settings(environment.settings ? *environment.settings : SettingsStore::standard()),
      m_secrets(environment.secrets ? environment.secrets : std::make_shared<LibsecretSecretStore>(sharedSecretService())),
      m_makeBrowser(environment.makeBrowser ? environment.makeBrowser : [] { return std::make_unique<AvahiHubBrowser>(); }),
      m_deviceId(deviceId ? *deviceId : loadOrCreatePersistedDeviceId()),
      m_networkMonitor(std::make_unique<DeviceLibraryNetworkMonitor>(environment.networkSource))
{
    m_deviceName = std::move(deviceName);
    m_platform = std::move(platform);
    m_earlierProofSecond = m_persistedProofSecond = m_settings.intValue(kLastProofSecondKey).value_or(0);
    restorePairing();
    m_networkMonitor->start();
}

KavroLANClientController::~KavroLANClientController()
{
    if (m_browser)
        m_browser->disconnect(this);
}

bool KavroLANClientController::autoSyncEnabled() const
{
    return m_settings.boolValue(kAutoSyncKey).value_or(true);
}

void KavroLANClientController::setAutoSyncEnabled(bool enabled)
{
    m_settings.setBool(kAutoSyncKey, enabled);
}

void KavroLANClientController::attach(std::shared_ptr<MusicIndexChangeLog> changeLog, std::shared_ptr<LibraryDatabase> database,
                                      std::optional<DeviceLibraryMediaStore> mediaStore)
{
    m_changeLog = std::move(changeLog);
    m_database = std::move(database);
    m_mediaStore = std::move(mediaStore);
}

// --- Persisted pairing ---

QString KavroLANClientController::loadOrCreatePersistedDeviceId()
{
    if (const std::optional<QString> stored = m_settings.stringValue(kDeviceIdKey); stored && !stored->trimmed().isEmpty())
        return *stored;
    const QString made = KavroLANPairing::makeDeviceId();
    m_settings.setString(kDeviceIdKey, made);
    return made;
}

void KavroLANClientController::restorePairing()
{
    const std::optional<QString> hub = m_settings.stringValue(kPairedHubKey);
    if (!hub)
        return;
    const QString account = sharedSecretAccount(m_deviceId);
    std::optional<QByteArray> secret;
    try {
        secret = m_secrets->read(account);
    } catch (const std::exception& error) {
        KavroPerf::info(QStringLiteral("lan pairing secret unreadable: ") + LibraryErrorDescription::userMessage(error));
    }
    // Earlier builds kept the secret under one account for every device id, or in the settings:
    // it moves to this device's account.
    const auto moveLegacy = [&](const QByteArray& legacy, const std::function<void()>& forget) {
        secret = legacy;
        try {
            m_secrets->store(account, legacy);
            forget();
        } catch (const std::exception& error) {
            KavroPerf::info(QStringLiteral("lan pairing secret not moved: ") + LibraryErrorDescription::userMessage(error));
        }
    };
    if (!secret || secret->isEmpty()) {
        secret.reset();
        std::optional<QByteArray> shared;
        try {
            shared = m_secrets->read(legacySharedSecretAccount());
        } catch (const std::exception&) {
        }
        const QByteArray legacy = strictBase64(m_settings.stringValue(kLegacySecretKey).value_or(QString()));
        if (shared && !shared->isEmpty())
            moveLegacy(*shared, [&] { m_secrets->remove(legacySharedSecretAccount()); });
        else if (!legacy.isEmpty())
            moveLegacy(legacy, [&] { m_settings.remove(kLegacySecretKey); });
    }
    if (!secret)
        return;
    setPairedHubName(*hub);
    m_sharedSecret = *secret;
    m_hubDeviceId = m_settings.stringValue(kHubDeviceIdKey);
    m_peerCursor = MusicIndexCursor{std::max<qint64>(m_settings.intValue(kPeerCursorKey).value_or(0), 0)};
    if (const std::optional<QString> cap = m_settings.stringValue(kCapKey))
        setEffectiveStorageCapBytes(strictInteger(*cap));
    if (const std::optional<double> seconds = m_settings.doubleValue(kLastSyncAtKey))
        setLastSyncAt(QDateTime::fromMSecsSinceEpoch(std::llround(*seconds * 1000.0), Qt::UTC));
    else if (const std::optional<qint64> whole = m_settings.intValue(kLastSyncAtKey))
        setLastSyncAt(QDateTime::fromSecsSinceEpoch(*whole, Qt::UTC));
    setIsPaired(true);
    startMaintainingHubDiscovery();
    setLastStatus(QStringLiteral("Paired with ") + *hub);
}

void KavroLANClientController::persistPairing()
{
    if (m_sharedSecret)
        m_secrets->store(sharedSecretAccount(m_deviceId), *m_sharedSecret);
    else
        m_secrets->remove(sharedSecretAccount(m_deviceId));
    m_settings.remove(kLegacySecretKey);
    if (pairedHubName())
        m_settings.setString(kPairedHubKey, *pairedHubName());
    else
        m_settings.remove(kPairedHubKey);
    if (m_hubDeviceId) {
        m_settings.setString(kHubDeviceIdKey, *m_hubDeviceId);
        m_settings.setString(kLibraryHubKey, *m_hubDeviceId);
    } else {
        m_settings.remove(kHubDeviceIdKey);
    }
    m_settings.setString(kDeviceIdKey, m_deviceId);
    m_settings.setInt(kPeerCursorKey, m_peerCursor.changeId);
}

// --- Discovery ---

void KavroLANClientController::startBrowsing()
{
    stopBrowsing(false);
    HubBrowser* browser = m_makeBrowser().release();
    browser->setParent(this);
    m_browser = browser;
    m_browserRunning = true;
    connect(browser, &HubBrowser::ready, this, [this, browser] {
        if (m_browser != browser)
            return;
        setIsBrowsing(true);
        setLastStatus(QStringLiteral("Looking for Mac hub…"));
    });
    connect(browser, &HubBrowser::failed, this, [this, browser](const LANNetworkError& error) { browserFailed(browser, error); });
    connect(browser, &HubBrowser::resultsChanged, this,
            [this, browser](const QList<HubBrowseResult>& results) { takeBrowseResults(browser, results); });
    browser->start();
}

void KavroLANClientController::stopBrowsing(bool clearEndpoints)
{
    if (m_browser) {
        m_browser->disconnect(this);
        m_browser->deleteLater();
        m_browser = nullptr;
    }
    m_browserRunning = false;
    setIsBrowsing(false);
    ++m_restartToken;
    if (clearEndpoints) {
        setDiscoveredHubs({});
        m_endpoints.clear();
    }
}

void KavroLANClientController::browserFailed(HubBrowser* browser, const LANNetworkError& error)
{
    if (m_browser != browser)
        return;
    setIsBrowsing(false);
    m_browserRunning = false;
    if (isTransientNetworkTeardown(error)) {
        KavroPerf::info(QStringLiteral("lan browse transient failure: ") + error.printedForm());
        if (looksLikeRawNetworkErrorMessage(lastError()))
            setLastError(std::nullopt);
        scheduleHubDiscoveryRestart();
    } else {
        setLastError(userFacingNetworkError(error, NetworkErrorContext::browse));
    }
}

void KavroLANClientController::takeBrowseResults(HubBrowser* browser, const QList<HubBrowseResult>& results)
{
    if (m_browser != browser)
        return;
    QStringList names;
    QMap<QString, LANHubEndpoint> endpoints;
    for (const HubBrowseResult& result : results) {
        names.append(result.name);
        endpoints.insert(result.name, result.endpoint);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return sortKey(a) < sortKey(b); });
    setDiscoveredHubs(names);
    m_endpoints = endpoints;
    if (pairedHubName()) {
        // Only the paired hub's own endpoint is cached: another hub would answer that this phone
        // is not paired, and the phone would forget its library.
        if (const std::optional<QString> name = pairedHubDiscoveredName()) {
            m_lastEndpoint = m_endpoints.value(*name);
            if (isPaired())
                scheduleAutomaticSyncIfNeeded();
        }
    } else if (!names.isEmpty()) {
        m_lastEndpoint = m_endpoints.value(names.first());
    }
    setLastStatus(names.isEmpty() ? QStringLiteral("No Mac hub found on this network")
                                  : QStringLiteral("Found %1 hub(s)").arg(names.size()));
}

void KavroLANClientController::startMaintainingHubDiscovery()
{
    m_maintainsHubDiscovery = true;
    if (isPaired() && !m_browserRunning)
        startBrowsing();
}

void KavroLANClientController::stopMaintainingHubDiscovery()
{
    m_maintainsHubDiscovery = false;
    if (isBrowsing())
        stopBrowsing(false);
}

void KavroLANClientController::scheduleHubDiscoveryRestart()
{
    if (!m_maintainsHubDiscovery || !isPaired())
        return;
    const quint64 token = ++m_restartToken;
    m_scheduler.post(
        [this, token] {
            if (token == m_restartToken)
                resumeHubDiscoveryIfNeeded();
        },
        browseRestartSeconds, this);
}

void KavroLANClientController::resumeHubDiscoveryIfNeeded()
{
    if (m_maintainsHubDiscovery && isPaired() && !m_browserRunning)
        startBrowsing();
}

std::optional<QString> KavroLANClientController::resolvedHubName(const std::optional<QString>& preferred) const
{
    if (preferred) {
        if (m_endpoints.contains(*preferred))
            return *preferred;
        const QString wanted = normalisedHubName(*preferred);
        for (auto it = m_endpoints.cbegin(); it != m_endpoints.cend(); ++it)
            if (normalisedHubName(it.key()) == wanted)
                return it.key();
        // A named hub that is not seen is not replaced by another one.
        return std::nullopt;
    }
    if (discoveredHubs().isEmpty())
        return std::nullopt;
    return discoveredHubs().first();
}

std::optional<QString> KavroLANClientController::pairedHubDiscoveredName() const
{
    if (!pairedHubName())
        return std::nullopt;
    return resolvedHubName(*pairedHubName());
}

std::optional<LANHubEndpoint> KavroLANClientController::resolvedEndpoint() const
{
    if (pairedHubName()) {
        if (const std::optional<QString> name = pairedHubDiscoveredName())
            return m_endpoints.value(*name);
        return m_lastEndpoint;
    }
    if (m_lastEndpoint)
        return m_lastEndpoint;
    if (discoveredHubs().isEmpty())
        return std::nullopt;
    return m_endpoints.value(discoveredHubs().first());
}

void KavroLANClientController::pollFor(std::function<bool()> satisfied, double deadline, double stepSeconds, Done done)
{
    const double now = m_scheduler.clock().monotonicSeconds();
    if (satisfied() || now >= deadline) {
        done();
        return;
    }
    m_scheduler.post([this, satisfied = std::move(satisfied), deadline, stepSeconds,
                      done = std::move(done)]() mutable { pollFor(std::move(satisfied), deadline, stepSeconds, std::move(done)); },
                     std::min(stepSeconds, deadline - now), this);
}

void KavroLANClientController::waitForDiscoveredHub(const std::optional<QString>& name, double timeoutSeconds, Done done)
{
    const double deadline = m_scheduler.clock().monotonicSeconds() + timeoutSeconds;
    if (!m_browserRunning)
        startBrowsing();
    auto seen = [this, name] { return name ? resolvedHubName(*name).has_value() : !discoveredHubs().isEmpty(); };
    pollFor(std::move(seen), deadline, 0.2, std::move(done));
}

void KavroLANClientController::waitForHubEndpoint(double timeoutSeconds, std::function<void(std::optional<LANHubEndpoint>)> done)
{
    const double deadline = m_scheduler.clock().monotonicSeconds() + timeoutSeconds;
    pollFor([this] { return resolvedEndpoint().has_value(); }, deadline, 0.25,
            [this, done = std::move(done)] { done(resolvedEndpoint()); });
}

// --- Pairing ---

void KavroLANClientController::pair(const QString& code, const std::optional<QString>& hubName, Done done)
{
    pairWith(std::make_shared<PairingAttempt>(PairingAttempt{code, hubName, std::nullopt, std::move(done)}));
}

void KavroLANClientController::pairFromQRPayload(const QString& payload, Done done)
{
    const std::optional<KavroLANPairingQR::Parsed> parsed = KavroLANPairingQR::parse(payload);
    if (!parsed) {
        setLastError(QStringLiteral("That QR code isn’t a Kavro pairing code."));
        if (done)
            done();
        return;
    }
    if (!m_browserRunning)
        startBrowsing();
    pairWith(std::make_shared<PairingAttempt>(PairingAttempt{parsed->code, parsed->hubName, parsed->hubDeviceId, std::move(done)}));
}

void KavroLANClientController::pairWith(std::shared_ptr<PairingAttempt> attempt)
{
    const auto finished = [attempt] {
        if (attempt->done)
            attempt->done();
    };
    setLastError(std::nullopt);
    attempt->code = attempt->code.trimmed();
    if (attempt->code.size() != 6) {
        setLastError(QStringLiteral("Enter the 6-digit code from your computer."));
        finished();
        return;
    }
    const std::optional<QString> target = attempt->hubName ? attempt->hubName
        : discoveredHubs().isEmpty()                       ? std::nullopt
                                                           : std::optional(discoveredHubs().first());
    auto send = [this, attempt, target, finished] {
        const std::optional<QString> name = resolvedHubName(target);
        const std::optional<LANHubEndpoint> endpoint = name ? m_endpoints.value(*name) : std::optional<LANHubEndpoint>();
        if (!name || !m_endpoints.contains(*name)) {
            setLastError(kSelectHubFirst);
            finished();
            return;
        }
        const QByteArray request = LANPairRequest{attempt->code, m_deviceId, deviceName(), platform()}.jsonBytes();
        sendFramed(request, endpoint, [this, attempt, endpoint, finished](const QByteArray& reply, std::exception_ptr error) {
            try {
                if (error)
                    std::rethrow_exception(error);
                finishPairing(attempt, reply);
                m_lastEndpoint = endpoint;
            } catch (const std::exception& failure) {
                setLastError(userFacingNetworkError(failure, NetworkErrorContext::pairing));
                setLastStatus(QStringLiteral("Pairing failed"));
            }
            finished();
        });
    };
    if (target)
        waitForDiscoveredHub(target, pairingHubWaitSeconds, std::move(send));
    else
        send();
}

void KavroLANClientController::finishPairing(std::shared_ptr<PairingAttempt> attempt, const QByteArray& reply)
{
    // The hub's refusal says why ("That pairing code is invalid or expired."); a decoder's
    // complaint about a missing key would not.
    // No secret is shared yet, so nothing proves who refused.
    if (const std::optional<QString> message = LANWireErrorResponse::messageOf(reply))
        throw LANClientError::unprovenRefusal(*message);
    const LANPairResponse response = LANPairResponse::fromJson(RecordJson::topLevelObject(reply));
    const QByteArray secret = strictBase64(response.sharedSecret);
    if (secret.isEmpty())
        throw LANClientError::badSecret();
    if (attempt->expectedHubId && response.hubDeviceId != *attempt->expectedHubId)
        throw LANClientError::wrongHub();
    // The keyring first: one that does not answer fails the pairing with nothing changed.
    try {
        m_secrets->store(sharedSecretAccount(m_deviceId), secret);
    } catch (const SecretStoreError& failure) {
        throw Error(QStringLiteral("Kavro couldn’t keep the pairing: %1").arg(LibraryErrorDescription::userMessage(failure)));
    }
    // Another hub's tracks and position must not survive: its track 42 is not this one's. The
    // library kept after an unpairing belongs to the hub it came from.
    const std::optional<QString> libraryHub = m_settings.stringValue(kLibraryHubKey);
    if ((libraryHub && *libraryHub != response.hubDeviceId) || (isPaired() && pairedHubName() != response.hubName))
        clearPairingState(true);
    m_sharedSecret = secret;
    m_hubDeviceId = response.hubDeviceId;
    setPairedHubName(response.hubName);
    setIsPaired(true);
    persistPairing();
    setLastStatus(QStringLiteral("Paired with ") + response.hubName);
    stopBrowsing(false);
    startMaintainingHubDiscovery();
    scheduleAutomaticSyncIfNeeded();
}

void KavroLANClientController::clearPairingState(bool clearLocalLibrary)
{
    ++m_autoSyncToken;
    if (clearLocalLibrary && m_database) {
        try {
            MusicIndexLibraryApplicator::clearDeviceLibraryCorpus(m_database, m_mediaStore ? &*m_mediaStore : nullptr);
        } catch (const std::exception& error) {
            KavroPerf::info(QStringLiteral("lan unpair: the device library was not cleared: ") + LibraryErrorDescription::userMessage(error));
        }
        m_settings.remove(kLibraryHubKey);
    }
    m_lastEndpoint.reset();
    m_peerCursor = MusicIndexCursor{0};
    setLastSyncAt(std::nullopt);
    for (const QString& key : {kPeerCursorKey, kCapKey, kLastSyncAtKey, kSnapshotCursorKey, kOldSnapshotCursorKey, kFailedDownloadsKey})
        m_settings.remove(key);
    setEffectiveStorageCapBytes(std::nullopt);
}

void KavroLANClientController::unpair(bool clearLocalLibrary)
{
    ++m_autoSyncToken;
    stopMaintainingHubDiscovery();
    clearPairingState(clearLocalLibrary);
    setIsPaired(false);
    setPairedHubName(std::nullopt);
    m_sharedSecret.reset();
    m_hubDeviceId.reset();
    for (const QString& key : {kPairedHubKey, kLegacySecretKey, kHubDeviceIdKey})
        m_settings.remove(key);
    try {
        m_secrets->remove(sharedSecretAccount(m_deviceId));
    } catch (const std::exception& error) {
        KavroPerf::info(QStringLiteral("lan unpair: the keyring item was not removed: ") + LibraryErrorDescription::userMessage(error));
    }
    setLastStatus(QStringLiteral("Unpaired"));
}

// --- Sync ---

void KavroLANClientController::scheduleAutomaticSyncIfNeeded()
{
    if (!isPaired())
        return;
    const quint64 token = ++m_autoSyncToken;
    m_scheduler.post(
        [this, token] {
            if (token == m_autoSyncToken)
                sync(DeviceLibrarySyncTrigger::automatic);
        },
        DeviceLibrarySyncPolicy::autoSyncDebounce, this);
}

bool KavroLANClientController::usesUSB() const
{
    return isUSBConnected() && m_usbDuplex && m_usbDuplex->isUsable();
}

void KavroLANClientController::setUSBDuplex(std::shared_ptr<USBNetworkDuplex> duplex)
{
    m_usbDuplex = std::move(duplex);
}

void KavroLANClientController::sync(DeviceLibrarySyncTrigger trigger, Done done)
{
    const auto finished = [&done] {
        if (done)
            done();
    };
    if (!isPaired() || !m_changeLog) {
        setLastError(QStringLiteral("Pair with a Mac hub before syncing."));
        finished();
        return;
    }
    if (isSyncing() || m_syncInFlight) {
        finished();
        return;
    }
    if (trigger == DeviceLibrarySyncTrigger::automatic
        && !DeviceLibrarySyncPolicy::shouldRunAutomaticSync(isPaired(), isHubReachable(), m_networkMonitor->kind(), false,
                                                            isPlaybackActive(), autoSyncEnabled(), lastSyncAt(), usesUSB(),
                                                            m_scheduler.clock().now())) {
        finished();
        return;
    }
    m_syncInFlight = true;
    auto run = std::make_shared<SyncRun>();
    run->trigger = trigger;
    run->done = std::move(done);
    if (usesUSB()) {
        run->usb = true;
        beginSync(run);
        return;
    }
    resolveEndpointForSync(trigger, [this, run](std::optional<LANHubEndpoint> endpoint) {
        if (!endpoint || !isPaired()) {
            m_syncInFlight = false;
            if (run->done)
                run->done();
            return;
        }
        run->endpoint = endpoint;
        beginSync(run);
    });
}

void KavroLANClientController::resolveEndpointForSync(DeviceLibrarySyncTrigger trigger,
                                                      std::function<void(std::optional<LANHubEndpoint>)> done)
{
    if (const std::optional<LANHubEndpoint> endpoint = resolvedEndpoint()) {
        done(endpoint);
        return;
    }
    if (trigger == DeviceLibrarySyncTrigger::automatic) {
        if (m_maintainsHubDiscovery && !m_browserRunning)
            startBrowsing();
        done(std::nullopt);
        return;
    }
    setLastStatus(QStringLiteral("Looking for Mac hub…"));
    setLastError(std::nullopt);
    if (!m_browserRunning)
        startBrowsing();
    waitForHubEndpoint(syncEndpointWaitSeconds, [this, done = std::move(done)](std::optional<LANHubEndpoint> endpoint) {
        if (!endpoint) {
            setLastError(QStringLiteral("Couldn’t find your Mac hub. On your computer, open Kavro → Settings → Sync and turn on the "
                                        "hub. Use the same Wi‑Fi, or plug in USB with Kavro open on both devices."));
            setLastStatus(QStringLiteral("Mac hub not found"));
        }
        done(endpoint);
    });
}

QString KavroLANClientController::proofTime(qint64 target, std::optional<qint64> partOffset)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(m_scheduler.clock().now().toSecsSinceEpoch(), Qt::UTC);
    QDateTime time = now;
    // An earlier process may have proven this target in a second still to come or just gone: none
    // of its seconds is used again.
    if (m_earlierProofSecond - now.toSecsSinceEpoch() > LANRequestProof::windowSeconds)
        m_earlierProofSecond = m_persistedProofSecond = 0; // the clock was set back: no hub takes those seconds
    if (time.toSecsSinceEpoch() <= m_earlierProofSecond)
        time = QDateTime::fromSecsSinceEpoch(m_earlierProofSecond + 1, Qt::UTC);
    const QString key = partOffset ? QStringLiteral("%1/%2").arg(target).arg(*partOffset) : QString::number(target);
    if (const auto last = m_lastProofTimes.constFind(key); last != m_lastProofTimes.cend() && *last >= time)
        time = last->addSecs(1);
    if (m_lastProofTimes.size() > 256)
        m_lastProofTimes.removeIf([&](const auto& entry) { return entry.value() < now; });
    m_lastProofTimes.insert(key, time);
    // Written before the request leaves, and flushed, so a run killed after it still counts.
    if (time.toSecsSinceEpoch() > m_persistedProofSecond) {
        m_persistedProofSecond = time.toSecsSinceEpoch();
        m_settings.setInt(kLastProofSecondKey, m_persistedProofSecond);
        m_settings.sync();
    }
    return DateText::wholeSecondIso8601(time);
}

QByteArray KavroLANClientController::provenBody(const QByteArray& reply, const QString& requestProof) const
{
    if (const std::optional<QByteArrayView> body = LANReplyProof::verifiedBody(reply, m_sharedSecret.value_or(QByteArray()), requestProof))
        return body->toByteArray();
    // A refusal before the hub knew the device (not paired, its clock) cannot be proven; it is
    // only shown, and applies nothing.
    if (const std::optional<QString> message = LANWireErrorResponse::messageOf(reply))
        throw LANClientError::unprovenRefusal(*message);
    throw LANClientError::unprovenReply();
}

QString KavroLANClientController::trackTitle(qint64 macTrackId) const
{
    std::optional<QString> title;
    try {
        m_database->dbWriter->read([&](Connection& db) {
            db.fetchAll(QStringLiteral("SELECT path, title FROM tracks WHERE path = ? OR path LIKE ?"),
                        MusicIndexTrackPayload::syncPathPrefix.toString() + QString::number(macTrackId),
                        QStringLiteral("%/DeviceLibraryMedia/audio/%1.%").arg(macTrackId), [&](const Statement& row) {
                            if (!title && MusicIndexLibraryApplicator::macTrackIdFromDeviceLibraryPath(row.text(0)) == macTrackId)
                                title = row.optionalText(1);
                        });
        });
    } catch (const std::exception&) {
    }
    return title && !title->isEmpty() ? *title : QStringLiteral("track %1").arg(macTrackId);
}

namespace {

// Less than this free on the phone's volume as a write failed: the write failed for want of space.
constexpr qint64 kFullVolumeBytes = 1024 * 1024;

QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', bytes < 10'000'000 ? 1 : 0);
}

// The free bytes a file may take on the phone's volume; none when it cannot be read.
std::optional<qint64> availableBytes(const QString& folder)
{
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return std::nullopt;
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

// What is lacking, rounded up: freeing the amount named is enough, and "0.0 MB more" would read as
// nothing lacking.
QString megabytesLacking(qint64 bytes)
{
    const double lacking = double(std::max<qint64>(bytes, 1));
    return bytes < 10'000'000 ? QStringLiteral("%1 MB").arg(std::ceil(lacking / 1e5) / 10, 0, 'f', 1)
                              : QStringLiteral("%1 MB").arg(std::ceil(lacking / 1e6), 0, 'f', 0);
}

QString notEnoughSpaceSentence(qint64 missing)
{
    return QStringLiteral("There isn’t enough space on this phone for it: free %1 more.").arg(megabytesLacking(missing));
}

// The hub's refusal of a file it holds but cannot open, its reason after the sentence's stem.
bool isUnreadableRefusal(const QString& message)
{
    return message.startsWith(LANHubError::message(LANHubError::Kind::audioUnreadable).chopped(1));
}

// The network cannot reach the hub at all: trying the next file would fail the same way.
bool hubUnreachable(const std::exception& failure)
{
    if (const auto* client = dynamic_cast<const LANClientError*>(&failure))
        return client->kind() == LANClientError::Kind::connectionTimedOut;
    if (const auto* network = dynamic_cast<const LANNetworkError*>(&failure))
        return network->domain() == LANNetworkError::Domain::socket
            && (network->code() == QAbstractSocket::ConnectionRefusedError || network->code() == QAbstractSocket::HostNotFoundError
                || network->code() == QAbstractSocket::NetworkError);
    return false;
}

// The connection ended before its reply was whole (closed or reset), once asking again at once
// could not help: a hop that takes each connection and then drops it ends every file the same way.
bool connectionEnded(const std::exception& failure)
{
    if (const auto* client = dynamic_cast<const LANClientError*>(&failure))
        return client->kind() == LANClientError::Kind::connectionLost;
    if (const auto* network = dynamic_cast<const LANNetworkError*>(&failure))
        return (network->domain() == LANNetworkError::Domain::socket && network->code() == QAbstractSocket::RemoteHostClosedError)
            || (network->domain() == LANNetworkError::Domain::posix && network->code() == ECONNRESET);
    return false;
}

// A file set aside for its pace: what came of its part is worth keeping.
bool isSetAside(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LANClientError& failure) {
        return failure.kind() == LANClientError::Kind::fileTooSlow;
    } catch (...) {
        return false;
    }
}

bool isKeptPartUnchecked(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LANClientError& failure) {
        return failure.kind() == LANClientError::Kind::keptPartUnchecked;
    } catch (...) {
        return false;
    }
}

// Bytes that are no frame of the hub's: another host answered at its address (a web server, a
// network's login page).
bool isNotAFrame(const std::exception& failure)
{
    const auto* frame = dynamic_cast<const LANFramedTransportError*>(&failure);
    return frame && frame->kind() == LANFramedTransportError::Kind::invalidLength;
}

// The size to ask again at once for a part the link cut (a reset, a close), or none. Where some of
// it came, half of that may come whole: asking for the same would be cut the same way. Else the
// same again, once per cut that follows kept progress (a single drop costs one ask). Each ask
// after a cut halves the part or follows a kept part, so the asks end; a hub that sends more than
// was asked (an older hub) is never asked smaller.
std::optional<qint64> askAgainAfterCut(const std::exception_ptr& error, const DeviceLibraryBlobReceiver& receiver, qint64 asked,
                                       bool keptSinceLastCut)
{
    try {
        std::rethrow_exception(error);
    } catch (const LANClientError& failure) {
        if (failure.kind() != LANClientError::Kind::connectionLost)
            return std::nullopt;
    } catch (const LANNetworkError& failure) {
        if (failure.domain() != LANNetworkError::Domain::socket || hubUnreachable(failure))
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    const std::optional<DeviceLibraryBlobResponseMeta>& meta = receiver.meta();
    const qint64 taken = receiver.partBytesTaken();
    if (meta && taken > 0 && taken < meta->byteCount && meta->byteCount <= asked) {
        constexpr qint64 least = DeviceLibraryBlobWire::minPartBytes;
        if (const qint64 smaller = std::max(least, taken / 2 / least * least); smaller < asked)
            return smaller;
    }
    return keptSinceLastCut ? std::optional(asked) : std::nullopt;
}

// A file's receiver, with a look at the pace after each run of bytes that may end the exchange.
class PacedReceiver final : public LANReplySink {
public:
    PacedReceiver(std::shared_ptr<DeviceLibraryBlobReceiver> receiver, std::function<void(qint64 bytes)> paced)
        : m_receiver(std::move(receiver)), m_paced(std::move(paced))
    {
    }
    qint64 wanted() const override { return m_receiver->wanted(); }
    void take(QByteArrayView bytes) override
    {
        m_receiver->take(bytes);
        m_paced(bytes.size());
    }
    qint64 receivedBytes() const override { return m_receiver->receivedBytes(); }
    qint64 expectedBytes() const override { return m_receiver->expectedBytes(); }

private:
    std::shared_ptr<DeviceLibraryBlobReceiver> m_receiver;
    std::function<void(qint64)> m_paced;
};

QString paceText(double bytesPerSecond)
{
    return bytesPerSecond < 1e6 ? QStringLiteral("%1 kB/s").arg(bytesPerSecond / 1e3, 0, 'f', bytesPerSecond < 1e4 ? 1 : 0)
                                : QStringLiteral("%1 MB/s").arg(bytesPerSecond / 1e6, 0, 'f', 1);
}

QString durationText(double seconds)
{
    const qint64 minutes = qint64(std::ceil(seconds / 60));
    if (minutes < 120)
        return QStringLiteral("about %1 minutes").arg(minutes);
    return QStringLiteral("about %1 hours").arg(qint64(std::round(seconds / 3600)));
}

} // namespace

void KavroLANClientController::exchange(const std::shared_ptr<SyncRun>& run, const QByteArray& request, std::shared_ptr<LANReplySink> sink,
                                        Progress progress, ExchangeDone done)
{
    if (run->usb && m_usbDuplex) {
        m_usbDuplex->performRPC(request, std::move(sink), std::move(progress), [self = QPointer(this), done = std::move(done)](std::exception_ptr error) {
            if (self)
                done(error);
        });
        return;
    }
    sendFramed(request, run->endpoint, std::move(sink), std::move(progress), std::move(done));
}

DeviceLibraryAudioInventory* KavroLANClientController::audioOf(SyncRun& run) const
{
    if (!m_mediaStore)
        return nullptr;
    if (!run.audio)
        run.audio = m_mediaStore->inventory();
    return &*run.audio;
}

void KavroLANClientController::beginSync(std::shared_ptr<SyncRun> run)
{
    KavroPerf::info(QStringLiteral("lan sync begin trigger=%1 transport=%2 deviceId=%3 hub=%4")
                        .arg(toText(run->trigger), run->usb ? QStringLiteral("usb") : QStringLiteral("wifi"), m_deviceId,
                             pairedHubName().value_or(QStringLiteral("?"))));
    setIsSyncing(true);
    // What the last run said is no word on this one.
    setLastError(std::nullopt);
    if (run->endpoint)
        m_lastEndpoint = run->endpoint;
    run->network = m_networkMonitor->kind();
    try {
        MusicIndexSyncRequest& sync = run->listRequest;
        sync.cursor = m_peerCursor;
        sync.outgoing = m_changeLog->changes(m_peerCursor, outgoingChangeLimit);
        sync.deviceId = m_deviceId;
        sync.deviceName = deviceName();
        sync.scope = MusicIndexSyncScope::deviceLibrary;
        if (m_mediaStore) {
            run->audio = m_mediaStore->inventory();
            sync.storageReport = m_mediaStore->storageReport(*run->audio);
        }
        run->takesUnchanged = m_database && m_peerCursor.changeId > 0
                              && m_settings.intValue(kSnapshotCursorKey) == std::optional(m_peerCursor.changeId);
        sync.takesUnchanged = run->takesUnchanged;
        sync.proveReply = true;
    } catch (...) {
        failSync(run, std::current_exception());
        return;
    }
    fetchListPart(run);
}

void KavroLANClientController::fetchListPart(std::shared_ptr<SyncRun> run)
{
    SyncRun::ListFetch& list = run->list;
    QByteArray request;
    QString requestProof;
    try {
        MusicIndexSyncRequest sync = run->listRequest;
        sync.replyPartBytes = list.partBytes;
        if (!list.mark.isEmpty()) {
            sync.replyOffset = list.gathered.size();
            sync.replyMark = list.mark;
        }
        sync.requestTime = proofTime(sync.cursor.changeId, sync.replyOffset);
        sync.requestProof = requestProof = LANRequestProof::make(m_deviceId, *sync.requestTime, sync.cursor.changeId,
                                                                 m_sharedSecret.value_or(QByteArray()), sync.replyOffset);
        request = sync.jsonBytes();
    } catch (...) {
        failSync(run, std::current_exception());
        return;
    }
    auto sink = std::make_shared<LANFrameSink>();
    exchange(run, request, sink, {}, [this, run, sink, requestProof](std::exception_ptr error) {
        if (error) {
            listPartFailed(run, *sink, error);
            return;
        }
        QByteArray body;
        try {
            body = provenBody(sink->takeFrame(), requestProof);
        } catch (...) {
            listPartFailed(run, *sink, std::current_exception());
            return;
        }
        try {
            takeListPart(run, std::move(body));
        } catch (...) {
            failSync(run, std::current_exception());
        }
    });
}

void KavroLANClientController::takeListPart(std::shared_ptr<SyncRun> run, QByteArray body)
{
    // A whole reply: a hub that sends no parts, or its refusal.
    if (body.startsWith('{')) {
        takeSyncReply(run, body);
        return;
    }
    SyncRun::ListFetch& list = run->list;
    const MusicIndexSyncReplyPart part = MusicIndexSyncReplyPart::decode(body);
    const QString unreadable = QStringLiteral("The Mac hub’s reply could not be read; nothing was changed.");
    if (part.offset == 0 && part.mark != list.mark) {
        // The first part, or the hub made its list anew (it changed, or the hub restarted): what
        // came of another list is dropped, never put together with this one.
        list.gathered.clear();
        list.mark = part.mark;
        list.totalBytes = part.totalBytes;
    } else if (part.mark != list.mark || part.offset != list.gathered.size() || part.totalBytes != list.totalBytes) {
        throw Error(unreadable);
    }
    if (part.bytes.isEmpty() && part.offset < part.totalBytes)
        throw Error(unreadable);
    list.failuresInARow = 0;
    list.inParts = true;
    // The common case, the whole list in its first part, costs no copy.
    if (part.offset == 0 && part.bytes.size() == part.totalBytes) {
        list.gathered.clear();
        takeSyncReply(run, part.bytes);
        return;
    }
    list.gathered += part.bytes;
    if (list.gathered.size() < list.totalBytes) {
        setLastStatus(QStringLiteral("Receiving the list of this phone’s library… %1 of %2")
                          .arg(megabytes(list.gathered.size()), megabytes(list.totalBytes)));
        fetchListPart(run);
        return;
    }
    takeSyncReply(run, std::exchange(list.gathered, QByteArray()));
}

void KavroLANClientController::listPartFailed(std::shared_ptr<SyncRun> run, const LANReplySink& sink, std::exception_ptr error)
{
    SyncRun::ListFetch& list = run->list;
    bool cut = false;
    bool retried = false;
    try {
        std::rethrow_exception(error);
    } catch (const LANClientError& failure) {
        cut = failure.kind() == LANClientError::Kind::connectionLost;
        // The hub's refusal of a request the link held, or bytes no proof vouches for, fail this
        // ask as a blip does: another may get through, and the parts taken stay.
        const bool held = failure.kind() == LANClientError::Kind::unprovenRefusal
                          && failure.message() == LANHubError::message(LANHubError::Kind::requestTimedOut);
        retried = cut || held || failure.kind() == LANClientError::Kind::unprovenReply
                  || failure.kind() == LANClientError::Kind::hubStoppedAnswering || failure.kind() == LANClientError::Kind::linkTooSlow;
    } catch (const LANNetworkError& failure) {
        cut = retried = connectionEnded(failure);
    } catch (...) {
    }
    // A lost tunnel or a hub that cannot be reached ends the run as before; so does anything that
    // is not the link failing.
    if (!retried || (run->usb && !(m_usbDuplex && m_usbDuplex->isUsable()))) {
        failSync(run, error);
        return;
    }
    // A refusal or a reply that came whole is no part cut short.
    const qint64 taken = sink.wanted() > 0 ? sink.receivedBytes() : 0;
    if (taken > 0)
        ++list.repliesBegun;
    KavroPerf::info(QStringLiteral("lan sync list cut after %1 bytes of its part at %2 of %3").arg(taken).arg(list.gathered.size()).arg(list.totalBytes));
    // Some of the part came before the cut: half of that may come whole, and is asked for at once.
    if (cut && taken > 0 && sink.expectedBytes() > taken) {
        constexpr qint64 least = DeviceLibraryBlobWire::minPartBytes;
        if (const qint64 smaller = std::max(least, taken / 2 / least * least); smaller < list.partBytes) {
            list.partBytes = smaller;
            fetchListPart(run);
            return;
        }
    }
    if (++list.failuresInARow >= maxSilentDownloadsInARow) {
        // The hub answered again after a cut: it is there, and the link is what failed.
        if (cut && list.repliesBegun > 1)
            failSync(run, std::make_exception_ptr(Error(
                              QStringLiteral("The network dropped the connection each time the Mac hub sent the list of this phone’s "
                                             "library, so nothing was changed. Try Sync Now again."))));
        else
            failSync(run, error);
        return;
    }
    const double wait = linkFailureBackOffSeconds * double(1 << (list.failuresInARow - 1));
    m_scheduler.post([this, run] { fetchListPart(run); }, wait, this);
}

void KavroLANClientController::takeSyncReply(std::shared_ptr<SyncRun> run, const QByteArray& reply)
{
    try {
        if (const std::optional<QString> message = LANWireErrorResponse::messageOf(reply))
            throw LANClientError::hubRejected(*message);
        const MusicIndexSyncResponse response = MusicIndexSyncResponse::fromJson(RecordJson::topLevelObject(reply));
        // Read as a snapshot, an unasked empty answer would take every track off the phone.
        if (response.unchanged && !run->takesUnchanged)
            throw Error(QStringLiteral("The Mac hub’s reply could not be read; nothing was changed."));
        m_peerCursor = response.cursor;
        m_settings.setInt(kPeerCursorKey, m_peerCursor.changeId);
        if (response.storageCap) {
            setEffectiveStorageCapBytes(response.storageCap->effectiveMaxBytes);
            run->capIsUsersMaximum = isUsersMaximum(*response.storageCap);
            const qint64 room = roomOf(*response.storageCap);
            run->capKeepsRoom = response.storageCap->effectiveMaxBytes <= std::max<qint64>(room, 0);
            run->capHidden = run->capKeepsRoom && !run->capIsUsersMaximum ? std::max<qint64>(-room, 0) : 0;
            m_settings.setString(kCapKey, QString::number(response.storageCap->effectiveMaxBytes));
        }
        if (!m_database) {
            const MusicIndexMergeResult merged =
                m_changeLog->integratePeerChanges(response.changes, m_hubDeviceId.value_or(QStringLiteral("hub")));
            markSyncSucceeded();
            setLastStatus(QStringLiteral("Synced (applied %1, skipped %2)").arg(merged.applied.size()).arg(merged.skippedOlder));
            endSync(run);
            return;
        }
        run->unchanged = response.unchanged;
        run->uncheckedFiles = response.uncheckedFiles;
        // The parts held as the request left, before the snapshot takes a track and its part away.
        const QHash<qint64, DeviceLibraryPartialAudio> heldAtRequest =
            m_mediaStore ? m_mediaStore->partialAudios() : QHash<qint64, DeviceLibraryPartialAudio>();
        if (run->unchanged) {
            // The tracks are the snapshot's; only their files may have moved since.
            if (m_mediaStore)
                MusicIndexLibraryApplicator::repairStaleDeviceLibraryAudioPaths(m_database, *m_mediaStore, audioOf(*run));
        } else {
            m_settings.remove(kSnapshotCursorKey);
            m_settings.remove(kOldSnapshotCursorKey);
            run->applied = MusicIndexLibraryApplicator::applyDeviceLibrarySnapshot(response.changes, m_database,
                                                                                   m_mediaStore ? &*m_mediaStore : nullptr, audioOf(*run));
            m_settings.setInt(kSnapshotCursorKey, m_peerCursor.changeId);
        }
        run->list.applied = true;
        if (!m_mediaStore) {
            completeDeviceLibrarySync(run, false);
            return;
        }
        run->needingAudio = MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(m_database, *m_mediaStore, audioOf(*run));
        // Files that failed last time come after the rest: a run of them that ends the run (a dead
        // album on the hub, a link that drops each part) must not keep every file after them away.
        const QSet<qint64> failed = failedDownloads();
        std::stable_partition(run->needingAudio.begin(), run->needingAudio.end(), [&](qint64 id) { return !failed.contains(id); });
        run->listTaken = true;
        // Before any file is held to the cap: the bytes of a part no longer needed (its track taken
        // off, gone or whole) are free the hub's cap did not count, and room for the others.
        discardUnfinishable(*run);
        const QSet<qint64> needed(run->needingAudio.cbegin(), run->needingAudio.cend());
        for (auto held = heldAtRequest.cbegin(); held != heldAtRequest.cend(); ++held)
            if (!needed.contains(held.key()))
                run->capCredit += held->receivedBytes;
        const bool audioAllowed = run->network == DeviceLibraryNetworkKind::localLAN || isUSBConnected();
        if (!audioAllowed) {
            run->pending = int(run->needingAudio.size());
            const QString delta = run->delta();
            markSyncSucceeded();
            setLastStatus(QStringLiteral("Metadata synced (%1) — connect to Wi‑Fi or USB to download audio").arg(delta)
                          + uncheckedNote(run->uncheckedFiles));
            setLastError(std::nullopt);
            KavroPerf::info(QStringLiteral("lan sync ok tracks=%1 audioDownloaded=0 audioOnDevice=%2")
                                .arg(run->applied.upsertedTracks)
                                .arg(audioOf(*run)->fileCount()));
            endSync(run);
            return;
        }
        if (!run->needingAudio.isEmpty())
            run->hubMarks = MusicIndexLibraryApplicator::hubFileMarks(m_database);
        downloadNext(run, 0);
    } catch (...) {
        failSync(run, std::current_exception());
    }
}


void KavroLANClientController::showDownload(SyncRun& run, qsizetype index, qint64 bytesHeld, qint64 totalBytes, bool force)
{
    const double now = m_scheduler.clock().monotonicSeconds();
    if (!force && now - run.lastShown < 0.25)
        return;
    run.lastShown = now;
    const QString count = QStringLiteral("Downloading audio %1/%2…").arg(index + 1).arg(run.needingAudio.size());
    setLastStatus(totalBytes > 0 ? QStringLiteral("%1 %2 of %3").arg(count, megabytes(bytesHeld), megabytes(totalBytes)) : count);
}

void KavroLANClientController::downloadNext(std::shared_ptr<SyncRun> run, qsizetype index)
{
    try {
        const auto pendingNow = [&] {
            // A file that came in this run is the hub's as it sent it, though the list named the
            // one before (it changed while the run went on): the next list names it, and it is not
            // fetched again then.
            QList<qint64> ids = MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(m_database, *m_mediaStore, audioOf(*run));
            ids.removeIf([&](qint64 id) { return run->fetched.contains(id); });
            if (ids.size() == 1)
                run->pendingTitle = trackTitle(ids.first());
            return int(ids.size());
        };
        // Files skipped before a byte is asked for are passed in this loop, not by a call each:
        // a full phone passes the rest of a large library.
        for (;; ++index) {
            if (index >= run->needingAudio.size() || run->stopped) {
                run->pending = index == 0 ? 0 : pendingNow();
                completeDeviceLibrarySync(run, false);
                return;
            }
            const qint64 macTrackId = run->needingAudio.at(index);
            DeviceLibraryAudioInventory& audio = *audioOf(*run);
            const std::optional<DeviceLibraryFileMark> hubMark =
                run->hubMarks.contains(macTrackId) ? std::optional(run->hubMarks.value(macTrackId)) : std::nullopt;
            if (!run->partials)
                run->partials = m_mediaStore->partialAudios();
            run->partial.reset();
            run->heldAtStart = 0;
            if (const auto held = run->partials->constFind(macTrackId); held != run->partials->cend()) {
                run->partial = *held;
                run->heldAtStart = held->receivedBytes;
                run->partials->erase(held);
            }
            run->keptUnchecked = run->partial.has_value();
            // Bytes of a file the hub no longer has are no start for its new one. Bytes sent under a
            // stamp a later write may have kept are offered by their hash like any part an earlier
            // run left: the hub takes them up only where its file's bytes are the same.
            if (run->partial && hubMark && run->partial->mark != *hubMark) {
                DeviceLibraryMediaStore::discardPartialAudio(*run->partial);
                run->partial.reset();
                run->capCredit += std::exchange(run->heldAtStart, 0);
            }
            run->recheck = run->partial ? std::nullopt : MusicIndexLibraryApplicator::unsettledCopyOf(macTrackId, m_database, *m_mediaStore, &audio);
            // The cap holds the library as it will be: a replaced file counts only its growth, and,
            // under a cap made of the free space, the part of it already held (outside the library,
            // and outside the free space the hub was told of) is room it has. A file that does not
            // fit is named; the next may.
            const qint64 held = run->partial && !run->capIsUsersMaximum ? run->partial->receivedBytes : 0;
            if (const std::optional<qint64> cap = capOf(*run)) {
                const qint64 needed = hubMark ? audio.usedBytes() - audio.bytesOf(macTrackId) + hubMark->size - held : audio.usedBytes() + 1;
                if (needed > *cap) {
                    noteOverCap(*run, macTrackId, needed - *cap + run->capHidden,
                                hubMark ? std::optional(hubMark->size - held) : std::nullopt);
                    continue;
                }
            }
            // A copy offered for its proof needs no room unless the hub sends it anew, which the header's check holds to the volume.
            if (hubMark && !run->recheck) {
                const qint64 missing = hubMark->size - held;
                if (const std::optional<qint64> free = freeBytesFor(*run, missing); free && *free < missing) {
                    const qint64 needed = spaceToFree(*run, macTrackId, hubMark->size, run->partial ? run->partial->receivedBytes : 0, std::nullopt);
                    run->skipped.append({trackTitle(macTrackId), notEnoughSpaceSentence(needed - *free), needed,
                                         hubMark->size - (run->partial ? run->partial->receivedBytes : 0)});
                    continue;
                }
            }
            downloadPart(run, index);
            return;
        }
    } catch (...) {
        failSync(run, std::current_exception());
    }
}

std::optional<qint64> KavroLANClientController::capOf(const SyncRun& run) const
{
    const std::optional<qint64> cap = effectiveStorageCapBytes();
    return cap ? std::optional(*cap + (run.capIsUsersMaximum ? 0 : run.capCredit)) : std::nullopt;
}

void KavroLANClientController::noteOverCap(SyncRun& run, qint64 macTrackId, qint64 missing, std::optional<qint64> adds) const
{
    if (run.overCap++ == 0) {
        run.overCapMissing = missing;
        run.overCapTrack = adds ? macTrackId : -1;
        run.overCapAdds = adds.value_or(0);
    }
    // Named a few at a time: a full phone would otherwise read out the rest of the library.
    if (run.overCapTitles.size() < 3)
        run.overCapTitles.append(trackTitle(macTrackId));
}

void KavroLANClientController::discardPartialOf(SyncRun& run, qint64 macTrackId) const
{
    try {
        if (run.partial && run.partial->macTrackId == macTrackId) {
            DeviceLibraryMediaStore::discardPartialAudio(*run.partial);
            run.partial.reset();
        }
        m_mediaStore->removePartialAudio(macTrackId);
        run.capCredit += std::exchange(run.heldAtStart, 0);
    } catch (const std::exception& failure) {
        KavroPerf::info(QStringLiteral("lan partial of track %1 not removed: %2").arg(macTrackId).arg(failure.what()));
    }
}

void KavroLANClientController::discardUnfinishable(SyncRun& run) const
{
    // A part of a file the phone no longer needs (gone from the hub, assigned no more, or whole
    // already) would hold its space for good.
    try {
        const QSet<qint64> needed(run.needingAudio.cbegin(), run.needingAudio.cend());
        const QHash<qint64, DeviceLibraryPartialAudio> partials = m_mediaStore->partialAudios();
        for (auto partial = partials.cbegin(); partial != partials.cend(); ++partial)
            if (!needed.contains(partial.key()))
                m_mediaStore->removePartialAudio(partial.key());
    } catch (const std::exception& failure) {
        KavroPerf::info(QStringLiteral("lan partials not swept: %1").arg(failure.what()));
    }
}

qint64 KavroLANClientController::spaceToFree(SyncRun& run, qint64 macTrackId, qint64 size, qint64 kept, std::optional<qint64> free) const
{
    // Room on the volume for the bytes still to come. Under the hub's cap, which is made of the
    // free space less the room it always leaves free, the library with the file (its old copy
    // gone, a kept part counted as had unless the cap is the user's own) must fit the free space
    // less that room too: freeing only the bytes to come would leave the next sync over the cap.
    qint64 needed = size - kept;
    if (run.capKeepsRoom) {
        const qint64 replaced = audioOf(run) ? audioOf(run)->bytesOf(macTrackId) : 0;
        needed = std::max(needed, size - (run.capIsUsersMaximum ? 0 : kept) - replaced + DeviceLibraryStoragePolicy::freeSpaceBufferBytes);
    }
    return needed - free.value_or(0);
}

void KavroLANClientController::noteVolumeAtFailure(SyncRun& run) const
{
    const std::optional<qint64> free = availableBytes(m_mediaStore->rootURL());
    run.volumeFullAtFailure = free && *free < kFullVolumeBytes;
}

std::optional<qint64> KavroLANClientController::freeBytesFor(SyncRun& run, qint64 missing) const
{
    if (!run.freeBytesRead || (run.freeBytes && *run.freeBytes < missing)) {
        run.freeBytes = availableBytes(m_mediaStore->rootURL());
        run.freeBytesRead = true;
    }
    return run.freeBytes;
}

void KavroLANClientController::downloadPart(std::shared_ptr<SyncRun> run, qsizetype index)
{
    const qint64 macTrackId = run->needingAudio.at(index);
    // A part an earlier run left is held to the note of its parts as they came, and offered by the
    // hash of what the hub has still to prove (all of it, without a note); one changed on the phone
    // or that cannot be read back is no start.
    std::optional<QString> kept;
    std::optional<qint64> keptBytes;
    bool keptSettled = false;
    const auto offerKept = [&](const DeviceLibraryPartialAudio& partial) {
        if (const std::optional<DeviceLibraryBlobReceiver::KeptCheck> check = DeviceLibraryBlobReceiver::checkKept(partial, *m_mediaStore,
                                                                                                                  m_sharedSecret.value_or(QByteArray()))) {
            keptSettled = check->intact && check->unprovenBytes == 0;
            if (check->unprovenBytes > 0)
                kept = check->unprovenSha256;
            if (check->unprovenBytes > 0 && check->unprovenBytes < partial.receivedBytes)
                keptBytes = check->unprovenBytes;
            return check->intact;
        }
        kept = DeviceLibraryBlobReceiver::keptSha256Of(partial);
        return kept.has_value();
    };
    if (run->partial && run->keptUnchecked && run->partial->receivedBytes > 0 && !offerKept(*run->partial))
        discardPartialOf(*run, macTrackId);
    // The track's file fetched under an unsettled stamp is offered whole, for the hub to prove.
    if (run->partial)
        run->recheck.reset();
    if (run->recheck && !offerKept(*run->recheck))
        run->recheck.reset();
    if (run->recheck)
        run->rechecked.insert(macTrackId);
    const std::optional<DeviceLibraryPartialAudio>& offered = run->partial ? run->partial : run->recheck;
    const qint64 offset = offered ? offered->receivedBytes : 0;
    DeviceLibraryBlobRequest blob{m_deviceId, deviceName(), macTrackId, proofTime(macTrackId, offset), std::nullopt};
    blob.requestProof = LANRequestProof::make(m_deviceId, *blob.requestTime, macTrackId, m_sharedSecret.value_or(QByteArray()), offset);
    blob.offset = offset;
    if (offered) {
        blob.ifMark = offered->mark;
        if (!offered->version.isEmpty())
            blob.ifVersion = offered->version;
    }
    // Bytes past the proven ones (a part set aside for its pace, a process stopped mid-part) are
    // offered by their hash; the hub sends the part after them only if its file's are the same.
    std::optional<std::pair<qint64, QString>> held;
    if (run->partial)
        held = DeviceLibraryBlobReceiver::heldPastProven(*run->partial);
    if (held) {
        blob.heldBytes = held->first;
        blob.heldSha256 = held->second;
    }
    blob.keptSha256 = kept;
    blob.keptBytes = keptBytes;
    blob.partBytes = run->partBytes;
    blob.proveReply = true;
    // The header is held to the cap and the phone's free space before a byte of the file is written.
    const auto admit = [this, run, macTrackId](const DeviceLibraryBlobResponseMeta& meta) {
        // A file that changed since the last reply (or the list) starts again from its first byte:
        // one still being written would start again for as long as it is written.
        // The hub answered for the kept bytes: it found them its own, or sent the file from its start.
        run->keptUnchecked = false;
        if (*meta.offset == 0)
            run->recheck.reset();
        SyncRun::Changes& changes = run->changes;
        if (changes.macTrackId != macTrackId)
            changes = {macTrackId, run->hubMarks.contains(macTrackId) ? std::optional(run->hubMarks.value(macTrackId)) : std::nullopt,
                       std::nullopt, 0};
        // A file sent from its first byte holds none of the bytes that came before it.
        changes.unsettled = (changes.unsettled && *meta.offset > 0) || meta.markUnsettled;
        if (meta.fileMark) {
            const bool changed = (changes.mark && *changes.mark != *meta.fileMark)
                                 || (changes.version && meta.fileVersion && *changes.version != *meta.fileVersion);
            changes.mark = meta.fileMark;
            if (meta.fileVersion)
                changes.version = meta.fileVersion;
            if (changed && ++changes.count > maxFileChangesInARun)
                throw LANClientError::fileStillChanging();
        }
        DeviceLibraryAudioInventory& audio = *audioOf(*run);
        const qint64 total = *meta.totalBytes;
        const qint64 missing = total - *meta.offset;
        const qint64 adds = run->capIsUsersMaximum ? total : missing;
        if (const std::optional<qint64> cap = capOf(*run); cap && audio.usedBytes() - audio.bytesOf(macTrackId) + adds > *cap) {
            run->overCapNow = audio.usedBytes() - audio.bytesOf(macTrackId) + adds - *cap + run->capHidden;
            run->overCapNowAdds = adds;
            throw DeviceLibraryError(DeviceLibraryError::Kind::storageCapExceeded);
        }
        if (const std::optional<qint64> free = freeBytesFor(*run, missing); free && *free < missing) {
            run->freeNeededNow = spaceToFree(*run, macTrackId, total, *meta.offset, std::nullopt);
            throw LANClientError::notEnoughSpace(notEnoughSpaceSentence(*run->freeNeededNow - *free));
        }
    };
    auto receiver = std::make_shared<DeviceLibraryBlobReceiver>(
        *m_mediaStore,
        DeviceLibraryBlobReceiver::Request{macTrackId, offset, offered, m_sharedSecret.value_or(QByteArray()), *blob.requestProof,
                                           held ? held->first : 0, held ? held->second : QString(), kept.value_or(QString()),
                                           keptSettled, !run->partial && run->recheck},
        admit);
    showDownload(*run, index, offset, run->hubMarks.value(macTrackId).size, true);
    const auto progress = [this, run, index, receiver](qint64, qint64) {
        if (receiver->meta())
            showDownload(*run, index, receiver->fileBytesHeld(), *receiver->meta()->totalBytes, false);
    };
    // A file that crawls is set aside once its pace would hold the files behind it too long, on
    // either link: over the tunnel that ends the tunnel, and the next file waits for the next one.
    const std::shared_ptr<LANReplySink> sink =
        std::make_shared<PacedReceiver>(receiver, [this, run, index, macTrackId, receiver](qint64 bytes) {
            SyncRun::Pace& pace = run->pace;
            const double now = m_scheduler.clock().monotonicSeconds();
            if (pace.macTrackId != macTrackId)
                pace = {macTrackId, now, 0, now};
            // Bytes never stay away past the progress deadline while the phone runs (the exchange
            // would have ended), so a longer gap is time the phone itself was stopped or asleep:
            // the link is not judged by it.
            if (const double away = now - pace.lastAt; away > progressDeadlineSeconds)
                pace.lookStart += away;
            pace.lastAt = now;
            pace.bytes += bytes;
            const double looked = now - pace.lookStart;
            if (looked < slowFileLookSeconds || !receiver->meta())
                return;
            const double rate = double(pace.bytes) / looked;
            const qint64 left = *receiver->meta()->totalBytes - receiver->fileBytesHeld();
            pace = {macTrackId, now, 0, now};
            if (index + 1 >= run->needingAudio.size() || double(left) <= rate * slowFileBoundSeconds)
                return;
            throw LANClientError::fileTooSlow(
                QStringLiteral("It came too slowly for the tracks after it to wait: at %1, the rest of it (%2) would take %3.")
                    .arg(paceText(rate), megabytes(left), durationText(double(left) / std::max(rate, 1.0))));
        });
    exchange(run, blob.jsonBytes(), sink, progress, [this, run, index, macTrackId, receiver](std::exception_ptr error) {
        if (error && isKeptPartUnchecked(error) && run->partial) {
            // The hub took the kept part on trust: it goes, and the file is asked for from its first byte.
            receiver->abandon();
            discardPartialOf(*run, macTrackId);
            run->keptUnchecked = false;
            downloadPart(run, index);
            return;
        }
        if (error && isKeptPartUnchecked(error) && run->recheck) {
            // A hub that proves no kept bytes: the track's file stays until a new one replaces it.
            receiver->abandon();
            run->recheck.reset();
            downloadPart(run, index);
            return;
        }
        if (error) {
            const bool tunnelLost = run->usb && !(m_usbDuplex && m_usbDuplex->isUsable());
            const qint64 kept = run->partial ? run->partial->receivedBytes : 0;
            const bool keptSinceLastCut = !run->lastCut || run->lastCut->first != macTrackId || run->lastCut->second < kept;
            if (const std::optional<qint64> ask = tunnelLost ? std::nullopt
                    : askAgainAfterCut(error, *receiver, run->partBytes.value_or(DeviceLibraryBlobWire::maxPartBytes), keptSinceLastCut)) {
                receiver->abandon();
                // A part begun at the file's start replaced the partial the request offered.
                if (receiver->meta() && *receiver->meta()->offset == 0)
                    run->partial.reset();
                run->lastCut = std::pair(macTrackId, run->partial ? run->partial->receivedBytes : 0);
                if (*ask < DeviceLibraryBlobWire::maxPartBytes)
                    run->partBytes = ask;
                if (std::exchange(run->grownSinceCut, false))
                    run->wholeToGrow = std::min(run->wholeToGrow * 2, 64);
                run->wholeInARow = 0;
                KavroPerf::info(QStringLiteral("lan download of track %1 cut after %2 bytes of its part: asking again for %3")
                                    .arg(macTrackId).arg(receiver->partBytesTaken()).arg(*ask));
                downloadPart(run, index);
                return;
            }
            // What came of the failed part goes before anything is judged by the free space: the
            // files after it are held to the room the volume really has. Whether it had filled the
            // volume is seen before. A part set aside for its pace keeps what came, for the next
            // sync to take up by its hash.
            noteVolumeAtFailure(*run);
            run->recheck.reset();
            if (std::optional<DeviceLibraryPartialAudio> kept = isSetAside(error) ? receiver->setAside() : std::nullopt) {
                run->partial = std::move(kept);
            } else {
                receiver->abandon();
                if (receiver->meta() && *receiver->meta()->offset == 0)
                    run->partial.reset();
            }
            downloadFailed(run, index, error);
            return;
        }
        try {
            const DeviceLibraryPartialAudio part = receiver->finish();
            if (run->recheck) {
                // The hub found the phone's copy its own: nothing came. Proven under a settled stamp,
                // it is the hub's file as fetched; else it waits for the next sync to be proven.
                run->recheck.reset();
                if (!part.unsettled) {
                    DeviceLibraryBlobReceiver::commit(part, *receiver->meta(), *m_mediaStore, *audioOf(*run), m_database);
                    m_mediaStore->removeProvenParts(macTrackId);
                }
                run->list.told = true;
                run->fetched.insert(macTrackId);
                noteDownloadFailed(macTrackId, false);
                downloadNext(run, index + 1);
                return;
            }
            if (run->freeBytes)
                *run->freeBytes -= part.receivedBytes - (run->partial ? run->partial->receivedBytes : 0);
            run->partial = part;
            if (run->partBytes && ++run->wholeInARow >= run->wholeToGrow) {
                const qint64 grown = *run->partBytes * 2;
                run->partBytes = grown < DeviceLibraryBlobWire::maxPartBytes ? std::optional(grown) : std::nullopt;
                run->wholeInARow = 0;
                run->grownSinceCut = true;
            }
            if (part.receivedBytes < *receiver->meta()->totalBytes) {
                downloadPart(run, index);
                return;
            }
            // Bytes sent under a stamp the file may keep through a later write are kept, but not as
            // the hub's: the next sync fetches them again.
            DeviceLibraryBlobResponseMeta whole = *receiver->meta();
            const bool unsettled = (run->changes.macTrackId == macTrackId && run->changes.unsettled) || part.unsettled;
            if (unsettled)
                whole.fileVersion = DeviceLibraryFileMark::unsettledVersion(whole.fileVersion);
            DeviceLibraryBlobReceiver::commit(part, whole, *m_mediaStore, *audioOf(*run), m_database);
            // The note of its parts stays while the hub has some of them still to prove.
            if (!unsettled)
                m_mediaStore->removeProvenParts(macTrackId);
            run->capCredit += std::exchange(run->heldAtStart, 0);
            // A file whose stamp settled while it came (its last part's reply says so) is proven at
            // once, by its hash: the hub reads back what it sent before the stamp settled, and the
            // phone fetches nothing twice. Once in a run: a proof that failed brought it anew.
            if (unsettled && !receiver->meta()->markUnsettled && !run->rechecked.contains(macTrackId))
                run->recheck = MusicIndexLibraryApplicator::unsettledCopyOf(macTrackId, m_database, *m_mediaStore, audioOf(*run));
        } catch (...) {
            noteVolumeAtFailure(*run);
            receiver->abandon();
            downloadFailed(run, index, std::current_exception());
            return;
        }
        run->list.told = true; // the hub records the sync at a file's ask
        ++run->downloaded;
        run->fetched.insert(macTrackId);
        run->silentInARow = 0;
        noteDownloadFailed(macTrackId, false);
        setLastStatus(QStringLiteral("Downloading audio %1/%2…").arg(index + 1).arg(run->needingAudio.size()));
        if (run->recheck) {
            run->partial.reset();
            downloadPart(run, index);
            return;
        }
        downloadNext(run, index + 1);
    });
}

QSet<qint64> KavroLANClientController::failedDownloads() const
{
    QSet<qint64> ids;
    for (const QString& word : m_settings.stringValue(kFailedDownloadsKey).value_or(QString()).split(u' ', Qt::SkipEmptyParts))
        if (const std::optional<qint64> id = Text::decimalInt64(word))
            ids.insert(*id);
    return ids;
}

void KavroLANClientController::noteDownloadFailed(qint64 macTrackId, bool failed)
{
    QSet<qint64> ids = failedDownloads();
    if (ids.contains(macTrackId) == failed)
        return;
    if (failed)
        ids.insert(macTrackId);
    else
        ids.remove(macTrackId);
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList words;
    for (qint64 id : sorted)
        words.append(QString::number(id));
    if (words.isEmpty())
        m_settings.remove(kFailedDownloadsKey);
    else
        m_settings.setString(kFailedDownloadsKey, words.join(u' '));
}

void KavroLANClientController::downloadFailed(std::shared_ptr<SyncRun> run, qsizetype index, std::exception_ptr error)
{
    const qint64 macTrackId = run->needingAudio.at(index);
    noteDownloadFailed(macTrackId, true);
    // What failed may have been the volume filling behind the run's count.
    run->freeBytesRead = false;
    try {
        std::rethrow_exception(error);
    } catch (const LANClientError& failure) {
        if (failure.kind() == LANClientError::Kind::hubRejected) {
            run->list.told = true; // the hub had the ask
            const QString& message = failure.message();
            if (message == LANHubError::message(LANHubError::Kind::audioUnavailable)) {
                run->missing.append(trackTitle(macTrackId));
                discardPartialOf(*run, macTrackId); // never to be finished: the hub holds no such file
            } else if (isUnreadableRefusal(message)) {
                // The hub has the file but cannot read it: this one is named, the rest go on.
                run->skipped.append({trackTitle(macTrackId), message});
                run->silentInARow = 0;
            } else if (message == DeviceLibraryError::errorDescription(DeviceLibraryError::Kind::assignmentNotFound)) {
                run->takenOff.append(trackTitle(macTrackId));
                discardPartialOf(*run, macTrackId);
            } else {
                // The hub refused the request itself (the pairing, its clock): no file would come.
                failSync(run, error);
                return;
            }
            downloadNext(run, index + 1);
            return;
        }
        // A refusal no proof vouches for may be anyone's on the path (or the hub's own, about a
        // request the link held): this file's transfer failed, as when the link goes silent.
        // A file set aside for its pace is no failure of the link: the files after it come.
        const bool silent = failure.kind() == LANClientError::Kind::hubStoppedAnswering || failure.kind() == LANClientError::Kind::linkTooSlow
                            || failure.kind() == LANClientError::Kind::unprovenRefusal || failure.kind() == LANClientError::Kind::unprovenReply
                            || connectionEnded(failure);
        run->silentInARow = silent ? run->silentInARow + 1 : 0;
        // The hub's answer to a request whose bytes the link held (or a copy of it): what happened, said as the phone saw it.
        const bool held = failure.kind() == LANClientError::Kind::unprovenRefusal
                          && failure.message() == LANHubError::message(LANHubError::Kind::requestTimedOut);
        run->skipped.append({trackTitle(macTrackId), held ? kHeldRequest : failure.description(),
                             failure.kind() == LANClientError::Kind::notEnoughSpace ? run->freeNeededNow : std::nullopt});
        KavroPerf::info(QStringLiteral("lan download of track %1 failed: %2").arg(macTrackId).arg(failure.description()));
        if (failure.kind() == LANClientError::Kind::fileTooSlow && run->usb) {
            // Setting it aside ends the tunnel (once this returns); the hub dials the phone again
            // within a few seconds, and the next file waits for that tunnel.
            const double deadline = m_scheduler.clock().monotonicSeconds() + progressDeadlineSeconds;
            m_scheduler.post([this, run, index, deadline] {
                pollFor([this] { return usesUSB(); }, deadline, 0.25, [this, run, index] {
                    if (!usesUSB())
                        run->stopped = run->unreachable = true;
                    downloadNext(run, index + 1);
                });
            }, 0.25, this);
            return;
        }
        if (hubUnreachable(failure) || (run->usb && !(m_usbDuplex && m_usbDuplex->isUsable())))
            run->stopped = run->unreachable = true;
    } catch (const DeviceLibraryError& failure) {
        if (failure.kind() != DeviceLibraryError::Kind::storageCapExceeded) {
            run->skipped.append({trackTitle(macTrackId), failure.errorDescription()});
        } else {
            // The file the hub sent is larger than the snapshot said: named as the cap's.
            noteOverCap(*run, macTrackId, run->overCapNow, run->overCapNowAdds);
            noteDownloadFailed(macTrackId, false);
        }
    } catch (const std::exception& failure) {
        // A write that failed for want of space says so; any other failure of this file is named.
        QString reason = downloadFailureSentence(failure);
        std::optional<qint64> needed;
        qint64 toCome = 0;
        const std::optional<qint64> free = availableBytes(m_mediaStore->rootURL());
        if (std::exchange(run->volumeFullAtFailure, false) || (free && *free < kFullVolumeBytes)
            || reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) {
            const qint64 kept = run->partial ? run->partial->receivedBytes : 0;
            needed = spaceToFree(*run, macTrackId, run->hubMarks.value(macTrackId).size, kept, std::nullopt);
            toCome = std::max<qint64>(run->hubMarks.value(macTrackId).size - kept, 0);
            reason = notEnoughSpaceSentence(*needed - free.value_or(0));
        }
        run->skipped.append({trackTitle(macTrackId), reason, needed, toCome});
        KavroPerf::info(QStringLiteral("lan download of track %1 failed: %2").arg(macTrackId).arg(reason));
        run->silentInARow = connectionEnded(failure) || isNotAFrame(failure) ? run->silentInARow + 1 : 0;
        if (hubUnreachable(failure))
            run->stopped = run->unreachable = true;
    }
    if (run->silentInARow >= maxSilentDownloadsInARow)
        run->stopped = true;
    if (run->stopped || run->silentInARow == 0) {
        downloadNext(run, index + 1);
        return;
    }
    // Such failures may come back to back within a blip of the link: the next file waits a moment
    // longer after each, so the stop measures a hub gone for a while, not three files.
    const double wait = linkFailureBackOffSeconds * double(1 << (run->silentInARow - 1));
    m_scheduler.post([this, run, index] { downloadNext(run, index + 1); }, wait, this);
}

void KavroLANClientController::completeDeviceLibrarySync(std::shared_ptr<SyncRun> run, bool storageLimit)
{
    // The link ended the run before any file due came: the list is in, but the phone is no more
    // synced than before, and the run does not read as if it were.
    const bool noneCame = run->stopped && run->downloaded == 0 && !run->needingAudio.isEmpty();
    if (!noneCame)
        markSyncSucceeded();
    const int onDevice = m_mediaStore ? audioOf(*run)->fileCount() : 0;
    const QString delta = run->delta();
    QString audio = audioSummaryLabel(run->downloaded, onDevice, run->pending);
    QStringList skippedTitles;
    for (const SyncRun::Skipped& skipped : std::as_const(run->skipped))
        skippedTitles.append(skipped.title);
    // The one track still wanting its file is named, unless the line names it for its reason.
    if (run->pending == 1 && !run->pendingTitle.isEmpty() && !skippedTitles.contains(run->pendingTitle)
        && !run->overCapTitles.contains(run->pendingTitle) && !run->missing.contains(run->pendingTitle)
        && !run->takenOff.contains(run->pendingTitle))
        audio += QStringLiteral(": “%1”").arg(run->pendingTitle);
    storageLimit = storageLimit || run->overCap > 0;
    if (m_mediaStore && run->listTaken)
        discardUnfinishable(*run);
    QString status = (noneCame ? QStringLiteral("Sync stopped before any audio came (%1, %2)") : QStringLiteral("Device library synced (%1, %2)"))
                         .arg(delta, audio);
    if (storageLimit)
        status += QStringLiteral(" — storage limit reached");
    if (!run->missing.isEmpty())
        status += QStringLiteral(" — not on the Mac: ") + fewOf(run->missing, u", ");
    if (!run->skipped.isEmpty())
        status += QStringLiteral(" — not synced yet: ") + fewOf(skippedTitles, u", ");
    if (!run->takenOff.isEmpty())
        status += QStringLiteral(" — taken off this phone meanwhile: ") + fewOf(run->takenOff, u", ");
    status += uncheckedNote(run->uncheckedFiles);
    setLastStatus(status);
    // What a file lacks is said from the phone as the run leaves it: the files stored after it took
    // room too, and freeing only what it lacked then would leave it short at the next sync.
    if (const std::optional<qint64> cap = capOf(*run); run->overCap >= 1 && run->overCapTrack >= 0 && cap && audioOf(*run))
        run->overCapMissing = audioOf(*run)->usedBytes() - audioOf(*run)->bytesOf(run->overCapTrack) + run->overCapAdds - *cap + run->capHidden;
    std::optional<qint64> freeAtEnd;
    // Several songs short of room are given one amount, which gets them all: each one's alone
    // counts the room the phone keeps free again, and added up they would ask for far too much.
    qsizetype shortOfRoom = 0;
    qint64 roomForAll = 0, keptFreeForAll = 0;
    for (const SyncRun::Skipped& skipped : std::as_const(run->skipped))
        if (skipped.freeNeeded) {
            ++shortOfRoom;
            roomForAll += skipped.bytesToCome;
            keptFreeForAll = std::max(keptFreeForAll, *skipped.freeNeeded - skipped.bytesToCome);
        }
    for (SyncRun::Skipped& skipped : run->skipped)
        if (skipped.freeNeeded && m_mediaStore) {
            if (!freeAtEnd)
                freeAtEnd = availableBytes(m_mediaStore->rootURL()).value_or(0);
            skipped.reason = shortOfRoom == 1 ? notEnoughSpaceSentence(*skipped.freeNeeded - *freeAtEnd)
                : shortOfRoom == run->skipped.size()
                ? QStringLiteral("There isn’t enough space on this phone for them: free %1 more.")
                      .arg(megabytesLacking(roomForAll + keptFreeForAll - *freeAtEnd))
                : QStringLiteral("There isn’t enough space on this phone for the %1 tracks short of room: free %2 more for them all.")
                      .arg(shortOfRoom)
                      .arg(megabytesLacking(roomForAll + keptFreeForAll - *freeAtEnd));
        }
    QStringList sentences;
    // Under the user's own limit a song larger than the whole limit comes only once it is raised;
    // under the room the hub keeps free on the phone no limit of the user's is there to raise.
    const std::optional<qint64> capAtEnd = capOf(*run);
    const bool largerThanLimit = run->capIsUsersMaximum && capAtEnd && run->overCapTrack >= 0 && run->overCapAdds > *capAtEnd;
    const bool roomKeptFree = run->capKeepsRoom && !run->capIsUsersMaximum;
    const QString whatHelps = roomKeptFree ? QStringLiteral("Free space on the phone: the Mac hub keeps %1 of it free.")
                                                 .arg(megabytes(DeviceLibraryStoragePolicy::freeSpaceBufferBytes))
                                           : QStringLiteral("Free space on the phone, or raise the limit on the Mac hub.");
    if (run->overCap == 1 && largerThanLimit)
        sentences.append(QStringLiteral("“%1” wasn’t synced: it is larger than this phone’s whole storage limit on the Mac hub, so freeing "
                                        "space can’t bring it. Raise the limit on the Mac hub by at least %2.")
                             .arg(run->overCapTitles.first(), megabytesLacking(run->overCapMissing)));
    else if (run->overCap == 1)
        sentences.append(QStringLiteral("“%1” wasn’t synced: it needs %2 more than this phone’s storage limit on the Mac hub allows. %3")
                             .arg(run->overCapTitles.first(), megabytesLacking(run->overCapMissing), whatHelps));
    else if (run->overCap > 1)
        sentences.append(QStringLiteral("%1 tracks weren’t synced because this phone’s storage limit on the Mac hub is reached (%2): "
                                        "“%3” alone needs %4 more. %5")
                             .arg(run->overCap)
                             .arg(run->overCapTitles.join(u", ") + (run->overCap > run->overCapTitles.size() ? QStringLiteral(", …") : QString()),
                                  run->overCapTitles.first(), megabytesLacking(run->overCapMissing), whatHelps));
    if (!run->missing.isEmpty()) {
        // Only where some other track's audio is on the phone.
        const QString others = run->downloaded > 0 || onDevice > 0 ? QStringLiteral("; the other tracks synced.") : QStringLiteral(".");
        sentences.append(run->missing.size() == 1
                             ? QStringLiteral("The audio of “%1” isn’t available on the Mac%2").arg(run->missing.first(), others)
                             : QStringLiteral("The audio of %1 tracks isn’t available on the Mac (%2)%3")
                                   .arg(run->missing.size())
                                   .arg(fewOf(run->missing, u", "), others));
    }
    if (run->skipped.size() == 1) {
        sentences.append(QStringLiteral("“%1” wasn’t synced: %2 It will be tried again at the next sync.")
                             .arg(run->skipped.first().title, run->skipped.first().reason));
    } else if (!run->skipped.isEmpty()) {
        QStringList reasons, quoted;
        bool oneReason = true;
        for (const SyncRun::Skipped& skipped : std::as_const(run->skipped)) {
            reasons.append(QStringLiteral("“%1”: %2").arg(skipped.title, skipped.reason));
            quoted.append(QStringLiteral("“%1”").arg(skipped.title));
            oneReason = oneReason && skipped.reason == run->skipped.first().reason;
        }
        // One failure of the link for every file is said once (for many files, where it names the file).
        const QString reason = run->skipped.first().reason == LANClientError::fileStillChanging().description()
                                   ? QStringLiteral("Their files kept changing on the Mac hub while they were sent, as if another "
                                                    "program is still writing them.")
                                   : run->skipped.first().reason;
        sentences.append(oneReason ? QStringLiteral("%1 tracks weren’t synced (%2): %3 They will be tried again at the next sync.")
                                         .arg(run->skipped.size())
                                         .arg(fewOf(quoted, u", "), reason)
                                   : QStringLiteral("%1 tracks weren’t synced (%2). They will be tried again at the next sync.")
                                         .arg(run->skipped.size())
                                         .arg(fewOf(reasons, u"; ")));
    }
    // The files the run never came to; those named above are not among them.
    const qsizetype others = run->pending - run->skipped.size() - run->overCap - run->missing.size() - run->takenOff.size();
    if (run->stopped && others > 0)
        sentences.append(QStringLiteral("The other %1 will be fetched at the next sync.")
                             .arg(others == 1 ? QStringLiteral("track") : QStringLiteral("%1 tracks").arg(others)));
    setLastError(sentences.isEmpty() ? std::nullopt : std::optional(sentences.join(u' ')));
    KavroPerf::info(QStringLiteral("lan sync ok tracks=%1 audioDownloaded=%2 audioOnDevice=%3")
                        .arg(run->applied.upsertedTracks)
                        .arg(run->downloaded)
                        .arg(onDevice));
    endSync(run);
}

void KavroLANClientController::failSync(std::shared_ptr<SyncRun> run, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        KavroPerf::info(QStringLiteral("lan sync failed: ") + LibraryErrorDescription::userMessage(failure));
        const auto* client = dynamic_cast<const LANClientError*>(&failure);
        // A hub that no longer knows the phone holds no secret to prove its refusal with, so any
        // host could send it: it is said, and the pairing stays until the user unpairs.
        if (looksLikeHubRevoked(failure) && isPaired())
            setLastError(kRevoked);
        else if (client && client->kind() == LANClientError::Kind::unprovenRefusal
                 && client->message() == LANHubError::message(LANHubError::Kind::requestTimedOut))
            setLastError(kHeldRequest + QStringLiteral(" Try Sync Now again."));
        else
            setLastError(client && client->kind() == LANClientError::Kind::hubRejected
                             ? client->message()
                             : userFacingNetworkError(failure, NetworkErrorContext::sync));
        if (run->trigger == DeviceLibrarySyncTrigger::explicit_)
            setLastStatus(QStringLiteral("Sync failed"));
    } catch (...) {
        setLastError(QStringLiteral("The sync failed."));
    }
    endSync(run);
}

void KavroLANClientController::endSync(std::shared_ptr<SyncRun> run)
{
    // A list the hub sent in parts, with no file known to have reached it since: the hub is told
    // it came whole, so it records the sync, also when the link then failed every file (the
    // phone holds the list all the same). Not when no connection to the hub can be made.
    SyncRun::ListFetch& list = run->list;
    if (list.inParts && list.applied && !list.told && !run->unreachable) {
        list.told = true;
        QByteArray request;
        try {
            MusicIndexSyncRequest sync = run->listRequest;
            sync.outgoing.clear();
            sync.replyPartBytes = DeviceLibraryBlobWire::minPartBytes;
            sync.replyOffset = list.totalBytes;
            sync.replyMark = list.mark;
            sync.listTaken = true;
            sync.requestTime = proofTime(sync.cursor.changeId, sync.replyOffset);
            sync.requestProof = LANRequestProof::make(m_deviceId, *sync.requestTime, sync.cursor.changeId,
                                                      m_sharedSecret.value_or(QByteArray()), sync.replyOffset);
            request = sync.jsonBytes();
        } catch (const std::exception& failure) {
            KavroPerf::info(QStringLiteral("lan sync: the hub was not told the list came: ") + LibraryErrorDescription::userMessage(failure));
            endSync(run);
            return;
        }
        // Its answer changes nothing here.
        exchange(run, request, std::make_shared<LANFrameSink>(), {}, [this, run](std::exception_ptr) { endSync(run); });
        return;
    }
    setIsSyncing(false);
    m_syncInFlight = false;
    resumeHubDiscoveryIfNeeded();
    Q_EMIT syncFinished();
    if (run->done)
        run->done();
}

void KavroLANClientController::markSyncSucceeded()
{
    const QDateTime now = m_scheduler.clock().now();
    setLastSyncAt(now);
    m_settings.setDouble(kLastSyncAtKey, double(now.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace kavro
