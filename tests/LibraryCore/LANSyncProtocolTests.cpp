// The sync protocol's values: change records and cursors in their strict wire form, the merge
// rules, the sync messages, pairing codes and offers, and the request proof checked against
// Python's hmac module (an independent HMAC-SHA256).
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Sync/KavroLANPairing.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/MusicIndexMerger.h"
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>

#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// The parsed time is dereferenced without a check, so the text must be a valid whole-second ISO
// 8601 time. Texts that are meant to be refused go through changeWith() as raw JSON strings
// instead.
QDateTime wireTime(const char* text)
{
    return *DateText::fromWholeSecondIso8601(QString::fromLatin1(text));
}

// Text that does not parse, or is not an object, yields an empty object here. A typo in a literal
// therefore shows up as a missing key in the reader under test, not as a parse error.
QJsonObject jsonObject(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The one valid record that the reading tests start from. Each refused case changes a single key
// of it, so a refusal can be pinned on that key.
const char* kChange = R"({"id":4,"entity_kind":"track","entity_id":"42","revision":2,"updated_at":"2024-05-01T12:30:00Z","is_tombstone":false,"payload_json":"{}"})";

// Gives the valid record with one key replaced or added. QJsonValue::Undefined removes the key
// while QJsonValue::Null stores a JSON null, which lets a test tell an absent key from a null one.
QJsonObject changeWith(const char* key, const QJsonValue& value)
{
    // Parsed afresh on each call, so one case's change cannot carry over into the next.
    QJsonObject change = jsonObject(kChange);
    if (value.isUndefined())
        change.remove(QString::fromLatin1(key));
    else
        change.insert(QString::fromLatin1(key), value);
    return change;
}

TEST(MusicIndexChange, ReadsOnlyTheStrictWireForm)
{
    const MusicIndexChange read = MusicIndexChange::fromJson(jsonObject(kChange));
    // Entity ids and payloads are compared as strings: "42" stays text although it looks like a
    // number, and the payload "{}" is JSON held inside a string.
    EXPECT_EQ(read, (MusicIndexChange{4, MusicIndexEntityKind::track, u"42"_qs, 2, wireTime("2024-05-01T12:30:00Z"), false, u"{}"_qs}));
    EXPECT_EQ(MusicIndexChange::fromJson(read.toJson()), read);
    EXPECT_EQ(read.toJson().value(u"updated_at").toString(), u"2024-05-01T12:30:00Z"_qs);
    // 14:30 at +02:00 is the same instant as 12:30Z. The zone may vary on reading, while the
    // writer checked above gives the Z form.
    EXPECT_EQ(MusicIndexChange::fromJson(changeWith("updated_at", u"2024-05-01T14:30:00+02:00"_qs)).updatedAt,
              wireTime("2024-05-01T12:30:00Z")) << "an offset is read";
    EXPECT_EQ(MusicIndexChange::fromJson(changeWith("extra", 1)), read) << "unknown keys are ignored";

    // Each row spoils one key: missing or null where a string is due, a string or a fraction (4.5)
    // where a whole number is due, 0 for a boolean, a kind in the wrong letter case, and times
    // with fractions, without the T, without a zone, or on 30 February.
    const struct {
        const char* key;
        QJsonValue value;
    } refused[] = {
        {"payload_json", QJsonValue::Undefined}, {"payload_json", QJsonValue::Null}, {"id", u"4"_qs}, {"id", 4.5},
        {"revision", QJsonValue::Undefined}, {"entity_kind", u"Track"_qs}, {"entity_kind", u"tombstones"_qs},
        {"is_tombstone", 0}, {"entity_id", 42}, {"updated_at", u"2024-05-01T12:30:00.250Z"_qs},
        {"updated_at", u"2024-05-01 12:30:00Z"_qs}, {"updated_at", u"2024-05-01T12:30:00"_qs}, {"updated_at", u"2024-02-30T12:30:00Z"_qs},
    };
    for (const auto& c : refused)
        EXPECT_THROW(MusicIndexChange::fromJson(changeWith(c.key, c.value)), JsonDecodingError) << c.key;

    // The sub-second part does not travel: two states within one second arrive equal in time.
    MusicIndexChange fine = read;
    // 12:30:00.400 is written as 12:30:00, so the record that comes back equals the unshifted one
    // in time.
    fine.updatedAt = fine.updatedAt.addMSecs(400);
    EXPECT_EQ(MusicIndexChange::fromJson(fine.toJson()).updatedAt, read.updatedAt);
}

TEST(MusicIndexChange, KindsKeysAndCursors)
{
    for (MusicIndexEntityKind kind : allMusicIndexEntityKinds())
        EXPECT_EQ(fromText<MusicIndexEntityKind>(toText(kind)), kind);
    // The loop above covers just the kinds in this list, so the count is pinned as well: adding or
    // dropping a kind makes the test fail until the number is revised.
    EXPECT_EQ(allMusicIndexEntityKinds().size(), 7);
    EXPECT_EQ(MusicIndexMerger::entityKey(MusicIndexEntityKind::playlistTracks, u"7"_qs), u"playlistTracks/7"_qs);
    // The entity id goes into the key unescaped, so an id with a slash gives a key with two. Only
    // the first slash parts kind from id.
    EXPECT_EQ(MusicIndexMerger::entityKey(MusicIndexEntityKind::track, u"a/b"_qs), u"track/a/b"_qs);
    // The constructor raises -5 to 0, but fromJson() keeps the number it was sent. Code that takes
    // a cursor off the wire must therefore still expect a negative one.
    EXPECT_EQ(MusicIndexCursor(-5).changeId, 0) << "a made cursor is never negative";
    EXPECT_EQ(MusicIndexCursor::fromJson(jsonObject(R"({"changeId":-5})")).changeId, -5) << "a read one is kept";
    EXPECT_LT(MusicIndexCursor(3), MusicIndexCursor(5));
}

// Builds a live rating with a fixed kind and payload, leaving the id, time, revision and entity to
// decide a merge. With the default entity its merge key is "rating/1".
MusicIndexChange ratingChange(qint64 id, const char* updatedAt, qint64 revision, const char* entity = "1")
{
    return MusicIndexChange{id, MusicIndexEntityKind::rating, QString::fromLatin1(entity), revision, wireTime(updatedAt), false, u"{}"_qs};
}

TEST(MusicIndexMerger, LaterTimeThenRevisionThenId)
{
    // The stored side of each comparison: second 05, revision 9, id 400. The rows below move one
    // field just above or below these values and set the lower-ranked fields against it, which
    // shows the order in which they count.
    const MusicIndexChange existing = ratingChange(400, "2024-05-01T10:00:05Z", 9);
    const struct {
        MusicIndexChange incoming;
        bool applies;
    } cases[] = {
        {ratingChange(3, "2024-05-01T10:00:06Z", 1), true},   // a later time beats a higher revision and id
        {ratingChange(900, "2024-05-01T10:00:04Z", 99), false}, // an earlier time loses whatever else
        {ratingChange(3, "2024-05-01T10:00:05Z", 10), true},  // same time: the higher revision, even with a lower id
        {ratingChange(500, "2024-05-01T10:00:05Z", 8), false},
        {ratingChange(401, "2024-05-01T10:00:05Z", 9), true}, // same time and revision: the strictly greater id
        {ratingChange(400, "2024-05-01T10:00:05Z", 9), false}, // identical: skipped
    };
    for (const auto& c : cases)
        EXPECT_EQ(MusicIndexMerger::shouldApply(c.incoming, existing), c.applies) << c.incoming.id;
    // With nothing stored there is nothing to lose against, so even revision 0 from long ago
    // applies.
    EXPECT_TRUE(MusicIndexMerger::shouldApply(ratingChange(1, "2000-01-01T00:00:00Z", 0), std::nullopt));
}

TEST(MusicIndexMerger, BatchesCompeteWithTheirOwnAppliedChanges)
{
    // The map is keyed the way entityKey() writes it, "rating/1". A key spelled differently would
    // make the stored record invisible to the merge.
    const QHash<QString, MusicIndexChange> existing{{u"rating/1"_qs, ratingChange(10, "2024-05-01T10:00:00Z", 1)}};
    // Id 5 comes first and wins; id 7, older in time, then loses against it.
    const MusicIndexMergeResult batch = MusicIndexMerger::merge(
        {ratingChange(7, "2024-05-01T10:00:02Z", 1), ratingChange(5, "2024-05-01T10:00:03Z", 1), ratingChange(6, "2024-05-01T09:00:00Z", 1, "2")},
        existing, MusicIndexCursor(3));
    // The input order 7, 5, 6 comes out as 5, 6. Id 6 applies in spite of its early time because
    // entity 2 has no stored record. Id 7 at second 02 would beat the stored second 00, so its
    // loss shows that it was weighed against id 5 at second 03.
    EXPECT_EQ(batch.applied, (QList<MusicIndexChange>{ratingChange(5, "2024-05-01T10:00:03Z", 1), ratingChange(6, "2024-05-01T09:00:00Z", 1, "2")}));
    EXPECT_EQ(batch.skippedOlder, 1);
    // The cursor goes to the highest id seen, 7, although that change was the one skipped.
    EXPECT_EQ(batch.newCursor, MusicIndexCursor(7));

    // An empty batch has no highest id, so the cursor handed in comes back unchanged instead of
    // dropping to 0.
    EXPECT_EQ(MusicIndexMerger::merge({}, existing, MusicIndexCursor(12)), (MusicIndexMergeResult{{}, 0, MusicIndexCursor(12)}));
    const MusicIndexMergeResult skipped = MusicIndexMerger::merge({ratingChange(2, "2024-05-01T09:00:00Z", 1)}, existing, MusicIndexCursor(1));
    EXPECT_EQ(skipped.skippedOlder, 1);
    EXPECT_EQ(skipped.newCursor, MusicIndexCursor(2)) << "skipped changes move the cursor too";
    // Equal ids are taken in their order of arrival; a tombstone is decided like any change.
    MusicIndexChange tombstone = ratingChange(8, "2024-05-01T11:00:00Z", 1);
    tombstone.isTombstone = true;
    const MusicIndexMergeResult same = MusicIndexMerger::merge({tombstone, ratingChange(8, "2024-05-01T12:00:00Z", 1)}, existing, MusicIndexCursor());
    // The tombstone at 11:00 beats the stored 10:00, then the change at 12:00 beats the tombstone.
    // Taken the other way round, the tombstone would lose to 12:00 and only one change would
    // apply.
    EXPECT_EQ(same.applied.size(), 2);
    EXPECT_TRUE(same.applied.first().isTombstone);
}

TEST(MusicIndexSyncRequest, DecodesItsScopesAndOptionalKeys)
{
    // Splices extra keys in just before the closing brace, so each extra must begin with a comma.
    const auto request = [](const char* extra) {
        // The joined bytes are a temporary that lives until the end of this full expression, which
        // keeps constData() valid while jsonObject() parses it.
        return MusicIndexSyncRequest::fromJson(jsonObject(
            (QByteArray(R"({"cursor":{"changeId":5},"outgoing":[],"deviceId":"d","deviceName":"Phone")") + extra + "}").constData()));
    };
    EXPECT_EQ(request("").scope, MusicIndexSyncScope::fullCorpus);
    EXPECT_EQ(request(R"(,"scope":null)").scope, MusicIndexSyncScope::fullCorpus);
    EXPECT_EQ(request(R"(,"scope":"device_library")").scope, MusicIndexSyncScope::deviceLibrary);
    EXPECT_THROW(request(R"(,"scope":"DEVICE_LIBRARY")"), JsonDecodingError);
    EXPECT_FALSE(request(R"(,"storageReport":null)").storageReport);
    EXPECT_EQ(request(R"(,"storageReport":{"freeBytes":3,"usedDeviceLibraryBytes":1})").storageReport, DeviceLibraryStorageReport(3, 1));
    // The spliced text repeats the "outgoing" key, and the expected throw rests on the parser
    // taking the later one. Its change has an id and nothing else, so the required keys are
    // missing.
    EXPECT_THROW(request(R"(,"outgoing":[{"id":1}])"), JsonDecodingError) << "one bad change fails the request";

    MusicIndexSyncRequest written;
    written.deviceId = u"d"_qs;
    EXPECT_FALSE(QJsonDocument::fromJson(written.jsonBytes()).object().contains(u"storageReport")) << "absent, not null";
    // Carries a cursor, a change and a storage cap through bytes and back. The four cap values all
    // differ, so two swapped fields would break the equality.
    MusicIndexSyncResponse response{MusicIndexCursor(9), {ratingChange(1, "2024-05-01T10:00:00Z", 1)}, DeviceLibraryStorageCap(1, 2, 3, 4)};
    EXPECT_EQ(MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(response.jsonBytes()).object()), response);
}

