// The MusicBrainz answers read from fixtures in the service's three shapes, and the client against
// the local peer: the wire form, the pacing floor, the retries and their waits (time stepped).
#include "LibraryCore/MusicBrainz/MusicBrainzErrors.h"
#include "LibraryCore/MusicBrainz/MusicBrainzPayload.h"
#include "LibraryCore/MusicBrainz/MusicBrainzWS2Client.h"
#include "LibraryCore/Support/HttpGetter.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/MusicBrainzPeer.h"

#include <gtest/gtest.h>
#include <thread>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace kavro;

namespace {

// The path starts from KAVRO_SOURCE_DIR, which has to be a string literal so that it joins the
// rest of the path at compile time. The bytes are returned untranslated, so a deliberately broken
// fixture reaches the parser exactly as it is stored.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(KAVRO_SOURCE_DIR "/tests/fixtures/musicbrainz/") + QLatin1String(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(MusicBrainzPayload, SearchBodyReadsTheServiceShape)
{
    const QList<MusicBrainzRecordingHit> hits = MusicBrainzRecordingSearchPayload::parse(fixture("search-recordings.json"));
    // Fatal on a mismatch, because hits[0] and hits[1] are indexed below.
    ASSERT_EQ(hits.size(), 2); // an empty title and a recording without a credited artist give no hit
    const MusicBrainzRecordingHit& hit = hits[0];
    // The identifier keeps its surrounding blanks: this field is passed on untrimmed.
    EXPECT_EQ(hit.recordingMBID, u" 0f1e2d3c-0000-4000-8000-000000000001 "_qs);
    EXPECT_EQ(hit.artistName, u"Nina"_qs);
    EXPECT_EQ(hit.score, 100);
    EXPECT_EQ(hit.lengthMilliseconds, 125600);
    EXPECT_EQ(hit.genre, u"indie"_qs); // counts 1, 5, 5: the first of the fives
    EXPECT_EQ(hit.composer, u"Mara"_qs);
    EXPECT_EQ(hit.remixer, u"DJ Kay"_qs);
    // A performer named twice stays twice; the list is not made unique.
    EXPECT_EQ(hit.performers, (QStringList{u"Nina"_qs, u"Nina"_qs}));
    EXPECT_EQ(hit.isrc, u"GBAAA9900001"_qs);
    EXPECT_FALSE(hit.producer);
    EXPECT_EQ(hits[1].score, 0);

    // Fatal as well: the indexes 0 to 3 below depend on it.
    ASSERT_EQ(hit.releases.size(), 4); // the blank title is dropped
    const MusicBrainzReleaseHint& wake = hit.releases[0];
    EXPECT_EQ(wake.title, u"Wake Up!"_qs);
    EXPECT_EQ(wake.year, 1999);
    EXPECT_EQ(wake.releaseDate, u"1999-03-01"_qs);
    EXPECT_EQ(wake.albumArtist, u"The Lanterns"_qs);
    EXPECT_EQ(wake.label, u"Night Label"_qs);
    EXPECT_EQ(wake.trackNumber, 3); // "A1" at position 3, read from the search shape's "track"
    EXPECT_EQ(wake.discNumber, 2);
    EXPECT_EQ(wake.trackTotal, 12);
    EXPECT_EQ(wake.discTotal, 2);
    EXPECT_EQ(wake.status, u"Official"_qs);
    EXPECT_EQ(wake.primaryType, u"Album"_qs);
    EXPECT_EQ(wake.secondaryTypes, QStringList{u"Live"_qs});
    EXPECT_EQ(wake.releaseMBID, u"rel-1"_qs);
    const MusicBrainzReleaseHint& single = hit.releases[1];
    // Date and year part ways here: the date below comes out without the blank, while the same
    // release gives no year.
    EXPECT_FALSE(single.year); // a leading blank
    EXPECT_EQ(single.releaseDate, u"2001-02-03"_qs);
    // A zero total and an unset number are different results: discTotal holds 0 while discNumber
    // on the next line is empty.
    EXPECT_EQ(single.discTotal, 0);
    EXPECT_FALSE(single.discNumber);
    // Years outside the accepted range are left unset rather than clamped. 1799 and 2101 both fall
    // outside, and 2100, checked at the end of this test, is still inside, so the upper bound is
    // inclusive.
    EXPECT_FALSE(hit.releases[2].year); // 1799
    EXPECT_EQ(hit.releases[2].trackNumber, 7); // "+7"
    EXPECT_FALSE(hit.releases[3].year); // 2101
    EXPECT_FALSE(hit.releases[3].trackNumber);
    EXPECT_EQ(hit.releases[3].trackTotal, 4);

    // An absent list and a null list both mean "no hits" and do not throw, unlike a recording
    // whose title is missing.
    EXPECT_TRUE(MusicBrainzRecordingSearchPayload::parse("{}").isEmpty());
    EXPECT_TRUE(MusicBrainzRecordingSearchPayload::parse(R"({"recordings": null})").isEmpty());
    EXPECT_EQ(MusicBrainzRecordingSearchPayload::year(u"2100"_qs), 2100);
}

TEST(MusicBrainzPayload, LookupBodies)
{
    const MusicBrainzRecordingDetail detail = MusicBrainzLookupPayload::parseRecordingDetail(fixture("lookup-recording.json"));
    EXPECT_EQ(detail.genre, u"ambient"_qs); // no genres: the tags
    EXPECT_EQ(detail.composer, u"Writer One"_qs); // relation order, not type order
    EXPECT_EQ(detail.producer, u"Pro Ducer"_qs);
    EXPECT_EQ(detail.engineer, u"Engi Neer"_qs);
    EXPECT_EQ(detail.mixer, u"Mix Er"_qs);
    EXPECT_EQ(detail.remixer, u""_qs); // a blank first remixer is kept
    EXPECT_EQ(detail.performers, (QStringList{u"Nina"_qs, u"Bo"_qs}));
    EXPECT_FALSE(detail.isrc);
    // A genres list that is present but holds only a blank name still wins over the tags: the
    // result is unset, not "x". The fallback to tags therefore depends on there being no genres,
    // not on finding no usable one.
    EXPECT_FALSE(MusicBrainzLookupPayload::parseRecordingDetail(R"({"genres": [{"name": " "}], "tags": [{"name": "x"}]})").genre);

    const MusicBrainzReleaseDetail release = MusicBrainzLookupPayload::parseReleaseDetail(fixture("lookup-release.json"));
    EXPECT_EQ(release.label, u"Night Label"_qs);
    // A release without these values leaves them unset while its label and date are still read.
    EXPECT_FALSE(release.catalogNumber);
    EXPECT_FALSE(release.barcode);
    EXPECT_EQ(release.date, u"1999-03-01"_qs);
}

// One bad recording fails the whole body instead of being dropped. A missing title throws, whereas
// the empty title in the search fixture only costs its own hit. The index in the message counts
// from zero, so recordings[1] is the second recording.
TEST(MusicBrainzPayload, BadBodiesFailWholeNamingTheCause)
{
    const std::pair<const char*, const char*> cases[] = {
        {"search-truncated.json", "not valid JSON"},
        {"search-missing-title.json", "recordings[1].title is missing"},
        {"search-text-score.json", "recordings[0].score is not an integer"},
    };
    for (const auto& [name, cause] : cases) {
        try {
            MusicBrainzRecordingSearchPayload::parse(fixture(name));
            // Reached only when parse returns normally, which means the bad body was accepted.
            ADD_FAILURE() << name;
        } catch (const MusicBrainzDecodingError& error) {
            // The description carries the exact cause for diagnosis; the sentence for the user,
            // checked next, begins in general terms.
            EXPECT_TRUE(error.description().contains(QLatin1String(cause))) << error.description().toStdString();
            EXPECT_TRUE(LibraryErrorDescription::userMessage(error).startsWith(u"MusicBrainz sent an answer")) << name;
        }
    }
    // Valid JSON of the wrong shape is also a decoding error: here an object stands where a list
    // belongs, and below a list stands where the top-level object belongs.
    EXPECT_THROW(MusicBrainzLookupPayload::parseReleaseDetail(R"({"label-info": {}})"), MusicBrainzDecodingError);
    EXPECT_THROW(MusicBrainzLookupPayload::parseRecordingDetail("[1]"), MusicBrainzDecodingError);
}

// Joins a client to a scripted peer and to a clock that the test moves by hand. The requests
// travel over real HTTP while the waits are only recorded, so long retries cost no real time.
// Tests advance the clock after the client has been made, so the rig has to outlive its client.
struct ClientRig {
    explicit ClientRig(const QJsonObject& script = {}) : peer(script), sleeper(clock) {}
    // The blanks around 2.4 are deliberate input: the header test expects them to be gone from the
    // User-Agent.
    MusicBrainzWS2Client client(const QString& agent = MusicBrainzWS2Client::userAgent(u" 2.4 ", u"mailto:me@example.org"))
    {
        return MusicBrainzWS2Client(agent, peer.baseUrl(), http, clock, sleeper);
    }
    mbpeer::MusicBrainzPeer peer;
    // Has to be declared before sleeper, whose constructor takes it: members are initialised in
    // declaration order, whatever the initialiser list says.
    ManualClock clock;
    mbpeer::SteppedSleeper sleeper;
    QNetworkHttpGetter http;
};

// Wraps the steps as the peer's script. They are used up in order, one for each request, so a 503
// followed by a 200 describes one failed attempt and its successful retry.
QJsonObject sequence(std::initializer_list<QJsonObject> steps)
{
    QJsonArray array;
    for (const QJsonObject& step : steps)
        array.append(step);
    // The outer braces build the object and the inner ones its single key and value.
    return {{u"sequence"_qs, array}};
}

// The pacing floor is 1.1 seconds between requests. The second request comes 0.3 seconds after the
// first and so waits the remaining 0.8; the third comes 2.0 seconds later, past the floor, and
// does not wait. One recorded wait for three requests is therefore the expected result.
TEST(MusicBrainzClient, WireFormHeadersAndPacing)
{
    ClientRig rig;
    ASSERT_TRUE(rig.peer.isRunning());
    MusicBrainzWS2Client client = rig.client();
    // Mixes characters that have a meaning in a URL (+, /, &, quotes, blanks) with a non-ASCII
    // letter and backslashes, so that a slip in the encoding shows up as a changed query.
    const QString query = u"recording:\"Wake Up\\! + / & \\\" ü\" AND dur:[1 TO 2]"_qs;
    EXPECT_TRUE(client.searchRecording(query).isEmpty());
    rig.clock.advance(0.3);
    client.fetchRecordingDetail(u"mb/id?x"_qs);
    rig.clock.advance(2.0);
    client.fetchReleaseDetail(u"rel-1"_qs);
    EXPECT_EQ(rig.sleeper.waits.size(), 1);
    // value(0) gives 0.0 on an empty list, so a missing wait is reported as a failure instead of
    // indexing past the end; the size check above does not stop the test.
    EXPECT_NEAR(rig.sleeper.waits.value(0), 0.8, 1e-9);

    const QList<QJsonObject> requests = rig.peer.requests();
    ASSERT_EQ(requests.size(), 3);
    const QJsonArray items = requests[0][u"items"_qs].toArray();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toArray()[0].toString(), u"query"_qs);
    EXPECT_EQ(items[0].toArray()[1].toString(), query); // byte-exact after the peer decodes it
    EXPECT_EQ(items[1].toArray(), (QJsonArray{u"limit"_qs, u"25"_qs}));
    EXPECT_EQ(items[2].toArray(), (QJsonArray{u"fmt"_qs, u"json"_qs}));
    // The slash and the question mark inside the id are escaped. Left bare, they would split the
    // path and start the query too early.
    EXPECT_EQ(requests[1][u"path"_qs].toString(), u"/ws/2/recording/mb%2Fid%3Fx"_qs);
    // Compared in raw form because decoding would hide how the pluses between the names travel:
    // they go out as %2B, not as a bare plus.
    EXPECT_EQ(requests[1][u"raw_query"_qs].toString(), u"fmt=json&inc=artist-rels%2Bwork-rels%2Btags%2Bgenres%2Bisrcs"_qs);
    EXPECT_EQ(requests[2][u"raw_query"_qs].toString(), u"fmt=json&inc=labels"_qs);
    for (const QJsonObject& request : requests) {
        EXPECT_EQ(request[u"user_agent"_qs].toString(), u"Kavro/2.4 ( mailto:me@example.org )"_qs);
        EXPECT_EQ(request[u"accept"_qs].toString(), u"application/json"_qs);
    }
    // A blank version becomes 0, which keeps the product/version form of the header.
    EXPECT_EQ(MusicBrainzWS2Client::userAgent(u"  ", u"c"), u"Kavro/0 ( c )"_qs);
}

