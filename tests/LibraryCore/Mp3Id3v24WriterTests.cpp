/*
 * Tests an ID3v2 tag writer at two levels. The first tests build tags byte by byte in memory and
 * check the pure functions: number encoding, the audio range, picture extraction and tag building.
 * The later ones write to a copy of a fixture MP3 and mostly read it back through mutagen, a
 * separate ID3 reader, so that a mistake shared by the writer and its own parser cannot hide.
 * Order matters there: frames, audio hash and file mode are taken or set before
 * writeTagsReplacingFile runs, because the write replaces the copy.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "LibraryCore/Tags/AudioMetadataWriterError.h"
#include "LibraryCore/Tags/Mp3Id3v24Writer.h"
#include "TagWriterTestSupport.h"

using namespace kavro;
using namespace kavro::MP3ID3MetadataWriter;

namespace {

// Takes ints because 0xFF in a braced list of char would not compile where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

// A v2.3/v2.4 tag around the given frames (size field as the version wants it).
QByteArray tagOf(int version, const QByteArray& frames)
{
    // The ten header bytes are "ID3", version, revision, flags and four size bytes. The size
    // counts the frames only and, unlike a frame size, is synchsafe in both versions.
    return QByteArray("ID3") + char(version) + '\0' + '\0' + synchsafeEncode(quint32(frames.size())) + frames;
}

QByteArray v23Frame(QByteArrayView id, const QByteArray& body)
{
    const quint32 n = quint32(body.size());
    // Version 2.3 stores a frame size as a plain big-endian number: 300 gives 0, 0, 1, 44. The two
    // zeros after it are the frame flags.
    return id.toByteArray() + bytes({int(n >> 24), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF), 0, 0}) + body;
}

// Besides the JPEG signature FF D8 it holds a second 0xFF, so unsynchronising it inserts two zero
// bytes.
const QByteArray kJpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
const QByteArray kPng = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 9});

QByteArray apicBody(int encoding, const QByteArray& picture)
{
    // Encoding, MIME type, NUL, picture type 3, description "d" and NUL: 15 bytes before the
    // picture. The MIME text stays image/jpeg even around kPng, so the extraction cases depend on
    // the picture bytes and not on the label.
    return char(encoding) + QByteArray("image/jpeg") + '\0' + '\x03' + QByteArray("d") + '\0' + picture;
}

QByteArray id3v1()
{
    QByteArray tag("TAG");
    // With the three letters this makes the fixed 128 bytes of an ID3v1 tag, which is found by its
    // distance from the end of the file.
    tag.append(125, 'x');
    return tag;
}

} // namespace

TEST(Mp3Id3v24Writer, SynchsafeNumbers)
{
    // Each byte holds seven bits, so 128 carries into the next byte as 1, 0. 0x0FFFFFFF has 28 set
    // bits and is the largest value that fits.
    const struct { quint32 value; QByteArray expected; } cases[] = {
        {0, bytes({0, 0, 0, 0})},
        {127, bytes({0, 0, 0, 0x7F})},
        {128, bytes({0, 0, 1, 0})},
        {0x0FFFFFFF, bytes({0x7F, 0x7F, 0x7F, 0x7F})},
        {0x10000000, bytes({0, 0, 0, 0})}, // bits above 27 are not stored
    };
    for (const auto& c : cases)
        EXPECT_EQ(synchsafeEncode(c.value), c.expected) << c.value;
}

TEST(Mp3Id3v24Writer, AudioPayloadRange)
{
    const QByteArray audio(300, '\xAA');
    // 30 bytes with its header, hence the 30 at which the audio starts below.
    const QByteArray tag = tagOf(4, QByteArray(20, '\0'));
    const QByteArray lying = QByteArray("ID3\x04\x00\x00", 6) + synchsafeEncode(5000) + audio; // claims more than the file
    const QByteArray huge = QByteArray("ID3\x04\x00\x00", 6) + bytes({0xFF, 0xFF, 0xFF, 0xFF}) + audio; // > 0x10000000
    // 123 bytes follow the tag, so the last 128 of these 153 bytes begin at offset 25, inside the
    // tag. The "TAG" letters are at offset 80, not there, and must not shorten the range.
    const QByteArray shortTail = tag + QByteArray(50, '\xAA') + QByteArray("TAG") + QByteArray(70, 'x');
    // The end is exclusive: 30 + 300 gives 330, and a real ID3v1 tag lies outside it. When the
    // header's size cannot be true, the whole file counts as payload, header included.
    const struct { const char* name; QByteArray file; PayloadRange expected; } cases[] = {
        {"no tag", audio, {0, 300}},
        {"tag", tag + audio, {30, 330}},
        {"tag and ID3v1", tag + audio + id3v1(), {30, 330}},
        {"ID3v1 only", audio + id3v1(), {0, 300}},
        {"size beyond the file", lying, {0, lying.size()}},
        {"size beyond 0x10000000", huge, {0, huge.size()}},
        {"fewer than 128 bytes after the tag", shortTail, {30, shortTail.size()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioPayloadRange(c.file), c.expected) << c.name;
}

TEST(Mp3Id3v24Writer, ApicFrameMimeFromSignature)
{
    // Only the PNG signature changes the type; a GIF falls back to image/jpeg too. The two-byte
    // picture covers input shorter than that signature.
    const struct { QByteArray picture; QByteArray mime; } cases[] = {
        {kJpeg, "image/jpeg"}, {kPng, "image/png"}, {bytes({0xFF, 0xD8}), "image/jpeg"}, {"GIF89a....", "image/jpeg"},
    };
    for (const auto& c : cases) {
        const QByteArray frame = apicFrame(c.picture);
        EXPECT_EQ(frame.first(4), "APIC");
        // Position 10 is just past the frame header. The body is encoding 0, MIME type, NUL,
        // picture type 3, the NUL of an empty description, and the picture unchanged.
        EXPECT_EQ(frame.mid(10), '\0' + c.mime + '\0' + '\x03' + '\0' + c.picture);
    }
}

TEST(Mp3Id3v24Writer, FindsApicPictureInTagBytes)
{
    // 300 is 0x012C. Read as synchsafe it would be 1 * 128 + 44 = 172, and the walk would land
    // inside the text and miss the picture.
    const QByteArray text300 = '\x03' + QByteArray(299, 'a');
    // A UTF-16 description ends with two NULs. The first frame has one, so it must yield nothing
    // and the walk must go on to the second. In the chopped case the size fields stay as they
    // were, so the frame claims two bytes more than there are.
    const struct { const char* name; QByteArray tag; std::optional<QByteArray> expected; } cases[] = {
        {"UTF-16 first, Latin-1 second", tagOf(4, wrapFrame("APIC", apicBody(1, kPng)) + wrapFrame("APIC", apicBody(0, kJpeg))), kJpeg},
        {"2.3 text frame of 300 bytes before", tagOf(3, v23Frame("TIT2", text300) + v23Frame("APIC", apicBody(0, kJpeg))), kJpeg},
        {"padding ends the walk", tagOf(4, QByteArray(20, '\0') + wrapFrame("APIC", apicBody(0, kJpeg))), std::nullopt},
        {"version 2", QByteArray("ID3\x02", 4) + tagOf(4, wrapFrame("APIC", apicBody(0, kJpeg))).mid(4), std::nullopt},
        {"frame beyond the tag", tagOf(4, wrapFrame("APIC", apicBody(0, kJpeg))).chopped(2), std::nullopt},
        {"no description terminator", tagOf(4, wrapFrame("APIC", char(0) + QByteArray("image/png") + '\0' + '\x03' + "x")), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractAPICPictureDataFromID3TagPrefix(c.tag), c.expected) << c.name;
}

// Frames whose flags change their bytes are decoded or passed over, never taken as they are.
TEST(Mp3Id3v24Writer, ApicFrameFlagsAreDecodedOrSkipped)
{
    const QByteArray body = apicBody(0, kJpeg);
    // qCompress puts its own four-byte length in front of the stream; mid(4) drops it.
    const QByteArray zlib = qCompress(body).mid(4); // a bare zlib stream, as ID3 stores it
    // Byte 9 is the second flags byte, the last of the frame header. Its bits depend on the
    // version: 0x40 means encrypted in 2.3 but grouped in 2.4, and compression is 0x80 in 2.3 but
    // 0x08 in 2.4.
    auto withFlags = [](QByteArray frame, int flags) {
        frame[9] = char(flags);
        return frame;
    };
    auto sizePrefix = [](qint64 n) { return bytes({int(n >> 24), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF)}); };
    // 0xFF 0xD8 unsynchronised is 0xFF 0x00 0xD8.
    QByteArray unsynced = body;
    // The explicit lengths matter: without them the replacement would stop at its NUL. The body
    // grows from 22 to 24 bytes, and wrapFrame later counts all 24.
    unsynced.replace(QByteArray("\xFF", 1), QByteArray("\xFF\x00", 2));
    // A v2.3 tag unsynchronised as a whole: the frame sizes count the bytes as they were before.
    QByteArray v23Frames = v23Frame("APIC", body);
    // Done after v23Frame has written its size, so the field still says 22 while 24 bytes are
    // stored. A reader has to undo the unsynchronisation before it walks the frames.
    v23Frames.replace(QByteArray("\xFF", 1), QByteArray("\xFF\x00", 2));
    QByteArray v23Unsynced = tagOf(3, v23Frames);
    // Byte 5 holds the tag's own flags; 0x80 marks the whole tag as unsynchronised.
    v23Unsynced[5] = char(0x80);
    const QByteArray encrypted = withFlags(v23Frame("APIC", '\x01' + body), 0x40);
    // Extra fields stand before the frame data: a plain uncompressed size in 2.3, a synchsafe data
    // length in 2.4 (flag 0x01, so 0x09 together with compression), or one group byte. A size that
    // is off by one, or missing in 2.4, makes the picture be refused.
    const struct { const char* name; QByteArray tag; std::optional<QByteArray> expected; } cases[] = {
        {"2.3 compressed", tagOf(3, withFlags(v23Frame("APIC", sizePrefix(body.size()) + zlib), 0x80)), kJpeg},
        {"2.3 compressed, wrong size", tagOf(3, withFlags(v23Frame("APIC", sizePrefix(body.size() + 1) + zlib), 0x80)), std::nullopt},
        {"2.3 encrypted, then a plain one", tagOf(3, encrypted + v23Frame("APIC", apicBody(0, kPng))), kPng},
        {"2.3 whole tag unsynchronised", v23Unsynced, kJpeg},
        {"2.4 unsynchronised frame", tagOf(4, withFlags(wrapFrame("APIC", unsynced), 0x02)), kJpeg},
        {"2.4 compressed with data length", tagOf(4, withFlags(wrapFrame("APIC", synchsafeEncode(quint32(body.size())) + zlib), 0x09)), kJpeg},
        {"2.4 compressed without data length", tagOf(4, withFlags(wrapFrame("APIC", zlib), 0x08)), std::nullopt},
        {"2.4 grouped", tagOf(4, withFlags(wrapFrame("APIC", '\x07' + body), 0x40)), kJpeg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractAPICPictureDataFromID3TagPrefix(c.tag), c.expected) << c.name;
}

TEST(Mp3Id3v24Writer, BuildsTagFromPatch)
{
    TrackMetadataPatch patch;
    patch.title = QString();            // empty, still written
    patch.trackNumber = -3;
    patch.discNumber = 2;
    patch.year = 2101;                  // out of range: no TDRC
    patch.genre = QStringLiteral(" \n");  // blank: no TCON
    patch.composer = QStringLiteral(" Bach ");
    const QByteArray tag = buildID3v24Tag(patch, kPng);
    EXPECT_EQ(tag.first(6), QByteArray("ID3\x04\x00\x00", 6));
    // The whole byte string is compared, so the frame order is fixed too and a stray TDRC or TCON
    // would show. The negative track number is written as given, and the composer is trimmed.
    const QByteArray expectedFrames = textFrame("TIT2", {}) + textFrame("TRCK", QStringLiteral("-3"))
        + textFrame("TPOS", QStringLiteral("2")) + textFrame("TCOM", QStringLiteral("Bach")) + apicFrame(kPng);
    EXPECT_EQ(tag.mid(10), expectedFrames);
    // The size in the header leaves out the header's own ten bytes.
    EXPECT_EQ(tag.mid(6, 4), synchsafeEncode(quint32(expectedFrames.size())));
    // The size 3 is the encoding byte 3, for UTF-8, plus the two bytes of the letter.
    EXPECT_EQ(textFrame("TIT2", QStringLiteral("é")), QByteArray("TIT2") + bytes({0, 0, 0, 3, 0, 0, 3, 0xC3, 0xA9}));

    // Disc and track totals come from the old tag; the number alone without one.
    OldTagCarryOver carried;
    carried.discTotal = 5;
    carried.trackTotal = 12;
    // Drops the title and composer set above, which would otherwise add frames around the two
    // expected ones.
    patch = {};
    patch.trackNumber = 4;
    patch.discNumber = 2;
    EXPECT_EQ(buildID3v24Tag(patch, std::nullopt, carried).mid(10),
              textFrame("TRCK", QStringLiteral("4/12")) + textFrame("TPOS", QStringLiteral("2/5")));

    TrackMetadataPatch badText;
    badText.title = QString(QChar(0xD800)); // a lone surrogate has no UTF-8 form
    try {
        buildID3v24Tag(badText, std::nullopt);
        FAIL() << "expected couldNotEncodeUTF8";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::couldNotEncodeUTF8);
        EXPECT_EQ(failure.description(), QStringLiteral("Could not encode text for ID3 frame."));
    }
}

// A 2.3 tag from an older tagger stays 2.3: the patched frames change (the year as TYER, its old
// day and month gone with it), every other frame stays as it was, the cover stays, the ID3v1 tag
// takes the same change, and the audio is untouched.
TEST(Mp3Id3v24Writer, RoundTripKeepsEveryUnpatchedFrameOfA23Tag)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-cover.mp3"));
    ASSERT_TRUE(file.ok());
    // The hash covers the decoded sound, so a tag of another size does not change it. It has to be
    // taken before the write.
    const QString audioBefore = test::decodedAudioMd5(file.path());
    const QJsonObject before = test::mutagenId3(file.path()).value(QStringLiteral("frames")).toObject();
    TrackMetadataPatch patch;
    // The check mark has no Latin-1 form: the frame must keep it, while ID3v1 below gets a
    // question mark.
    patch.title = QStringLiteral("New Title ✓");
    patch.discNumber = 2;
    patch.year = 2010;
    patch.genre = QStringLiteral("  Blues ");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file.path(), mode));
    writeTagsReplacingFile(file.path(), patch);
    // The mask leaves out Qt's separate bits for the current user, which permissions() also
    // reports and mode does not name.
    EXPECT_EQ(QFile::permissions(file.path()) & QFile::Permissions(0x7077) /* owner, group, other */, mode);

    const QJsonObject id3 = test::mutagenId3(file.path());
    EXPECT_EQ(id3.value(QStringLiteral("version")).toArray(), QJsonArray({2, 3, 0}));
    // The patch gives disc 2 without a total, so the "/2" can only come from the old tag.
    const struct { const char* key; QStringList texts; } expected[] = {
        {"TIT2", {QStringLiteral("New Title ✓")}},
        {"TPOS", {QStringLiteral("2/2")}},
        {"TYER", {QStringLiteral("2010")}},
        {"TCON", {QStringLiteral("Blues")}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(test::texts(id3, QString::fromUtf8(e.key)), e.texts) << e.key;
    QJsonObject frames = id3.value(QStringLiteral("frames")).toObject();
    // TDRC, TIPL and TDOR belong to version 2.4; one of them here would mean that the tag was
    // partly converted.
    for (const char* gone : {"TDAT", "TDRC", "TIPL", "TDOR"})
        EXPECT_FALSE(frames.contains(QString::fromUtf8(gone))) << gone;
    // With the same keys removed from both sides, equality catches a lost, an altered and an added
    // frame alike.
    QJsonObject kept = before;
    for (const char* changed : {"TIT2", "TPOS", "TYER", "TDAT", "TCON"}) {
        kept.remove(QString::fromUtf8(changed));
        frames.remove(QString::fromUtf8(changed));
    }
    EXPECT_EQ(frames, kept) << "every other frame as it was (TORY, IPLS, USLT, the cover ...)";

    const QByteArray after = file.current();
    // ID3v1 fields have fixed places: title at 3, artist at 33, album at 63, year at 93, comment
    // at 97, and at 127 the genre as an index, 0 for Blues.
    const QByteArray v1 = after.right(128);
    EXPECT_EQ(v1.mid(3, 30), QByteArray("New Title ?").leftJustified(30, '\0')) << "ID3v1 takes the new title";
    EXPECT_EQ(v1.mid(93, 4), QByteArray("2010"));
    EXPECT_EQ(int(v1.at(127)), 0) << "Blues";
    EXPECT_EQ(v1.mid(33, 60) + v1.mid(97, 30), (file.original().right(128).mid(33, 60) + file.original().right(128).mid(97, 30)))
        << "and keeps its artist, album and comment";
    EXPECT_EQ(test::decodedAudioMd5(file.path()), audioBefore);
    EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty());
}

