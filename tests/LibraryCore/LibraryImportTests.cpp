// The import into the managed folder: the re-encode decisions, destination paths, and whole runs over
// files made with ffmpeg and read back with ffprobe and mutagen.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "LibraryCore/Import/AudioReencodePolicy.h"
#include "LibraryCore/Import/LibraryAudioExporter.h"
#include "LibraryCore/Import/LibraryImportJournal.h"
#include "LibraryCore/Import/LibraryImporter.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Encoder = LibraryImportEncoderSettings;
using Format = Encoder::OutputFormat;
using Channels = Encoder::ChannelMode;

// The settings take the channel mode before the rate in kbps, unlike the parameters here. A rate
// of 0 means the source's own sample rate is kept.
Encoder request(Format format, int kbps = 256, int rate = 0, Channels channels = Channels::source)
{
    return {format, channels, kbps, rate};
}

// An empty value stands for something that could not be read from the source, which the policy
// must cope with as well.
SourceAudioProfile profile(bool lossless, std::optional<Format> codec, std::optional<int> kbps, std::optional<int> rate = 44100,
                           std::optional<int> channels = 2)
{
    return {lossless, codec, kbps, rate, channels};
}

TEST(AudioReencodePolicy, DecidesAsTheTableSays)
{
    // The answer where encoding again could add nothing: a lossy source asked for as ALAC, a mono
    // source asked for as stereo, or a 22.05 kHz source asked for at 44.1 kHz.
    const AudioReencodePolicy::Decision copy = AudioReencodePolicy::CopyOriginal{};
    struct Case {
        const char* name;
        Encoder requested;
        SourceAudioProfile source;
        AudioReencodePolicy::Decision expected;
    };
    // A lossy source limits the rate: MP3 at 128 becomes AAC at 128 although 256 was asked, and
    // AAC at 50 becomes MP3 at 96. In the asked codec already, AAC at 128 is copied, but at 129 it
    // lies above the 128 step and is encoded down to it. An asked rate of 200 counts as 256.
    const Case cases[] = {
        {"FLAC", request(Format::aac), profile(true, std::nullopt, 900), request(Format::aac)},
        {"ALAC to ALAC", request(Format::alac), profile(true, Format::alac, 900), copy},
        {"ALAC 96k to ALAC 44.1k", request(Format::alac, 256, 44100), profile(true, Format::alac, 2000, 96000),
         request(Format::alac, 256, 44100)},
        {"MP3 320", request(Format::aac), profile(false, Format::mp3, 320), request(Format::aac, 256)},
        {"MP3 128", request(Format::aac), profile(false, Format::mp3, 128), request(Format::aac, 128)},
        {"AAC 256", request(Format::aac), profile(false, Format::aac, 256), copy},
        {"AAC 320", request(Format::aac), profile(false, Format::aac, 320), request(Format::aac, 256)},
        {"AAC 129", request(Format::aac), profile(false, Format::aac, 129), request(Format::aac, 128)},
        {"AAC 128", request(Format::aac), profile(false, Format::aac, 128), copy},
        {"AAC 64", request(Format::aac), profile(false, Format::aac, 64), copy},
        {"lossy to ALAC", request(Format::alac), profile(false, Format::mp3, 192), copy},
        {"mono AAC, stereo asked", request(Format::aac, 128, 0, Channels::stereo), profile(false, Format::aac, 128, 44100, 1), copy},
        {"22.05k MP3, 44.1k asked", request(Format::mp3, 128, 44100), profile(false, Format::mp3, 128, 22050), copy},
        {"unreadable lossy", request(Format::mp3, 192), profile(false, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         request(Format::mp3, 192)},
        {"200 normalised", request(Format::aac, 200), profile(true, std::nullopt, 900), request(Format::aac, 256)},
        {"AAC 50 to MP3", request(Format::mp3, 256), profile(false, Format::aac, 50), request(Format::mp3, 96)},
        {"CAF holding AAC", request(Format::aac), profile(true, Format::aac, 256), copy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioReencodePolicy::decide(c.requested, c.source), c.expected) << c.name;
}

TEST(LibraryImporter, MirroredPathsStripTheRootOnceAndTakeTheEncodersExtension)
{
    // No encoder means a plain copy, which keeps the file's own extension in lower case. An
    // encoder decides the extension itself.
    const std::optional<Encoder> none;
    const std::optional<Encoder> mp3 = request(Format::mp3);
    struct Case {
        QString file;
        QString root;
        std::optional<Encoder> encoder;
        QString expected;
    };
    // A root is accepted with or without its trailing slash. A file outside it is reduced to its
    // name, so the result cannot lead out of the destination. The dot in "Album.Live" belongs to
    // the folder and is not taken for an extension.
    const Case cases[] = {
        {"/A/B/x.FLAC", "/A", none, "B/x.flac"},
        {"/A/B/x.FLAC", "/A", mp3, "B/x.mp3"},
        {"/A/B/A/x.flac", "/A", none, "B/A/x.flac"}, // only the leading prefix goes
        {"/A/noext", "/A", none, "noext.m4a"},
        {"/Elsewhere/y.mp3", "/A", none, "y.mp3"},
        {"/A/Album.Live/01.m4a", "/A/", request(Format::alac), "Album.Live/01.m4a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryImporter::relativeDestinationPath(c.file, c.root, false, c.encoder), c.expected) << c.file.toStdString();
}

TEST(LibraryImporter, PathComponentsAreCleanedAndNeverNameAParentFolder)
{
    // An empty result means that nothing usable was left of the text, and a name has to be found
    // elsewhere.
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    // Slashes, colons, backslashes and NUL become spaces, runs of spaces shrink to one, and
    // leading dots go: " AC/DC " gives "AC DC". With the leading dots gone a tag cannot yield
    // "..", a parent folder, or a hidden one. A dot inside, as in "a.b", stays.
    const Case cases[] = {
        {" AC/DC ", "AC DC"}, {"Vol: 2", "Vol 2"}, {"a\\b", "a b"}, {"..", std::nullopt}, {".", std::nullopt},
        {"   ", std::nullopt}, {"x  /  y", "x y"}, {QStringLiteral("nul") + QChar(0) + "byte", "nul byte"},
        {"...Baby One More Time", "Baby One More Time"}, {". . .", std::nullopt}, {".hidden", "hidden"}, {"a.b", "a.b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryImporter::sanitizePathComponent(c.text), c.expected) << c.text.toStdString();
}

// Audio files made by ffmpeg, tagged by its metadata options.
class ImportRun : public ::testing::Test {
protected:
    // The destination is named but not created, so a test can tell whether a run made it. Both
    // paths are canonical because results are compared with them as text.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source = QFileInfo(dir.path()).canonicalFilePath() + "/Source";
        destination = QFileInfo(dir.path()).canonicalFilePath() + "/Kavro Library/Music";
        QDir().mkpath(source);
    }

    // Returns trimmed output, or a text starting with "FAILED: " that the callers look for. A
    // program that cannot be started, one still running after 60 seconds and a non-zero exit all
    // end there.
    static QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QStringLiteral("FAILED: ") + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Encodes a generated sound into the source folder: one second of a 440 Hz tone unless another
    // ffmpeg input is given. Missing subfolders are made first, since ffmpeg does not create them.
    void make(const QString& relative, const QStringList& codec, const QStringList& metadata = {}, const QString& lavfi = {})
    {
        const QString path = source + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i",
                              lavfi.isEmpty() ? QStringLiteral("sine=frequency=440:duration=1:sample_rate=44100") : lavfi};
        for (const QString& pair : metadata)
            arguments << "-metadata" << pair;
        // ffmpeg applies options to the next file named, so metadata and codec have to stand after
        // the input and before the output path.
        arguments << codec << path;
        ASSERT_FALSE(tool("ffmpeg", arguments).startsWith("FAILED")) << relative.toStdString();
    }

    // Looks at the first audio stream alone, because an embedded cover counts as a stream of its
    // own. The output format leaves out the section name, so the bare value comes back.
    QString probe(const QString& path, const QString& entries)
    {
        return tool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", entries, "-of", "csv=p=0", path});
    }

    // Hidden files are included, so a forgotten part file or journal shows up in the comparisons.
    // The paths are relative and sorted, because the iterator promises no order; the folder must
    // be given without a trailing slash.
    QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(folder.size() + 1);
        files.sort();
        return files;
    }

    QTemporaryDir dir;
    QString source;
    QString destination;
};

TEST_F(ImportRun, CopyingOffTouchesNothingAndAnEmptyFolderReportsOnce)
{
    QList<LibraryImportProgress> reports;
    const auto record = [&](const LibraryImportProgress& p) { reports << p; };
    // Default settings do not copy. The source itself is then named as the destination root,
    // nothing is reported and no folder is made.
    const LibraryImportResult off = LibraryImporter::runImport(source, destination, LibraryImportSettings{}, record, {});
    EXPECT_EQ(off.destinationRoot, source);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(destination));

    // With copying on, an empty source still gives one report of 0 out of 0, so whoever shows the
    // progress learns that the run is over.
    const LibraryImportResult empty =
        LibraryImporter::runImport(source, destination, LibraryImportSettings::make(true, false, false, {}), record, {});
    EXPECT_EQ(empty.destinationRoot, destination);
    EXPECT_EQ(reports, (QList<LibraryImportProgress>{{0, 0, std::nullopt}}));
}

TEST_F(ImportRun, OrganisedCopiesFollowTheTagsAndASecondRunSkipsEverything)
{
    // The album artist names the first folder. Year 1999, disc 2 and track 5 give "1999 - Vol
    // 2/2-05 - Intro.mp3", with the track number padded to two digits.
    make("a.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"},
         {"album_artist= AC/DC ", "album=Vol: 2", "title=Intro", "track=5", "disc=2", "date=1999"});
    // Artist, album and title all clean down to nothing, so the unknown names stand in for the
    // folders and the file's own name, "b", for the title.
    make("b.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, {"artist=..", "album=..", "title=   ", "track=7"});
    // Disc 1 adds no disc number: the file is "05 - Song.mp3" and not "1-05 - Song.mp3".
    make("c.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, {"artist=Solo", "album=One", "title=Song", "track=5", "disc=1"});
    QList<LibraryImportProgress> reports;
    const auto settings = LibraryImportSettings::make(true, true, false, {});
    const LibraryImportResult first =
        LibraryImporter::runImport(source, destination, settings, [&](const LibraryImportProgress& p) { reports << p; }, {});
    EXPECT_EQ(first.importedCount, 3);
    EXPECT_EQ(first.failedCount, 0);
    EXPECT_EQ(filesUnder(destination), (QStringList{"AC DC/1999 - Vol 2/2-05 - Intro.mp3", "Solo/One/05 - Song.mp3",
                                                    "Unknown Artist/Unknown Album/07 - b.mp3"}));
    // A report comes before each file, with the number already done, and a last one without a name
    // when all three are through.
    const QList<LibraryImportProgress> expected{{0, 3, "a.mp3"}, {1, 3, "b.mp3"}, {2, 3, "c.mp3"}, {3, 3, std::nullopt}};
    EXPECT_EQ(reports, expected);
    // Copied unchanged: byte for byte.
    QFile original(source + "/c.mp3"), copy(destination + "/Solo/One/05 - Song.mp3");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), copy.readAll());

    // The skipped files are linked to their copies again, so a repeated run ties as many songs as
    // the first did.
    const LibraryImportResult second = LibraryImporter::runImport(source, destination, settings, {}, {});
    EXPECT_EQ(second.importedCount, 0);
    EXPECT_EQ(second.skippedCount, 3);
    EXPECT_EQ(second.lineageLinks, first.lineageLinks);
}

TEST_F(ImportRun, ReencodedCopiesAreRealAacWithTheSourcesCoverAndCopiesKeepTheirBytes)
{
    // Noise and not a tone: an encoder spends few bits on a pure sine, whose measured rate would
    // say nothing about the rate asked for.
    make("Album/noise.flac", {"-c:a", "flac"}, {"title=Noise", "artist=Aalto", "album=North", "track=4"},
         "anoisesrc=duration=3:sample_rate=44100:amplitude=0.5,aformat=channel_layouts=stereo");
    make("Album/mp3.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, {}, "anoisesrc=duration=3:sample_rate=44100:amplitude=0.5");
    // AAC at 64 kbps is below the 256 asked for and in the right codec already, so this is the one
    // file that is copied.
    make("Album/aac.m4a", {"-c:a", "aac", "-b:a", "64k"});
    ASSERT_FALSE(tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1",
                                 source + "/Album/folder.png"})
                     .startsWith("FAILED"));
    const auto settings = LibraryImportSettings::make(true, false, true, request(Format::aac, 256));
    const LibraryImportResult result = LibraryImporter::runImport(source, destination, settings, {}, {});
    EXPECT_EQ(result.importedCount, 3);
    EXPECT_EQ(filesUnder(destination), (QStringList{"Album/aac.m4a", "Album/cover.jpg", "Album/folder.png", "Album/mp3.m4a",
                                                    "Album/noise.m4a"}));
    EXPECT_EQ(probe(destination + "/Album/noise.m4a", "stream=codec_name"), "aac");
    EXPECT_EQ(probe(destination + "/Album/mp3.m4a", "stream=codec_name"), "aac");
    // The tags travel with the audio.
    EXPECT_EQ(probe(destination + "/Album/noise.m4a", "format_tags=title,artist,album,track"), "4,Aalto,North,Noise"); // ffprobe prints them in the file's order
    // The FLAC gets the full 256 kbps, while the 128 kbps MP3 holds its copy to 128. The bounds
    // are wide because an encoder hits its target only roughly. A failed probe turns into 0 and
    // misses the lower bound.
    const int flacRate = probe(destination + "/Album/noise.m4a", "stream=bit_rate").toInt();
    const int mp3Rate = probe(destination + "/Album/mp3.m4a", "stream=bit_rate").toInt();
    EXPECT_GT(flacRate, 200000);
    EXPECT_LT(flacRate, 300000);
    EXPECT_GT(mp3Rate, 100000);
    EXPECT_LT(mp3Rate, 150000);
    QFile original(source + "/Album/aac.m4a"), copy(destination + "/Album/aac.m4a");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), copy.readAll());
    // The two encoded songs must carry exactly one picture each. The copied one is left out
    // because its bytes are compared with the source.
    for (const char* name : {"/Album/noise.m4a", "/Album/mp3.m4a"}) {
        const QString pictures = tool("/usr/bin/python3", {"-c", "import mutagen,sys; f=mutagen.File(sys.argv[1]); "
                                                                "print(len(f.tags.get('covr', [])))",
                                                          destination + name});
        EXPECT_EQ(pictures, "1") << name;
    }
    for (const TrackImportLineageLink& link : result.lineageLinks) {
        const bool copied = link.destinationPath.endsWith("aac.m4a");
        EXPECT_EQ(link.encodingProfile.reencoded, !copied) << link.destinationPath.toStdString();
    }
}