// Python's own HMAC-SHA256 of the proof input, in standard Base64.
QString pythonProof(const QString& deviceId, const QString& time, qint64 target, const QByteArray& secret)
{
    // The secret crosses as hex because a process argument cannot carry arbitrary bytes such as
    // zero.
    QProcess python;
    // The signed text is device id, time and target with a newline between them, the target in
    // decimal. The doubled backslash leaves \n for Python to read as a newline. Arguments are
    // passed as a list, with no shell to quote for.
    python.start(u"/usr/bin/python3"_qs,
                 {u"-c"_qs, u"import base64,hashlib,hmac,sys; print(base64.b64encode(hmac.new(bytes.fromhex(sys.argv[1]),"
                            "('%s\\n%s\\n%d' % (sys.argv[2], sys.argv[3], int(sys.argv[4]))).encode(), hashlib.sha256).digest()).decode())"_qs,
                  QString::fromLatin1(secret.toHex()), deviceId, time, QString::number(target)});
    // A timeout is recorded as a failure but does not stop the test; the text returned is then
    // whatever was read so far.
    EXPECT_TRUE(python.waitForFinished(30000));
    // Trimming drops the newline that print adds, which would otherwise make each comparison fail.
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

TEST(LANRequestProof, MatchesPythonHmacAndHoldsItsWindow)
{
    const QByteArray secret = QByteArray::fromHex("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");
    const QString device = u"0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6"_qs;
    const QDateTime now = wireTime("2024-05-01T12:30:00Z");
    const auto proofAt = [&](const QString& time, qint64 target) { return pythonProof(device, time, target, secret); };
    // Stops the test on a mismatch, since the verdicts below rest on both sides signing the same
    // text. The negative target checks that the sign is part of that text.
    ASSERT_EQ(LANRequestProof::make(device, u"2024-05-01T12:25:00Z"_qs, -17, secret), proofAt(u"2024-05-01T12:25:00Z"_qs, -17));
    // 32 bytes make 44 Base64 characters, the last of them one "=".
    ASSERT_EQ(LANRequestProof::make(device, u"2024-05-01T12:30:00Z"_qs, 5, secret).size(), 44);

    using V = LANRequestProof::Verdict;
    // The proven pair goes into the proof and the sent pair is what check() is told. Where they
    // are equal the time alone decides; where they differ the proof must not carry over.
    const struct {
        const char16_t* provenTime;
        qint64 provenTarget;
        const char16_t* sentTime;
        qint64 sentTarget;
        V verdict;
    } cases[] = {
        {u"2024-05-01T12:25:00Z", 0, u"2024-05-01T12:25:00Z", 0, V::valid},          // 300 s behind: in
        {u"2024-05-01T12:35:00Z", 0, u"2024-05-01T12:35:00Z", 0, V::valid},          // 300 s ahead: in
        {u"2024-05-01T12:24:59Z", 0, u"2024-05-01T12:24:59Z", 0, V::outsideWindow},  // 301 s behind: out
        {u"2024-05-01T12:35:01Z", 0, u"2024-05-01T12:35:01Z", 0, V::outsideWindow},  // 301 s ahead: out
        {u"2024-05-01T12:30:00.000Z", 0, u"2024-05-01T12:30:00.000Z", 0, V::invalidTime}, // fractions: out
        {u"2024-05-01T12:30:00Z", 0, u"2024-05-01T12:30:00Z", 5, V::mismatch},       // cursor 0 does not prove 5
        {u"2024-05-01T12:30:00.000Z", 0, u"2024-05-01T12:30:00Z", 0, V::mismatch},   // the text is proven, not the instant
        {u"2024-05-01T14:30:00+02:00", 0, u"2024-05-01T12:30:00Z", 0, V::mismatch},
    };
    for (const auto& c : cases) {
        const QString proof = proofAt(QString::fromUtf16(c.provenTime), c.provenTarget);
        EXPECT_EQ(LANRequestProof::check(proof, device, QString::fromUtf16(c.sentTime), c.sentTarget, secret, now), c.verdict)
            << QString::fromUtf16(c.provenTime).toStdString() << " / " << c.sentTarget;
    }
    const QString good = proofAt(u"2024-05-01T12:30:00Z"_qs, 0);
    EXPECT_FALSE(LANRequestProof::verify(good, device, u"2024-05-01T12:30:00Z"_qs, 0, QByteArray(), now)) << "no secret proves nothing";
    // The last data character carries two padding bits: set, they decode to the same bytes but are refused.
    const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"_qs;
    QString loose = good;
    // Index 42 is the last character before the "=". 43 characters carry 258 bits for 256 bits of
    // data, so its two lowest bits are spare, and flipping the lowest leaves the decoded bytes as
    // they were.
    loose[42] = alphabet[alphabet.indexOf(good[42]) ^ 1];
    EXPECT_TRUE(LANRequestProof::strictBase64Of32Bytes(loose).isEmpty());
    EXPECT_EQ(LANRequestProof::strictBase64Of32Bytes(good).size(), 32);
    EXPECT_TRUE(LANRequestProof::strictBase64Of32Bytes(good.left(43)).isEmpty());

    LANRequestReplayGuard guard;
    // admit() both asks and records, so its first true is what makes the next call false. Pairs
    // are kept per device, which is why "other" may present the same proof.
    EXPECT_TRUE(guard.admit(device, good, now, now));
    EXPECT_FALSE(guard.admit(device, good, now, now.addSecs(300))) << "a repeat inside the window";
    EXPECT_TRUE(guard.admit(u"other"_qs, good, now, now));
    EXPECT_TRUE(guard.admit(device, good, now, now.addSecs(301))) << "gone once it could no longer pass";
    // Recorded again with a later time, a pair stays until that one's window ends.
    guard.record(u"third"_qs, good, now);
    // The second record moves the end of the pair's window to 200 + 300 = 500 s after now, so it
    // is still known at 400 s and gone at 501 s.
    guard.record(u"third"_qs, good, now.addSecs(200));
    EXPECT_TRUE(guard.wasServed(u"third"_qs, good, now.addSecs(400)));
    EXPECT_FALSE(guard.wasServed(u"third"_qs, good, now.addSecs(501)));
    // By 501 s the windows of all three devices have ended, and their pairs are dropped instead of
    // piling up.
    EXPECT_EQ(guard.size(), 0);
}

TEST(KavroLANPairing, CodesIdsSecretsAndOffers)
{
    QSet<QString> codes;
    for (int i = 0; i < 200; ++i) {
        const QString code = KavroLANPairing::makePairingCode();
        ASSERT_EQ(code.size(), 6);
        // Compares with '0' to '9' directly, since QChar::isDigit() would also accept digits of
        // other scripts.
        ASSERT_TRUE(std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) << code.toStdString();
        codes.insert(code);
    }
    // 200 draws from a million codes rarely repeat even once, so this bound tolerates chance and
    // still catches a generator that is stuck or has a narrow range.
    EXPECT_GT(codes.size(), 190);
    // The bound is exclusive: the results may be 0, 1 or 2.
    for (int i = 0; i < 1000; ++i)
        ASSERT_LT(KavroLANPairing::uniformBelow(3), 3u);
    const QString id = KavroLANPairing::makeDeviceId();
    EXPECT_TRUE(KavroLANPairing::isDeviceId(id));
    EXPECT_NE(id, KavroLANPairing::makeDeviceId());
    // Refused in turn: upper-case hex, a path, an id without dashes, and empty text. Only the
    // lower-case dashed form counts as a device id.
    for (const char16_t* notId : {u"0F8E6C1A-3B2D-4C5E-8F90-A1B2C3D4E5F6", u"../x", u"0f8e6c1a3b2d4c5e8f90a1b2c3d4e5f6", u""})
        EXPECT_FALSE(KavroLANPairing::isDeviceId(QString::fromUtf16(notId)));
    EXPECT_EQ(KavroLANPairing::makeSharedSecret().size(), 32);
    EXPECT_NE(KavroLANPairing::makeSharedSecret(), KavroLANPairing::makeSharedSecret());

    // The clock stands still until it is moved, so the expiry is exact: 10:00:00 plus 120 s gives
    // 10:02:00.
    ManualClock clock(wireTime("2024-05-01T10:00:00Z"));
    const auto made = KavroLANPairing::offer(u"hub"_qs, u"Studio"_qs, 120, clock);
    EXPECT_EQ(made.offer.expiresAt, wireTime("2024-05-01T10:02:00Z"));
    EXPECT_EQ(made.offer.code, made.expectedCode);
    using P = KavroLANPairingSheetPresentation;
    // The rows fix the precedence. Without an offer or a real name the sheet is preparing; an
    // offer is active up to but not including its expiry, so 10:01:59 is active and 10:02:00 is
    // expired; a paired name wins even at 10:05, after the expiry.
    const struct {
        std::optional<KavroLANPairingOffer> offer;
        std::optional<QString> name;
        const char* now;
        P::Case shown;
    } cases[] = {
        {std::nullopt, std::nullopt, "2024-05-01T10:00:00Z", P::Case::preparing},
        {std::nullopt, u""_qs, "2024-05-01T10:00:00Z", P::Case::preparing},
        {made.offer, std::nullopt, "2024-05-01T10:01:59Z", P::Case::active},
        {made.offer, std::nullopt, "2024-05-01T10:02:00Z", P::Case::expired},
        {made.offer, u"Phone"_qs, "2024-05-01T10:05:00Z", P::Case::paired},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::resolve(c.offer, c.name, wireTime(c.now)).kind, c.shown) << c.now;
}

TEST(LANPairMessages, StrictAndAsWritten)
{
    // The code is text, which keeps the leading zeros of "007"; the same code sent as a number is
    // refused below. The unknown key x is ignored.
    EXPECT_EQ(LANPairRequest::fromJson(jsonObject(R"({"code":"007","deviceId":"d","deviceName":"n","platform":"iOS","x":1})")),
              (LANPairRequest{u"007"_qs, u"d"_qs, u"n"_qs, u"iOS"_qs}));
    EXPECT_THROW(LANPairRequest::fromJson(jsonObject(R"({"code":7,"deviceId":"d","deviceName":"n","platform":"iOS"})")), JsonDecodingError);
    // Both sides are compared as parsed objects, so the keys and values are fixed but not their
    // order in the bytes.
    EXPECT_EQ(QJsonDocument::fromJson(LANWireErrorResponse(u"No."_qs).jsonBytes()).object(), jsonObject(R"({"messageType":"lan_error","message":"No."})"));
}

} // namespace
} // namespace kavro