// Old iTunes wrote 2.4 frame sizes as plain numbers, and a tagger may name its own frame in lower
// case: a write keeps every frame whole, as mutagen reads it, and ID3v1's track and year take the
// new number without its total and the date's year. Before, the frames after the first of 128 bytes
// or more (or after the lower-case one) were lost and that one cut short; ID3v1's track became 0
// and its year blank.
TEST(Mp3Id3v24Writer, PlainFrameSizesOfA24TagAreReadAsTheFileMeantThem)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-nocover.mp3"));
    ASSERT_TRUE(file.ok());
    const PayloadRange range = audioPayloadRange(file.original());
    const auto text = [](const char* value) { return '\0' + QByteArray(value); };
    const QByteArray picture = kJpeg + QByteArray(536, 'p');
    // The COMM body is 305 bytes, 0x0131, which would read as 177 if taken as synchsafe. Its low
    // byte is below 0x80, so the field is valid either way and its bytes alone do not show which
    // reading is meant.
    const QByteArray frames = v23Frame("TIT2", text("Morning")) + v23Frame("COMM", '\0' + QByteArray("eng") + '\0' + QByteArray(300, 'n'))
        + v23Frame("Tdsk", text("tagger's own")) + v23Frame("TPE1", text("Ann Voss")) + v23Frame("TRCK", text("2/10")) + v23Frame("APIC", apicBody(0, picture));
    // 126 bytes up to here. The zero at offset 125 is what makes the next byte a track number in
    // ID3v1.1.
    QByteArray v1 = QByteArray("TAG") + QByteArray("Morning").leftJustified(30, '\0') + QByteArray(93, '\0');
    v1 += bytes({2, 255}); // ID3v1.1: track 2, no genre
    {
        // The inner scope closes the file, so the bytes are on disk before the writer reads it.
        QFile out(file.path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(tagOf(4, frames) + file.original().mid(range.start, range.end - range.start) + v1);
    }
    TrackMetadataPatch patch;
    patch.title = QStringLiteral("Morning Two");
    patch.trackNumber = 3;
    TrackCanonicalTagPatch facets;
    facets.trackTotal = 10; // a number goes with its total
    facets.releaseDate = QStringLiteral("2001-07-04");
    writeTagsReplacingFile(file.path(), patch, facets);

    const QJsonObject id3 = test::mutagenId3(file.path());
    EXPECT_EQ(id3.value(QStringLiteral("version")).toArray(), QJsonArray({2, 4, 0}));
    // TPE1 stands behind both the long comment and the lower-case Tdsk, so finding it shows that
    // the walk got past them. "COMM::eng" is mutagen's key for an English comment with an empty
    // description.
    const struct { const char* key; QString text; } expected[] = {
        {"TIT2", QStringLiteral("Morning Two")}, {"COMM::eng", QString(300, u'n')},
        {"TPE1", QStringLiteral("Ann Voss")}, {"TRCK", QStringLiteral("3/10")},
    };
    for (const auto& e : expected)
        EXPECT_EQ(test::texts(id3, QString::fromUtf8(e.key)), QStringList{e.text}) << e.key;
    EXPECT_EQ(id3.value(QStringLiteral("frames")).toObject().value(QStringLiteral("APIC:d")).toObject().value(QStringLiteral("size")).toInt(),
              picture.size());
    EXPECT_EQ(int(quint8(file.current().right(128).at(126))), 3) << "ID3v1's track";
    EXPECT_EQ(file.current().right(128).mid(93, 4), QByteArray("2001")) << "ID3v1's year of the date";
}

