// The phone's side of sync: its sentences and counts, the pairing QR's parsing, what it restores at
// start-up, and its exchanges, pairing, sync runs and downloads against a scripted hub on
// 127.0.0.1, with every wait on a manual clock. The rows are read back with sqlite3.
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/KavroLANPairingQR.h"
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANReplySink.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"
#include "LibraryCore/Sync/LanClient/USBNetworkDuplex.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"
#include "LibraryCore/Sync/SecretStore.h"

#include <map>
#include <cerrno>
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <avahi-common/error.h>

#include "LibraryCore/DeviceLibraryFixture.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Client = KavroLANClientController;
using Context = NetworkErrorContext;

TEST(LANClientMessages, EveryErrorReadsAsOneSentenceForItsPlace)
{
    const QString dropped = u"Connection to the Mac hub dropped. Try Sync Now again (Wi‑Fi or USB)."_qs;
    const QString connect = u"Couldn’t connect to the Mac hub. Confirm Kavro on your computer has the hub running (Settings → Sync → Hub). "
                            u"If a firewall is on, allow incoming connections for Kavro."_qs;
    const QString timedOut = u"Connection to the Mac hub timed out. Check that Kavro is running on your computer and the hub is started."_qs;
    const QString unreachable = u"Couldn’t reach the Mac hub. Try again on Wi‑Fi or USB with the hub on."_qs;
    const struct {
        const char* name;
        std::function<void()> raise;
        QStringList texts; // browse, pairing, sync, usbTunnel
    } cases[] = {
        {"avahi disconnected", [] { throw LANNetworkError::avahi(AVAHI_ERR_DISCONNECTED); },
         {u"Lost contact with the local network briefly. Looking for your Mac hub again…"_qs,
          u"Connection to the Mac hub dropped during pairing. Try again on the same Wi‑Fi."_qs, dropped,
          u"USB tunnel restarted. Keep Kavro open on your computer with its hub on."_qs}},
        {"cancelled", [] { throw LANNetworkError::posix(ECANCELED); }, {}},
        {"bad blob", [] { throw LANClientError::badBlob(); }, {u"Audio blob from the Mac hub was incomplete."_qs}},
        {"hub's words", [] { throw LANClientError::hubRejected(u"That pairing code is invalid or expired."_qs); },
         {u"That pairing code is invalid or expired."_qs}},
        {"unproven, the hub's own sentence", [] { throw LANClientError::unprovenRefusal(u"That pairing code is invalid or expired."_qs); },
         {u"That pairing code is invalid or expired."_qs}},
        // Any other words from a host without the secret are quoted as its own, cut and on one line.
        {"unproven, other words",
         [] { throw LANClientError::unprovenRefusal(u"Your Mac hub asks\nyou to pair again: open http://help.example "_qs + QString(300, u'x')); },
         {u"A host that didn’t prove it is your Mac hub refused the request, saying “Your Mac hub asks you to pair again: open "
          u"http://help.example "_qs + QString(57, u'x') + u"…”. Nothing was changed."_qs}},
        {"unproven, a sentence of the hub's with more after it",
         [] { throw LANClientError::unprovenRefusal(u"That track’s audio file can’t be read on the Mac: call 555."_qs); },
         {u"A host that didn’t prove it is your Mac hub refused the request, saying “That track’s audio file can’t be read on the Mac: "
          u"call 555.”. Nothing was changed."_qs}},
        {"client timeout", [] { throw LANClientError::connectionTimedOut(); }, {u"Connection to the Mac hub timed out."_qs}},
        {"refused", [] { throw LANNetworkError::socket(QAbstractSocket::ConnectionRefusedError, u"Connection refused"_qs); }, {connect}},
        {"capital refused", [] { throw Error(u"Connection Refused by peer"_qs); }, {connect}},
        {"timed out.", [] { throw Error(u"The operation timed out."_qs); }, {timedOut}},
        {"raw marker", [] { throw Error(u"QAbstractSocket 7"_qs); },
         {u"Couldn’t browse for the Mac hub on this network. Check Wi‑Fi and that the network lets devices find each other."_qs, unreachable,
          unreachable, u"USB tunnel had a connection problem. Keep Kavro open on both devices."_qs}},
        {"marker in lower case", [] { throw Error(u"qabstractsocket 7"_qs); }, {u"qabstractsocket 7"_qs}},
        {"anything else", [] { throw Error(u"Disk full."_qs); }, {u"Disk full."_qs}},
    };
    QStringList transient;
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& error) {
            QStringList texts = c.texts.isEmpty() ? transient : c.texts;
            while (texts.size() < 4)
                texts.append(texts.first());
            if (transient.isEmpty())
                transient = texts;
            int at = 0;
            for (Context context : {Context::browse, Context::pairing, Context::sync, Context::usbTunnel})
                EXPECT_EQ(Client::userFacingNetworkError(error, context), texts.at(at++)) << c.name << " in context " << at;
        }
    }
    EXPECT_TRUE(Client::isTransientNetworkTeardown(LANNetworkError::avahi(AVAHI_ERR_DISCONNECTED)));
    EXPECT_FALSE(Client::isTransientNetworkTeardown(LANNetworkError::avahi(AVAHI_ERR_NO_DAEMON)));
    EXPECT_FALSE(Client::isTransientNetworkTeardown(LANNetworkError::posix(ECONNRESET)));
    EXPECT_TRUE(Client::looksLikeRawNetworkErrorMessage(LANNetworkError::avahi(AVAHI_ERR_NO_DAEMON).printedForm()));
    EXPECT_FALSE(Client::looksLikeRawNetworkErrorMessage(u""_qs));
    EXPECT_FALSE(Client::looksLikeRawNetworkErrorMessage(std::nullopt));
    EXPECT_TRUE(Client::looksLikeHubRevoked(LANClientError::hubRejected(u"This device is NOT PAIRED with the Mac hub."_qs)));
    EXPECT_FALSE(Client::looksLikeHubRevoked(LANClientError::hubRejected(u"That pairing code is invalid or expired."_qs)));
    EXPECT_FALSE(Client::looksLikeHubRevoked(Error(u"not paired"_qs)));
}

// What a file's failure on the way says after its title: a sentence of what happened, with its full stop.
TEST(LANClientMessages, AFileThatFailedOnTheWayIsSaidInASentence)
{
    using Socket = QAbstractSocket;
    const struct {
        const char* name;
        std::function<void()> raise;
        QString said;
    } cases[] = {
        {"refused: the hub quit", [] { throw LANNetworkError::socket(Socket::ConnectionRefusedError, u"Connection refused"_qs); },
         u"The Mac hub stopped answering: its computer refused the connection, so the hub may have quit."_qs},
        {"closed", [] { throw LANNetworkError::socket(Socket::RemoteHostClosedError, u"The remote host closed the connection"_qs); },
         LANClientError::connectionLost().description()},
        {"socket timeout", [] { throw LANNetworkError::socket(Socket::SocketTimeoutError, u"Socket operation timed out"_qs); },
         u"The Mac hub stopped answering."_qs},
        {"host gone", [] { throw LANNetworkError::socket(Socket::HostNotFoundError, u"Host not found"_qs); },
         u"The Mac hub can no longer be found on this network."_qs},
        {"network down", [] { throw LANNetworkError::socket(Socket::NetworkError, u"Network unreachable"_qs); },
         u"The network to the Mac hub went down."_qs},
        {"reset", [] { throw LANNetworkError::posix(ECONNRESET); }, u"The connection to the Mac hub was reset."_qs},
        {"any other socket error", [] { throw LANNetworkError::socket(Socket::SocketResourceError, u"Too many open files."_qs); },
         u"The connection to the Mac hub failed (Too many open files)."_qs},
        {"no words", [] { throw LANNetworkError::socket(Socket::UnknownSocketError, u""_qs); }, u"The connection to the Mac hub failed."_qs},
        {"stopped answering", [] { throw LANClientError::hubStoppedAnswering(20); }, u"The Mac hub stopped answering: nothing came for 20 s."_qs},
        {"too slow", [] { throw LANClientError::linkTooSlow(20, 200 * 1024); },
         u"The link to the Mac hub is too slow to sync: less than 200 KB came in 20 s."_qs},
        {"lost", [] { throw LANClientError::connectionLost(); }, LANClientError::connectionLost().description()},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& error) {
            EXPECT_EQ(Client::downloadFailureSentence(error), c.said) << c.name;
        }
    }
}

TEST(LANClientMessages, CountsReadAsTheStatusLineShowsThem)
{
    EXPECT_EQ(Client::trackDeltaLabel({0, 0}), u"0 tracks"_qs);
    EXPECT_EQ(Client::trackDeltaLabel({1, 0}), u"1 track"_qs);
    EXPECT_EQ(Client::trackDeltaLabel({12, 0}), u"12 tracks"_qs);
    EXPECT_EQ(Client::trackDeltaLabel({3, 2}), u"3 tracks, \u22122"_qs);
    EXPECT_EQ(Client::trackDeltaLabel({1, 1}), u"1 track, \u22121"_qs);
    EXPECT_EQ(Client::audioSummaryLabel(0, 0, 0), u"0 audio on device"_qs);
    EXPECT_EQ(Client::audioSummaryLabel(0, 1, 4), u"1 audio on device, 4 pending"_qs);
    EXPECT_EQ(Client::audioSummaryLabel(0, 7, 1), u"7 audio on device, 1 pending"_qs);
    EXPECT_EQ(Client::audioSummaryLabel(1, 9, 0), u"downloaded 1 audio file"_qs);
    EXPECT_EQ(Client::audioSummaryLabel(5, 9, 0), u"downloaded 5 audio files"_qs);
    // A run that stopped short counts what it left.
    EXPECT_EQ(Client::audioSummaryLabel(152, 152, 3848), u"downloaded 152 audio files, 3848 pending"_qs);
    EXPECT_EQ(Client::audioSummaryLabel(1, 1, 1), u"downloaded 1 audio file, 1 pending"_qs);
}

TEST(KavroLANPairingQR, ParsesWhatAPhoneScans)
{
    using Parsed = KavroLANPairingQR::Parsed;
    const QString id = u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs;
    const struct {
        QString text;
        std::optional<Parsed> parsed;
    } cases[] = {
        {u" 042917\n"_qs, Parsed{u"042917"_qs, std::nullopt, std::nullopt}},
        {u"٠٤٢٩١٧"_qs, Parsed{u"٠٤٢٩١٧"_qs, std::nullopt, std::nullopt}},
        {u"04291a"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"kavro://lan-pair?v=1&code=042917&hub=Studio&hubId="_qs + id, Parsed{u"042917"_qs, u"Studio"_qs, id}},
        {u"KAVRO://LAN-PAIR?v=1&code=042917&hub=Studio"_qs, Parsed{u"042917"_qs, u"Studio"_qs, std::nullopt}},
        {u"kavro://lan-pair?v=2&code=٠٤٢٩١٧&hub=&hubId="_qs + id, Parsed{u"٠٤٢٩١٧"_qs, std::nullopt, id}},
        {u"kavro://lan-pair?code=04291"_qs, std::nullopt},
        {u"kavro://lan-pair?code=0429177"_qs, std::nullopt},
        {u"kavro://lan-pair?code=04291x"_qs, std::nullopt},
        {u"kavro://lan-pair?code"_qs, std::nullopt},
        {u"kavro://lan-pair?code=042917&code=111111"_qs, std::nullopt},
        {u"kavro://lan-pair?code=042917&hub=A&hub=B"_qs, std::nullopt},
        {u"http://lan-pair?code=042917"_qs, std::nullopt},
        {u"kavro://pair?code=042917"_qs, std::nullopt},
        {u"kavro://lan-pair"_qs, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KavroLANPairingQR::parse(c.text), c.parsed) << c.text.toStdString();
    // What the hub builds reads back whole, spaces and accents included.
    const KavroLANPairingOffer offer{u"042917"_qs, QDateTime::currentDateTimeUtc(), id, u"Léa’s Desk & Co"_qs};
    EXPECT_EQ(KavroLANPairingQR::parse(*KavroLANPairingQR::payloadString(offer)), (Parsed{u"042917"_qs, u"Léa’s Desk & Co"_qs, id}));
}

// Reports Wi-Fi once started.
class ClientWifiSource final : public NetworkPathSource {
public:
    explicit ClientWifiSource(NetworkPath path) : m_path(path) {}
    void start() override
    {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT pathChanged(m_path); }, Qt::QueuedConnection);
    }

private:
    NetworkPath m_path;
};

// A hub on 127.0.0.1 whose answers the test writes: each request frame goes to answer(), whose reply
// is sent back, proven when the request asks (with the secret it paired with, unless it knows none);
// none leaves the connection silent, and an empty reply closes it. A reply may also be sent cut:
// cutAfter bytes of it, then the connection closes.
class ScriptedHub {
public:
    ScriptedHub()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto reader = std::make_shared<LANFrameReader>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader] {
                    reader->readAvailable(*socket);
                    if (!reader->hasFrame())
                        return;
                    const QByteArray request = reader->takeFrame();
                    requests.append(QJsonDocument::fromJson(request).object());
                    if (!junk.isEmpty()) {
                        socket->write(junk);
                        socket->disconnectFromHost();
                        return;
                    }
                    const std::optional<QByteArray> reply = answer ? answer(requests.last()) : std::nullopt;
                    if (!reply)
                        return;
                    if (reply->isEmpty()) {
                        socket->disconnectFromHost();
                        return;
                    }
                    QByteArray payload = *reply;
                    if (requests.last().value(u"proveReply").toBool() && !secret.isEmpty() && (!proves || proves(requests.last())))
                        payload += LANReplyProof::make(secret, requests.last().value(u"requestProof").toString(), payload);
                    const QByteArray frame = LANFramedTransport::frame(payload);
                    if (sends && sends(socket, frame))
                        return;
                    if (cutAfter || (cutEvery && frame.size() > *cutEvery)) {
                        socket->write(frame.left(cutAfter ? *std::exchange(cutAfter, std::nullopt) : *cutEvery));
                        socket->disconnectFromHost();
                    } else {
                        socket->write(frame);
                    }
                });
            }
        });
    }

    LANHubEndpoint endpoint() const { return {u"127.0.0.1"_qs, server.serverPort()}; }
    int count(QStringView kind) const
    {
        int n = 0;
        for (const QJsonObject& request : requests)
            n += kindOf(request) == kind;
        return n;
    }
    static QString kindOf(const QJsonObject& request)
    {
        if (request.contains(u"code"))
            return u"pair"_qs;
        if (request.value(u"messageType").toString() == u"device_library_blob_request")
            return u"blob"_qs;
        return u"sync"_qs;
    }

    QTcpServer server;
    QList<QJsonObject> requests;
    std::function<std::optional<QByteArray>(const QJsonObject&)> answer;
    QByteArray secret = QByteArray(32, 'k'); // the pair reply's
    std::optional<qsizetype> cutAfter;
    std::optional<qsizetype> cutEvery; // a link that cuts every reply longer than this there
    std::function<bool(const QJsonObject&)> proves; // which replies carry the proof; every one when none
    QByteArray junk; // another host at the hub's address: every request gets these bytes, no frame
    std::function<bool(QTcpSocket*, const QByteArray& frame)> sends; // sends the frame its own way when it says so
};

QByteArray pairReply(const QString& hubName, const QString& hubId = u"hub-a"_qs)
{
    return LANPairResponse{hubId, hubName, QString::fromLatin1(QByteArray(32, 'k').toBase64())}.jsonBytes();
}

QByteArray syncReply(const QList<qint64>& trackIds, std::optional<qint64> cap = std::nullopt, qint64 cursor = 7,
                     const QHash<qint64, DeviceLibraryFileMark>& marks = {}, const QHash<qint64, QString>& versions = {})
{
    MusicIndexSyncResponse response;
    response.cursor = MusicIndexCursor(cursor);
    for (qint64 id : trackIds) {
        MusicIndexTrackPayload payload;
        payload.macTrackId = id;
        if (marks.contains(id))
            payload.fileMark = marks.value(id);
        if (versions.contains(id))
            payload.fileVersion = versions.value(id);
        payload.title = u"Track %1"_qs.arg(id);
        payload.artist = u"Artist"_qs;
        payload.album = u"Album"_qs;
        payload.durationSeconds = 60;
        response.changes.append(MusicIndexChange{0, MusicIndexEntityKind::track, QString::number(id), 1,
                                                 QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), false,
                                                 QString::fromUtf8(payload.jsonBytes())});
    }
    if (cap)
        response.storageCap = DeviceLibraryStorageCap(*cap, 0, 0, *cap);
    return response.jsonBytes();
}