TEST(MusicBrainzClient, RetriesWaitAsTheServiceAsks)
{
    struct Case {
        const char* name;
        QJsonObject script;
        QList<double> waits;
        int requests;
        // Empty when no HTTP error should come out, which covers both success and a body that
        // fails to decode.
        std::optional<int> thrownStatus;
    };
    // Asks for 1 second, less than the client's own 1.8. The first row expects 1.8, so the longer
    // of the two waits wins.
    const QJsonObject busyOne{{u"status"_qs, 503}, {u"retry_after"_qs, u"1"_qs}};
    const QJsonObject busy{{u"status"_qs, 503}};
    const QJsonObject ok{{u"status"_qs, 200}, {u"body"_qs, u"{\"recordings\": []}"_qs}};
    // Retry-After 5 replaces the shorter 1.2, and 600 is cut to 60. A status 200 whose body holds
    // "error" is retried with the wait of a 503. A 404 and a malformed 200 are final after one
    // request.
    const Case cases[] = {
        {"503 503 200", sequence({busyOne, busy, ok}), {1.8, 3.6}, 3, {}},
        {"Retry-After 5", sequence({QJsonObject{{u"status"_qs, 429}, {u"retry_after"_qs, u"5"_qs}}, ok}), {5.0}, 2, {}},
        {"Retry-After beyond 60", sequence({QJsonObject{{u"status"_qs, 503}, {u"retry_after"_qs, u"600"_qs}}, ok}), {60.0}, 2, {}},
        {"429 three times", sequence({QJsonObject{{u"status"_qs, 429}}, QJsonObject{{u"status"_qs, 429}}, QJsonObject{{u"status"_qs, 429}}}), {1.2, 2.4}, 3, 429},
        {"error body", sequence({QJsonObject{{u"status"_qs, 200}, {u"body"_qs, u"{\"error\": null}"_qs}}, ok}), {1.8}, 2, {}},
        {"404", sequence({QJsonObject{{u"status"_qs, 404}}}), {}, 1, 404},
        {"malformed 200", sequence({QJsonObject{{u"status"_qs, 200}, {u"body"_qs, u"{\"recordings\": [{\"id\": 1"_qs}}}), {}, 1, {}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each row, so that script position, clock, waits and request count start
        // from nothing.
        ClientRig rig(c.script);
        ASSERT_TRUE(rig.peer.isRunning());
        MusicBrainzWS2Client client = rig.client();
        std::optional<int> status;
        bool decodeFailed = false;
        try {
            client.searchRecording(u"recording:\"x\""_qs);
        } catch (const MusicBrainzHTTPError& error) {
            status = error.statusCode();
        } catch (const MusicBrainzDecodingError&) {
            decodeFailed = true;
        }
        EXPECT_EQ(status, c.thrownStatus) << c.name;
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(decodeFailed, QByteArray(c.name) == "malformed 200") << c.name;
        EXPECT_EQ(rig.peer.requests().size(), c.requests) << c.name;
        // Fatal, since the loop below indexes both lists by the expected length.
        ASSERT_EQ(rig.sleeper.waits.size(), c.waits.size()) << c.name;
        for (qsizetype i = 0; i < c.waits.size(); ++i)
            EXPECT_NEAR(rig.sleeper.waits[i], c.waits[i], 1e-9) << c.name;
    }

    // A lookup body that does not decode is not retried.
    ClientRig lookup(sequence({QJsonObject{{u"status"_qs, 200}, {u"body"_qs, u"{\"relations\": 5}"_qs}}}));
    MusicBrainzWS2Client client = lookup.client();
    EXPECT_THROW(client.fetchRecordingDetail(u"r"_qs), MusicBrainzDecodingError);
    EXPECT_EQ(lookup.peer.requests().size(), 1);

    // After a cancel nothing more is sent.
    ClientRig cancelled(sequence({busy, ok}));
    MusicBrainzWS2Client stopped = cancelled.client();
    // Uses up both scripted steps, the 503 and then the 200, so the peer has already seen two
    // requests before the cancel.
    stopped.searchRecording(u"recording:\"a\""_qs);
    cancelled.sleeper.cancel();
    EXPECT_THROW(stopped.searchRecording(u"recording:\"b\""_qs), MusicBrainzCancelledError);
    // Still the two requests of the first search: the second one threw before it reached the peer.
    EXPECT_EQ(cancelled.peer.requests().size(), 2);
}

TEST(MusicBrainzClient, TransportFailuresHaveSentences)
{
    ManualClock clock;
    mbpeer::SteppedSleeper sleeper(clock);
    QNetworkHttpGetter http;
    // A closed loopback port: cannot connect, retried twice.
    MusicBrainzWS2Client client(u"Kavro/1 ( c )"_qs, QUrl(u"http://127.0.0.1:9"_qs), http, clock, sleeper);
    try {
        client.searchRecording(u"recording:\"x\""_qs);
        ADD_FAILURE();
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.kind(), HttpTransportError::Kind::cannotConnectToHost);
        EXPECT_EQ(LibraryErrorDescription::userMessage(error), u"Kavro could not connect to the service."_qs);
    }
    // The same waits as for a 429: three attempts in all, with 1.2 and then 2.4 seconds between
    // them.
    EXPECT_EQ(sleeper.waits, (QList<double>{1.2, 2.4}));
    MusicBrainzHTTPError busy(503);
    EXPECT_EQ(LibraryErrorDescription::userMessage(busy), u"MusicBrainz is busy or limiting requests right now (HTTP 503)."_qs);
}

} // namespace

