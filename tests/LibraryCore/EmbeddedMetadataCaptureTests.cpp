/*
 * Checks the path from an audio file to a stored snapshot: capture reads the items of a source,
 * summarises binary values, adds a file fingerprint and gives a payload that goes to JSON and
 * back. In-memory sources pin exact output and failures, while temporary files and tag fixtures
 * are compared with stat, sha256sum and a manifest. Two texts come from the fingerprint and differ
 * in form: the JSON keeps the date to the millisecond, the stable key to the nanosecond. Dates in
 * both are seconds from one reference instant, which the helper afterReference shares.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "FakeMetadataItemSource.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/EmbeddedMetadataCapture.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"
#include "LibraryCore/Tags/EmbeddedTagPayloadError.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/TagReadingError.h"
#include "TagFixtures.h"

namespace kavro {
namespace {

// SHA-256 of 4096 "a" bytes, from sha256sum.
constexpr char kSha4096a[] = "c93eee2d0db02f10acc7460d9576e122dcf8cd53c4bf8dfcae1b3e74ebcfff5a";

// The text must end in Z, or it would be read as local time and the expected values would shift
// with the machine's time zone.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// Counts from 978307200 seconds after the Unix epoch, which is the start of 2001 in UTC. So Unix
// time 1710408413.589 is 732101213.589 here. Rounding to whole milliseconds drops finer parts,
// which is why the nanosecond tests set those in a field of their own.
QDateTime afterReference(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(978307200000LL + std::llround(seconds * 1000), Qt::UTC);
}

// Compares the whole text, since key order, escaping and number form are all part of the stored
// format. Keys are in alphabetical order, slashes are escaped, 128.0 is written as 128 and absent
// values have no key. The item with no values still takes index 3, so the later indexes match the
// positions in the source, and empty data gives no summary.
TEST(EmbeddedMetadataCaptureTest, FakeFilePayloadIsExactJson)
{
    const QByteArray exactly4096(4096, 'a');
    const QByteArray over4096 = exactly4096 + QByteArray("b"); // hash covers only the first 4096 bytes
    test::FakeMetadataItemSource source;
    test::FakeMetadataAsset asset;
    asset.items = test::makeItems({
        {.identifier = QStringLiteral("id3/TIT2"), .commonKey = QStringLiteral("title"),
         .string = QStringLiteral("AC/DC \"Live\" \u00e9\t")},
        {.identifier = QStringLiteral("id3/APIC"), .commonKey = QStringLiteral("artwork"), .data = exactly4096},
        {.identifier = QStringLiteral("itsk/covr"), .data = over4096},
        {},
        {.identifier = QStringLiteral("itsk/tmpo"), .number = 128.0},
        {.identifier = QStringLiteral("itsk/rtng"), .number = 0.5, .date = afterReference(86400.5)},
        {.identifier = QStringLiteral("id3/PRIV"), .data = QByteArray()},
    });
    source.assets.insert(QStringLiteral("/m/a.mp3"), asset);

    const EmbeddedTagPayload payload = EmbeddedMetadataCapture::capture(QStringLiteral("/m/a.mp3"), source);

    // Raw strings take no escapes, so the two UTF-8 bytes of the accented letter stand in a plain
    // literal between them, while the \t in the raw text is the JSON escape of two characters.
    // Both %1 marks are filled by the one arg call: the 4096 and 4097 byte values have the same
    // sample hash and differ in the size and the omitted note.
    const QString expected = QString::fromUtf8(
        R"j({"fingerprint":{"path":"\/m\/a.mp3"},"formatVersion":1,"items":[)j"
        R"j({"commonKey":"title","identifier":"id3\/TIT2","index":0,"keySpace":"id3","stringValue":"AC\/DC \"Live\" )j"
        "\xc3\xa9"
        R"j(\t"},)j"
        R"j({"commonKey":"artwork","dataSummary":"binary 4096 bytes sha256_sample=%1","identifier":"id3\/APIC","index":1,"keySpace":"id3"},)j"
        R"j({"dataSummary":"binary 4097 bytes sha256_sample=%1 (payload omitted)","identifier":"itsk\/covr","index":2,"keySpace":"itsk"},)j"
        R"j({"index":3},)j"
        R"j({"identifier":"itsk\/tmpo","index":4,"keySpace":"itsk","numberValue":128},)j"
        R"j({"dateValue":86400.5,"identifier":"itsk\/rtng","index":5,"keySpace":"itsk","numberValue":0.5},)j"
        R"j({"identifier":"id3\/PRIV","index":6,"keySpace":"id3"}]})j").arg(QLatin1String(kSha4096a));
    const QString json = payload.encodedJSON();
    EXPECT_EQ(json, expected);
    // A second encoding must give the same text, so that equal payloads can be compared as
    // strings.
    EXPECT_EQ(payload.encodedJSON(), json) << "encoding is deterministic";
    EXPECT_EQ(EmbeddedTagPayload::decodeJSON(json), payload);
    // An id is identifier, key space and index joined by bars, with a question mark for a missing
    // part. The index keeps ids apart when a tag occurs twice in a file.
    EXPECT_EQ(payload.items[3].id(), u"?|?|3");
    EXPECT_EQ(payload.items[0].id(), u"id3/TIT2|id3|0");
}

TEST(EmbeddedMetadataCaptureTest, EachValueIsLoadedOnceAndFailedLoadsAreAbsent)
{
    // Three of the four loads throw a plain runtime_error and the number load succeeds, so the
    // test shows that one bad value costs neither the item's other values nor the capture.
    class ThrowingValues final : public MetadataItemValues {
    public:
        std::optional<QString> loadStringValue() const override { throw std::runtime_error("bad text"); }
        std::optional<double> loadNumberValue() const override { return 7.0; }
        std::optional<QDateTime> loadDateValue() const override { throw std::runtime_error("bad date"); }
        std::optional<QByteArray> loadDataValue() const override { throw std::runtime_error("bad data"); }
    };
    // Shared with the first item only, whose four loads of string, number, date and data raise it
    // to 4. A higher count would mean that a value was read twice.
    auto loads = std::make_shared<int>(0);
    MetadataItem throwing{.identifier = QStringLiteral("x/y"), .keySpace = QStringLiteral("x"), .commonKey = {},
                          .values = std::make_shared<ThrowingValues>()};
    test::FakeMetadataItemSource source;
    test::FakeMetadataAsset asset;
    asset.items = QList<MetadataItem>{test::makeItem({.identifier = QStringLiteral("id3/TIT2")}, loads), throwing};
    source.assets.insert(QStringLiteral("/m/b.mp3"), asset);

    const EmbeddedTagPayload payload = EmbeddedMetadataCapture::capture(QStringLiteral("/m/b.mp3"), source);
    EXPECT_EQ(*loads, 4);
    ASSERT_EQ(payload.items.size(), 2);
    // The three failed values are left out of the expected item, so they must be absent rather
    // than empty, and the number that did load is kept.
    EXPECT_EQ(payload.items[1], (EmbeddedTagItem{.index = 1, .identifier = QStringLiteral("x/y"),
                                                 .keySpace = QStringLiteral("x"), .numberValue = 7.0}));
}

// Both forms of capture are covered, the one with a given source and the one that reads the disk.
// Each must throw instead of returning a payload with no items, which would look like an untagged
// file.
TEST(EmbeddedMetadataCaptureTest, UnloadableMetadataFailsWithTheSourcesError)
{
    test::FakeMetadataItemSource source; // unknown paths fail to load
    EXPECT_THROW(EmbeddedMetadataCapture::capture(QStringLiteral("/nowhere.mp3"), source), TagReadingError);
    EXPECT_THROW(EmbeddedMetadataCapture::capture(QStringLiteral("/nowhere/missing.mp3")), TagReadingError);
}

TEST(EmbeddedMetadataCaptureTest, FingerprintOfARealFileAndOfAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // The time is set after the first close, because writing the five bytes would move it again.
    const QDateTime when = utc("2024-03-14T09:26:53.589Z");
    // setFileTime needs an open file. WriteOnly would cut the file to zero bytes here, so
    // ReadWrite is used to keep the size at 5.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();

    const EmbeddedFileFingerprint fingerprint = EmbeddedFileFingerprint::fromFilePath(path);
    // The expected value has no change stamp although the fingerprint carries one, as checked
    // below, so equality does not take the stamp into account.
    EXPECT_EQ(fingerprint, (EmbeddedFileFingerprint{path, 5, when}));
    // The literals are split because a hex escape takes in every hex digit after it: written in
    // one piece, the digits of the seconds would become part of the separator.
    EXPECT_EQ(fingerprint.stableKey(), path + QStringLiteral("\x1E" "5\x1E" "732101213.589"));
    // The change stamp, as stat(1) reads it: the status change time to the nanosecond, and the inode.
    QProcess stat;
    stat.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%Z %i"), path});
    ASSERT_TRUE(stat.waitForFinished());
    const QStringList seconds = QString::fromLatin1(stat.readAllStandardOutput()).split(u' ');
    // The local QProcess hides the system name, so the type needs the word struct and the call
    // below needs the leading colons.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Guards the two at() calls below in case the command printed nothing usable.
    ASSERT_EQ(seconds.size(), 2);
    // The nanoseconds are padded to nine digits, so 5 reads as 000000005 and not as half a second.
    // The inode is the last field printed and still has the line end, which trimmed removes.
    EXPECT_EQ(fingerprint.changeStamp, seconds.at(0) + u'.' + QStringLiteral("%1").arg(qint64(status.st_ctim.tv_nsec), 9, 10, QChar(u'0'))
                                           + QChar(0x1E) + seconds.at(1).trimmed());

    // A missing file is no error for the fingerprint: the path is kept, and size and date are
    // absent.
    const EmbeddedFileFingerprint missing = EmbeddedFileFingerprint::fromFilePath(dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(missing, (EmbeddedFileFingerprint{dir.filePath(QStringLiteral("gone")), std::nullopt, std::nullopt}));
}

TEST(EmbeddedMetadataCaptureTest, StableKeyTable)
{
    const QString rs(QChar(0x1E));
    // The key is path, size and seconds, parted by the 0x1E control character. Absent parts read
    // as a question mark, so an unknown size differs from a size of 0. Whole seconds keep one
    // decimal, as in 86400.0, and times before the reference are negative.
    const struct {
        EmbeddedFileFingerprint fingerprint;
        QString key;
    } cases[] = {
        {{QStringLiteral("/m/a.mp3"), 812, afterReference(0.5)}, "/m/a.mp3" + rs + "812" + rs + "0.5"},
        {{QStringLiteral("/m/a.mp3"), std::nullopt, std::nullopt}, "/m/a.mp3" + rs + "?" + rs + "?"},
        {{QStringLiteral("/m/a.mp3"), 0, afterReference(86400)}, "/m/a.mp3" + rs + "0" + rs + "86400.0"},
        {{QStringLiteral("/m/a.mp3"), -3, afterReference(0)}, "/m/a.mp3" + rs + "-3" + rs + "0.0"},
        {{QStringLiteral("/x y/ä.flac"), 1, afterReference(-1.25)}, "/x y/ä.flac" + rs + "1" + rs + "-1.25"},
        {{QStringLiteral("/m/a.mp3"), 812, utc("2024-03-14T09:26:53.589Z")}, "/m/a.mp3" + rs + "812" + rs + "732101213.589"},
        {{QStringLiteral("/m/a.mp3"), 812, utc("2024-03-14T09:26:53.000Z")}, "/m/a.mp3" + rs + "812" + rs + "732101213.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fingerprint.stableKey(), c.key);
}

// The key keeps every nanosecond the file system gives; whole milliseconds read as they always did.
TEST(EmbeddedMetadataCaptureTest, StableKeyKeepsNanoseconds)
{
    const QString rs(QChar(0x1E));
    // The nanoseconds always count forward from the millisecond, also before the reference: -1.25
    // plus 250000 ns is -1.24975, and -0.001 plus 999999 ns is -0.000000001. Zeros at the end are
    // dropped, so 589 ms plus 100000 ns gives .5891.
    const struct {
        QDateTime date;
        qint32 nanoseconds;
        QString seconds;
    } cases[] = {
        {afterReference(0.5), 1, "0.500000001"},
        {afterReference(0), 1, "0.000000001"},
        {afterReference(86400), 999999, "86400.000999999"},
        {afterReference(-1.25), 250000, "-1.24975"},
        {afterReference(-2), 0, "-2.0"},
        {afterReference(-0.001), 999999, "-0.000000001"},
        {utc("2024-03-14T09:26:53.589Z"), 123456, "732101213.589123456"},
        {utc("2024-03-14T09:26:53.589Z"), 100000, "732101213.5891"},
        {utc("2024-03-14T09:26:53.589Z"), 0, "732101213.589"},
    };
    for (const auto& c : cases) {
        EmbeddedFileFingerprint fingerprint{QStringLiteral("/m/a.mp3"), 812, c.date};
        fingerprint.modificationNanosecondsPastMillisecond = c.nanoseconds;
        EXPECT_EQ(fingerprint.stableKey(), "/m/a.mp3" + rs + "812" + rs + c.seconds) << c.seconds.toStdString();
    }

    // Two versions of a file written within one millisecond have two keys.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // Uses the system call because a QDateTime holds no more than milliseconds. UTIME_OMIT leaves
    // the access time alone, and the result is true on success.
    const auto setModified = [&](long nanoseconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1710408413, nanoseconds}}; // 2024-03-14T09:26:53Z
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    ASSERT_TRUE(setModified(589123456));
    // The 589123456 ns split into 589 ms in the date and 123456 ns in the extra field, and the key
    // joins them again.
    const EmbeddedFileFingerprint first = EmbeddedFileFingerprint::fromFilePath(path);
    EXPECT_EQ(first.modificationDate, utc("2024-03-14T09:26:53.589Z"));
    EXPECT_EQ(first.modificationNanosecondsPastMillisecond, 123456);
    EXPECT_EQ(first.stableKey(), path + rs + "5" + rs + "732101213.589123456");
    // One nanosecond later the millisecond date and the size are the same, so only the last digit
    // of the key tells the versions apart.
    ASSERT_TRUE(setModified(589123457));
    EXPECT_EQ(EmbeddedFileFingerprint::fromFilePath(path).stableKey(), path + rs + "5" + rs + "732101213.589123457");
}

TEST(EmbeddedMetadataCaptureTest, FingerprintJsonKeepsSizeAndFraction)
{
    EmbeddedTagPayload payload;
    // A whole second is written as 86400 in JSON, while the stable key of the same date ends in
    // 86400.0.
    payload.fingerprint = {QStringLiteral("/m/a.mp3"), 812, afterReference(86400)};
    EXPECT_EQ(payload.encodedJSON(),
              QStringLiteral(R"({"fingerprint":{"fileSize":812,"modificationDate":86400,"path":"\/m\/a.mp3"},"formatVersion":1,"items":[]})"));
    payload.fingerprint.modificationDate = utc("2024-03-14T09:26:53.589Z");
    EXPECT_TRUE(payload.encodedJSON().contains(u"\"modificationDate\":732101213.589,"));
    // The fraction must survive the trip through a JSON number, or a decoded payload would no
    // longer equal the one that was stored.
    EXPECT_EQ(EmbeddedTagPayload::decodeJSON(payload.encodedJSON()), payload);
}

TEST(EmbeddedMetadataCaptureTest, DecodingRules)
{
    // Only JsonDecodingError counts as a refusal. Another exception leaves the lambda and fails
    // the test, so a wrong error type cannot pass as an expected false.
    const auto decodes = [](const char* json) {
        try {
            EmbeddedTagPayload::decodeJSON(QString::fromUtf8(json));
            return true;
        } catch (const JsonDecodingError&) {
            return false;
        }
    };
    // Version, fingerprint, path, items and each item's index are required, and the version must
    // be the number 1. Values are not converted: a number in quotes, a size of 1.5 or a number as
    // text is refused. Unknown keys are ignored.
    const struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[]})", true},
        {R"({"formatVersion":2,"fingerprint":{"path":"/a"},"items":[]})", false},
        {R"({"formatVersion":"1","fingerprint":{"path":"/a"},"items":[]})", false},
        {R"({"fingerprint":{"path":"/a"},"items":[]})", false},
        {R"({"formatVersion":1,"items":[]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"}})", false},
        {R"({"formatVersion":1,"fingerprint":{},"items":[]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a","fileSize":1.5},"items":[]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[{"identifier":"x"}]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[{"index":"0"}]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[{"index":0,"stringValue":3}]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[{"index":0,"numberValue":"3"}]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[7]})", false},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[],"later":{"x":1}})", true},
        {R"({"formatVersion":1,"fingerprint":{"path":"/a"},"items":[)", false},
        {R"([1])", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodes(c.json), c.ok) << c.json;

    // For the optional fields null means the same as a missing key. The expected item has nothing
    // but its index.
    const EmbeddedTagPayload nulls = EmbeddedTagPayload::decodeJSON(QStringLiteral(
        R"({"formatVersion":1,"fingerprint":{"path":"/a","fileSize":null,"modificationDate":null},)"
        R"("items":[{"index":0,"identifier":null,"keySpace":null,"commonKey":null,"stringValue":null,)"
        R"("numberValue":null,"dateValue":null,"dataSummary":null,"extra":true}]})"));
    EXPECT_EQ(nulls, (EmbeddedTagPayload{.fingerprint = {QStringLiteral("/a"), std::nullopt, std::nullopt},
                                         .items = {EmbeddedTagItem{.index = 0}}}));
}

TEST(EmbeddedMetadataCaptureTest, TextThatIsNotUnicodeAndNumbersJsonCannotHoldFail)
{
    // Half of a surrogate pair is a valid QChar but has no UTF-8 form, so it must be reported and
    // not replaced by another character without notice.
    const QString loneSurrogate(QChar(0xD800));
    EmbeddedTagPayload payload;
    payload.fingerprint.path = QStringLiteral("/a");
    payload.items = {EmbeddedTagItem{.index = 0, .stringValue = loneSurrogate}};
    try {
        payload.encodedJSON();
        // ADD_FAILURE does not throw, so it marks the case where no exception came and the handler
        // below is skipped.
        ADD_FAILURE() << "encoded a lone surrogate";
    } catch (const EmbeddedTagPayloadError& error) {
        EXPECT_EQ(error.kind(), EmbeddedTagPayloadError::Kind::Utf8EncodeFailed);
    }
    try {
        // The text is well-formed JSON apart from the surrogate in the path, so the failure has to
        // come from the conversion to UTF-8 and not from the parser.
        EmbeddedTagPayload::decodeJSON(R"({"formatVersion":1,"fingerprint":{"path":")" + loneSurrogate + R"("},"items":[]})");
        ADD_FAILURE() << "decoded a lone surrogate";
    } catch (const EmbeddedTagPayloadError& error) {
        EXPECT_EQ(error.kind(), EmbeddedTagPayloadError::Kind::Utf8DecodeFailed);
    }
    // JSON has no notation for NaN or infinity, so encoding must fail rather than write null or a
    // made-up number.
    payload.items = {EmbeddedTagItem{.index = 0, .numberValue = std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_THROW(payload.encodedJSON(), Error);
    payload.items = {EmbeddedTagItem{.index = 0, .numberValue = std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(payload.encodedJSON(), Error);
}

class EmbeddedMetadataCaptureFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use m_dir
    // without checking it. The text in failure says why the fixtures could not be had.
    void SetUp() override
    {
        QString failure;
        m_dir = test::tagFixturesDir(&failure);
        ASSERT_FALSE(m_dir.isEmpty()) << failure.toStdString();
    }
    QString path(const char* name) const { return m_dir + u'/' + QString::fromUtf8(name); }

    QString m_dir;
};

// Checked against mutagen's item list, sha256sum and the file system, not our own reader.
TEST_F(EmbeddedMetadataCaptureFileTest, CapturesEveryItemOfARealFile)
{
    const EmbeddedTagPayload payload = EmbeddedMetadataCapture::capture(path("tagged.mp3"));
    const QFileInfo info(path("tagged.mp3"));
    EXPECT_EQ(payload.fingerprint.path, path("tagged.mp3"));
    EXPECT_EQ(payload.fingerprint.fileSize, info.size());
    EXPECT_EQ(payload.fingerprint.modificationDate, info.lastModified().toUTC());

    // The manifest maps a file name to a list of entries, and the first element of an entry is the
    // identifier.
    const QJsonObject manifest = QJsonDocument::fromJson(test::readFileBytes(path("manifest.json"))).object();
    QStringList expectedIds;
    for (const QJsonValue& entry : manifest.value(QStringLiteral("tagged.mp3")).toArray())
        expectedIds.append(entry.toArray()[0].toString());
    QStringList ids;
    for (qsizetype i = 0; i < payload.items.size(); ++i) {
        // The index must be the position in the list, without gaps.
        EXPECT_EQ(payload.items[i].index, i);
        ids.append(payload.items[i].identifier.value_or(QString()));
    }
    // Sorting both lists leaves the order of the items out of the comparison, while a missing,
    // extra or repeated identifier still shows.
    std::sort(ids.begin(), ids.end());
    std::sort(expectedIds.begin(), expectedIds.end());
    EXPECT_EQ(ids, expectedIds);

    // The cover: full size and the hash of its first 4096 bytes, as sha256sum sees them.
    const QString cover = path("cover.jpg");
    QProcess sha;
    // The cover's path goes in as an argument of its own, so the shell does not split or expand
    // it; the last "sh" only fills $0. For a cover under 4096 bytes head passes on the whole file.
    sha.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c 4096 \"$1\" | sha256sum"), QStringLiteral("sh"), cover});
    ASSERT_TRUE(sha.waitForFinished(30000));
    // sha256sum prints the digest before the file name, so the part up to the first space is kept.
    const QString digest = QString::fromLatin1(sha.readAllStandardOutput()).section(u' ', 0, 0);
    const qint64 coverSize = QFileInfo(cover).size();
    QString expectedSummary = QStringLiteral("binary %1 bytes sha256_sample=%2").arg(coverSize).arg(digest);
    // The note appears only above 4096 bytes; at exactly 4096 the hash already covers the whole
    // value.
    if (coverSize > 4096)
        expectedSummary += QStringLiteral(" (payload omitted)");
    const auto apic = std::find_if(payload.items.begin(), payload.items.end(),
                                   [](const EmbeddedTagItem& item) { return item.identifier == u"id3/APIC"; });
    // Must be fatal, because the iterator is dereferenced in the next check.
    ASSERT_NE(apic, payload.items.end());
    EXPECT_EQ(apic->dataSummary, expectedSummary);
    EXPECT_TRUE(payload.indicatesEmbeddedRasterArtwork());
    EXPECT_EQ(payload.embeddedArtistTitleStrings().second, u"Song Title");
    EXPECT_EQ(payload.embeddedTrackIntCandidates(), (QSet<qint64>{3}));
    EXPECT_EQ(payload.embeddedDiscIntCandidates(), (QSet<qint64>{1})); // TPOS 1/2: the total is no disc number

    // The JSON carries the date to the millisecond; the nanoseconds past it are in the stored key.
    EmbeddedTagPayload toTheMillisecond = payload;
    toTheMillisecond.fingerprint.modificationNanosecondsPastMillisecond = 0;
    EXPECT_EQ(EmbeddedTagPayload::decodeJSON(payload.encodedJSON()), toTheMillisecond);
}

// Files the tag reader refuses are refused by the capture too, not captured as empty snapshots.
TEST(EmbeddedMetadataCaptureTest, FailsWhereTheReaderFails)
{
    QTemporaryDir dir;
    const struct { const char* name; QByteArray bytes; } cases[] = {
        {"empty.mp3", QByteArray()},
        {"text.mp3", QByteArray("This is not a song, only a note someone named .mp3\n")},
        {"zeros.m4a", QByteArray(4096, '\0')},
    };
    // The reader and the capture run on the same file, so a change that makes just one of them
    // accept it shows up here.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_THROW(AudioMetadataReader::read(path), TagReadingError) << c.name;
        EXPECT_THROW(EmbeddedMetadataCapture::capture(path), TagReadingError) << c.name;
    }
    // Through the seam: a file whose duration cannot be loaded is no audio file.
    test::FakeMetadataItemSource source;
    test::FakeMetadataAsset noAudio;
    // A fake asset has a duration unless it is taken away, which is why the other in-memory
    // captures succeed without setting one.
    noAudio.duration.reset();
    source.assets.insert(QStringLiteral("/m/no-audio.mp3"), noAudio);
    EXPECT_THROW(EmbeddedMetadataCapture::capture(QStringLiteral("/m/no-audio.mp3"), source), TagReadingError);
}

// A readable file without tags is a valid result, unlike the refused files above: the list is
// empty and the fingerprint is still filled in.
TEST_F(EmbeddedMetadataCaptureFileTest, UntaggedFileGivesNoItemsAndAFilledFingerprint)
{
    const EmbeddedTagPayload payload = EmbeddedMetadataCapture::capture(path("untagged.mp3"));
    EXPECT_TRUE(payload.items.isEmpty());
    EXPECT_EQ(payload.fingerprint.fileSize, QFileInfo(path("untagged.mp3")).size());
    EXPECT_TRUE(payload.fingerprint.modificationDate.has_value());
    // Only the end of the JSON is compared, since the path, size and date before it depend on the
    // fixture. The empty list must be written out, because decoding refuses a payload without
    // items.
    EXPECT_TRUE(payload.encodedJSON().endsWith(QStringLiteral(R"("formatVersion":1,"items":[]})")));
}

} // namespace
} // namespace kavro