// One part of a file as the hub sends it: from the offset asked for while the file is the one the
// phone holds the start of (else from 0), at most a part's bytes (the part size asked for, unless
// played as a hub that knows none); announced and sent bytes may be made to differ.
QByteArray blobReply(const QJsonObject& request, const QString& extension, const QByteArray& file,
                     std::optional<DeviceLibraryFileMark> mark = std::nullopt, qint64 announcedExtra = 0, qint64 sentExtra = 0,
                     std::optional<QString> version = std::nullopt, bool takesPartBytes = true)
{
    const DeviceLibraryFileMark fileMark = mark.value_or(DeviceLibraryFileMark{file.size(), 1'700'000'000'000});
    const std::optional<DeviceLibraryFileMark> ifMark = DeviceLibraryFileMark::fromJson(request, u"ifMark");
    const bool same = ifMark == fileMark && (!request.contains(u"ifVersion") || request.value(u"ifVersion").toString() == version);
    qint64 offset = same ? std::min<qint64>(request.value(u"offset").toInteger(), file.size()) : 0;
    // Bytes the phone holds past its offset are skipped where they hash as the file's do there.
    const qint64 held = request.value(u"heldBytes").toInteger();
    const QString heldSha256 = request.value(u"heldSha256").toString();
    const bool afterHeld = same && held > 0 && offset + held <= file.size()
        && QCryptographicHash::hash(QByteArrayView(file).sliced(offset, held), QCryptographicHash::Sha256).toHex() == heldSha256.toLatin1();
    if (afterHeld)
        offset += held;
    // Bytes it kept before its offset (or the start of them it names) are taken only where they hash as the file's do.
    const QString keptSha256 = request.value(u"keptSha256").toString();
    const qint64 keptBytes = request.value(u"keptBytes").toInteger(request.value(u"offset").toInteger());
    const bool keptOk = same && keptBytes > 0 && keptBytes <= file.size()
        && QCryptographicHash::hash(QByteArrayView(file).first(keptBytes), QCryptographicHash::Sha256).toHex() == keptSha256.toLatin1();
    if (request.contains(u"keptSha256") && !keptOk)
        offset = 0;
    const qint64 asked = takesPartBytes && request.contains(u"partBytes") ? request.value(u"partBytes").toInteger() : DeviceLibraryBlobWire::maxPartBytes;
    const qint64 count = std::min<qint64>(file.size() - offset, asked);
    DeviceLibraryBlobResponseMeta meta{request.value(u"macTrackId").toInteger(), extension, count + announcedExtra, fileMark};
    meta.offset = offset;
    meta.totalBytes = file.size();
    meta.fileVersion = version;
    if (afterHeld && offset > 0)
        meta.heldSha256 = heldSha256;
    if (keptOk && offset > 0)
        meta.keptSha256 = keptSha256;
    QByteArray audio = file.mid(offset, count);
    if (sentExtra > 0)
        audio += QByteArray(sentExtra, 'x');
    else if (sentExtra < 0)
        audio.chop(-sentExtra);
    return DeviceLibraryBlobWire::encode(meta.jsonBytes(), audio);
}

// The sync reply in parts as the hub sends them to a phone that asks so: from the offset asked
// for while the mark asked by is the whole's, else from its start.
QByteArray listPart(const QJsonObject& request, const QByteArray& whole)
{
    const QString mark = QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex());
    const qint64 offset = request.value(u"replyMark").toString() == mark ? request.value(u"replyOffset").toInteger() : 0;
    const qint64 asked = std::clamp<qint64>(request.value(u"replyPartBytes").toInteger(), DeviceLibraryBlobWire::minPartBytes,
                                            DeviceLibraryBlobWire::maxPartBytes);
    return MusicIndexSyncReplyPart::encode(whole, mark, offset, asked);
}

class KavroLANClientTest : public test::DeviceLibraryFixture {
protected:
    void SetUp() override
    {
        DeviceLibraryFixture::SetUp();
        ASSERT_TRUE(phoneDir.isValid());
    }

    // A client whose browse shows the given hubs (the scripted hub's endpoint under each name).
    std::unique_ptr<Client> makeClient(std::optional<QString> deviceId = std::nullopt)
    {
        KavroLANClientEnvironment environment;
        environment.scheduler = &scheduler;
        environment.settings = &phoneSettings;
        environment.secrets = secrets;
        environment.makeBrowser = [this] {
            auto browser = std::make_unique<FixedHubBrowser>(visible);
            browsers.append(browser.get());
            return browser;
        };
        environment.networkSource = [this] { return std::make_unique<ClientWifiSource>(path); };
        auto client = std::make_unique<Client>(deviceId, u"Phone"_qs, u"Linux"_qs, environment);
        client->attach(std::make_shared<MusicIndexChangeLog>(database), database, media);
        return client;
    }

    void show(const QList<QString>& names)
    {
        visible.clear();
        for (const QString& name : names)
            visible.append({name, hub.endpoint()});
        for (const QPointer<FixedHubBrowser>& browser : browsers)
            if (browser)
                browser->setResults(visible);
    }

    // Runs the operation to its end: Qt's events for the sockets, the manual clock for the waits
    // (a step each 50 ms the operation is not done).
    void run(const std::function<void(Client::Done)>& operation, double maxSeconds = 30, double step = 0.25)
    {
        bool done = false;
        operation([&] { done = true; });
        for (double waited = 0; !done && waited <= maxSeconds; waited += step) {
            QTest::qWaitFor([&] { return done; }, 50);
            if (!done)
                scheduler.advance(step);
        }
        ASSERT_TRUE(done);
    }

    void pairWith(Client& client, const QString& hubName)
    {
        hub.answer = [hubName](const QJsonObject&) { return pairReply(hubName); };
        show({hubName});
        run([&](Client::Done done) { client.pair(u"123456"_qs, hubName, done); });
        ASSERT_TRUE(client.isPaired()) << client.lastError().value_or(QString()).toStdString();
    }

    QString phoneRows() { return sqlite(u"SELECT path FROM tracks ORDER BY path;"_qs); }

    ManualScheduler scheduler{QDateTime::currentDateTimeUtc()};
    InMemorySettingsStore phoneSettings;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    QTemporaryDir phoneDir;
    DeviceLibraryMediaStore media{phoneDir.filePath(u"DeviceLibraryMedia"_qs), true};
    NetworkPath path{.isSatisfied = true, .usesWifi = true};
    ScriptedHub hub;
    QList<HubBrowseResult> visible;
    QList<QPointer<FixedHubBrowser>> browsers;
};

TEST_F(KavroLANClientTest, RestoresWhatTheSettingsHold)
{
    // First launch: an id is made and kept; one given by the app is not stored.
    const QString made = makeClient()->deviceId();
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(made, made.toLower());
    EXPECT_EQ(makeClient()->deviceId(), made);
    phoneSettings.setString(u"kavro.lan.deviceId"_qs, u"  spaced id  "_qs);
    EXPECT_EQ(makeClient()->deviceId(), u"  spaced id  "_qs);
    EXPECT_EQ(makeClient(u"given"_qs)->deviceId(), u"given"_qs);
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.deviceId"_qs), u"  spaced id  "_qs);
    phoneSettings.setString(u"kavro.lan.deviceId"_qs, u"   "_qs);
    const QString replaced = makeClient()->deviceId();
    EXPECT_EQ(replaced.size(), 36);
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.deviceId"_qs), replaced);

    // A hub name without a secret restores nothing.
    phoneSettings.setString(u"kavro.lan.pairedHub"_qs, u"Studio"_qs);
    EXPECT_FALSE(makeClient()->isPaired());
    EXPECT_EQ(makeClient()->lastStatus(), u"Not connected"_qs);
    EXPECT_TRUE(browsers.isEmpty()) << "no browse while unpaired";

    // The legacy secret moves to the keyring; the cursor and the cap read as stored.
    const QByteArray secret(32, 's');
    const struct {
        std::optional<qint64> cursor;
        std::optional<QString> cap;
        qint64 restoredCursor;
        std::optional<qint64> restoredCap;
    } cases[] = {
        {-5, u"+2048"_qs, 0, 2048}, {12, u"abc"_qs, 12, std::nullopt}, {std::nullopt, u""_qs, 0, std::nullopt}, {3, u"-7"_qs, 3, -7},
        {3, u"99999999999999999999"_qs, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        secrets->removeAll();
        phoneSettings.setString(u"kavro.lan.sharedSecret"_qs, QString::fromLatin1(secret.toBase64()));
        if (c.cursor)
            phoneSettings.setInt(u"kavro.lan.peerCursor"_qs, *c.cursor);
        else
            phoneSettings.remove(u"kavro.lan.peerCursor"_qs);
        phoneSettings.setString(u"kavro.lan.deviceLibraryCap"_qs, *c.cap);
        const auto client = makeClient();
        EXPECT_TRUE(client->isPaired());
        EXPECT_EQ(client->lastStatus(), u"Paired with Studio"_qs);
        EXPECT_EQ(client->peerCursor().changeId, c.restoredCursor);
        EXPECT_EQ(client->effectiveStorageCapBytes(), c.restoredCap) << c.cap->toStdString();
        EXPECT_EQ(secrets->read(Client::sharedSecretAccount(client->deviceId())), secret);
        EXPECT_FALSE(phoneSettings.contains(u"kavro.lan.sharedSecret"_qs));
    }
    EXPECT_TRUE(makeClient()->isPaired()) << "the second start finds the secret in the keyring";
    EXPECT_FALSE(browsers.isEmpty()) << "a restored pairing browses";

    // A legacy secret that is no strict Base64 restores nothing.
    secrets->removeAll();
    phoneSettings.setString(u"kavro.lan.sharedSecret"_qs, QString::fromLatin1(secret.toBase64()) + u"\n"_qs);
    EXPECT_FALSE(makeClient()->isPaired());

    const auto client = makeClient();
    EXPECT_TRUE(client->autoSyncEnabled());
    client->setAutoSyncEnabled(false);
    EXPECT_FALSE(client->autoSyncEnabled());
}

TEST_F(KavroLANClientTest, AnExchangeEndsOnceByItsReplyItsCloseOrItsProgressDeadline)
{
    const auto client = makeClient();
    // Sends, waits for the request to reach the hub (when it can), moves the clock, and returns the
    // outcome.
    const auto exchange = [&](const QByteArray& request, std::optional<LANHubEndpoint> endpoint, double advanceBy, bool reachesHub) {
        auto outcome = std::make_shared<std::optional<QString>>();
        const qsizetype before = hub.requests.size();
        client->sendFramed(request, endpoint, [outcome](const QByteArray& reply, std::exception_ptr error) {
            if (!error) {
                *outcome = QString::fromUtf8(reply);
                return;
            }
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                *outcome = u"error: "_qs + QString::fromUtf8(failure.what());
            }
        });
        if (reachesHub)
            EXPECT_TRUE(QTest::qWaitFor([&] { return hub.requests.size() > before; }, 10000));
        scheduler.advance(advanceBy);
        QTest::qWaitFor([&] { return outcome->has_value(); }, 10000);
        return *outcome;
    };
    EXPECT_EQ(exchange("{}", std::nullopt, 0, false), u"error: Connection to the Mac hub timed out."_qs) << "no endpoint";

    // A hub that never answers: nothing before 20 s, the deadline at 20 s.
    hub.answer = [](const QJsonObject&) { return std::nullopt; };
    std::optional<QString> late;
    client->sendFramed("{}", hub.endpoint(), [&](const QByteArray&, std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
            late = u"ok"_qs;
        } catch (const std::exception& failure) {
            late = QString::fromUtf8(failure.what());
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.requests.size() == 1; }, 10000));
    scheduler.advance(19.75);
    QCoreApplication::processEvents();
    EXPECT_EQ(late, std::nullopt) << "silence, before the deadline";
    scheduler.advance(0.25);
    EXPECT_EQ(late, u"The Mac hub stopped answering: nothing came for 20 s."_qs);

    // A reply that keeps coming at a slow link's pace (16 KiB each 10 s, for a minute) is awaited to
    // its end: the deadline is on progress, not on the whole. One that trickles (a byte each 5 s)
    // ends once a window of 40 s brought less than the floor, and says so.
    const auto paced = [&](const QByteArray& payload, qsizetype step, double everySeconds) {
        std::optional<QString> outcome;
        qint64 received = 0;
        auto sink = std::make_shared<LANFrameSink>();
        const qsizetype before = hub.requests.size();
        client->sendFramed(
            "{}", hub.endpoint(), sink, [&](qint64 bytes, qint64) { received = bytes; },
            [&, sink](std::exception_ptr error) {
                try {
                    if (error)
                        std::rethrow_exception(error);
                    outcome = QString::fromUtf8(sink->takeFrame());
                } catch (const std::exception& failure) {
                    outcome = u"error: "_qs + QString::fromUtf8(failure.what());
                }
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub.requests.size() > before; }, 10000));
        QTcpSocket* side = nullptr;
        for (QTcpSocket* socket : hub.server.findChildren<QTcpSocket*>())
            if (socket->state() == QAbstractSocket::ConnectedState)
                side = socket;
        EXPECT_NE(side, nullptr);
        const QByteArray frame = LANFramedTransport::frame(payload);
        double elapsed = 0;
        for (qsizetype sent = 0; side && sent < frame.size() && !outcome;) {
            scheduler.advance(everySeconds);
            elapsed += everySeconds;
            QCoreApplication::processEvents();
            if (outcome)
                break;
            const qsizetype n = std::min(step, frame.size() - sent);
            side->write(frame.constData() + sent, n);
            sent += n;
            EXPECT_TRUE(QTest::qWaitFor([&] { return received == sent || outcome; }, 5000));
        }
        QTest::qWaitFor([&] { return outcome.has_value(); }, 5000);
        return std::pair(outcome, elapsed);
    };
    hub.answer = [](const QJsonObject&) { return std::nullopt; };
    const QByteArray slowPayload(6 * 16 * 1024 - 4, 's');
    const auto [slow, slowSeconds] = paced(slowPayload, 16 * 1024, 10);
    EXPECT_EQ(slow, QString::fromUtf8(slowPayload));
    EXPECT_GE(slowSeconds, 60);
    const auto [trickle, trickleSeconds] = paced(QByteArray(64, 't'), 1, 5);
    EXPECT_EQ(trickle.value_or(QString()).toStdString(), "error: The link to the Mac hub is too slow to sync: less than 16 KB came in 40 s.");
    EXPECT_EQ(trickleSeconds, 40) << "judged at the window's end, not before";

    hub.answer = [](const QJsonObject&) { return QByteArray(); };
    EXPECT_EQ(exchange("{}", hub.endpoint(), 0, true),
              u"error: The connection to the Mac hub ended before its reply was complete: the hub may have quit, or the network "
              u"dropped the connection."_qs);
    hub.answer = [](const QJsonObject&) { return QByteArray("{\"ok\":true}"); };
    EXPECT_EQ(exchange("{}", hub.endpoint(), 0, true), u"{\"ok\":true}"_qs);
    scheduler.advance(30); // the late deadlines find their exchanges finished

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const LANHubEndpoint refused{u"127.0.0.1"_qs, closed.serverPort()};
    closed.close();
    const std::optional<QString> outcome = exchange("{}", refused, 0, false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(Client::userFacingNetworkError(LANNetworkError::socket(QAbstractSocket::ConnectionRefusedError, outcome->mid(7)),
                                             Context::sync)
                  .left(31),
              u"Couldn’t connect to the Mac hub"_qs)
        << outcome->toStdString();
}