namespace {

// The real sleeper: a cancel from another thread ends a long wait at once.
TEST(MusicBrainzClient, ACancelWakesAWait)
{
    CancellableSleeper sleeper;
    // The cancel may land before or during the sleep. Both orders must end it, so a cancel has to
    // be remembered: if an early one were lost, the call below would wait its full 600.
    std::thread canceller([&] { sleeper.cancel(); });
    EXPECT_FALSE(sleeper.sleepFor(600));
    // A std::thread that is still joinable when destroyed terminates the process, and the thread
    // uses the sleeper by reference, so it must be finished before either goes out of scope.
    canceller.join();
    EXPECT_TRUE(sleeper.isCancelled());
}

} // namespace

namespace {

// A loopback server answering every request with status 200 and size bytes, with or without a
// Content-Length.
class OversizeServer {
public:
    OversizeServer(qint64 size, bool announced) : m_size(size), m_announced(announced)
    {
        // No port is given, so the system picks a free one; url() reads it back afterwards.
        m_server.listen(QHostAddress::LocalHost);
        // The handlers run in the thread that created the server, which is also the thread calling
        // get. The answer can only go out because get lets that thread's events be processed while
        // it waits.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several pending connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Waits for the blank line that ends the request head. The property limits a
                    // socket to one answer even if more data arrives.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
                    // Without the length, the client learns where the body ends only from the
                    // closing connection, which is why the head says "Connection: close".
                    if (m_announced)
                        head += "Content-Length: " + QByteArray::number(m_size) + "\r\n";
                    socket->write(head + "\r\n" + QByteArray(m_size, ' '));
                    // Closes only after the buffered bytes have been written, so the body is not
                    // cut short here.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/ws/2/recording/"_qs.arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    qint64 m_size;
    bool m_announced;
};

} // namespace

// An answer far above any real one is stopped while it arrives: a failed look-up with its sentence.
TEST(MusicBrainzClient, AnOversizeAnswerIsAFailedLookUpWithItsSentence)
{
    // The two forms need different detection: an announced size can be seen in the header, while
    // an unannounced one shows only by counting the bytes that arrive.
    for (const bool announced : {true, false}) {
        // Three MiB against the getter's cap of one MiB on the next line.
        OversizeServer server(3 * 1024 * 1024, announced);
        QNetworkHttpGetter http(1024 * 1024);
        try {
            http.get(server.url(), {}, 20000);
            ADD_FAILURE() << "announced " << announced;
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::tooLarge) << "announced " << announced;
            EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                      u"The service sent an answer far larger than any real one, so Kavro stopped reading it."_qs);
            // Unlike the refused connection above, this transport error is final and is not tried
            // again.
            EXPECT_FALSE(MusicBrainzWS2Client::shouldRetry(error));
        }
        // Within the cap, the same answer is read whole.
        OversizeServer small(4096, announced);
        // The same getter is used again right after the failure, so a stopped answer must leave it
        // able to read the next one.
        EXPECT_EQ(http.get(small.url(), {}, 20000).body.size(), 4096);
    }
}