// A cancel takes back what the run copied (songs, the cover beside them, the folders it made), so
// the Kavro Library never holds a copy it does not list; what was there before stays.
TEST_F(ImportRun, AKilledRunsLeftoversAreRemovedAndCancelTakesBackTheRunsCopies)
{
    // Taken in name order: four and one are copied, three skipped, and the cancel comes before two.
    for (const char* name : {"Album/four.mp3", "Album/one.mp3", "Album/three.mp3", "Album/two.mp3"})
        make(name, {"-c:a", "libmp3lame"});
    // A picture beside the songs, so the run also copies a cover that the cancel has to take back.
    ASSERT_FALSE(tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1",
                                 source + "/Album/cover.jpg"})
                     .startsWith("FAILED"));
    QDir().mkpath(destination + "/Old");
    // A killed run's part file, and the tag writer's file of a cover being embedded when it was
    // killed (not hidden: it would stay beside the songs); a user's file of a like name stays.
    for (const char* name : {"/Old/.kavro-part-dead.m4a", "/Old/kavro-metadata-4AB48B95-D720-4F6A-AF43-A31ECA8A9CB3.m4a",
                             "/kavro-metadata-0AB48B95-D720-4F6A-AF43-A31ECA8A9CB3.m4a", "/Old/kavro-metadata-notes.m4a"}) {
        QFile leftover(destination + name);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("half a file");
    }
    // Imported before: skipped by this run, and kept by its cancel.
    QDir().mkpath(destination + "/Album");
    ASSERT_TRUE(QFile::copy(source + "/Album/three.mp3", destination + "/Album/three.mp3"));
    // The cancel question is asked once before each file: the answers for checks 1 to 3 are no,
    // and the fourth, before two.mp3, stops the run. By then two songs are copied and one is
    // skipped.
    int checks = 0;
    try {
        LibraryImporter::runImport(source, destination, LibraryImportSettings::make(true, false, false, {}), {},
                                   [&] { return ++checks > 3; });
        ADD_FAILURE() << "the import was not cancelled";
    } catch (const LibraryImportCancelledError& cancelled) {
        // three.mp3 was there before the run, so it is neither removed nor counted.
        EXPECT_EQ(cancelled.removedCount(), 2);
        EXPECT_EQ(cancelled.userSentence(), "The import was cancelled; the 2 songs copied before you cancelled were removed, so "
                                            "nothing was added to the Kavro Library.");
    }
    // Leftovers go from the top folder and from "Old" although this run wrote nothing there. The
    // notes file stays because its name has no identifier after the common prefix.
    EXPECT_EQ(filesUnder(destination), (QStringList{"Album/three.mp3", "Old/kavro-metadata-notes.m4a"}));

    // Once more with organised folders and no destination to begin with: the second check stops
    // the run after a single copy.
    QDir(destination).removeRecursively();
    checks = 0;
    EXPECT_THROW(LibraryImporter::runImport(source, destination, LibraryImportSettings::make(true, true, false, {}), {},
                                            [&] { return ++checks > 1; }),
                 LibraryImportCancelledError);
    // Lists folders as well, since filesUnder would not notice an empty artist or album folder
    // left behind.
    EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A component longer than a file name may be is cut to 255 bytes of UTF-8, never inside a