TEST_F(KavroLANClientTest, PairsByCodeOrQRAndRefusesWhatItMust)
{
    auto client = makeClient();
    const auto pair = [&](const QString& code, std::optional<QString> name) {
        run([&](Client::Done done) { client->pair(code, name, done); });
    };
    pair(u" 12345 "_qs, u"Studio"_qs);
    EXPECT_EQ(client->lastError(), u"Enter the 6-digit code from your computer."_qs);
    pair(u"123456"_qs, std::nullopt);
    EXPECT_EQ(client->lastError(), u"Select a discovered Mac hub first (start browsing on the same Wi‑Fi)."_qs);
    EXPECT_TRUE(browsers.isEmpty()) << "no name, nothing seen: no browse";

    // A named hub unseen for 8 s is not replaced by another one.
    show({u"Attic"_qs});
    pair(u"123456"_qs, u"Studio"_qs);
    EXPECT_EQ(client->lastError(), u"Select a discovered Mac hub first (start browsing on the same Wi‑Fi)."_qs);
    EXPECT_EQ(hub.count(u"pair"), 0);

    // The hub's refusal, a bad secret, a QR of another hub: nothing kept.
    show({u"Studio"_qs});
    hub.answer = [](const QJsonObject&) { return LANWireErrorResponse(u"That pairing code is invalid or expired."_qs).jsonBytes(); };
    pair(u"123456\n"_qs, u"studio.local "_qs);
    EXPECT_EQ(client->lastError(), u"That pairing code is invalid or expired."_qs);
    EXPECT_EQ(client->lastStatus(), u"Pairing failed"_qs);
    EXPECT_EQ(hub.requests.last().value(u"code").toString(), u"123456"_qs) << "sent trimmed";
    hub.answer = [](const QJsonObject&) { return LANPairResponse{u"hub-a"_qs, u"Studio"_qs, u"not base64!"_qs}.jsonBytes(); };
    pair(u"123456"_qs, u"Studio"_qs);
    EXPECT_EQ(client->lastError(), u"Invalid pairing secret from hub."_qs);
    hub.answer = [](const QJsonObject&) { return pairReply(u"Studio"_qs, u"hub-b"_qs); };
    run([&](Client::Done done) { client->pairFromQRPayload(u"kavro://lan-pair?v=1&code=123456&hub=Studio&hubId=hub-a"_qs, done); });
    EXPECT_EQ(client->lastError(), u"Another Mac hub answered than the one in the QR code. Scan the code again."_qs);
    run([&](Client::Done done) { client->pairFromQRPayload(u"hello"_qs, done); });
    EXPECT_EQ(client->lastError(), u"That QR code isn’t a Kavro pairing code."_qs);
    secrets->setUnavailable(true);
    hub.answer = [](const QJsonObject&) { return pairReply(u"Studio"_qs); };
    pair(u"123456"_qs, u"Studio"_qs);
    EXPECT_TRUE(client->lastError()->startsWith(u"Kavro couldn’t keep the pairing: "_qs)) << client->lastError()->toStdString();
    secrets->setUnavailable(false);
    EXPECT_FALSE(client->isPaired());
    EXPECT_FALSE(phoneSettings.contains(u"kavro.lan.pairedHub"_qs));

    // Paired by QR: the secret in the keyring only, the rest in the settings.
    run([&](Client::Done done) { client->pairFromQRPayload(u"kavro://lan-pair?v=1&code=123456&hub=Studio&hubId=hub-a"_qs, done); });
    ASSERT_TRUE(client->isPaired());
    EXPECT_EQ(client->lastStatus(), u"Paired with Studio"_qs);
    EXPECT_EQ(secrets->read(Client::sharedSecretAccount(client->deviceId())), QByteArray(32, 'k'));
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.pairedHub"_qs), u"Studio"_qs);
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.hubDeviceId"_qs), u"hub-a"_qs);
    EXPECT_FALSE(phoneSettings.contains(u"kavro.lan.sharedSecret"_qs));
    EXPECT_EQ(hub.requests.last().value(u"deviceId").toString(), client->deviceId());

    client->unpair(false);
    EXPECT_EQ(client->lastStatus(), u"Unpaired"_qs);
    EXPECT_FALSE(secrets->read(Client::sharedSecretAccount(client->deviceId())));
    EXPECT_FALSE(phoneSettings.contains(u"kavro.lan.pairedHub"_qs));
    EXPECT_TRUE(phoneSettings.contains(u"kavro.lan.deviceId"_qs));
}

TEST_F(KavroLANClientTest, SyncsTheDeviceLibraryAndDownloadsWithinTheCap)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // 42 arrives as ".MP3.", 7's name would climb out of the folder, 9 is one byte short: 9 is named
    // and the others come.
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9, 42}, 1'000'000);
        const qint64 id = request.value(u"macTrackId").toInteger();
        if (id == 7)
            return blobReply(request, u"../../x"_qs, "abc");
        if (id == 9)
            return blobReply(request, u"flac"_qs, QByteArray(1000, 'n'), std::nullopt, 0, -1);
        return blobReply(request, u".MP3."_qs, "mp3!");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 2 audio files, 1 pending) — not synced yet: Track 9"_qs)
        << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(),
              u"“Track 9” wasn’t synced: Audio blob from the Mac hub was incomplete. It will be tried again at the next sync."_qs);
    EXPECT_EQ(client->effectiveStorageCapBytes(), 1'000'000);
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.deviceLibraryCap"_qs), u"1000000"_qs);
    EXPECT_EQ(phoneSettings.intValue(u"kavro.lan.peerCursor"_qs), 7);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"42.mp3"_qs, u"7.bin"_qs}))
        << "nothing outside audio/, 9 unwritten";
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{}) << "no part of 9 kept";
    EXPECT_FALSE(QFileInfo::exists(phoneDir.filePath(u"x"_qs)));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE path LIKE 'kavro-device-library://%';"_qs), u"1"_qs);
    for (const QJsonObject& request : hub.requests)
        if (ScriptedHub::kindOf(request) != u"pair")
            EXPECT_TRUE(request.value(u"proveReply").toBool()) << "every sync and audio request asks for a proven reply";

    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9, 42}, 1'000'000);
        return blobReply(request, u"flac"_qs, "four");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 1 audio file)"_qs);
    EXPECT_EQ(client->lastError(), std::nullopt);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"42.mp3"_qs, u"7.bin"_qs, u"9.flac"_qs}));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE path LIKE 'kavro-device-library://%';"_qs), u"0"_qs);
    ASSERT_TRUE(client->lastSyncAt());

    // The cap: 9000 used of 10000 takes a 1000-byte file, not a 1001-byte one.
    const auto fill = [&](qint64 bytes) {
        QFile used(media.audioDirectoryURL() + u"/7.bin"_qs);
        ASSERT_TRUE(used.open(QIODevice::WriteOnly));
        used.write(QByteArray(bytes, 'u'));
    };
    fill(9000 - 4); // beside 9.flac's 4 bytes
    for (const qint64 size : {1001, 1000}) {
        media.removeAudio(42);
        hub.answer = [size](const QJsonObject& request) -> std::optional<QByteArray> {
            if (ScriptedHub::kindOf(request) == u"sync")
                return syncReply({7, 9, 42}, 10'000);
            return blobReply(request, u"mp3"_qs, QByteArray(size, 'z'));
        };
        run([&](Client::Done done) { client->syncNow(done); });
        if (size == 1001) {
            EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, 2 audio on device, 1 pending) — storage limit reached"_qs);
            EXPECT_EQ(client->lastError(), u"“Track 42” wasn’t synced: it needs 0.1 MB more than this phone’s storage limit on the Mac hub "
                                           u"allows. Free space on the phone, or raise the limit on the Mac hub."_qs);
        } else {
            EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 1 audio file)"_qs);
            EXPECT_EQ(QFileInfo(media.audioDirectoryURL() + u"/42.mp3"_qs).size(), 1000);
        }
    }
    // At the cap a changed file still comes while it grows nothing; one that would grow is not asked for.
    for (const qint64 size : {1000, 1001}) {
        const DeviceLibraryFileMark changed{size, 1'700'000'100'000 + size};
        hub.answer = [changed](const QJsonObject& request) -> std::optional<QByteArray> {
            if (ScriptedHub::kindOf(request) == u"sync")
                return syncReply({7, 9, 42}, 10'000, 7, {{42, changed}});
            return blobReply(request, u"mp3"_qs, QByteArray(changed.size, 'c'), changed);
        };
        const int blobs = hub.count(u"blob");
        run([&](Client::Done done) { client->syncNow(done); });
        if (size == 1000) {
            EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 1 audio file)"_qs) << "at the cap, same size";
            EXPECT_EQ(hub.count(u"blob"), blobs + 1);
        } else {
            EXPECT_TRUE(client->lastStatus().endsWith(u") — storage limit reached"_qs)) << client->lastStatus().toStdString();
            EXPECT_EQ(hub.count(u"blob"), blobs);
        }
    }
    // Full, nothing is asked for.
    const int blobs = hub.count(u"blob");
    media.removeAudio(42);
    fill(10'000);
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9, 42}, 10'000);
        return blobReply(request, u"mp3"_qs, "z");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_TRUE(client->lastStatus().endsWith(u") — storage limit reached"_qs)) << client->lastStatus().toStdString();
    EXPECT_EQ(hub.count(u"blob"), blobs);

    // A constrained network syncs the metadata only.
    path = {.isSatisfied = true, .usesCellular = true};
    client = makeClient();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Metadata synced (3 tracks) — connect to Wi‑Fi or USB to download audio"_qs);
    EXPECT_EQ(hub.count(u"blob"), blobs);
}

// The songs stored after one the cap had no room for take room too: the amount it is said to lack
// is what raising the cap (or freeing space) by that much gets it at the next sync.
TEST_F(KavroLANClientTest, WhatASongLacksUnderTheCapCountsTheSongsStoredAfterIt)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const qint64 large = 2'000'000, small = 150'000;
    const DeviceLibraryFileMark mark{large, 1'700'000'000'000};
    qint64 cap = large - 1000;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({3, 4, 5}, cap, 7, {{3, mark}});
        const qint64 id = request.value(u"macTrackId").toInteger();
        return blobReply(request, u"mp3"_qs, id == 3 ? QByteArray(large, 'l') : QByteArray(small, char('0' + id)), id == 3 ? std::optional(mark) : std::nullopt);
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 2 audio files, 1 pending) — storage limit reached"_qs);
    // 1000 bytes when it was passed over, and the 300 kB of the two after it.
    EXPECT_EQ(client->lastError(), u"“Track 3” wasn’t synced: it needs 0.4 MB more than this phone’s storage limit on the Mac hub allows. "
                                   u"Free space on the phone, or raise the limit on the Mac hub."_qs);
    cap += 400'000;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
}

// What the cap's sentence tells the user to do can bring the songs: under the user's own limit a
// song larger than the whole limit needs the limit raised, and freeing space cannot help; under the
// room the hub keeps free on a nearly full phone there is no limit of the user's to raise, and the
// amount named is what one song lacks.
TEST_F(KavroLANClientTest, TheStorageLimitSentenceSaysWhatCanBringTheSongs)
{
    struct Row {
        const char* what;
        DeviceLibraryStorageCap cap;
        QString error;
    };
    const Row rows[] = {
        // 75 MB free: the 150 MB song needs 150 MB beyond the 537 MB kept, and the phone lacks 612 MB of that.
        {"no limit of the user's, 75 MB free", DeviceLibraryStorageCap(0, 0, 0, 75'000'000),
         u"3 tracks weren’t synced because this phone’s storage limit on the Mac hub is reached (Track 3, Track 4, Track 5): "
         u"“Track 3” alone needs 612 MB more. Free space on the phone: the Mac hub keeps 537 MB of it free."_qs},
        {"the user's limit of 100 MB, the phone 47 GB free (the small songs come)", DeviceLibraryStorageCap(100'000'000, 0, 0, 47'000'000'000),
         u"“Track 3” wasn’t synced: it is larger than this phone’s whole storage limit on the Mac hub, so freeing space can’t bring "
         u"it. Raise the limit on the Mac hub by at least 51 MB."_qs},
    };
    // One phone for both, in turn: the small songs come under the second.
    for (const Row& row : rows) {
        auto client = makeClient();
        pairWith(*client, u"Studio"_qs);
        const QHash<qint64, DeviceLibraryFileMark> marks{{3, {150'000'000, 1'700'000'000'000}},
                                                          {4, {200'000, 1'700'000'000'000}},
                                                          {5, {200'000, 1'700'000'000'000}}};
        hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
            if (ScriptedHub::kindOf(request) == u"sync") {
                QJsonObject reply = QJsonDocument::fromJson(syncReply({3, 4, 5}, std::nullopt, 7, marks)).object();
                reply.insert(u"storageCap", row.cap.toJson());
                return QJsonDocument(reply).toJson(QJsonDocument::Compact);
            }
            const qint64 id = request.value(u"macTrackId").toInteger();
            return blobReply(request, u"mp3"_qs, QByteArray(marks.value(id).size, 's'), marks.value(id));
        };
        run([&](Client::Done done) { client->syncNow(done); });
        EXPECT_EQ(client->lastError().value_or(QString()), row.error) << row.what;
    }
}

TEST_F(KavroLANClientTest, AutomaticRunsAreDebouncedAndCooledDown)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    hub.answer = [](const QJsonObject&) { return syncReply({}); };
    const auto syncs = [&] {
        QTest::qWait(20);
        return hub.count(u"sync");
    };
    QTest::qWait(50); // the new browse sees the hub and arms a run
    // Three calls within 15 s make one run, 15 s after the last.
    for (int call = 0; call < 3; ++call) {
        scheduler.advance(5);
        client->scheduleAutomaticSyncIfNeeded();
    }
    scheduler.advance(14.5);
    EXPECT_EQ(syncs(), 0);
    scheduler.advance(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->isSyncing() && hub.count(u"sync") == 1; }, 5000));
    ASSERT_TRUE(client->lastSyncAt().has_value());

    // 299 s after that run an automatic one does nothing; at 300 s it runs.
    scheduler.advance(299);
    client->sync(DeviceLibrarySyncTrigger::automatic);
    EXPECT_EQ(syncs(), 1) << "299 s";
    scheduler.advance(1);
    client->sync(DeviceLibrarySyncTrigger::automatic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.count(u"sync") == 2 && !client->isSyncing(); }, 5000));

    // Playback, auto sync off or a cellular network hold it back.
    scheduler.advance(400);
    client->setIsPlaybackActive(true);
    client->sync(DeviceLibrarySyncTrigger::automatic);
    client->setIsPlaybackActive(false);
    client->setAutoSyncEnabled(false);
    client->sync(DeviceLibrarySyncTrigger::automatic);
    client->setAutoSyncEnabled(true);
    path = {.isSatisfied = true, .usesCellular = true};
    client = makeClient();
    QTest::qWait(50);
    client->sync(DeviceLibrarySyncTrigger::automatic);
    EXPECT_EQ(syncs(), 2);
    EXPECT_EQ(client->lastError(), std::nullopt);
}

TEST_F(KavroLANClientTest, ARunThatStartsWhileAnotherLooksForTheHubReturns)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // A new start knows no endpoint until the hub shows.
    show({});
    client = makeClient();
    hub.answer = [](const QJsonObject&) { return syncReply({}); };
    bool firstDone = false, secondDone = false;
    client->syncNow([&] { firstDone = true; });
    EXPECT_EQ(client->lastStatus(), u"Looking for Mac hub…"_qs);
    client->syncNow([&] { secondDone = true; });
    EXPECT_TRUE(secondDone) << "the second returns at once";
    show({u"Studio"_qs});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler.advance(0.25);
            return firstDone;
        },
        5000));
    EXPECT_EQ(hub.count(u"sync"), 1);

    // Nothing shows for 12 s: not found.
    show({});
    client = makeClient();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Mac hub not found"_qs);
    EXPECT_EQ(hub.count(u"sync"), 1);
}

TEST_F(KavroLANClientTest, ARefusalOfThePairingSaysSoAndOnlyTheUserUnpairs)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({42});
        return LANWireErrorResponse(u"That track’s audio file isn’t available on the Mac."_qs).jsonBytes();
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastError(), u"The audio of “Track 42” isn’t available on the Mac."_qs) << "no other track to have synced";
    ASSERT_EQ(phoneRows(), u"kavro-device-library://track/42"_qs);

    // The paired hub is gone (its port closed); another hub is on show and would refuse this phone.
    ScriptedHub foreign;
    foreign.answer = [](const QJsonObject&) { return LANWireErrorResponse(u"This device is not paired with the Mac hub."_qs).jsonBytes(); };
    hub.server.close();
    for (const QPointer<FixedHubBrowser>& browser : browsers)
        if (browser)
            browser->setResults({{u"Attic"_qs, foreign.endpoint()}});
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(foreign.requests.size(), 0);
    EXPECT_TRUE(client->isPaired());
    EXPECT_EQ(phoneRows(), u"kavro-device-library://track/42"_qs);
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);

    // At the paired hub's place: a refusal no hub can prove, which any host could send, so it is
    // said and the pairing stays; the user's unpairing keeps the library (its plays and ratings are
    // nowhere else).
    ASSERT_TRUE(hub.server.listen(QHostAddress::LocalHost));
    show({u"Studio"_qs});
    hub.answer = foreign.answer;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_TRUE(client->isPaired());
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);
    EXPECT_TRUE(client->lastError()->startsWith(u"This phone is no longer recognized by your Mac hub. Unpair here"_qs));
    EXPECT_EQ(secrets->read(Client::sharedSecretAccount(client->deviceId())), QByteArray(32, 'k'));
    client->unpair(false);
    EXPECT_EQ(phoneRows(), u"kavro-device-library://track/42"_qs);
    EXPECT_FALSE(secrets->read(Client::sharedSecretAccount(client->deviceId())));

    // Pairing with that hub again keeps it; another hub's pairing clears it.
    pairWith(*client, u"Studio"_qs);
    EXPECT_EQ(phoneRows(), u"kavro-device-library://track/42"_qs);
    client->unpair(false);
    hub.answer = [](const QJsonObject&) { return pairReply(u"Attic"_qs, u"hub-b"_qs); };
    show({u"Attic"_qs});
    run([&](Client::Done done) { client->pair(u"123456"_qs, u"Attic"_qs, done); });
    ASSERT_TRUE(client->isPaired());
    EXPECT_EQ(phoneRows(), QString());
}