TEST(Mp3Id3v24Writer, OutOfRangeYearAndReplacementCover)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-cover.mp3"));
    ASSERT_TRUE(file.ok());
    TrackMetadataPatch patch;
    patch.year = 1850;
    patch.embeddedCoverArtReplacementJPEG = kJpeg + QByteArray(100, 'j');
    writeTagsReplacingFile(file.path(), patch);
    const QJsonObject id3 = test::mutagenId3(file.path());
    // The refused year leaves the old year and its day and month as a pair, rather than blanking
    // either.
    EXPECT_EQ(test::texts(id3, QStringLiteral("TYER")), QStringList{QStringLiteral("2004")});
    EXPECT_EQ(test::texts(id3, QStringLiteral("TDAT")), QStringList{QStringLiteral("1705")});
    const QJsonObject frames = id3.value(QStringLiteral("frames")).toObject();
    int pictures = 0;
    // mutagen keys pictures by description, so an old cover with another description would stay
    // beside the new one. Counting by prefix finds it.
    for (auto it = frames.begin(); it != frames.end(); ++it)
        pictures += it.key().startsWith(u"APIC");
    EXPECT_EQ(pictures, 1);
    // The key has an empty description, as apicFrame writes it; 107 is the 7 bytes of kJpeg plus
    // 100.
    EXPECT_EQ(frames.value(QStringLiteral("APIC:")).toObject().value(QStringLiteral("size")).toInt(), 107);
}