// character; the organised file name with its number and extension fits too.
TEST_F(ImportRun, LongTagsAreCutToTheFileNameLimitOnACharacterBoundary)
{
    const QString note = QString::fromUtf8("\xF0\x9F\x8E\xB5"); // four bytes, two UTF-16 units
    const QString artist = QString(100, QChar(0x00E9)) + QString(80, QLatin1Char('A')); // 280 bytes
    const QString album = QString(84, QChar(0x20AC));                                    // 252 bytes, 259 with the year
    const QString title = note.repeated(80);                                   // 4-byte characters, 320 bytes
    make("long.mp3", {"-c:a", "libmp3lame"}, {"artist=" + artist, "album=" + album, "title=" + title, "track=3", "date=2001"});
    const LibraryImportResult result =
        LibraryImporter::runImport(source, destination, LibraryImportSettings::make(true, true, false, {}), {}, {});
    EXPECT_EQ(result.importedCount, 1);
    EXPECT_EQ(result.failedCount, 0);
    const QStringList files = filesUnder(destination);
    ASSERT_EQ(files.size(), 1);
    const QStringList parts = files.first().split(u'/');
    ASSERT_EQ(parts.size(), 3);
    // The first hundred characters take 200 bytes, which leaves room for 55 of the 80 letters: 255
    // exactly.
    EXPECT_EQ(parts[0], QString(100, QChar(0x00E9)) + QString(55, QLatin1Char('A')));
    // "2001 - " takes 7 bytes and leaves 248. That holds 82 three-byte characters, 246 bytes, and
    // an 83rd would need 249.
    EXPECT_EQ(parts[1], QStringLiteral("2001 - ") + QString(82, QChar(0x20AC)));
    // "03 - " and ".mp3" take 9 bytes, which leaves 246 for the title: 61 notes are 244 bytes. The
    // title is shortened and not the finished name, or the extension would be cut off.
    EXPECT_EQ(parts[2], QStringLiteral("03 - ") + note.repeated(61) + QStringLiteral(".mp3"));
    for (const QString& part : parts)
        EXPECT_LE(part.toUtf8().size(), 255) << part.toStdString();
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral(".mp3")));
    EXPECT_TRUE(parts[2].startsWith(QStringLiteral("03 - ")));
    // Two notes make 8 bytes and a third would end at 12, so a limit of 9 keeps two. At exactly 12
    // all three fit.
    EXPECT_EQ(LibraryImporter::fitToNameBytes(note.repeated(3), 9), note.repeated(2));
    EXPECT_EQ(LibraryImporter::fitToNameBytes(note.repeated(3), 12), note.repeated(3));
    // The last letter needs two bytes and just one is left, so it is dropped whole.
    EXPECT_EQ(LibraryImporter::fitToNameBytes(QStringLiteral("ab\u00E9"), 3), QStringLiteral("ab"));
}