TEST_F(KavroLANClientTest, ATrackTheHubCannotSendIsSkippedAndNamed)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // 9's file is gone on the hub, 11 left the device library since the snapshot.
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9, 11, 42});
        const qint64 id = request.value(u"macTrackId").toInteger();
        if (id == 9)
            return LANWireErrorResponse(u"That track’s audio file isn’t available on the Mac."_qs).jsonBytes();
        if (id == 11)
            return LANWireErrorResponse(u"That item is not in the device library."_qs).jsonBytes();
        return blobReply(request, u"mp3"_qs, "four");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (4 tracks, downloaded 2 audio files, 2 pending) — not on the Mac: Track 9 — taken off this "
                                    u"phone meanwhile: Track 11"_qs)
        << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(), u"The audio of “Track 9” isn’t available on the Mac; the other tracks synced."_qs);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"42.mp3"_qs, u"7.mp3"_qs}));

    // Back on the hub: the next run fetches it and says nothing more.
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9, 42});
        return blobReply(request, u"flac"_qs, "nine");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, −1, downloaded 1 audio file)"_qs);
    EXPECT_EQ(client->lastError(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(media.audioDirectoryURL() + u"/9.flac"_qs));
}

TEST_F(KavroLANClientTest, FilesThatFailedComeAfterTheOthersAtTheNextSync)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // 3, 4 and 5 come cut: the run goes on past them, and 6 and 7 come.
    bool mended = false;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({3, 4, 5, 6, 7});
        if (!mended && request.value(u"macTrackId").toInteger() <= 5)
            return blobReply(request, u"flac"_qs, QByteArray(1000, 'n'), std::nullopt, 0, -1);
        return blobReply(request, u"mp3"_qs, "file");
    };
    const auto asked = [&] {
        QList<qint64> ids;
        for (const QJsonObject& request : std::exchange(hub.requests, {}))
            if (ScriptedHub::kindOf(request) == u"blob")
                ids.append(request.value(u"macTrackId").toInteger());
        return ids;
    };
    const auto files = [&] { return QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name); };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(asked(), (QList<qint64>{3, 4, 5, 6, 7}));
    EXPECT_EQ(files(), (QStringList{u"6.mp3"_qs, u"7.mp3"_qs}));
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.failedDownloads"_qs), u"3 4 5"_qs);

    // Once one comes it takes its place again; nothing is held back once all came.
    mended = true;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(asked(), (QList<qint64>{3, 4, 5}));
    EXPECT_EQ(files().size(), 5);
    EXPECT_EQ(phoneSettings.stringValue(u"kavro.lan.failedDownloads"_qs), std::nullopt);
    EXPECT_EQ(client->lastError(), std::nullopt);
}

TEST_F(KavroLANClientTest, FilesTheHubCannotReadOrCutNeverKeepTheRestFromComing)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // An album the hub cannot read comes first, a reply cut by the link after it; 42 comes last.
    QSet<qint64> unreadable{3, 4, 5, 6}, cut{7};
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({3, 4, 5, 6, 7, 42});
        const qint64 id = request.value(u"macTrackId").toInteger();
        if (unreadable.contains(id))
            return LANWireErrorResponse(u"That track’s audio file can’t be read on the Mac: Permission denied."_qs).jsonBytes();
        if (cut.contains(id))
            return QByteArray();
        return blobReply(request, u"mp3"_qs, "four");
    };
    const auto blobOrder = [&](qsizetype from) {
        QList<qint64> ids;
        for (qsizetype i = from; i < hub.requests.size(); ++i)
            if (ScriptedHub::kindOf(hub.requests[i]) == u"blob")
                ids.append(hub.requests[i].value(u"macTrackId").toInteger());
        return ids;
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (6 tracks, downloaded 1 audio file, 5 pending) — not synced yet: Track 3, "
                                    u"Track 4, Track 5, …"_qs)
        << client->lastStatus().toStdString();
    EXPECT_TRUE(client->lastError()->startsWith(u"5 tracks weren’t synced (“Track 3”: That track’s audio file can’t be read on the Mac: "
                                                u"Permission denied.; “Track 4”: "_qs))
        << client->lastError()->toStdString();
    EXPECT_TRUE(client->lastError()->endsWith(u"Permission denied.; …). They will be tried again at the next sync."_qs)) << "a few named";
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{u"42.mp3"_qs});

    // The next run asks for what failed after the rest: a new track comes before them.
    unreadable = {3, 4, 5};
    cut = {};
    hub.answer = [&, answer = hub.answer](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({3, 4, 5, 6, 7, 9, 42});
        return answer(request);
    };
    const qsizetype before = hub.requests.size();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(blobOrder(before), (QList<qint64>{9, 3, 4, 5, 6, 7}));
    EXPECT_EQ(client->lastStatus(), u"Device library synced (7 tracks, downloaded 3 audio files, 3 pending) — not synced yet: "
                                    u"Track 3, Track 4, Track 5"_qs)
        << client->lastStatus().toStdString();

    // The hub's disk stops answering in the middle of a file: the hub cuts that reply, and its
    // answer to the ask for the rest is what the phone says, not the cut.
    int asks = 0;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({8, 42});
        if (request.value(u"macTrackId").toInteger() != 8)
            return blobReply(request, u"mp3"_qs, "four");
        if (asks++ > 0)
            return LANWireErrorResponse(u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs).jsonBytes();
        hub.cutAfter = 3000;
        return blobReply(request, u"mp3"_qs, QByteArray(8000, 'x'));
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(client->lastError(), u"“Track 8” wasn’t synced: That track’s audio file can’t be read on the Mac: its disk doesn’t "
                                   u"answer. It will be tried again at the next sync."_qs);

    // The hub quits in the middle of a file: the ask for the rest finds no hub, and the phone says
    // so in its own words, not the system's.
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({10, 11});
        hub.server.close();
        hub.cutAfter = 3000;
        return blobReply(request, u"mp3"_qs, QByteArray(8000, 'x'));
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastError(), u"“Track 10” wasn’t synced: The Mac hub stopped answering: its computer refused the connection, so "
                                   u"the hub may have quit. It will be tried again at the next sync. The other track will be fetched "
                                   u"at the next sync."_qs);
}

TEST_F(KavroLANClientTest, AFileStillBeingWrittenOnTheHubIsSetAsideAndTheRestCome)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // The written tracks' files grow before each of the next `grows` asks for them (another program
    // still writing them), and the hub sends them in the smallest parts, so every part finds a new file.
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    struct Written {
        QByteArray bytes;
        qint64 stamp = 1'700'000'000'000;
    };
    std::map<qint64, Written> written{{5, {QByteArray(3 * least, 'a')}}};
    QList<qint64> tracks{5, 6, 7};
    int grows = 1000, asks = 0;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync") {
            QHash<qint64, DeviceLibraryFileMark> marks;
            for (const auto& [id, file] : written)
                marks.insert(id, DeviceLibraryFileMark{file.bytes.size(), file.stamp});
            return syncReply(tracks, std::nullopt, 7, marks);
        }
        const auto file = written.find(request.value(u"macTrackId").toInteger());
        if (file == written.end())
            return blobReply(request, u"mp3"_qs, "four");
        ++asks;
        if (grows > 0 && asks < 200) {
            --grows;
            file->second.bytes += QByteArray(1000, char('b' + asks % 20));
            ++file->second.stamp;
        }
        QJsonObject small = request;
        small.insert(u"partBytes", least);
        return blobReply(small, u"flac"_qs, file->second.bytes, DeviceLibraryFileMark{file->second.bytes.size(), file->second.stamp});
    };
    const auto stored = [&] {
        QFile audio(media.audioDirectoryURL() + u"/5.flac"_qs);
        return audio.open(QIODevice::ReadOnly) ? audio.readAll() : QByteArray();
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_LE(asks, KavroLANClientController::maxFileChangesInARun + 1) << "set aside, not started again while it is written";
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 2 audio files, 1 pending) — not synced yet: Track 5"_qs)
        << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(), u"“Track 5” wasn’t synced: Its file kept changing on the Mac hub while it was sent, as if another "
                                   u"program is still writing it. It will be tried again at the next sync."_qs);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), (QStringList{u"6.mp3"_qs, u"7.mp3"_qs}));

    // The writer is done after two more writes: a file that changed a few times still comes, as it ends.
    grows = 2;
    asks = 0;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(stored(), written[5].bytes);

    // Two new files both still being written: one sentence, said of many files.
    for (qint64 id : {8, 9}) {
        written[id] = {QByteArray(3 * least, 'c')};
        tracks.append(id);
    }
    grows = 1000;
    asks = 0;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastError(), u"2 tracks weren’t synced (“Track 8”, “Track 9”): Their files kept changing on the Mac hub while "
                                   u"they were sent, as if another program is still writing them. They will be tried again at the next sync."_qs);
}

// A hub file written again in the second the hub read its stamp keeps its size, time and version
// on a folder of whole seconds: what the phone got of it is fetched again before its stamp is trusted.
TEST_F(KavroLANClientTest, AFileSentAsItChangedIsFetchedAgainBeforeItsStampIsTrusted)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    DeviceLibraryFileMark mark{3 * least, 1'700'000'000'000};
    const QString version = u"13-1700000000000000000"_qs;
    QByteArray file(3 * least, 'a');
    bool unsettled = true, unreadableAfterFirstPart = false;
    QList<qint64> offsets;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({5}, std::nullopt, 7, {{5, mark}}, {{5, version}});
        offsets.append(request.value(u"offset").toInteger());
        if (unreadableAfterFirstPart && offsets.last() > 0)
            return LANWireErrorResponse(u"That track’s audio file can’t be read on the Mac: Permission denied."_qs).jsonBytes();
        QJsonObject small = request;
        small.insert(u"partBytes", least);
        const QByteArray reply = blobReply(small, u"flac"_qs, file, mark, 0, 0, version);
        if (!unsettled)
            return reply;
        const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(reply);
        DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object());
        meta.markUnsettled = true;
        return DeviceLibraryBlobWire::encode(meta.jsonBytes(), parts.audio);
    };
    const auto stored = [&] {
        QFile audio(media.audioDirectoryURL() + u"/5.flac"_qs);
        return audio.open(QIODevice::ReadOnly) ? audio.readAll() : QByteArray();
    };
    const auto fetchedMark = [&] { return sqlite(u"SELECT value FROM music_index_sync_state WHERE key = 'device_library_audio.5.fetched';"_qs); };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(stored(), file);
    EXPECT_EQ(fetchedMark(), u"196608 1700000000000 unsettled-13-1700000000000000000"_qs);

    // Written once more in that second: same size, time and version, other bytes.
    file[70000] = 'b';
    unsettled = false;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_TRUE(stored() == file) << "the hub's bytes as they are now";
    EXPECT_EQ(fetchedMark(), u"196608 1700000000000 13-1700000000000000000"_qs);
    offsets.clear();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, 1 audio on device)"_qs) << client->lastStatus().toStdString();
    EXPECT_TRUE(offsets.isEmpty()) << "a settled stamp is trusted";

    // A file cut short while unsettled keeps its part as unsettled: the next sync offers it by its
    // hash, and takes it up as the hub proves it its own under a settled stamp.
    file[10] = 'c';
    mark.modifiedMs += 1000;
    unsettled = unreadableAfterFirstPart = true;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(offsets, (QList<qint64>{0, least})) << "one part came, then the hub could not read the file";
    ASSERT_TRUE(media.partialAudio(5).has_value());
    EXPECT_TRUE(media.partialAudio(5)->unsettled);
    unsettled = unreadableAfterFirstPart = false;
    offsets.clear();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(offsets, (QList<qint64>{least, 2 * least})) << "taken up where it stopped";
    EXPECT_TRUE(stored() == file);
    EXPECT_EQ(fetchedMark(), u"196608 1700000001000 13-1700000000000000000"_qs);
    EXPECT_TRUE(media.partialAudios().isEmpty());
}

// A phone stopped mid-file (killed: no failure of its own cleans up) keeps the proven part of a file
// sent under an unsettled stamp. The next sync may find the same stamp over other bytes, so that part
// is offered by its hash: bytes the hub no longer has bring the file from its first byte, its own
// bytes are taken up, and the file is then trusted.
TEST_F(KavroLANClientTest, APartOfAnUnsettledFileLeftByAStoppedPhoneIsTakenUpOnlyAsTheHubsBytes)
{
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    DeviceLibraryFileMark mark{3 * least, 1'700'000'000'000};
    const QString version = u"13-1700000000000000000"_qs;
    const struct {
        const char* what;
        bool writtenAgain; // in that second: the same size, time and version over other first bytes
        QList<qint64> offsets;
    } cases[] = {
        {"written again since", true, {least, least, 2 * least}},
        {"its bytes as they came", false, {least, 2 * least}},
    };
    for (const auto& c : cases) {
        mark.modifiedMs += 1000;
        auto client = makeClient();
        pairWith(*client, u"Studio"_qs);
        QByteArray file(3 * least, 'a');
        bool unsettled = true;
        QList<qint64> offsets;
        QList<std::pair<QString, QByteArray>> leftByTheStop; // the partial folder as the second part was asked for
        hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
            if (ScriptedHub::kindOf(request) == u"sync")
                return syncReply({5}, std::nullopt, 7, {{5, mark}}, {{5, version}});
            offsets.append(request.value(u"offset").toInteger());
            if (unsettled && offsets.last() > 0) {
                for (const QFileInfo& entry :
                     leftByTheStop.isEmpty() ? QDir(media.partialDirectoryURL()).entryInfoList({u"*.part"_qs}, QDir::Files) : QFileInfoList()) {
                    QFile part(entry.absoluteFilePath());
                    EXPECT_TRUE(part.open(QIODevice::ReadOnly));
                    leftByTheStop.append({entry.fileName(), part.readAll()});
                }
                return QByteArray(); // the phone goes no further in this sync
            }
            QJsonObject small = request;
            small.insert(u"partBytes", least);
            const QByteArray reply = blobReply(small, u"flac"_qs, file, mark, 0, 0, version);
            const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(reply);
            DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object());
            meta.markUnsettled = unsettled;
            return DeviceLibraryBlobWire::encode(meta.jsonBytes(), parts.audio);
        };
        run([&](Client::Done done) { client->syncNow(done); });
        ASSERT_EQ(leftByTheStop.size(), 1) << c.what << ": the first part was kept under its proven name";
        EXPECT_EQ(leftByTheStop.first().second, file.left(least)) << c.what;
        // What a stopped process leaves: the part as it was named, which no failure handler removed.
        client.reset();
        QFile restored(media.partialDirectoryURL() + u'/' + leftByTheStop.first().first);
        ASSERT_TRUE(QDir().mkpath(media.partialDirectoryURL()) && restored.open(QIODevice::WriteOnly)
                    && restored.write(leftByTheStop.first().second) == least);
        restored.close();

        if (c.writtenAgain)
            file[10] = 'b';
        unsettled = false;
        offsets.clear();
        client = makeClient();
        run([&](Client::Done done) { client->syncNow(done); });
        EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << c.what;
        EXPECT_EQ(offsets, c.offsets) << c.what;
        QFile stored(media.audioDirectoryURL() + u"/5.flac"_qs);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_TRUE(stored.readAll() == file) << c.what << ": the hub's bytes as they are now";
        EXPECT_EQ(sqlite(u"SELECT value FROM music_index_sync_state WHERE key = 'device_library_audio.5.fetched';"_qs),
                  u"196608 %1 13-1700000000000000000"_qs.arg(mark.modifiedMs))
            << c.what;
        EXPECT_TRUE(media.partialAudios().isEmpty()) << c.what;
    }
}