TEST(Mp3Id3v24Writer, EmptyPatchAndUnreadableFile)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-cover.mp3"));
    ASSERT_TRUE(file.ok());
    writeTagsReplacingFile(file.path(), TrackMetadataPatch{});
    // Compares bytes, not tags: an empty patch must not even rewrite the tag in another form.
    EXPECT_EQ(file.current(), file.original());

    TrackMetadataPatch patch;
    patch.title = QStringLiteral("x");
    try {
        writeTagsReplacingFile(file.dir() + QStringLiteral("/missing.mp3"), patch);
        FAIL() << "expected couldNotReadFile";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::couldNotReadFile);
        EXPECT_EQ(failure.description(), QStringLiteral("Could not read MP3 file for ID3 write."));
    }
}

TEST(Mp3Id3v24Writer, FailureBeforeReplaceLeavesOriginalAndNoTemporaryFile)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-cover.mp3"), QStringLiteral("Song.MP3"));
    ASSERT_TRUE(file.ok());
    TrackMetadataPatch patch;
    patch.title = QStringLiteral("Never written");
    TagWriteEnvironment environment;
    QString seenTemporary;
    // The hook runs when the temporary file exists and the original is not yet replaced, so
    // throwing here stands for a failure at that point.
    environment.beforeReplace = [&](const QString& temporaryPath) {
        seenTemporary = temporaryPath;
        EXPECT_TRUE(QFile::exists(temporaryPath));
        throw std::runtime_error("injected");
    };
    EXPECT_THROW(writeTagsReplacingFile(file.path(), patch, environment), std::runtime_error);
    // Had the hook not run, seenTemporary would be empty and the name checks would fail too.
    EXPECT_TRUE(QFileInfo(seenTemporary).fileName().startsWith(u"kavro-mp3-id3-"));
    EXPECT_TRUE(seenTemporary.endsWith(u".mp3"));
    EXPECT_EQ(file.current(), file.original());
    EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty());
}