TEST_F(ImportRun, AFailingExportLeavesNoFileAndTheRunGoesOn)
{
    make("good.mp3", {"-c:a", "libmp3lame"});
    QFile broken(source + "/broken.flac");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Bytes that are no audio, under a name that sorts before good.mp3, so the good file is
    // reached after the failure.
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    const LibraryImportResult result = LibraryImporter::runImport(
        source, destination, LibraryImportSettings::make(true, false, true, request(Format::aac)), {}, {});
    EXPECT_EQ(result.failedCount, 1);
    EXPECT_EQ(result.importedCount, 1);
    // A failed file gets no link; otherwise a song would be tied to a copy that does not exist.
    EXPECT_EQ(result.lineageLinks.size(), 1);
    EXPECT_EQ(filesUnder(destination), QStringList{"good.m4a"});
}

// A run killed after its second copy (a throw from its progress stands in for the kill): the
// journal beside the copies knows both, and a cover, and not the part of the third; taking them
// back leaves nothing; a resumed run writes on in the same journal and ties every copy.
TEST_F(ImportRun, TheJournalKnowsEveryCopyAKilledRunMadeAndAResumedRunFinishesIt)
{
    for (const char* name : {"Album/one.mp3", "Album/three.mp3", "Album/two.mp3"})
        make(name, {"-c:a", "libmp3lame"});
    ASSERT_FALSE(tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1",
                                 source + "/Album/folder.jpg"})
                     .startsWith("FAILED"));
    const LibraryImportSettings settings = LibraryImportSettings::make(true, false, false, {});
    // Handing an opening to the run makes it keep a journal. The label and the folder id are
    // written into it and read back below.
    const LibraryImportJournal::Opening opening{QStringLiteral("Source"), 7};
    // A type of its own, not derived from std::exception, so a handler for ordinary errors does
    // not take it for one file's failure.
    struct Killed {};
    // Throws from the report that comes before the file with this index: killAt(2) lets two copies
    // finish and stops before the third. Asking for a file name leaves out the closing report,
    // which has none.
    const auto killAt = [](int file) {
        return [file](const LibraryImportProgress& report) {
            if (report.completed == file && report.currentFileName)
                throw Killed{};
        };
    };
    EXPECT_THROW(LibraryImporter::runImport(source, destination, settings, killAt(2), {}, opening), Killed);

    QList<LibraryImportJournal::State> pending = LibraryImportJournal::pending(destination);
    ASSERT_EQ(pending.size(), 1);
    const LibraryImportJournal::State killed = pending.first();
    EXPECT_EQ(killed.label, u"Source"_qs);
    EXPECT_EQ(killed.sourceFolderId, 7);
    EXPECT_EQ(killed.total, 3);
    EXPECT_FALSE(killed.copyingFinished);
    EXPECT_EQ(LibraryImportJournal::presentCopies(killed),
              (QStringList{destination + "/Album/one.mp3", destination + "/Album/three.mp3"}));
    // The cover as cover.jpg with the first copy, under its own name with the second.
    EXPECT_EQ(killed.covers, (QStringList{destination + "/Album/cover.jpg", destination + "/Album/folder.jpg"}));
    EXPECT_EQ(filesUnder(destination), (QStringList{QFileInfo(killed.path).fileName(), "Album/cover.jpg", "Album/folder.jpg",
                                                    "Album/one.mp3", "Album/three.mp3"}));

    // Taking the copies back leaves no song, cover or folder of the run.
    EXPECT_EQ(LibraryImportJournal::removeCopies(killed).size(), 2);
    // Taking the copies back does not delete the journal; that is a separate step. It comes last
    // because until then the journal is the record of what has to be removed.
    LibraryImportJournal::remove(killed.path);
    EXPECT_EQ(filesUnder(destination), QStringList());

    // Killed again, then resumed: one journal all along, and the finished run's result ties all three.
    EXPECT_THROW(LibraryImporter::runImport(source, destination, settings, killAt(1), {}, opening), Killed);
    // The killed run had copied one song, so this run skips that one and copies the other two.
    const LibraryImportResult resumed = LibraryImporter::runImport(source, destination, settings, {}, {}, opening);
    EXPECT_EQ(resumed.importedCount, 2);
    EXPECT_EQ(resumed.skippedCount, 1);
    pending = LibraryImportJournal::pending(destination);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().path, resumed.journalPath);
    // A finished copy is still pending: the run marks the journal as complete but leaves it in
    // place, and removing it is up to the caller.
    EXPECT_TRUE(pending.first().copyingFinished);
    // Built from the journal alone, the result also covers the song copied by the killed run,
    // which the second run merely skipped.
    const LibraryImportResult finished = LibraryImportJournal::resultOf(pending.first());
    QSet<QString> tied;
    for (const TrackImportLineageLink& link : finished.lineageLinks)
        tied.insert(link.destinationPath);
    EXPECT_EQ(tied, (QSet<QString>{destination + "/Album/one.mp3", destination + "/Album/three.mp3", destination + "/Album/two.mp3"}));

    // A cancelled run takes back its journal with its copies.
    int checks = 0;
    QDir(destination).removeRecursively();
    // Stops at the third check, after two copies. The listing below includes hidden files, so a
    // journal left behind would appear there.
    EXPECT_THROW(LibraryImporter::runImport(source, destination, settings, {}, [&] { return ++checks > 2; }, opening),
                 LibraryImportCancelledError);
    EXPECT_EQ(filesUnder(destination), QStringList());
}