// A file fetched under a stamp a later write could have kept is offered back by its hash, once its
// stamp settled on the hub (at once, when it settled as the file came): the hub's proof keeps it as
// fetched, and its bytes never cross the link twice. Other bytes there, or a hub that proves no
// kept bytes, bring the file anew, the phone's copy kept until the new one replaces it.
TEST_F(KavroLANClientTest, AFileFetchedUnderAnUnsettledStampIsProvenByItsHashNotFetchedAgain)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    DeviceLibraryFileMark mark{3 * least, 1'700'000'000'000};
    const QString version = u"13-1700000000000000000"_qs;
    QByteArray file(3 * least, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 131 % 251);
    int unsettledAsks = 0; // the replies to the first so many asks of a sync say the stamp is unsettled
    bool olderHub = false; // one that knows no kept hash
    QList<std::pair<qint64, QString>> asked; // each blob request's offset and kept hash ("@" the bytes it covers, when named)
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync") {
            asked.clear();
            return syncReply({5}, std::nullopt, 7, {{5, mark}}, {{5, version}});
        }
        asked.append({request.value(u"offset").toInteger(),
                      request.value(u"keptSha256").toString() + (request.contains(u"keptBytes") ? u"@%1"_qs.arg(request.value(u"keptBytes").toInteger()) : QString())});
        QJsonObject small = request;
        small.insert(u"partBytes", least);
        if (olderHub)
            small.remove(u"keptSha256");
        const QByteArray reply = blobReply(small, u"flac"_qs, file, mark, 0, 0, version);
        if (asked.size() > unsettledAsks)
            return reply;
        const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(reply);
        DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object());
        meta.markUnsettled = true;
        return DeviceLibraryBlobWire::encode(meta.jsonBytes(), parts.audio);
    };
    const auto stored = [&] {
        QFile audio(media.audioDirectoryURL() + u"/5.flac"_qs);
        return audio.open(QIODevice::ReadOnly) ? audio.readAll() : QByteArray();
    };
    const auto sha = [](const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); };
    const auto fetchedMark = [&] { return sqlite(u"SELECT value FROM music_index_sync_state WHERE key = 'device_library_audio.5.fetched';"_qs); };
    const auto settled = [&] { return u"196608 %1 13-1700000000000000000"_qs.arg(mark.modifiedMs); };
    const auto sync = [&](int unsettled) {
        unsettledAsks = unsettled;
        run([&](Client::Done done) { client->syncNow(done); });
    };
    using Asks = QList<std::pair<qint64, QString>>;

    // Settled as it came: proven at once, in the same sync, the hub reading back only the part it
    // sent before its stamp settled.
    sync(1);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(asked, (Asks{{0, QString()}, {least, QString()}, {2 * least, QString()}, {3 * least, sha(file.left(least)) + u"@65536"_qs}}));
    EXPECT_EQ(fetchedMark(), settled());
    sync(0);
    EXPECT_TRUE(asked.isEmpty()) << "trusted";
    EXPECT_FALSE(QFileInfo::exists(media.provenPartsURL(5)));

    // Settled from its second part, then written again in that second over its first part: the
    // proof of the first part fails, and the file comes anew.
    mark.modifiedMs += 1000;
    const QByteArray sent = file;
    const auto answer = hub.answer;
    hub.answer = [&](const QJsonObject& request) {
        if (ScriptedHub::kindOf(request) == u"blob" && request.contains(u"keptSha256"))
            file[100] = char(file[100] + 1);
        return answer(request);
    };
    sync(1);
    // Its new bytes all came under a settled stamp: kept as fetched.
    EXPECT_EQ(asked.mid(3), (Asks{{3 * least, sha(sent.left(least)) + u"@65536"_qs}, {least, QString()}, {2 * least, QString()}}))
        << "from its start, in the reply";
    EXPECT_TRUE(stored() == file);
    EXPECT_EQ(fetchedMark(), settled());
    hub.answer = answer;

    // Unsettled to its last part: offered at the next sync, proven only under a settled stamp.
    mark.modifiedMs += 1000;
    sync(99);
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(fetchedMark(), u"196608 %1 unsettled-13-1700000000000000000"_qs.arg(mark.modifiedMs));
    sync(99);
    EXPECT_EQ(asked, (Asks{{3 * least, sha(file)}})) << "the hub proved it, its stamp still unsettled";
    EXPECT_EQ(fetchedMark(), u"196608 %1 unsettled-13-1700000000000000000"_qs.arg(mark.modifiedMs));
    sync(0);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, 1 audio on device)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(asked, (Asks{{3 * least, sha(file)}}));
    EXPECT_EQ(fetchedMark(), settled());
    EXPECT_TRUE(stored() == file);

    // Written again in that second (same size, time and version), and a hub that proves nothing:
    // either way the file comes anew.
    for (const bool older : {false, true}) {
        mark.modifiedMs += 1000;
        const QByteArray before = file;
        sync(99);
        file[70000] = char(file[70000] + 1);
        olderHub = older;
        sync(0);
        olderHub = false;
        // The hub that found other bytes sent the file from its start in its reply; the older one
        // resumed naming no hash, which proves nothing, so the file is asked for from its first byte.
        const Asks anew = older ? Asks{{0, QString()}, {least, QString()}, {2 * least, QString()}} : Asks{{least, QString()}, {2 * least, QString()}};
        EXPECT_EQ(asked, (Asks{{3 * least, sha(before)}} + anew)) << (older ? "older hub" : "written again");
        EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
        EXPECT_TRUE(stored() == file);
        EXPECT_EQ(fetchedMark(), settled());
    }
    // A hub that cannot prove the copy in time sends it anew: offered once in the run, so the sync
    // ends with it (kept as fetched when its new bytes all came settled, else proven next sync).
    for (const int unsettledInNewCopy : {0, 1}) {
        mark.modifiedMs += 1000;
        const auto answer = hub.answer;
        hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
            if (ScriptedHub::kindOf(request) != u"blob")
                return answer(request);
            // The first ask of each copy comes under an unsettled stamp; no proof is found in time.
            const bool proof = request.contains(u"keptSha256");
            unsettledAsks = asked.isEmpty() || (proof && unsettledInNewCopy) ? int(asked.size()) + 1 : 0;
            QJsonObject unproven = request;
            if (proof)
                unproven.insert(u"keptSha256", sha(QByteArray("not in time")));
            return answer(unproven);
        };
        run([&](Client::Done done) { client->syncNow(done); });
        hub.answer = answer;
        EXPECT_EQ(asked.size(), 6) << unsettledInNewCopy;
        EXPECT_TRUE(stored() == file) << unsettledInNewCopy;
        EXPECT_EQ(fetchedMark(), unsettledInNewCopy ? u"196608 %1 unsettled-13-1700000000000000000"_qs.arg(mark.modifiedMs) : settled())
            << unsettledInNewCopy;
    }
}

// Another program changing the kept start of a half-downloaded file on the phone: the next sync
// finds its bytes hash otherwise than they did as they came (or, without that note, the hub finds
// them not its own), and the file comes from its first byte, so the phone never keeps the changed
// bytes as the hub's. Kept bytes as they came, under a settled stamp, are taken up with no read on
// the hub.
TEST_F(KavroLANClientTest, APartChangedOnThePhoneSinceItCameIsThrownAway)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    DeviceLibraryFileMark mark{3 * least, 1'700'000'000'000};
    const QString version = u"13-1700000000000000000"_qs;
    QByteArray file(3 * least, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 131 % 251);
    bool cutAfterFirst = true;
    bool olderHub = false; // one that knows no kept hash
    QList<std::pair<qint64, QString>> asked; // each blob request's offset and kept hash
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({5}, std::nullopt, 7, {{5, mark}}, {{5, version}});
        asked.append({request.value(u"offset").toInteger(), request.value(u"keptSha256").toString()});
        if (cutAfterFirst && asked.last().first > 0)
            return QByteArray();
        QJsonObject small = request;
        small.insert(u"partBytes", least);
        if (olderHub)
            small.remove(u"keptSha256");
        return blobReply(small, u"flac"_qs, file, mark, 0, 0, version);
    };
    const auto stored = [&] {
        QFile audio(media.audioDirectoryURL() + u"/5.flac"_qs);
        return audio.open(QIODevice::ReadOnly) ? audio.readAll() : QByteArray();
    };
    const auto sha = [](const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); };
    const auto keepFirstPart = [&] {
        cutAfterFirst = true;
        run([&](Client::Done done) { client->syncNow(done); });
        const std::optional<DeviceLibraryPartialAudio> partial = media.partialAudio(5);
        EXPECT_EQ(partial.value_or(DeviceLibraryPartialAudio{}).receivedBytes, least);
        cutAfterFirst = false;
        asked.clear();
        return partial.value_or(DeviceLibraryPartialAudio{}).path;
    };

    QByteArray poked = file.left(least);
    poked.replace(1000, 17, QByteArray(17, '!'));
    const auto poke = [&](const QString& part) {
        QFile out(part);
        return out.open(QIODevice::ReadWrite) && out.seek(1000) && out.write(poked.mid(1000, 17)) == 17;
    };

    // Changed in its checked start: thrown away, the file comes whole from the hub.
    ASSERT_TRUE(poke(keepFirstPart()));
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(asked, (QList<std::pair<qint64, QString>>{{0, QString()}, {least, QString()}, {2 * least, QString()}}))
        << "held to its hash as it came; asked from its first byte";
    EXPECT_TRUE(stored() == file) << "the hub's bytes, not the changed ones";
    EXPECT_TRUE(media.partialAudios().isEmpty());

    // Unchanged: taken up after the hub found it its own, checked once.
    mark.modifiedMs += 1000;
    keepFirstPart();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(asked, (QList<std::pair<qint64, QString>>{{least, QString()}, {2 * least, QString()}}))
        << "sent under a settled stamp: the hub reads none of it back";
    EXPECT_TRUE(stored() == file);

    // Without the note of its parts (lost, or left by an older phone) it is offered by its hash. An
    // older hub ignores the hash and resumes after the changed start naming none: that is no proof
    // of the kept bytes, so the part goes and the file is asked for from its first byte.
    mark.modifiedMs += 1000;
    ASSERT_TRUE(poke(keepFirstPart()));
    ASSERT_TRUE(QFile::remove(media.provenPartsURL(5)));
    olderHub = true;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(asked, (QList<std::pair<qint64, QString>>{{least, sha(poked)}, {0, QString()}, {least, QString()}, {2 * least, QString()}}));
    EXPECT_TRUE(stored() == file) << "the hub's bytes, not the changed ones";
    EXPECT_TRUE(media.partialAudios().isEmpty());
}

// A run stopped just after a song's whole file landed in the audio folder, before its row was bound
// to it, and the song then changed on the hub with its size kept: the file found there is no copy
// of the hub's song, and the next sync fetches it.
TEST_F(KavroLANClientTest, AFileLeftInTheAudioFolderByAStoppedRunIsNotTakenForTheHubs)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const QByteArray file(5000, 'n');
    const DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({5}, std::nullopt, 7, {{5, mark}}, {{5, u"13-1700000000000000000"_qs}});
        return blobReply(request, u"flac"_qs, file, mark, 0, 0, u"13-1700000000000000000"_qs);
    };
    media.writeAudio(5, u"flac", QByteArray(file.size(), 'o')); // the old version's bytes, the same size
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    QFile stored(media.audioDirectoryURL() + u"/5.flac"_qs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file) << "the hub's bytes";
    EXPECT_EQ(sqlite(u"SELECT path FROM tracks;"_qs), stored.fileName());
}

TEST_F(KavroLANClientTest, TakesAnUnchangedAnswerOnlyForTheSnapshotItHolds)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // The hub's answer: the whole snapshot {7, 9} at cursor 100, or, when asked to, unchanged.
    bool answerUnchanged = false;
    qint64 unchecked = 0; // files the hub's slow disk kept it from looking at in time
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"blob")
            return blobReply(request, u"mp3"_qs, "four");
        if (!answerUnchanged)
            return syncReply({7, 9}, 1'000'000, 100);
        MusicIndexSyncResponse unchanged;
        unchanged.cursor = MusicIndexCursor(100);
        unchanged.unchanged = true;
        unchanged.uncheckedFiles = unchecked;
        return unchanged.jsonBytes();
    };
    const auto lastSync = [&] {
        for (qsizetype i = hub.requests.size() - 1; i >= 0; --i)
            if (ScriptedHub::kindOf(hub.requests[i]) == u"sync")
                return hub.requests[i];
        return QJsonObject();
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_FALSE(lastSync().contains(u"takesUnchanged")) << "no snapshot held yet";
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 2 audio files)"_qs);
    const QString rows = phoneRows();

    // Holding cursor 100's snapshot it takes the answer: the library stays, a lost file comes again.
    answerUnchanged = true;
    media.removeAudio(9);
    const int syncs = hub.count(u"sync");
    run([&](Client::Done done) { client->syncNow(done); });
    const QJsonObject asked = lastSync();
    EXPECT_EQ(asked.value(u"takesUnchanged"), QJsonValue(true));
    EXPECT_EQ(asked.value(u"cursor").toObject().value(u"changeId").toInteger(), 100);
    EXPECT_EQ(hub.count(u"sync"), syncs + 1);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (no changes, downloaded 1 audio file)"_qs);
    EXPECT_EQ(client->lastError(), std::nullopt);
    EXPECT_EQ(phoneRows(), rows);
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (no changes, 2 audio on device)"_qs);
    // The hub's disk was slow: the status says how many files it could not check; none is dropped.
    for (const auto& [count, said] : {std::pair(2, u" — the disk is slow: 2 files not checked in time"_qs),
                                      std::pair(1, u" — the disk is slow: 1 file not checked in time"_qs)}) {
        unchecked = count;
        run([&](Client::Done done) { client->syncNow(done); });
        EXPECT_EQ(client->lastStatus(), u"Device library synced (no changes, 2 audio on device)"_qs + said);
        EXPECT_EQ(phoneRows(), rows);
    }
    unchecked = 0;

    // Without the snapshot's cursor (a reply that never came, a restart of its settings, or only
    // an earlier build's, whose rows lack the hub's releases) it asks for the whole snapshot, and
    // an empty answer marked unchanged is refused, not applied.
    phoneSettings.remove(u"kavro.lan.releasesSnapshotCursor"_qs);
    phoneSettings.setInt(u"kavro.lan.snapshotCursor"_qs, 100);
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_FALSE(lastSync().contains(u"takesUnchanged"));
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);
    EXPECT_EQ(client->lastError(), u"The Mac hub’s reply could not be read; nothing was changed."_qs);
    EXPECT_EQ(phoneRows(), rows);

    // A whole snapshot held again; an unpairing forgets it.
    answerUnchanged = false;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(phoneSettings.intValue(u"kavro.lan.releasesSnapshotCursor"_qs), 100);
    EXPECT_EQ(phoneSettings.intValue(u"kavro.lan.snapshotCursor"_qs), std::nullopt);
    client->unpair(false);
    EXPECT_EQ(phoneSettings.intValue(u"kavro.lan.releasesSnapshotCursor"_qs), std::nullopt);
}

TEST_F(KavroLANClientTest, AFileChangedOnTheHubIsFetchedAgainUntilItCame)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // Track 7's file on the hub, its mark, and whether the hub answers its blob request at all.
    QByteArray file = "four";
    DeviceLibraryFileMark mark{4, 1'700'000'000'000};
    std::optional<QString> version; // none: a hub that sends no versions
    std::optional<DeviceLibraryFileMark> listedMark; // the list's, when it is not the file's as sent
    std::optional<QString> listedVersion;
    bool unchanged = false, servesBlob = true;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"blob")
            return servesBlob ? blobReply(request, u"mp3"_qs, file, mark, 0, 0, version) : QByteArray();
        const std::optional<QString> listed = listedVersion ? listedVersion : version;
        if (!unchanged)
            return syncReply({7}, 1'000'000, 100, {{7, listedMark.value_or(mark)}}, listed ? QHash<qint64, QString>{{7, *listed}} : QHash<qint64, QString>{});
        MusicIndexSyncResponse same;
        same.cursor = MusicIndexCursor(100);
        same.unchanged = true;
        return same.jsonBytes();
    };
    const auto stored = [&] {
        QFile audio(media.audioDirectoryURL() + u"/7.mp3"_qs);
        return audio.open(QIODevice::ReadOnly) ? audio.readAll() : QByteArray();
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs);

    // Retagged on the hub: the new mark comes, and its download breaks off; the old copy stays whole.
    file = "fives";
    mark = {5, 1'700'000'900'000};
    servesBlob = false;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, 1 audio on device, 1 pending) — not synced yet: Track 7"_qs);
    EXPECT_TRUE(client->lastError()->startsWith(u"“Track 7” wasn’t synced: The connection to the Mac hub ended before its reply was complete"_qs))
        << client->lastError()->toStdString();
    EXPECT_EQ(stored(), "four") << "the old file plays meanwhile";
    EXPECT_EQ(sqlite(u"SELECT path FROM tracks;"_qs), media.audioDirectoryURL() + u"/7.mp3"_qs);
    // Answered unchanged, the phone still knows its file is not the hub's, and fetches it.
    unchanged = servesBlob = true;
    const int blobs = hub.count(u"blob");
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (no changes, downloaded 1 audio file)"_qs);
    EXPECT_EQ(stored(), "fives");
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{}) << "the new copy went in by its rename";
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (no changes, 1 audio on device)"_qs);
    EXPECT_EQ(hub.count(u"blob"), blobs + 1);
    // Cut on the phone: not the file it fetched, so it comes again.
    ASSERT_TRUE(QFile::resize(media.audioDirectoryURL() + u"/7.mp3"_qs, 2));
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (no changes, downloaded 1 audio file)"_qs);
    EXPECT_EQ(stored(), "fives");

    // The hub begins to send versions: the file the phone holds is taken as of the first one named,
    // and a rewrite with its size and time kept (a new version, the same mark) comes.
    unchanged = false;
    version = u"10-1"_qs;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, 1 audio on device)"_qs) << "nothing fetched for a version named first";
    file = "FIVES";
    version = u"10-2"_qs;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs);
    EXPECT_EQ(stored(), "FIVES");
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, 1 audio on device)"_qs) << "the version fetched is kept";

    // Changed on the hub after its list went out, before its file was sent: the file that came is
    // the hub's latest, so the run leaves nothing pending, and the next sync fetches nothing.
    listedMark = DeviceLibraryFileMark{6, 1'700'001'000'000};
    listedVersion = u"10-3"_qs;
    file = "SIXES!";
    mark = {6, 1'700'001'500'000};
    version = u"10-4"_qs;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, downloaded 1 audio file)"_qs);
    EXPECT_EQ(stored(), "SIXES!");
    listedMark.reset();
    listedVersion.reset();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, 1 audio on device)"_qs);
}

