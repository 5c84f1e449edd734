/*
 * Checks ReadOnlyTagStream against two yardsticks: TagLib's own file access, and a byte pattern
 * whose value at each offset can be computed. For the first, a file is opened both ways,
 * tagLibView turns each result into text and the two texts are compared. For the second, temporary
 * files are written, and seeks and reads are compared with bytes worked out from the offset. Other
 * tests cut a file while a stream has it open, or try to write through the stream. The helpers
 * hold no state, but within a test the stream's position carries over from one read to the next.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>
#include <typeinfo>

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/aifffile.h>

#include "LibraryCore/Tags/ReadOnlyTagStream.h"
#include "TagFixtures.h"

namespace kavro {
namespace {

// Stands in for picture and tag bytes in the view, so a mismatch prints as short text rather than
// as binary data.
std::string hashOf(const TagLib::ByteVector& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

// All TagLib makes of a file: its type, every tag field, the audio properties, and the bytes of
// the tags that carry pictures.
std::string tagLibView(const TagLib::FileRef& ref)
{
    // A refused file has no File object to look into. Both ways of opening give this same word, so
    // a shared refusal compares equal and a one-sided one shows up.
    if (ref.isNull())
        return "null";
    TagLib::File* file = ref.file();
    std::ostringstream view;
    // Dereferencing makes typeid give the concrete class, so a file recognised as another format
    // fails the comparison even when its fields agree. The property text has lines such as
    // TITLE=..., which the format test searches for.
    view << typeid(*file).name() << " valid=" << file->isValid() << '\n' << file->properties().toString().to8Bit(true);
    if (const TagLib::AudioProperties* audio = file->audioProperties())
        view << "ms=" << audio->lengthInMilliseconds() << " kbps=" << audio->bitrate() << " hz=" << audio->sampleRate()
             << " channels=" << audio->channels() << '\n';
    // The rendered tag covers frames that the property map does not spell out, pictures among
    // them. MPEG, WAV and AIFF each need their own cast because the ID3v2 accessors are not on the
    // common File class.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file); mpeg && mpeg->hasID3v2Tag())
        view << "id3v2 " << hashOf(mpeg->ID3v2Tag()->render()) << '\n';
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file); wav && wav->hasID3v2Tag())
        view << "id3v2 " << hashOf(wav->ID3v2Tag()->render()) << '\n';
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file); aiff && aiff->hasID3v2Tag())
        view << "id3v2 " << hashOf(aiff->tag()->render()) << '\n';
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file); mp4 && mp4->hasMP4Tag()) {
        const TagLib::MP4::ItemMap items = mp4->tag()->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            // An item that holds no cover art gives an empty list here and adds no line.
            for (const TagLib::MP4::CoverArt& cover : it->second.toCoverArtList())
                view << it->first.to8Bit(true) << ' ' << hashOf(cover.data()) << '\n';
        }
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        for (const TagLib::FLAC::Picture* picture : flac->pictureList())
            view << "picture " << hashOf(picture->data()) << '\n';
    }
    return view.str();
}

// True only when ffmpeg started, ended within 60 seconds and returned 0. The wait has to come
// first, as the exit status and code mean nothing until the process is done. The -y option keeps
// it from stopping to ask about an existing output file.
bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// TagLib reads every format through this stream exactly as through its own FileStream: the same
// file type, fields, pictures and audio properties, and the same refusals.
TEST(ReadOnlyTagStream, EveryFormatReadsAsThroughTagLibsOwnStream)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    QList<std::pair<QString, bool>> paths; // and whether TagLib reads a title there
    for (const char* name : {"tagged.mp3", "tagged.m4a", "musicbrainz.m4a", "tagged.flac", "tagged.wav", "tagged.aiff"})
        paths.append({fixtures + u'/' + QString::fromUtf8(name), true});
    // With false, the view must contain no title. That holds for a file TagLib reads without
    // finding one as well as for a refused file, whose view is just "null".
    for (const char* name : {"ffmpeg-cover.mp3", "untagged.mp3", "tagged.caf", "notaudio.txt", "cover.jpg"})
        paths.append({fixtures + u'/' + QString::fromUtf8(name), false});

    QTemporaryDir dir;
    const QByteArray mp3 = test::readFileBytes(fixtures + QStringLiteral("/tagged.mp3"));
    // The first 1024 bytes of the MP3 still hold the title, so both cut files expect one. The
    // second loses its last 3000 bytes, which leaves the tag whole and the audio incomplete.
    const struct { const char* name; QByteArray bytes; bool titled; } cut[] = {
        {"empty.mp3", {}, false}, {"cut-in-tag.mp3", mp3.left(1024), true}, {"cut-in-audio.mp3", mp3.left(mp3.size() - 3000), true},
    };
    for (const auto& c : cut) {
        QFile file(dir.filePath(QString::fromUtf8(c.name)));
        // The file object goes out of scope at the end of each round, which flushes and closes it
        // before TagLib opens the path.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        paths.append({file.fileName(), c.titled});
    }
    // Ogg is not among the shared fixtures; an Ogg FLAC named .ogg is found by its content.
    const struct { const char* name; const char* codec; } oggs[] = {
        {"vorbis.ogg", "libvorbis"}, {"opus.opus", "libopus"}, {"speex.spx", "libspeex"}, {"flac.oga", "flac"}, {"flac-in.ogg", "flac"},
    };
    // One ffmpeg run writes them all: its start-up costs more than the encodings.
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=16000:duration=1")};
    for (const auto& ogg : oggs) {
        const QString path = dir.filePath(QString::fromUtf8(ogg.name));
        // ffmpeg applies options to the output named after them, so the whole set is repeated
        // before each path. Forcing the ogg container keeps the file extension from choosing
        // another one.
        arguments << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c:a") << QString::fromUtf8(ogg.codec)
                  << QStringLiteral("-f") << QStringLiteral("ogg") << QStringLiteral("-metadata") << QStringLiteral("title=Ogg Title")
                  << QStringLiteral("-metadata") << QStringLiteral("artist=Ogg Artist") << path;
        paths.append({path, true});
    }
    ASSERT_TRUE(ffmpeg(arguments));

    for (const auto& [path, titled] : paths) {
        const QByteArray encoded = QFile::encodeName(path);
        const TagLib::FileRef own(encoded.constData(), true, TagLib::AudioProperties::Fast);
        // The stream is declared before the FileRef that reads through it and so outlives it.
        // TagLib does not take ownership of a stream passed in this way.
        ReadOnlyTagStream stream(encoded);
        ASSERT_TRUE(stream.isOpen()) << path.toStdString();
        const TagLib::FileRef ours(&stream, true, TagLib::AudioProperties::Fast);
        const std::string expected = tagLibView(own);
        EXPECT_EQ(tagLibView(ours), expected) << path.toStdString();
        // Equal views alone would also pass if both sides had failed alike. Looking for the title
        // in the expected view proves that TagLib really read the tag where one is due.
        EXPECT_EQ(expected.find("TITLE=") != std::string::npos, titled) << path.toStdString() << ":\n" << expected;
    }
}

// Takes the length along, so zero bytes inside the data do not end the string early.
std::string text(const TagLib::ByteVector& bytes) { return std::string(bytes.data(), bytes.size()); }

// Byte i of the pattern file; 251 is prime, so no block repeats another.
char patternByte(long i) { return char(i * 7 % 251); }

QByteArray pattern(long size)
{
    QByteArray bytes(size, '\0');
    // Byte 35 is 245, and byte 36 wraps round to 1, since 252 % 251 = 1. The values depend on the
    // offset alone, so a read from the wrong place gives different bytes.
    for (long i = 0; i < size; ++i)
        bytes[qsizetype(i)] = patternByte(i);
    return bytes;
}

// Builds the pattern from offset 0 and drops the first bytes, because the values follow the
// absolute offset. A count of 0 gives an empty string.
std::string expectedBytes(long from, long count) { return pattern(from + count).mid(from).toStdString(); }

// Gives back an empty path when the file can't be opened or fully written, which callers can
// assert on. The file is closed on return, so a stream opened afterwards finds all the bytes.
// Empty content still creates the file.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

TEST(ReadOnlyTagStream, SeeksAndReadsAsAFileDoes)
{
    constexpr long kSize = 5 * ReadOnlyTagStream::kBlockSize + 1234; // more blocks than the cache keeps
    constexpr long kBlock = ReadOnlyTagStream::kBlockSize;
    QTemporaryDir dir;
    const QString path = writeFile(dir, "pattern.bin", pattern(kSize));
    ASSERT_FALSE(path.isEmpty());
    ReadOnlyTagStream stream(QFile::encodeName(path));
    ASSERT_TRUE(stream.isOpen());
    EXPECT_EQ(stream.length(), kSize);
    EXPECT_STREQ(stream.name(), QFile::encodeName(path).constData());

    using P = TagLib::IOStream::Position;
    // The rows form one sequence on one stream, so they can't be reordered freely. After the first
    // block is read again the position is 10; moving 100 on reads at 110 and ends at 114, and
    // moving back 14 reads at 100. A refused seek leaves the position alone: from 50, seeking to
    // -1 still reads bytes 50 to 52.
    const struct {
        const char* what;
        long offset;
        P from;
        unsigned long read;
        long expectedFrom; // where the bytes read start
        // Smaller than the request when the file ends first: the sixth block holds 1234 bytes, so
        // a read from its second byte gets 1233.
        long expectedCount;
        // Counts the bytes really read, not those asked for. After a seek past the end it stays at
        // that far offset, as nothing is read there.
        long tellAfter;
    } cases[] = {
        {"start", 0, P::Beginning, 10, 0, 10, 10},
        {"straddles two blocks", kBlock - 6, P::Beginning, 20, kBlock - 6, 20, kBlock + 14},
        {"a block's worth, unaligned", kBlock / 2, P::Beginning, kBlock, kBlock / 2, kBlock, kBlock / 2 + kBlock},
        {"larger than a block", 1000, P::Beginning, 150000, 1000, 150000, 151000},
        {"third block", 2 * kBlock + 1, P::Beginning, 5, 2 * kBlock + 1, 5, 2 * kBlock + 6},
        {"fourth block", 3 * kBlock + 1, P::Beginning, 5, 3 * kBlock + 1, 5, 3 * kBlock + 6},
        {"sixth block, short", 5 * kBlock + 1, P::Beginning, 5000, 5 * kBlock + 1, 1233, kSize},
        {"first block again, once evicted", 2, P::Beginning, 8, 2, 8, 10},
        {"from the current place", 100, P::Current, 4, 110, 4, 114},
        {"back from the current place", -14, P::Current, 4, 100, 4, 104},
        {"the last bytes, asked for more", -10, P::End, 100, kSize - 10, 10, kSize},
        {"at the end", 0, P::End, 10, kSize, 0, kSize},
        {"past the end", 300000, P::End, 10, 0, 0, kSize + 300000},
        {"nothing asked", 50, P::Beginning, 0, 50, 0, 50},
        {"before the start is refused", -1, P::Beginning, 3, 50, 3, 53},
        {"far back from the current place is refused", -1000, P::Current, 3, 53, 3, 56},
        {"a huge request", 0, P::Beginning, 4000000000UL, 0, kSize, kSize},
    };
    for (const auto& c : cases) {
        stream.seek(c.offset, c.from);
        EXPECT_EQ(text(stream.readBlock(c.read)), expectedBytes(c.expectedFrom, c.expectedCount)) << c.what;
        EXPECT_EQ(stream.tell(), c.tellAfter) << c.what;
    }
}

// One stream after another on a thread: the next stream takes over the blocks the last one gave
// back, and reads only its own file's bytes in them, whatever the last one held there (a longer
// file, then a shorter one, then an empty one, then the first again).
TEST(ReadOnlyTagStream, AStreamReadsItsOwnFileInTheBlocksTheLastOneGaveBack)
{
    constexpr long kBlock = ReadOnlyTagStream::kBlockSize;
    QTemporaryDir dir;
    // A solid run of one letter, so pattern bytes left over from the longer file would stand out
    // in the shorter one.
    QByteArray other(5 * kBlock, 'x');
    const QString longer = writeFile(dir, "longer.bin", pattern(4 * kBlock + 77));
    const QString shorter = writeFile(dir, "shorter.bin", other.left(kBlock / 3));
    const QString empty = writeFile(dir, "empty.bin", {});
    ASSERT_FALSE(longer.isEmpty() || shorter.isEmpty() || empty.isEmpty());
    // The stream lives only as long as one call, so its blocks are given back before the next call
    // opens another.
    const auto readAll = [](const QString& path, long from) {
        ReadOnlyTagStream stream(QFile::encodeName(path));
        std::string bytes;
        // In small reads, so every one goes through the blocks.
        stream.seek(from);
        // A short read does not end the loop; the empty one after it does. An empty file ends it
        // at once.
        for (TagLib::ByteVector piece = stream.readBlock(1000); !piece.isEmpty(); piece = stream.readBlock(1000))
            bytes += text(piece);
        return bytes;
    };
    // The second round starts with blocks used by the first, so even the first file is then read
    // into used blocks.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(readAll(longer, 0), expectedBytes(0, 4 * kBlock + 77));
        EXPECT_EQ(readAll(shorter, 0), other.left(kBlock / 3).toStdString());
        EXPECT_EQ(readAll(empty, 0), std::string());
        // Starts 5 bytes before the fourth block and runs to the end: 4 * kBlock + 77 less 3 *
        // kBlock - 5 is kBlock + 82 bytes.
        EXPECT_EQ(readAll(longer, 3 * kBlock - 5), expectedBytes(3 * kBlock - 5, kBlock + 82));
    }
}

TEST(ReadOnlyTagStream, EmptyMissingAndShortenedFiles)
{
    QTemporaryDir dir;
    {
        // An empty file counts as open, unlike the missing one below; both read as no bytes.
        ReadOnlyTagStream empty(QFile::encodeName(writeFile(dir, "empty.mp3", {})));
        ASSERT_TRUE(empty.isOpen());
        EXPECT_EQ(empty.length(), 0);
        EXPECT_TRUE(empty.readBlock(10).isEmpty());
        EXPECT_EQ(empty.tell(), 0);
    }
    {
        ReadOnlyTagStream missing(QFile::encodeName(dir.filePath(QStringLiteral("missing.mp3"))));
        EXPECT_FALSE(missing.isOpen());
        EXPECT_TRUE(missing.readBlock(10).isEmpty());
    }
    {
        // Cut short while open: reads stop where the file now ends, cached bytes stay as read.
        constexpr long kBlock = ReadOnlyTagStream::kBlockSize;
        const QString path = writeFile(dir, "shortened.bin", pattern(3 * kBlock));
        ReadOnlyTagStream stream(QFile::encodeName(path));
        EXPECT_EQ(text(stream.readBlock(10)), expectedBytes(0, 10));
        ASSERT_TRUE(QFile::resize(path, kBlock + 100));
        stream.seek(kBlock - 6);
        // The file now ends at kBlock + 100, so 106 bytes are left from kBlock - 6, although the
        // stream still reports the old length.
        EXPECT_EQ(text(stream.readBlock(1000)), expectedBytes(kBlock - 6, 106));
        // Inside the file as it was opened but beyond its present end, so the read must come back
        // empty.
        stream.seek(2 * kBlock);
        EXPECT_TRUE(stream.readBlock(10).isEmpty());
        stream.seek(10);
        EXPECT_EQ(text(stream.readBlock(2 * kBlock)), expectedBytes(10, kBlock + 90)); // past the cache
        EXPECT_EQ(stream.length(), 3 * kBlock); // the size when opened
    }
    {
        // A tagged MP3 cut to its first kilobyte (its tag, no audio) once the stream is open: the
        // tag reads, and no audio is measured where the file no longer has any.
        QString failure;
        const QString fixtures = test::tagFixturesDir(&failure);
        ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
        // Works on a copy, since the fixture is shared with other tests and this one cuts the
        // file.
        const QString path = writeFile(dir, "cut.mp3", test::readFileBytes(fixtures + QStringLiteral("/tagged.mp3")));
        ASSERT_FALSE(path.isEmpty());
        ReadOnlyTagStream stream(QFile::encodeName(path));
        // Cut after the stream has opened the file and before TagLib parses it, so TagLib works
        // with a length that the file no longer has.
        ASSERT_TRUE(QFile::resize(path, 1024));
        const TagLib::FileRef ref(&stream);
        ASSERT_FALSE(ref.isNull());
        EXPECT_EQ(ref.tag()->title(), "Song Title");
        EXPECT_EQ(ref.audioProperties()->lengthInMilliseconds(), 0);
    }
}

TEST(ReadOnlyTagStream, NeverChangesTheFile)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    QTemporaryDir dir;
    const QByteArray original = test::readFileBytes(fixtures + QStringLiteral("/tagged.mp3"));
    const QString path = writeFile(dir, "tagged.mp3", original);
    ASSERT_FALSE(path.isEmpty());
    ReadOnlyTagStream stream(QFile::encodeName(path));
    EXPECT_TRUE(stream.readOnly());
    TagLib::FileRef ref(&stream);
    ASSERT_FALSE(ref.isNull());
    // Changes the tag in memory only, which gives save() something to write.
    ref.tag()->setTitle("Changed");
    EXPECT_FALSE(ref.save());
    // These calls go straight to the stream, without passing through TagLib's save. Each would
    // change the file's bytes or its length if it took effect, and the comparison with the bytes
    // on disk would then fail.
    stream.writeBlock("xyz");
    stream.insert("xyz", 0, 3);
    stream.removeBlock(0, 100);
    stream.truncate(10);
    EXPECT_EQ(test::readFileBytes(path), original);
}

} // namespace
} // namespace kavro