// Where the journal cannot be written no copy is tried: the run counts every file failed and says why.
TEST_F(ImportRun, AReadOnlyKavroLibraryFailsEveryFileWithItsReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    make("one.mp3", {"-c:a", "libmp3lame"});
    make("two.mp3", {"-c:a", "libmp3lame"});
    QDir().mkpath(destination);
    // Leaves the folder readable and searchable but not writable, so the run can look inside and
    // fails when it wants to write.
    QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const LibraryImportResult result = LibraryImporter::runImport(source, destination, LibraryImportSettings::make(true, false, false, {}),
                                                                  {}, {}, LibraryImportJournal::Opening{u"Source"_qs, {}});
    // Given back before the checks, so the temporary folder can be deleted even if one of them
    // fails.
    QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result.importedCount, 0);
    // Both files count as failed, although the cause is the folder and not the files, so the
    // totals still add up to the number of sources.
    EXPECT_EQ(result.failedCount, 2);
    EXPECT_EQ(result.failureReason, u"Kavro can\u2019t write into \u201C%1\u201D: it is read-only."_qs.arg(destination));
    EXPECT_EQ(filesUnder(destination), QStringList());
}

TEST(LibraryAudioExporter, ResolvesChannelsAndRates)
{
    using LibraryAudioExporter::resolveAudioFormat;
    using R = LibraryAudioExporter::ResolvedAudioFormat;
    EXPECT_EQ(resolveAudioFormat(1, 48000, request(Format::aac)), (R{1, 48000}));
    // A source that reports no channels is treated as mono, because an encoder cannot be opened
    // with zero channels.
    EXPECT_EQ(resolveAudioFormat(0, 48000, request(Format::aac)), (R{1, 48000}));
    EXPECT_EQ(resolveAudioFormat(6, 48000, request(Format::aac)), (R{6, 48000}));
    EXPECT_EQ(resolveAudioFormat(2, 96000, request(Format::aac, 256, 44100)), (R{2, 44100}));
    // Stereo is asked for, so six channels come down to two, while the rate of 0 keeps the
    // source's 44,100.
    EXPECT_EQ(resolveAudioFormat(6, 44100, request(Format::mp3, 256, 0, Channels::stereo)), (R{2, 44100}));
    EXPECT_EQ(QString::fromLatin1(LibraryAudioExporter::muxerName(Format::mp3)), "mp3");
    // ipod is ffmpeg's name for the muxer that writes .m4a files.
    EXPECT_EQ(QString::fromLatin1(LibraryAudioExporter::muxerName(Format::alac)), "ipod");
}

} // namespace
} // namespace kavro