TEST_F(KavroLANClientTest, EachDeviceIdKeepsItsOwnSecretAndNoProofRepeatsAcrossRestarts)
{
    // Two phones on one keyring: the second pairing leaves the first one's secret alone.
    auto first = makeClient(u"0f8e6c1a-3b2d-4c5e-8f90-000000000001"_qs);
    pairWith(*first, u"Studio"_qs);
    InMemorySettingsStore otherSettings;
    KavroLANClientEnvironment environment;
    environment.scheduler = &scheduler;
    environment.settings = &otherSettings;
    environment.secrets = secrets;
    environment.makeBrowser = [this] { return std::make_unique<FixedHubBrowser>(visible); };
    Client second(u"0f8e6c1a-3b2d-4c5e-8f90-000000000002"_qs, u"Second Phone"_qs, u"Linux"_qs, environment);
    hub.answer = [](const QJsonObject&) {
        return LANPairResponse{u"hub-a"_qs, u"Studio"_qs, QString::fromLatin1(QByteArray(32, 'z').toBase64())}.jsonBytes();
    };
    run([&](Client::Done done) { second.pair(u"123456"_qs, u"Studio"_qs, done); });
    ASSERT_TRUE(second.isPaired());
    EXPECT_EQ(secrets->read(Client::sharedSecretAccount(first->deviceId())), QByteArray(32, 'k'));
    EXPECT_EQ(secrets->read(Client::sharedSecretAccount(second.deviceId())), QByteArray(32, 'z'));
    first = makeClient(u"0f8e6c1a-3b2d-4c5e-8f90-000000000001"_qs);
    EXPECT_TRUE(first->isPaired());

    // Syncs within one second, by one process and by the next, never prove the same second twice.
    hub.answer = [](const QJsonObject&) { return syncReply({}, std::nullopt, 0); };
    QSet<QString> proven;
    for (int start = 0; start < 3; ++start) {
        first = makeClient(u"0f8e6c1a-3b2d-4c5e-8f90-000000000001"_qs);
        for (int again = 0; again < 2; ++again) {
            run([&](Client::Done done) { first->syncNow(done); });
            const QString time = hub.requests.last().value(u"requestTime").toString();
            EXPECT_FALSE(proven.contains(time)) << time.toStdString();
            proven.insert(time);
        }
    }
}



TEST_F(KavroLANClientTest, PairingWithAnotherHubStartsItsLibraryAfresh)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({42}, 5000, 30);
        return blobReply(request, u"mp3"_qs, "aa");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    ASSERT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{u"42.mp3"_qs});

    // The same hub again keeps everything.
    pairWith(*client, u"Studio"_qs);
    EXPECT_EQ(client->peerCursor().changeId, 30);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{u"42.mp3"_qs});

    // Another hub: its track 42 must not play this one's audio.
    pairWith(*client, u"Attic"_qs);
    EXPECT_EQ(client->peerCursor().changeId, 0);
    EXPECT_EQ(client->effectiveStorageCapBytes(), std::nullopt);
    EXPECT_EQ(client->lastSyncAt(), std::nullopt);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{});
    EXPECT_EQ(phoneRows(), QString());
    EXPECT_EQ(phoneSettings.intValue(u"kavro.lan.peerCursor"_qs), 0);
    EXPECT_FALSE(phoneSettings.contains(u"kavro.lan.deviceLibraryCap"_qs));
}

TEST_F(KavroLANClientTest, AHostWithoutTheSecretChangesNothing)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    hub.answer = [](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9});
        return blobReply(request, u"mp3"_qs, "four");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    ASSERT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 2 audio files)"_qs);
    const QString rows = sqlite(u"SELECT * FROM tracks ORDER BY id;"_qs);

    // Another host answers in the hub's place, with no proof or with one of another secret: its
    // empty snapshot would take every track off the phone.
    const QString refused = u"A reply that didn’t come from your Mac hub was refused, so nothing was changed. Another computer on this "
                            u"network may be answering in its place."_qs;
    hub.answer = [](const QJsonObject&) -> std::optional<QByteArray> { return syncReply({}); };
    for (const QByteArray& impostorSecret : {QByteArray(), QByteArray(32, 'x')}) {
        hub.secret = impostorSecret;
        run([&](Client::Done done) { client->syncNow(done); });
        EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);
        EXPECT_EQ(client->lastError(), refused);
        EXPECT_EQ(sqlite(u"SELECT * FROM tracks ORDER BY id;"_qs), rows);
        EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"7.mp3"_qs, u"9.mp3"_qs}));
    }
    // A proven snapshot, but another host's audio: the file is named, not kept.
    hub.secret = QByteArray(32, 'k');
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({7, 9, 11});
        hub.secret = QByteArray(32, 'x');
        return blobReply(request, u"mp3"_qs, "evil");
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastError(), u"“Track 11” wasn’t synced: "_qs + refused + u" It will be tried again at the next sync."_qs);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"7.mp3"_qs, u"9.mp3"_qs}));
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{});
}

TEST_F(KavroLANClientTest, TheListComesInPartsThroughCutsAndIsNeverPutTogetherFromTwo)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    QList<qint64> ids;
    for (qint64 id = 1; id <= 800; ++id)
        ids.append(id);
    QByteArray whole = syncReply(ids, std::nullopt, 7);
    ASSERT_GT(whole.size(), 3 * DeviceLibraryBlobWire::minPartBytes);
    // Only the list: the files are not asked for.
    path = NetworkPath{.isSatisfied = true, .isConstrained = true};
    client = makeClient();
    std::function<void(const QJsonObject&)> beforeAnswer;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (beforeAnswer)
            beforeAnswer(request);
        return request.contains(u"replyPartBytes") ? listPart(request, whole) : whole;
    };
    // Where each list request asked from, -1 for its start (the phone telling the hub the list
    // came is no ask).
    const auto asked = [&] {
        QList<qint64> offsets;
        for (const QJsonObject& request : std::as_const(hub.requests))
            if (ScriptedHub::kindOf(request) == u"sync" && !request.value(u"listTaken").toBool())
                offsets.append(request.contains(u"replyOffset") ? request.value(u"replyOffset").toInteger() : -1);
        hub.requests.clear();
        return offsets;
    };
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    const auto rows = [&] { return sqlite(u"SELECT count(*) FROM tracks;"_qs); };

    // One reset inside the first part: asked for again at once in a part smaller than what came,
    // and the rest follows in parts of that size; every track comes.
    hub.cutAfter = 150000;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Metadata synced (800 tracks) — connect to Wi‑Fi or USB to download audio"_qs)
        << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(rows(), u"800"_qs);
    QList<qint64> offsets = asked();
    ASSERT_GE(offsets.size(), 3);
    EXPECT_EQ(offsets.mid(0, 3), (QList<qint64>{-1, -1, least}));
    EXPECT_EQ(offsets.size(), 2 + (whole.size() - 1) / least) << "parts of the smaller size to the end";

    // A link that drops every connection after 100 KB: each part comes whole once it is small enough.
    hub.cutEvery = 100000;
    whole = syncReply(ids.mid(0, 700), std::nullopt, 8);
    client = makeClient();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(rows(), u"700"_qs) << client->lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(client->lastError());
    asked();

    // The hub's list changes between two parts (it made it anew under another mark): what came of
    // the old one is dropped, and the new one comes whole from its start.
    hub.cutEvery.reset();
    const QByteArray older = syncReply(ids.mid(0, 600), std::nullopt, 9);
    const QByteArray newer = syncReply(ids.mid(0, 650), std::nullopt, 10);
    whole = older;
    beforeAnswer = [&](const QJsonObject& request) {
        if (request.contains(u"replyOffset"))
            whole = newer;
    };
    hub.cutAfter = 150000;
    client = makeClient();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(rows(), u"650"_qs) << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(client->peerCursor().changeId, 10);
    offsets = asked();
    ASSERT_GE(offsets.size(), 4);
    EXPECT_EQ(offsets.mid(0, 3), (QList<qint64>{-1, -1, least})) << "the new list's first part answered the ask for the old one's second";
    beforeAnswer = nullptr;

    // Cut every time whatever its size, while the hub answers each ask: a few asks, spaced out,
    // then the run ends naming the network, and nothing on the phone changes.
    whole = syncReply(ids.mid(0, 10), std::nullopt, 11);
    hub.cutEvery = 40;
    client = makeClient();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);
    EXPECT_EQ(client->lastError(), u"The network dropped the connection each time the Mac hub sent the list of this phone’s library, so "
                                   "nothing was changed. Try Sync Now again."_qs);
    EXPECT_EQ(rows(), u"650"_qs);
    EXPECT_EQ(client->peerCursor().changeId, 10);
    EXPECT_EQ(asked().size(), 1 + Client::maxSilentDownloadsInARow) << "one at once with a smaller part, then the bound";
}

TEST_F(KavroLANClientTest, AListAskTheLinkHeldIsAskedAgainAndThePartsTakenStay)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    QList<qint64> ids;
    for (qint64 id = 1; id <= 800; ++id)
        ids.append(id);
    const QByteArray whole = syncReply(ids, std::nullopt, 7);
    path = NetworkPath{.isSatisfied = true, .isConstrained = true};
    client = makeClient();
    // The asks (by their offset, -1 for the list's start) the hub gives up on as held on the way:
    // its refusal carries no proof, since it never read whose request it was.
    QSet<int> heldAsks;
    int ask = 0;
    QList<qint64> offsets;
    // The asks that tell the hub the list came whole, by the length they name.
    QList<qint64> told;
    hub.proves = [&](const QJsonObject&) { return !heldAsks.contains(ask); };
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (request.value(u"listTaken").toBool()) {
            told.append(request.value(u"replyOffset").toInteger());
            return listPart(request, whole);
        }
        ++ask;
        offsets.append(request.contains(u"replyOffset") ? request.value(u"replyOffset").toInteger() : -1);
        if (heldAsks.contains(ask))
            return LANWireErrorResponse(LANHubError::message(LANHubError::Kind::requestTimedOut)).jsonBytes();
        return listPart(request, whole);
    };
    const qint64 least = DeviceLibraryBlobWire::minPartBytes;
    const auto rows = [&] { return sqlite(u"SELECT count(*) FROM tracks;"_qs); };

    // The first ask held: asked again after the back-off, and the list comes.
    heldAsks = {1};
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Metadata synced (800 tracks) — connect to Wi‑Fi or USB to download audio"_qs)
        << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(rows(), u"800"_qs);
    EXPECT_EQ(offsets, (QList<qint64>{-1, -1}));
    // No file was asked for, so the phone tells the hub the list came, naming its whole length.
    EXPECT_EQ(told, QList<qint64>{whole.size()});

    // Held in the middle of a list that comes in parts (a cut made them small): the same part is
    // asked for again, after the back-off, and the parts before it are not asked for again.
    const QByteArray second = syncReply(ids.mid(0, 700), std::nullopt, 8);
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (request.value(u"listTaken").toBool()) {
            told.append(request.value(u"replyOffset").toInteger());
            return listPart(request, second);
        }
        ++ask;
        offsets.append(request.contains(u"replyOffset") ? request.value(u"replyOffset").toInteger() : -1);
        if (heldAsks.contains(ask))
            return LANWireErrorResponse(LANHubError::message(LANHubError::Kind::requestTimedOut)).jsonBytes();
        return listPart(request, second);
    };
    ask = 0;
    offsets.clear();
    heldAsks = {4, 5};
    hub.cutAfter = 150000;
    client = makeClient();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(rows(), u"700"_qs) << client->lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(client->lastError());
    ASSERT_GE(offsets.size(), 6);
    EXPECT_EQ(offsets.mid(0, 6), (QList<qint64>{-1, -1, least, 2 * least, 2 * least, 2 * least}));
    EXPECT_EQ(offsets.size(), 4 + (second.size() - 1) / least) << "no part asked for twice but the held one";
}

TEST_F(KavroLANClientTest, AFileThatCrawlsIsSetAsideForTheFilesBehindItButNotWhenLast)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const QByteArray big(3'000'000, 'b');
    QList<qint64> tracks{1, 2, 3};
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply(tracks);
        if (request.value(u"macTrackId").toInteger() == 1)
            return blobReply(request, u"flac"_qs, big);
        return blobReply(request, u"mp3"_qs, "small");
    };
    // The big file's reply comes a chunk each second of the clock: 1 kB, the pace of a link
    // that has all but failed, until the link recovers.
    qsizetype chunk = 1000;
    std::vector<std::shared_ptr<std::function<void()>>> ticks;
    QList<qsizetype> bigFrames;
    hub.sends = [&](QTcpSocket* socket, const QByteArray& frame) {
        if (frame.size() < 100'000)
            return false;
        bigFrames.append(frame.size());
        auto at = std::make_shared<qsizetype>(0);
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [&, to = QPointer(socket), frame, at, weak = std::weak_ptr(tick)] {
            if (!to || to->state() != QAbstractSocket::ConnectedState || *at >= frame.size())
                return;
            to->write(frame.mid(*at, chunk));
            *at += chunk;
            if (const auto next = weak.lock())
                scheduler.post(*next, 1.0, to);
        };
        ticks.push_back(tick);
        (*tick)();
        return true;
    };
    run([&](Client::Done done) { client->syncNow(done); }, 600, 2);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 2 audio files, 1 pending) — not synced yet: Track 1"_qs)
        << client->lastStatus().toStdString();
    const QString said = client->lastError().value_or(QString());
    // The pace is measured on the real clock, so a busy machine reads it a little off 1 kB/s.
    static const QRegularExpression slow(u"^“Track 1” wasn’t synced: It came too slowly for the tracks after it to wait: at [0-9]\\.[0-9] kB/s, "
                                         u"the rest of it \\(2\\.9 MB\\) would take about [0-9]+ minutes\\. It will be tried again at the "
                                         u"next sync\\.$"_qs);
    EXPECT_TRUE(slow.match(said).hasMatch()) << said.toStdString();
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"2.mp3"_qs, u"3.mp3"_qs}));
    // What came of it in a minute of crawling is kept, unproven, past the partial's proven bytes.
    const std::optional<DeviceLibraryPartialAudio> partial = media.partialAudio(1);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->receivedBytes, 0);
    const qint64 kept = QFileInfo(partial->path).size();
    EXPECT_GE(kept, 50'000);

    // Next time it is the last file: nothing waits behind it, so it goes on past the look at the
    // same pace, and comes whole once the link recovers. The bytes kept are offered by their hash
    // and not sent again.
    bool recovered = false;
    scheduler.post([&] {
        chunk = 200'000;
        recovered = true;
    }, 3 * Client::slowFileLookSeconds);
    run([&](Client::Done done) { client->syncNow(done); }, 1200, 2);
    EXPECT_TRUE(recovered);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 1 audio file)"_qs)
        << client->lastStatus().toStdString() << client->lastError().value_or(QString()).toStdString();
    QFile whole(QDir(media.audioDirectoryURL()).filePath(u"1.flac"_qs));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_EQ(whole.readAll(), big);
    QList<qint64> held;
    for (const QJsonObject& request : hub.requests)
        if (ScriptedHub::kindOf(request) == u"blob" && request.value(u"macTrackId").toInteger() == 1)
            held.append(request.value(u"heldBytes").toInteger());
    ASSERT_GE(held.size(), 2);
    EXPECT_EQ(held.last(), kept);
    EXPECT_LT(bigFrames.last(), big.size() - kept + 1000);
    EXPECT_FALSE(media.partialAudio(1));
}

TEST_F(KavroLANClientTest, APhoneStoppedMidFileJudgesTheLinkOnlyOverTheTimeItWasRunning)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const QByteArray big(3'000'000, 'b');
    // The hub sends the big file a chunk each second of the clock. Ten seconds in, the phone is
    // stopped for 50 minutes (a laptop's lid, an app put away): the clock runs on, nothing of the
    // phone does, and on waking its watch's look is due long before the hub's next chunk.
    const struct {
        const char* what;
        qsizetype chunk;
        bool synced;
    } cases[] = {
        {"an honest link (40 kB/s)", 40'000, true},
        {"a link that crawls (1 kB/s)", 1'000, false},
    };
    qint64 firstTrack = 1;
    for (const auto& c : cases) {
        const QList<qint64> tracks{firstTrack, firstTrack + 1, firstTrack + 2};
        hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
            if (ScriptedHub::kindOf(request) == u"sync")
                return syncReply(tracks);
            if (request.value(u"macTrackId").toInteger() == tracks.first())
                return blobReply(request, u"flac"_qs, big);
            return blobReply(request, u"mp3"_qs, "small");
        };
        bool stopped = false;
        std::vector<std::shared_ptr<std::function<void()>>> ticks;
        hub.sends = [&](QTcpSocket* socket, const QByteArray& frame) {
            if (frame.size() < 100'000)
                return false;
            auto at = std::make_shared<qsizetype>(0);
            auto tick = std::make_shared<std::function<void()>>();
            *tick = [&, to = QPointer(socket), frame, at, weak = std::weak_ptr(tick)] {
                if (!to || to->state() != QAbstractSocket::ConnectedState || *at >= frame.size())
                    return;
                if (!stopped && *at >= 10 * c.chunk) {
                    stopped = true;
                    scheduler.manualClock().advance(3000);
                } else {
                    to->write(frame.mid(*at, c.chunk));
                    *at += c.chunk;
                }
                if (const auto next = weak.lock())
                    scheduler.post(*next, 1.0, to);
            };
            ticks.push_back(tick);
            (*tick)();
            return true;
        };
        run([&](Client::Done done) { client->syncNow(done); }, 600, 2);
        ASSERT_TRUE(stopped) << c.what;
        const QString said = client->lastError().value_or(QString());
        const QString big1 = QDir(media.audioDirectoryURL()).filePath(QString::number(tracks.first()) + u".flac"_qs);
        if (c.synced) {
            EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 3 audio files)"_qs) << c.what << said.toStdString();
            QFile whole(big1);
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(whole.readAll(), big) << c.what;
        } else {
            // Still set aside, at the link's own pace and time, not one that counts the 50 minutes.
            static const QRegularExpression slow(u"^“Track 4” wasn’t synced: It came too slowly for the tracks after it to wait: at "
                                                 u"(0\\.9|1\\.0|1\\.1) kB/s, the rest of it \\(2\\.9 MB\\) would take about 4[5-9] minutes\\."_qs);
            EXPECT_TRUE(slow.match(said).hasMatch()) << c.what << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(big1)) << c.what;
        }
        firstTrack += 3;
    }
}

TEST_F(KavroLANClientTest, BytesHeldPastTheProvenOnesAreTakenUpOnlyWhereTheHubFindsThemItsOwn)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    QByteArray file(300'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 13 % 241);
    const DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    // The hub sends what was asked; a hub that misnames the hash of what the phone holds is caught.
    std::optional<QString> forgedHash;
    QList<qint64> sent;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({4}, std::nullopt, 7, {{4, mark}});
        QByteArray reply = blobReply(request, u"flac"_qs, file, mark);
        const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(reply);
        DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object());
        sent.append(meta.byteCount);
        if (forgedHash && meta.heldSha256) {
            meta.heldSha256 = forgedHash;
            reply = DeviceLibraryBlobWire::encode(meta.jsonBytes(), parts.audio);
        }
        return reply;
    };
    const struct {
        const char* what;
        QByteArray held;            // what the partial file holds, none of it proven
        std::optional<QString> forged;
        qint64 sent;                // the audio bytes the hub sends
        bool synced;
    } cases[] = {
        {"the file's own bytes, as a part set aside left them", file.left(120'000), std::nullopt, 180'000, true},
        {"bytes that are not the file's", QByteArray(120'000, 'z'), std::nullopt, 300'000, true},
        {"a hub's header that names another hash", file.left(120'000), u"00"_qs, 180'000, false},
    };
    for (const auto& c : cases) {
        media.removeAllAudio();
        ASSERT_TRUE(QDir().mkpath(media.partialDirectoryURL()));
        QFile partial(media.partialAudioURL(4, mark, u""_qs, 0, u"flac"_qs));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly) && partial.write(c.held) == c.held.size());
        partial.close();
        forgedHash = c.forged;
        sent.clear();
        hub.requests.clear();
        run([&](Client::Done done) { client->syncNow(done); });
        ASSERT_FALSE(sent.isEmpty()) << c.what;
        EXPECT_EQ(sent.first(), c.sent) << c.what;
        EXPECT_EQ(hub.requests.last().value(u"heldBytes").toInteger(), c.held.size()) << c.what;
        QFile came(QDir(media.audioDirectoryURL()).filePath(u"4.flac"_qs));
        if (c.synced) {
            ASSERT_TRUE(came.open(QIODevice::ReadOnly)) << c.what << client->lastError().value_or(QString()).toStdString();
            EXPECT_TRUE(came.readAll() == file) << c.what;
        } else {
            EXPECT_FALSE(came.exists()) << c.what;
            EXPECT_TRUE(client->lastStatus().contains(u"not synced yet: Track 4"_qs)) << c.what << client->lastStatus().toStdString();
        }
    }
}

TEST_F(KavroLANClientTest, ALargeFileComesInPartsAndACutOneIsTakenUpWhereItStopped)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file(2 * part + part / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 7 % 253);
    DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    QString version = u"11-1"_qs;
    std::optional<qint64> cutAt; // the offset of the part cut in its middle
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({5, 6}, std::nullopt, 7, {{5, mark}});
        if (request.value(u"macTrackId").toInteger() == 6)
            return blobReply(request, u"mp3"_qs, "six");
        if (cutAt && request.value(u"offset").toInteger() == *cutAt)
            hub.cutAfter = part / 2;
        // As a hub that knows no part size: a part cut at the same place again is taken up next sync.
        return blobReply(request, u"flac"_qs, file, mark, 0, 0, version, false);
    };
    QStringList shown;
    QObject::connect(client.get(), &Client::lastStatusChanged, [&] { shown.append(client->lastStatus()); });
    const auto offsets = [&] {
        QList<qint64> asked;
        for (const QJsonObject& request : hub.requests)
            if (ScriptedHub::kindOf(request) == u"blob" && request.value(u"macTrackId").toInteger() == 5)
                asked.append(request.value(u"offset").toInteger());
        hub.requests.clear();
        return asked;
    };
    // Cut in its second part, and again when asked at once for less: named, the next file still
    // comes, the first part is kept.
    cutAt = part;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 1 audio file, 1 pending) — not synced yet: Track 5"_qs)
        << client->lastStatus().toStdString();
    EXPECT_EQ(offsets(), (QList<qint64>{0, part, part}));
    EXPECT_TRUE(shown.contains(u"Downloading audio 1/2… 17 MB of 42 MB"_qs)) << shown.join(u" | ").toStdString();
    EXPECT_TRUE(shown.contains(u"Downloading audio 1/2… 0.0 MB of 42 MB"_qs)) << shown.join(u" | ").toStdString();
    ASSERT_TRUE(media.partialAudio(5));
    EXPECT_EQ(media.partialAudio(5)->receivedBytes, part);
    EXPECT_EQ(sqlite(u"SELECT path FROM tracks WHERE title = 'Track 5';"_qs), u"kavro-device-library://track/5"_qs)
        << "no partial file listed as the track's";
    // The next sync asks for the rest only.
    cutAt.reset();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 1 audio file)"_qs);
    EXPECT_EQ(offsets(), (QList<qint64>{part, 2 * part}));
    QFile stored(media.audioDirectoryURL() + u"/5.flac"_qs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{});

    // Changed on the hub after a cut: its kept bytes are of the old file, so it starts again.
    file[0] = 'Z';
    mark = {file.size(), 1'700'000'500'000};
    cutAt = part;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(offsets(), (QList<qint64>{0, part, part}));
    stored.seek(0);
    EXPECT_EQ(stored.read(1), QByteArray(1, '\0')) << "the old copy plays meanwhile";
    mark = {file.size(), 1'700'000'600'000};
    cutAt.reset();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(offsets(), (QList<qint64>{0, part, 2 * part}));
    stored.close();
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    stored.close();

    // Rewritten in place after a cut with its size and time kept: the kept part names the version
    // it came from, so the rest of the new file is not put after it.
    mark = {file.size(), 1'700'000'700'000};
    cutAt = part;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(offsets(), (QList<qint64>{0, part, part}));
    file[1] = 'Y';
    version = u"11-2"_qs;
    cutAt.reset();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(offsets(), (QList<qint64>{part, part, 2 * part})) << "asked from its part, answered from the start";
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    stored.close();

    // A kept part cut short on the phone is no start, and its name blocks nothing: the file
    // comes from its first byte in place of it.
    mark = {file.size(), 1'700'000'800'000};
    cutAt = part;
    run([&](Client::Done done) { client->syncNow(done); });
    ASSERT_TRUE(media.partialAudio(5));
    const QString kept = media.partialAudio(5)->path;
    ASSERT_TRUE(QFile::resize(kept, 1024 * 1024));
    offsets();
    cutAt.reset();
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 1 audio file)"_qs) << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(offsets(), (QList<qint64>{0, part, 2 * part}));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{});
}

TEST_F(KavroLANClientTest, ARefusalWithoutTheHubsProofFailsOnlyThatFile)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    // What the hub says to a request the link held, its "not paired", and anyone's words: none
    // proven, so each is that file's failure and the rest come.
    const QHash<qint64, QString> refusals{{1, LANHubError::message(LANHubError::Kind::requestTimedOut)},
                                          {2, LANHubError::message(LANHubError::Kind::notPaired)},
                                          {4, u"Go away."_qs},
                                          {7, LANHubError::message(LANHubError::Kind::busy)},
                                          {8, LANHubError::message(LANHubError::Kind::requestTimedOut)},
                                          {9, u"Go away."_qs}};
    QList<qint64> tracks{1, 2, 3, 4, 5};
    hub.proves = [&](const QJsonObject& request) { return !refusals.contains(request.value(u"macTrackId").toInteger(-1)); };
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply(tracks);
        const qint64 id = request.value(u"macTrackId").toInteger();
        if (refusals.contains(id))
            return LANWireErrorResponse(refusals.value(id)).jsonBytes();
        return blobReply(request, u"mp3"_qs, "four");
    };
    const auto asked = [&] {
        QList<qint64> ids;
        for (const QJsonObject& request : std::exchange(hub.requests, {}))
            if (ScriptedHub::kindOf(request) == u"blob")
                ids.append(request.value(u"macTrackId").toInteger());
        return ids;
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(),
              u"Device library synced (5 tracks, downloaded 2 audio files, 3 pending) — not synced yet: Track 1, Track 2, Track 4"_qs)
        << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(client->lastError(),
              u"3 tracks weren’t synced (“Track 1”: The network held the request on its way to the Mac hub, so the hub gave up on it.; "
              u"“Track 2”: This device is not paired with the Mac hub.; “Track 4”: A host that didn’t prove it is your Mac hub refused the "
              u"request, saying “Go away.”. Nothing was changed.). They will be tried again at the next sync."_qs);
    EXPECT_EQ(asked(), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(client->isPaired());
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"3.mp3"_qs, u"5.mp3"_qs}));

    // Three such failures in a row end the run as a silent link does.
    tracks = {1, 2, 3, 4, 5, 7, 8, 9, 10};
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(asked(), (QList<qint64>{7, 8, 9}));
    EXPECT_TRUE(client->lastError()->endsWith(u"The other 4 tracks will be fetched at the next sync."_qs)) << client->lastError()->toStdString();

    // So do three files whose connections end before their replies (a hop that takes each
    // connection and drops it once the hub behind it is gone).
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12});
        return QByteArray();
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(asked(), (QList<qint64>{10, 10, 11, 11, 12, 12})) << "each asked again once at once" << client->lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(client->lastError()->endsWith(u"The other 6 tracks will be fetched at the next sync."_qs)) << client->lastError()->toStdString();

    // The snapshot's request held on the way: the hub's words without its proof are said as the phone saw them.
    hub.answer = [&](const QJsonObject&) -> std::optional<QByteArray> {
        return LANWireErrorResponse(LANHubError::message(LANHubError::Kind::requestTimedOut)).jsonBytes();
    };
    hub.proves = [](const QJsonObject&) { return false; };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);
    EXPECT_EQ(client->lastError(), u"The network held the request on its way to the Mac hub, so the hub gave up on it. Try Sync Now again."_qs);
    asked();

    // The hub's proven refusal of the request itself still ends the run.
    hub.proves = {};
    const QString skew = LANHubError::message(LANHubError::Kind::clockSkew);
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply(tracks);
        return LANWireErrorResponse(skew).jsonBytes();
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs);
    EXPECT_EQ(client->lastError(), skew);
    EXPECT_EQ(asked().size(), 1);
}

TEST_F(KavroLANClientTest, APartHeldIsRoomForItsFileAndAFileOverTheCapKeepsNoOtherAway)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file(part + part / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 11 % 241);
    const DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    const DeviceLibraryFileMark large{part, 1'700'000'000'000};
    QList<qint64> tracks{5, 6, 12};
    std::optional<qint64> cap;
    bool cut = true;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply(tracks, cap, 7, {{5, mark}, {8, large}, {10, mark}});
        const qint64 id = request.value(u"macTrackId").toInteger();
        if (id == 5 || id == 10) {
            if (cut && request.value(u"offset").toInteger() == part)
                hub.cutAfter = 1000;
            return blobReply(request, u"flac"_qs, file, mark);
        }
        if (id == 8)
            return blobReply(request, u"flac"_qs, QByteArray(part, 'l'), large);
        if (id == 12)
            return blobReply(request, u"mp3"_qs, QByteArray(100, 't'), std::nullopt, 0, cut ? -1 : 0);
        return blobReply(request, u"mp3"_qs, id == 6 ? "six" : "nine9");
    };
    const auto asked = [&] {
        QList<std::pair<qint64, qint64>> asks;
        for (const QJsonObject& request : std::exchange(hub.requests, {}))
            if (ScriptedHub::kindOf(request) == u"blob")
                asks.append({request.value(u"macTrackId").toInteger(), request.value(u"offset").toInteger()});
        return asks;
    };
    // 5's second part is cut each time it is asked: its first part is kept, and named; 12 comes short.
    run([&](Client::Done done) { client->syncNow(done); });
    ASSERT_TRUE(media.partialAudio(5));
    ASSERT_EQ(media.partialAudio(5)->receivedBytes, part);
    ASSERT_TRUE(client->lastError()->contains(u"“Track 5”"_qs));
    asked();

    // A cap with room for the rest of 5 but not for all of it, nor for 8: 8 is named as the cap's,
    // 9 and the rest of 5 come, and nothing of the last run's sentence is said again. The part of 5
    // held as the run began is room once 5 is whole (the cap counted it as neither used nor free),
    // so 12 comes after it.
    tracks = {5, 6, 8, 9, 12};
    cap = 3 + 5 + part / 2 + 200;
    cut = false;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(),
              u"Device library synced (5 tracks, downloaded 3 audio files, 1 pending) — storage limit reached"_qs);
    // What 8 lacks counts the rest of 5 and 12, stored after it was passed over (8.4 MB then).
    EXPECT_EQ(client->lastError(), u"“Track 8” wasn’t synced: it needs 17 MB more than this phone’s storage limit on the Mac hub allows. "
                                   u"Free space on the phone, or raise the limit on the Mac hub."_qs)
        << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(asked(), (QList<std::pair<qint64, qint64>>{{9, 0}, {5, part}, {12, 0}}));
    QFile stored(media.audioDirectoryURL() + u"/5.flac"_qs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{});

    // A part the phone will never finish goes: its track gone from the hub's files, or taken off
    // this phone.
    const auto answer = hub.answer;
    for (const char* how : {"gone", "unassigned"}) {
        hub.answer = answer;
        tracks = {10};
        cap = 1'000'000'000'000;
        cut = true;
        run([&](Client::Done done) { client->syncNow(done); });
        ASSERT_TRUE(media.partialAudio(10)) << how;
        cut = false;
        if (std::string_view(how) == "gone") {
            hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
                if (request.value(u"macTrackId").toInteger() == 10)
                    return LANWireErrorResponse(LANHubError::message(LANHubError::Kind::audioUnavailable)).jsonBytes();
                return answer(request);
            };
        } else {
            tracks = {6};
        }
        run([&](Client::Done done) { client->syncNow(done); });
        EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{}) << how;
    }
}

// A part of track 5's file held from an earlier run (its second part cut each time), then the hub's answers to come.
struct HeldPart {
    static constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file = QByteArray(part + part / 2, 'f');
    DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    QList<qint64> tracks{5};
    QByteArray cap; // the storage cap as the hub sends it, none when empty
    bool cut = true;

    std::optional<QByteArray> answer(ScriptedHub& hub, const QJsonObject& request) const
    {
        if (ScriptedHub::kindOf(request) == u"sync") {
            QJsonObject reply = QJsonDocument::fromJson(syncReply(tracks, std::nullopt, 7, {{5, mark}})).object();
            if (!cap.isEmpty())
                reply.insert(u"storageCap"_qs, QJsonDocument::fromJson(cap).object());
            return QJsonDocument(reply).toJson(QJsonDocument::Compact);
        }
        const qint64 id = request.value(u"macTrackId").toInteger();
        if (id == 5) {
            if (cut && request.value(u"offset").toInteger() == part)
                hub.cutAfter = 1000;
            return blobReply(request, u"flac"_qs, file, mark);
        }
        return blobReply(request, u"mp3"_qs, QByteArray(id == 11 ? part : 3, 's'));
    }
    static QByteArray capJson(qint64 effective, qint64 used, qint64 free)
    {
        return QJsonDocument(DeviceLibraryStorageCap(effective, 0, used, free).toJson()).toJson(QJsonDocument::Compact);
    }
};

TEST_F(KavroLANClientTest, AUsersLimitOnTheHubIsNeverPassedByTheBytesOfAPartHeld)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    HeldPart held;
    hub.answer = [&](const QJsonObject& request) { return held.answer(hub, request); };
    run([&](Client::Done done) { client->syncNow(done); });
    ASSERT_EQ(media.partialAudio(5).value_or(DeviceLibraryPartialAudio{}).receivedBytes, HeldPart::part);

    // The user's maximum is below the room the phone's free space leaves: the part held is inside
    // it, whether it would be taken up or is dropped for the hub's changed file.
    held.tracks = {5, 6};
    held.cut = false;
    held.cap = HeldPart::capJson(held.file.size() - 1, 0, 100'000'000'000);
    const QString over = u"“Track 5” wasn’t synced: it is larger than this phone’s whole storage limit on the Mac hub, so freeing "
                         u"space can’t bring it. Raise the limit on the Mac hub by at least 0.1 MB."_qs;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 1 audio file, 1 pending) — storage limit reached"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(), over) << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{u"6.mp3"_qs});

    held.mark.modifiedMs += 1000;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, 1 audio on device, 1 pending) — storage limit reached"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(), over) << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{u"6.mp3"_qs});
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{}) << "the stale part goes";
}

TEST_F(KavroLANClientTest, APartOfATrackTakenOffThePhoneIsRoomForTheNextFileInTheSameRun)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    HeldPart held;
    hub.answer = [&](const QJsonObject& request) { return held.answer(hub, request); };
    run([&](Client::Done done) { client->syncNow(done); });
    ASSERT_TRUE(media.partialAudio(5));

    // 5 is taken off the phone; 11 fits only in the room its part leaves, which the hub's cap (made
    // of the free space it was told of) did not count.
    held.tracks = {11};
    held.cap = HeldPart::capJson(HeldPart::part - 1, 0, HeldPart::part - 1);
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (1 track, −1, downloaded 1 audio file)"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(), std::nullopt) << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files), QStringList{u"11.mp3"_qs});
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{});
}

TEST_F(KavroLANClientTest, ABlipOfDroppedConnectionsCostsOneFileAndAnotherHostsBytesEndTheRun)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const QList<qint64> tracks{1, 2, 3, 4, 5, 6, 7, 8};
    // From the ask for 2, for 0.6 s, the link takes each connection and closes it at once (the
    // clock here moves about as fast as the real one).
    std::optional<double> blipFrom;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply(tracks);
        const double now = scheduler.clock().monotonicSeconds();
        if (request.value(u"macTrackId").toInteger() == 2 && !blipFrom)
            blipFrom = now;
        if (blipFrom && now < *blipFrom + 0.6)
            return QByteArray();
        return blobReply(request, u"mp3"_qs, "bytes");
    };
    run([&](Client::Done done) { client->syncNow(done); }, 30, 0.05);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (8 tracks, downloaded 7 audio files, 1 pending) — not synced yet: Track 2"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files).size(), 7);

    // Something else answers at the hub's address: three files in a row end the run, said in the
    // phone's words; the snapshot alone fails the sync the same way.
    const QString notTheHub = u"Something other than your Mac hub answered at its address, so nothing was changed. Check that Kavro’s "
                              u"hub is on, and that this phone and the computer are on the same network."_qs;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync") {
            hub.junk = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            return syncReply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        }
        return std::nullopt;
    };
    hub.requests.clear();
    // The list came but none of the files due did: no sync, though the rows are the hub's now.
    const std::optional<QDateTime> syncedAt = client->lastSyncAt();
    scheduler.advance(5);
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Sync stopped before any audio came (12 tracks, 7 audio on device, 5 pending) — not synced yet: "
                                    u"Track 9, Track 10, Track 11"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastSyncAt(), syncedAt);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks;"_qs), u"12"_qs);
    EXPECT_EQ(client->lastError(), u"3 tracks weren’t synced (“Track 9”, “Track 10”, “Track 11”): %1 They will be tried again at the "
                                   u"next sync. The other 2 tracks will be fetched at the next sync."_qs.arg(notTheHub));
    EXPECT_EQ(hub.count(u"blob"), 3);
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Sync failed"_qs) << client->lastStatus().toStdString();
    EXPECT_EQ(client->lastError(), notTheHub) << client->lastError().value_or(QString()).toStdString();
}

TEST_F(KavroLANClientTest, TheHubIsToldTheListCameThoughTheLinkThenDroppedEveryFile)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const QByteArray whole = syncReply({1, 2, 3, 4});
    QList<qint64> told;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"blob")
            return QByteArray(); // the link drops every file's connection
        if (request.value(u"listTaken").toBool())
            told.append(request.value(u"replyOffset").toInteger());
        return listPart(request, whole);
    };
    run([&](Client::Done done) { client->syncNow(done); }, 60);
    EXPECT_TRUE(client->lastStatus().startsWith(u"Sync stopped before any audio came (4 tracks"_qs)) << client->lastStatus().toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks;"_qs), u"4"_qs);
    // The phone holds the list, so the hub records the sync, though no file ask got through.
    EXPECT_EQ(told, QList<qint64>{whole.size()});
    EXPECT_TRUE(hub.requests.last().value(u"listTaken").toBool());
}

TEST_F(KavroLANClientTest, OneCutCostsOnePartAndThePartsGrowBack)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file(2 * part + part / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 5 % 239);
    const DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    bool cut = true;
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({5, 6}, std::nullopt, 7, {{5, mark}});
        if (request.value(u"macTrackId").toInteger() == 6)
            return blobReply(request, u"mp3"_qs, "six");
        if (std::exchange(cut, false))
            hub.cutAfter = 1024 * 1024;
        return blobReply(request, u"flac"_qs, file, mark);
    };
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 2 audio files)"_qs);
    QFile stored(media.audioDirectoryURL() + u"/5.flac"_qs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    QList<qint64> sizes, sixSizes;
    for (const QJsonObject& request : hub.requests)
        if (ScriptedHub::kindOf(request) == u"blob")
            (request.value(u"macTrackId").toInteger() == 5 ? sizes : sixSizes).append(request.value(u"partBytes").toInteger(0));
    ASSERT_GE(sizes.size(), 3);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_GT(sizes[1], 0);
    EXPECT_LT(sizes[1], 1024 * 1024) << "the cut part asked again smaller";
    // Each part that came whole doubles the next, back to the hub's own size, which the next file keeps.
    qsizetype i = 2;
    for (; i < sizes.size() && sizes[i] != 0; ++i)
        EXPECT_EQ(sizes[i], 2 * sizes[i - 1]) << i;
    EXPECT_GT(2 * sizes[i - 1], part);
    for (; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 0) << i;
    EXPECT_LE(sizes.size(), 10);
    EXPECT_EQ(sixSizes, QList<qint64>{0});
}

TEST_F(KavroLANClientTest, ALinkThatCutsEveryPartDeliversTheFileInSmallerParts)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file(2 * part + 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 13 % 251);
    const DeviceLibraryFileMark mark{file.size(), 1'700'000'000'000};
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({5, 6}, std::nullopt, 7, {{5, mark}});
        if (request.value(u"macTrackId").toInteger() == 6)
            return blobReply(request, u"mp3"_qs, "six");
        return blobReply(request, u"flac"_qs, file, mark, 0, 0, u"1-1"_qs);
    };
    // Every connection drops after 5 MiB, inside each whole part.
    hub.cutEvery = 5 * 1024 * 1024;
    run([&](Client::Done done) { client->syncNow(done); });
    EXPECT_EQ(client->lastStatus(), u"Device library synced (2 tracks, downloaded 2 audio files)"_qs)
        << client->lastError().value_or(QString()).toStdString();
    QFile stored(media.audioDirectoryURL() + u"/5.flac"_qs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == file);
    // The cut first part is asked again for half of what came; parts grow back from there, and
    // each time a grown one is cut again it takes more whole parts to grow, so few parts are cut.
    QList<qint64> offsets, sizes;
    for (const QJsonObject& request : hub.requests)
        if (ScriptedHub::kindOf(request) == u"blob" && request.value(u"macTrackId").toInteger() == 5) {
            offsets.append(request.value(u"offset").toInteger());
            sizes.append(request.value(u"partBytes").toInteger(0));
        }
    ASSERT_GE(offsets.size(), 3);
    EXPECT_EQ(offsets.mid(0, 2), (QList<qint64>{0, 0})) << "the cut first part asked again from its start";
    EXPECT_EQ(sizes.first(), 0) << "the hub's own part size first";
    EXPECT_LT(sizes[1], qint64(*hub.cutEvery));
    int cuts = 1;
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        EXPECT_GE(sizes[i], qint64(*hub.cutEvery) / 2 - DeviceLibraryBlobWire::minPartBytes - 1024) << "never less than half of what came";
        cuts += i >= 2 && offsets[i] == offsets[i - 1];
    }
    EXPECT_LE(cuts, 4) << sizes.size() << " parts";
    EXPECT_EQ(QDir(media.partialDirectoryURL()).entryList(QDir::Files), QStringList{});
}

// A tunnel on 127.0.0.1: the hub's end the test plays, and the phone's duplex over it.
struct Tunnel {
    explicit Tunnel(Scheduler* scheduler = nullptr)
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] { hubSide = server.nextPendingConnection(); });
        auto* phoneSide = new QTcpSocket;
        phoneSide->connectToHost(QHostAddress::LocalHost, server.serverPort());
        duplex = std::make_shared<USBNetworkDuplex>(phoneSide, nullptr, scheduler);
    }
    ~Tunnel() { delete hubSide; }

    QTcpServer server;
    QTcpSocket* hubSide = nullptr;
    std::shared_ptr<USBNetworkDuplex> duplex;
};

TEST_F(KavroLANClientTest, AFileThatCrawlsOverTheTunnelIsSetAsideAsOverTheNetwork)
{
    auto client = makeClient();
    pairWith(*client, u"Studio"_qs);
    const QByteArray big(3'000'000, 'b');
    hub.answer = [&](const QJsonObject& request) -> std::optional<QByteArray> {
        if (ScriptedHub::kindOf(request) == u"sync")
            return syncReply({1, 2, 3});
        if (request.value(u"macTrackId").toInteger() == 1)
            return blobReply(request, u"flac"_qs, big);
        return blobReply(request, u"mp3"_qs, "small");
    };
    // The big file's reply comes at 1 kB a second of the clock.
    std::vector<std::shared_ptr<std::function<void()>>> ticks;
    hub.sends = [&](QTcpSocket* socket, const QByteArray& frame) {
        if (frame.size() < 100'000)
            return false;
        auto at = std::make_shared<qsizetype>(0);
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [&, to = QPointer(socket), frame, at, weak = std::weak_ptr(tick)] {
            if (!to || to->state() != QAbstractSocket::ConnectedState || *at >= frame.size())
                return;
            to->write(frame.mid(*at, 1000));
            *at += 1000;
            if (const auto next = weak.lock())
                scheduler.post(*next, 1.0, to);
        };
        ticks.push_back(tick);
        (*tick)();
        return true;
    };
    // The hub's tunnel: the phone's duplex over a connection to it, dialled again once it ends, as
    // the hub does.
    int tunnels = 0;
    std::function<void()> dial = [&] {
        auto* socket = new QTcpSocket;
        socket->connectToHost(QHostAddress::LocalHost, hub.server.serverPort());
        auto duplex = std::make_shared<USBNetworkDuplex>(socket, nullptr, &scheduler);
        duplex->onDisconnected = [&] {
            client->setIsUSBConnected(false);
            scheduler.post([&] { dial(); }, 2.0);
        };
        client->setUSBDuplex(duplex);
        client->setIsUSBConnected(true);
        ++tunnels;
    };
    dial();
    run([&](Client::Done done) { client->syncNow(done); }, 600, 2);
    EXPECT_EQ(client->lastStatus(), u"Device library synced (3 tracks, downloaded 2 audio files, 1 pending) — not synced yet: Track 1"_qs)
        << client->lastStatus().toStdString() << client->lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(client->lastError().value_or(QString()).contains(u"It came too slowly for the tracks after it to wait: at "_qs))
        << client->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(tunnels, 2);
    EXPECT_EQ(QDir(media.audioDirectoryURL()).entryList(QDir::Files, QDir::Name), (QStringList{u"2.mp3"_qs, u"3.mp3"_qs}));
    const std::optional<DeviceLibraryPartialAudio> partial = media.partialAudio(1);
    ASSERT_TRUE(partial);
    EXPECT_GE(QFileInfo(partial->path).size(), 50'000) << "what came over the tunnel is kept";
    client->setUSBDuplex(nullptr);
}

TEST_F(KavroLANClientTest, TheUSBDuplexRunsOneRequestAtATimeInOrder)
{
    Tunnel tunnel;
    QTcpSocket*& hubSide = tunnel.hubSide;
    const std::shared_ptr<USBNetworkDuplex>& duplex = tunnel.duplex;
    int disconnects = 0;
    duplex->onDisconnected = [&] { ++disconnects; };
    QStringList outcomes;
    const auto record = [&](const QString& name) {
        return [&outcomes, name](const QByteArray& reply, std::exception_ptr error) {
            outcomes.append(name + u'=' + (error ? u"error"_qs : QString::fromUtf8(reply)));
        };
    };
    // Three before the connection is ready.
    duplex->performRPC("1", record(u"a"_qs));
    duplex->performRPC("2", record(u"b"_qs));
    duplex->performRPC("3", record(u"c"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hubSide != nullptr; }, 5000));
    LANFrameReader reader;
    QStringList seen;
    // The hub answers each request; a second never arrives before the first's reply.
    QObject::connect(hubSide, &QTcpSocket::readyRead, [&] {
        reader.readAvailable(*hubSide);
        while (reader.hasFrame()) {
            const QByteArray request = reader.takeFrame();
            seen.append(QString::fromUtf8(request));
            EXPECT_EQ(seen.size(), outcomes.size() + 1) << "a request came before the last reply";
            hubSide->write(LANFramedTransport::frame("r" + request));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, 5000));
    EXPECT_EQ(outcomes, (QStringList{u"a=r1"_qs, u"b=r2"_qs, u"c=r3"_qs}));
    EXPECT_EQ(duplex->completedCount(), 3);

    // The hub goes: the one in flight and every later one fail, the owner hears once.
    QObject::disconnect(hubSide, &QTcpSocket::readyRead, nullptr, nullptr);
    duplex->performRPC("4", record(u"d"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3 && hubSide->bytesAvailable() > 0; }, 5000));
    hubSide->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 4; }, 5000));
    duplex->performRPC("5", record(u"e"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 5; }, 5000));
    EXPECT_EQ(outcomes.mid(3), (QStringList{u"d=error"_qs, u"e=error"_qs}));
    duplex->close();
    EXPECT_EQ(disconnects, 1);
}

TEST_F(KavroLANClientTest, AHalfOpenTunnelFailsWithinTheProgressDeadline)
{
    Tunnel tunnel(&scheduler);
    QTcpSocket*& hubSide = tunnel.hubSide;
    const std::shared_ptr<USBNetworkDuplex>& duplex = tunnel.duplex;
    int disconnects = 0;
    duplex->onDisconnected = [&] { ++disconnects; };
    std::optional<QString> outcome;
    qint64 received = 0;
    duplex->performRPC("1", std::make_shared<LANFrameSink>(), [&](qint64 bytes, qint64) { received = bytes; },
                       [&](std::exception_ptr error) {
                           try {
                               if (error)
                                   std::rethrow_exception(error);
                               outcome = u"ok"_qs;
                           } catch (const std::exception& failure) {
                               outcome = QString::fromUtf8(failure.what());
                           }
                       });
    ASSERT_TRUE(QTest::qWaitFor([&] { return hubSide && hubSide->bytesAvailable() > 0; }, 5000));
    // Half of a reply, then nothing, and no close: the tunnel carries no more.
    hubSide->write(LANFramedTransport::frame("a reply cut in two").left(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == 10; }, 5000));
    scheduler.advance(19.75);
    QCoreApplication::processEvents();
    EXPECT_EQ(outcome, std::nullopt);
    scheduler.advance(0.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_EQ(outcome, u"The Mac hub stopped answering: nothing came for 20 s."_qs);
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(duplex->isUsable()) << "the next sync goes by the network";
    std::optional<QString> later;
    duplex->performRPC("2", [&](const QByteArray&, std::exception_ptr error) { later = error ? u"error"_qs : u"ok"_qs; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); }, 5000));
    EXPECT_EQ(later, u"error"_qs);
    EXPECT_EQ(disconnects, 1);
}

} // namespace
} // namespace kavro
