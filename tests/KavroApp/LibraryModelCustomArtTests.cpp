/*
 * Checks the path a custom picture takes for an artist or a genre: from a file path, a drop or the
 * picker, through LibraryModel, to one JPEG on disk. The usual test writes a source under the
 * temporary root, starts an import, waits for it with finish(), then reads the result back with
 * tools independent of the code under test. Two kinds of state on the model tell the outcome: a
 * revision counter for artists and one for genres, which a success moves on by one, and lastError,
 * which the failures tested through the model set. The last test covers the stored genre theme
 * setting instead and needs no library.
 */
#include "KavroApp/Model/CustomArtImageEncoding.h"
#include "KavroApp/Model/GenreArtTheme.h"
#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Artwork/ArtistCustomArtStore.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Support/ImageIdentify.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>

using namespace kavro;

namespace {

// The default format prints width, height and JPEG quality, so "512 256 85" reads as 512 x 256 at
// quality 85. Tests compare the whole string, which checks all three at once.
QString identify(const QString& path, const char* format = "%w %h %Q")
{
    return test::identifyImage(path, QString::fromLatin1(format));
}

// Debian's Pillow, apart from Qt and ImageMagick: "<format> <width> <height>".
QString pillowDescribe(const QString& path)
{
    QProcess process;
    // The path goes in as an argument of its own, so it needs no quoting inside the script.
    // Image.open reads little more than the header; im.load() forces the pixels to be decoded, so
    // a truncated file fails here.
    process.start(u"/usr/bin/python3"_qs,
                  {u"-c"_qs, u"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                             "print(im.format, im.size[0], im.size[1])"_qs,
                   path});
    // EXPECT and not ASSERT: the fatal form returns without a value and only compiles in a
    // function returning void.
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Left half red, right half blue.
QImage twoToneImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// A camera-style JPEG: the pixels stored sideways and an EXIF orientation of 6 (turn 90° clockwise
// to show). Upright it is tall, red on top, blue below.
QByteArray sidewaysJpegWithOrientationTag()
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Stored as 80 x 40 with red on the left. A clockwise quarter turn brings the left edge to the
    // top, which gives 40 x 80 with red above blue.
    twoToneImage(80, 40).save(&buffer, "JPEG", 95);
    // APP1 "Exif": big-endian TIFF header, one IFD with Orientation (0x0112, SHORT, 1) = 6.
    const QByteArray exif = QByteArray::fromHex("FFE10022" "457869660000" "4D4D002A00000008"
                                                "0001" "011200030000000100060000" "00000000");
    // A JPEG opens with a two-byte start marker and its segments follow, so the tag goes in right
    // after those two bytes. The segment states its own length, which has to change along with its
    // contents.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// JPEG is lossy, so colours are compared with a tolerance of less than 40 per channel. Pure red
// and pure blue differ by 255 in two channels and cannot be confused.
bool sameColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

TEST(CustomArtImageEncoding, ShrinksOnlyAndEncodesJpegAtTheQualityAsked)
{
    struct Case {
        QSize in;
        QSize out;
    };
    // The longer side is brought down to 512 and the other follows by the same factor: 1024 x 512
    // halves to 512 x 256. For 4000 x 3 the height works out at 3 * 512 / 4000 = 0.384, which
    // would round to no rows at all, hence the minimum of one.
    const Case cases[] = {
        {{1024, 512}, {512, 256}},
        {{512, 1024}, {256, 512}},
        {{300, 200}, {300, 200}}, // never enlarged
        {{512, 512}, {512, 512}},
        {{4000, 3}, {512, 1}},    // a sliver keeps at least one row
    };
    for (const Case& c : cases) {
        const QImage source = twoToneImage(c.in.width(), c.in.height());
        const std::optional<QByteArray> jpeg = ArtistCustomArtStore::jpegData(source, 512, 0.85);
        ASSERT_TRUE(jpeg.has_value()) << c.in.width();
        QBuffer buffer;
        buffer.setData(*jpeg);
        // The reader gets bytes without a file name, so the format it reports comes from the
        // content alone.
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), c.out) << c.in.width() << "x" << c.in.height();
        // One that already fits is handed to the encoder as it is, not redrawn.
        if (c.in == c.out) {
            // Copies of a QImage share one cache key until the pixels are changed or redrawn, so
            // equal keys show that the very same pixel data came back.
            EXPECT_EQ(CustomArtImageEncoding::resized(source, 512).cacheKey(), source.cacheKey());
        }
    }
    // An image with no pixels gives no data at all, whether it was default-constructed or has one
    // side of zero.
    EXPECT_FALSE(ArtistCustomArtStore::jpegData(QImage(), 512, 0.85).has_value());
    EXPECT_FALSE(GenreCustomArtStore::jpegData(QImage(0, 10, QImage::Format_RGB32), 512, 0.85).has_value());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own model, both
// revisions at 0 and no error.
class LibraryModelCustomArtTest : public test::TemporaryLibraryTest {
protected:
    QString artistFolder() const { return supportFolder() + u"/ArtistCustomArt"_qs; }
    QString genreFolder() const { return supportFolder() + u"/GenreCustomArt"_qs; }
    // Gives an empty list when the folder does not exist, so "no files" also covers a folder that
    // was never made. Hidden files are left out; allEntries() below includes them.
    QStringList files(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    // The bytes are written as given, whatever the extension says, which lets a test store plain
    // words as a .png. The file closes on return, so its content is on disk before the path is
    // used.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString writePng(const QString& name, QSize size)
    {
        const QString path = root.filePath(name);
        EXPECT_TRUE(twoToneImage(size.width(), size.height()).save(path, "PNG"));
        return path;
    }
    // Keeps the event loop turning while it polls, so work posted to this thread can still run. It
    // returns false after ten seconds, which is why callers wrap it in ASSERT_TRUE.
    static bool finish(const QFuture<void>& import)
    {
        return QTest::qWaitFor([&] { return import.isFinished(); }, 10000);
    }
    // A plain file where the folder belongs: the folder cannot be made.
    void blockFolder(const QString& folder)
    {
        // The parent has to exist before the plain file can be created in it, and any real folder
        // has to go first to free the name. Pictures already stored there are lost.
        QDir().mkpath(supportFolder());
        QDir(folder).removeRecursively();
        QFile squatter(folder);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    }

    LibraryModel model;
};

TEST_F(LibraryModelCustomArtTest, DroppedImageOrLocalFileIsStoredShrunkAsJpeg)
{
    const QString png = writePng(u"wide.png"_qs, {1024, 512});
    const QString stored = artistFolder() + u"/artist-42.jpg"_qs;

    QMimeData image;
    image.setImageData(QImage(png));
    ASSERT_TRUE(LibraryModel::canImportCustomArtDrop(image));
    ASSERT_TRUE(finish(model.importArtistCustomArt(image, u"Band"_qs, 42)));
    EXPECT_EQ(identify(stored), u"512 256 85"_qs);
    EXPECT_EQ(model.artistCustomArtRevision(), 1);

    // A file drop: the remote link is passed over for the first local file.
    QFile::remove(stored);
    QMimeData fileDrop;
    // The stored file was removed just before, so finding it again proves that this import wrote
    // it. The last URL names nothing; choosing it would leave no picture.
    fileDrop.setUrls({QUrl(u"https://example.com/a.png"_qs), QUrl::fromLocalFile(png), QUrl::fromLocalFile(u"/nope.png"_qs)});
    ASSERT_TRUE(finish(model.importArtistCustomArt(fileDrop, u"Band"_qs, 42)));
    EXPECT_EQ(identify(stored), u"512 256 85"_qs);

    // Image data that does not decode falls through to the file.
    QFile::remove(stored);
    QMimeData both;
    // A null image still adds an image entry to the mime data, so having that entry does not mean
    // there is a picture.
    both.setImageData(QImage());
    both.setUrls({QUrl::fromLocalFile(png)});
    ASSERT_TRUE(finish(model.importArtistCustomArt(both, u"Band"_qs, 42)));
    EXPECT_EQ(identify(stored), u"512 256 85"_qs);
    // Three imports, three steps, even though each wrote the same picture to the same name.
    EXPECT_EQ(model.artistCustomArtRevision(), 3);
    EXPECT_EQ(files(artistFolder()), QStringList{u"artist-42.jpg"_qs});
    EXPECT_FALSE(model.lastError().has_value());
}

TEST_F(LibraryModelCustomArtTest, DropsWithoutAPictureDoNothing)
{
    QMimeData text;
    text.setText(u"Band"_qs);
    QMimeData remote;
    remote.setUrls({QUrl(u"https://example.com/band.jpg"_qs)});
    for (const QMimeData* drop : {&text, &remote}) {
        EXPECT_FALSE(LibraryModel::canImportCustomArtDrop(*drop));
        const QFuture<void> import = model.importArtistCustomArt(*drop, u"Band"_qs, 42);
        // Looked at without finish(): a drop that offers nothing usable has to come back already
        // finished.
        EXPECT_TRUE(import.isFinished());
    }
    EXPECT_TRUE(model.importGenreCustomArt(text, u"Rock"_qs).isFinished());
    EXPECT_EQ(model.artistCustomArtRevision(), 0);
    EXPECT_EQ(model.genreCustomArtRevision(), 0);
    // A web link dropped on an artist is ignored without a word. The same link dropped on a genre
    // sets an error, as a later test shows.
    EXPECT_FALSE(model.lastError().has_value());
    EXPECT_TRUE(files(artistFolder()).isEmpty());
}

TEST_F(LibraryModelCustomArtTest, ACameraPictureIsStoredUpright)
{
    const QString photo = writeFile(u"photo.jpg"_qs, sidewaysJpegWithOrientationTag());
    ASSERT_EQ(identify(photo, "%w %h %[orientation]"), u"80 40 RightTop"_qs); // the fixture is what it claims
    ASSERT_TRUE(finish(model.importArtistCustomArt(photo, u"Band"_qs, std::nullopt)));

    // Without an id the file is named after the artist's name, so the path is asked of the store.
    const QString stored = ArtistCustomArtStore::filePath(u"Band"_qs, std::nullopt);
    // Turned into its pixels: tall, and nothing left that would turn it again.
    EXPECT_EQ(identify(stored, "%w %h %[orientation]"), u"40 80 Undefined"_qs);
    const QImage upright(stored);
    // The points lie in the middle of each half, well away from the border at y = 40 where JPEG
    // blurs the two colours. A turn the wrong way would swap them.
    EXPECT_TRUE(sameColour(upright.pixelColor(20, 10), Qt::red));
    EXPECT_TRUE(sameColour(upright.pixelColor(20, 70), Qt::blue));
}

TEST_F(LibraryModelCustomArtTest, FailuresReachLastErrorAndLeaveTheRevision)
{
    // Not a picture.
    const QString text = writeFile(u"notes.png"_qs, "just words");
    ASSERT_TRUE(finish(model.importArtistCustomArt(text, u"Band"_qs, 42)));
    EXPECT_EQ(model.lastError(), u"Could not read that image."_qs);
    ASSERT_TRUE(finish(model.importGenreCustomArt(u"/no/such/file.png"_qs, u"Rock"_qs)));
    EXPECT_EQ(model.lastError(), u"Could not read that image."_qs);
    // A dropped local file that is not a picture says so too.
    model.setLastError(std::nullopt);
    // The error was cleared just above because the expected sentence is the same as before; a
    // leftover one would pass the check.
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(text)});
    ASSERT_TRUE(finish(model.importArtistCustomArt(drop, u"Band"_qs, 42)));
    EXPECT_EQ(model.lastError(), u"Could not read that image."_qs);

    // The folder cannot be made: the storage sentence, for the import and for removal.
    blockFolder(artistFolder());
    const QString png = writePng(u"small.png"_qs, {30, 20});
    model.setLastError(std::nullopt);
    ASSERT_TRUE(finish(model.importArtistCustomArt(png, u"Band"_qs, 42)));
    ASSERT_TRUE(model.lastError().has_value());
    EXPECT_TRUE(model.lastError()->contains(u"couldn’t be created"_qs)) << model.lastError()->toStdString();
    model.setLastError(std::nullopt);
    model.clearCustomArtistArt(u"Band"_qs, 42);
    // There is no picture to remove here, yet the blocked folder still makes the removal fail.
    // With a usable folder, removing nothing succeeds and moves the revision on.
    EXPECT_TRUE(model.lastError().has_value());
    EXPECT_EQ(model.artistCustomArtRevision(), 0);
    EXPECT_EQ(model.genreCustomArtRevision(), 0);
}

TEST_F(LibraryModelCustomArtTest, RemovalWithAnIdTakesBothFilesAndBumpsTheRevision)
{
    const QString png = writePng(u"small.png"_qs, {30, 20});
    ASSERT_TRUE(finish(model.importArtistCustomArt(png, u"Band"_qs, std::nullopt)));
    // An older name-only picture is what an artist with an id shows until it has its own.
    EXPECT_TRUE(model.hasCustomArtistArt(u"Band"_qs, 42));
    EXPECT_FALSE(model.hasCustomArtistArt(u"Other"_qs, std::nullopt));
    // The order matters: saving under the id deletes the file stored under the name, so the name's
    // picture has to be saved second for both to exist.
    ArtistCustomArtStore::save("id picture", u"Band"_qs, 42); // drops the name's file
    ArtistCustomArtStore::save("name picture", u"Band"_qs, std::nullopt);
    ASSERT_EQ(files(artistFolder()).size(), 2);

    model.clearCustomArtistArt(u"Band"_qs, 42);
    EXPECT_TRUE(files(artistFolder()).isEmpty());
    // One for the import and one for the removal. The two direct saves went past the model and are
    // not counted.
    EXPECT_EQ(model.artistCustomArtRevision(), 2);
    EXPECT_FALSE(model.hasCustomArtistArt(u"Band"_qs, 42));
    // Nothing to remove still counts as done.
    model.clearCustomArtistArt(u"Band"_qs, 42);
    EXPECT_EQ(model.artistCustomArtRevision(), 3);
    EXPECT_FALSE(model.lastError().has_value());
}

TEST_F(LibraryModelCustomArtTest, GenrePicturesFromAFileOrADropAndTheirRemoval)
{
    const QString png = writePng(u"tall.png"_qs, {300, 900});
    // "genre-" and the stable hash of the name, worked out apart from the code under test.
    const QString stored = genreFolder() + u"/genre-14602384319263859252.jpg"_qs;
    ASSERT_TRUE(finish(model.importGenreCustomArt(png, u"Rock"_qs)));
    // 900 rows shrink to 512, and 300 * 512 / 900 = 170.67 rounds to 171.
    EXPECT_EQ(identify(stored), u"171 512 85"_qs);
    EXPECT_TRUE(GenreCustomArtStore::exists(u"Rock"_qs));
    QMimeData drop;
    // The pixels are left unset, since only the size of the stored picture is checked.
    drop.setImageData(QImage(200, 100, QImage::Format_RGB32));
    ASSERT_TRUE(finish(model.importGenreCustomArt(drop, u"Rock"_qs)));
    EXPECT_EQ(identify(stored), u"200 100 85"_qs);
    EXPECT_EQ(model.genreCustomArtRevision(), 2);

    model.clearCustomGenreArt(u"Rock"_qs);
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_EQ(model.genreCustomArtRevision(), 3);

    blockFolder(genreFolder());
    model.clearCustomGenreArt(u"Rock"_qs);
    EXPECT_TRUE(model.lastError().has_value());
    // The failed removal adds nothing: two imports and one successful removal make 3.
    EXPECT_EQ(model.genreCustomArtRevision(), 3);
}

TEST_F(LibraryModelCustomArtTest, PickingImportsTheChosenFileAndCancellingDoesNothing)
{
    const QString png = writePng(u"small.png"_qs, {30, 20});
    std::optional<QString> choice;
    int asked = 0;
    // The picker holds references to both locals, so setting choice later changes its answer
    // without installing it again. An empty choice stands for a cancelled dialog.
    model.setImageFilePicker([&] {
        ++asked;
        return choice;
    });
    model.pickArtistCustomArt(u"Band"_qs, 7);
    model.pickGenreCustomArt(u"Rock"_qs);
    EXPECT_EQ(asked, 2); // cancelled: nothing was started
    EXPECT_EQ(model.artistCustomArtRevision(), 0);
    EXPECT_EQ(model.genreCustomArtRevision(), 0);

    choice = png;
    model.pickArtistCustomArt(u"Band"_qs, 7);
    model.pickGenreCustomArt(u"Rock"_qs);
    // No future is kept from the two picks, so the wait is on both revisions instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.artistCustomArtRevision() == 1 && model.genreCustomArtRevision() == 1; }, 10000));
    EXPECT_EQ(identify(artistFolder() + u"/artist-7.jpg"_qs), u"30 20 85"_qs);
    EXPECT_TRUE(GenreCustomArtStore::exists(u"Rock"_qs));
}

// Every file in the folder, hidden ones too (a half-written temporary would be one).
QStringList allEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST_F(LibraryModelCustomArtTest, GenrePicturesAreNamedByTheExactNameAndShrunk)
{
    // The stable hashes of "Rock" and "rock", worked out apart from the code under test.
    const QString rock = genreFolder() + u"/genre-14602384319263859252.jpg"_qs;
    const QString lowerRock = genreFolder() + u"/genre-11780878001689302868.jpg"_qs;
    const QString wide = writePng(u"wide.png"_qs, {1024, 512});
    const QString small = writePng(u"small.png"_qs, {200, 100});

    ASSERT_TRUE(finish(model.importGenreCustomArt(wide, u"Rock"_qs)));
    // Picture data another app offers, undecoded: read by our own reader.
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::ReadOnly));
    QMimeData rawPng;
    rawPng.setData(u"image/png"_qs, smallFile.readAll());
    ASSERT_TRUE(finish(model.importGenreCustomArt(rawPng, u"rock"_qs)));

    EXPECT_EQ(identify(rock), u"512 256 85"_qs);
    EXPECT_EQ(identify(lowerRock), u"200 100 85"_qs);
    EXPECT_EQ(pillowDescribe(rock), u"JPEG 512 256"_qs);
    EXPECT_EQ(pillowDescribe(lowerRock), u"JPEG 200 100"_qs);
    // Sorted by name, "genre-117..." comes before "genre-146...", so the lower-case spelling is
    // listed first. The exact list also rules out a leftover temporary.
    EXPECT_EQ(allEntries(genreFolder()), (QStringList{QFileInfo(lowerRock).fileName(), QFileInfo(rock).fileName()}));
    EXPECT_EQ(model.genreCustomArtRevision(), 2);

    // Removing one spelling leaves the other's picture.
    model.clearCustomGenreArt(u"rock"_qs);
    EXPECT_EQ(model.genreCustomArtRevision(), 3);
    EXPECT_FALSE(GenreCustomArtStore::exists(u"rock"_qs));
    EXPECT_TRUE(GenreCustomArtStore::exists(u"Rock"_qs));
    EXPECT_FALSE(model.lastError().has_value());
}

TEST_F(LibraryModelCustomArtTest, GenreDropsThatCannotBecomeAPictureSayWhyAndLeaveNoFile)
{
    // Begins the way a JPEG does, so it has to fail in decoding and not merely for lack of a known
    // signature.
    const QString garbage = writeFile(u"broken.jpg"_qs, "\xFF\xD8\xFF not really a jpeg");
    // A PNG header claiming 60000 x 60000: more than the reader may allocate.
    QByteArray huge = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452" "0000EA600000EA60" "0806000000");
    huge += QByteArray(16, '\0');
    QMimeData hugeDrop;
    // The drop itself is only 45 bytes, but at four bytes a pixel the size it claims would need
    // 14.4 billion bytes.
    hugeDrop.setData(u"image/png"_qs, huge);
    QMimeData brokenFileDrop;
    brokenFileDrop.setUrls({QUrl::fromLocalFile(garbage)});
    QMimeData remote;
    remote.setUrls({QUrl(u"https://example.com/rock.jpg"_qs)});

    const QString remoteSentence = u"That picture is on the web. Save it to this computer first, then drop the file."_qs;
    // The import is held as a function so that it starts inside the loop, after the error is
    // cleared, and not while the table is being built.
    struct Case {
        const char* what;
        std::function<QFuture<void>()> import;
        QString error;
    };
    const Case cases[] = {
        {"undecodable file", [&] { return model.importGenreCustomArt(garbage, u"Rock"_qs); }, u"Could not read that image."_qs},
        {"undecodable dropped file", [&] { return model.importGenreCustomArt(brokenFileDrop, u"Rock"_qs); },
         u"Could not read that image."_qs},
        {"oversized picture data", [&] { return model.importGenreCustomArt(hugeDrop, u"Rock"_qs); },
         u"Could not read that image."_qs},
        {"remote link", [&] { return model.importGenreCustomArt(remote, u"Rock"_qs); }, remoteSentence},
    };
    for (const Case& c : cases) {
        // Three of the cases expect the same sentence, so each has to start without an error to
        // prove that it set its own.
        model.setLastError(std::nullopt);
        ASSERT_TRUE(finish(c.import())) << c.what;
        EXPECT_EQ(model.lastError(), c.error) << c.what;
        EXPECT_TRUE(allEntries(genreFolder()).isEmpty()) << c.what;
    }
    EXPECT_EQ(model.genreCustomArtRevision(), 0);

    // A stored picture survives a failed replacement whole.
    const QString png = writePng(u"small.png"_qs, {30, 20});
    ASSERT_TRUE(finish(model.importGenreCustomArt(png, u"Rock"_qs)));
    const std::optional<QByteArray> before = GenreCustomArtStore::loadData(u"Rock"_qs);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(finish(model.importGenreCustomArt(garbage, u"Rock"_qs)));
    // The stored bytes are compared whole, so even writing the same picture again with a different
    // encoding would show.
    EXPECT_EQ(GenreCustomArtStore::loadData(u"Rock"_qs), before);
    EXPECT_EQ(allEntries(genreFolder()).size(), 1);

    // A link beside a local file is passed over without a word.
    model.setLastError(std::nullopt);
    QMimeData mixed;
    mixed.setUrls({QUrl(u"https://example.com/rock.jpg"_qs), QUrl::fromLocalFile(png)});
    ASSERT_TRUE(finish(model.importGenreCustomArt(mixed, u"Metal"_qs)));
    EXPECT_TRUE(GenreCustomArtStore::exists(u"Metal"_qs));
    EXPECT_FALSE(model.lastError().has_value());
    // Only the two imports that stored a picture count, one for "Rock" and one for "Metal"; the
    // failed replacement between them does not.
    EXPECT_EQ(model.genreCustomArtRevision(), 2);
}

TEST(GenreArtThemeSetting, ReadsOnlyExactRawValuesAndReportsChanges)
{
    for (const GenreArtTheme theme : GenreArtThemeSetting::allCases)
        EXPECT_EQ(GenreArtThemeSetting::fromRawValue(GenreArtThemeSetting::rawValue(theme)), theme);
    EXPECT_EQ(GenreArtThemeSetting::title(GenreArtTheme::icons), u"Icons"_qs);
    EXPECT_EQ(GenreArtThemeSetting::title(GenreArtTheme::pattern), u"Pattern"_qs);

    InMemorySettingsStore store;
    const QString key = GenreArtThemeSetting::key.toString();
    EXPECT_EQ(key, u"genreArtTheme"_qs);
    EXPECT_EQ(GenreArtThemeSetting::current(store), GenreArtTheme::pattern); // nothing stored
    struct Case {
        QString stored;
        GenreArtTheme read;
    };
    // Matching is exact, with no case folding or trimming: "Icons" and " icons" are unknown values
    // and read as pattern, the same as when nothing is stored.
    const Case cases[] = {
        {u"icons"_qs, GenreArtTheme::icons},
        {u"Icons"_qs, GenreArtTheme::pattern},
        {u" icons"_qs, GenreArtTheme::pattern},
        {u"pattern"_qs, GenreArtTheme::pattern},
    };
    for (const Case& c : cases) {
        store.setString(key, c.stored);
        EXPECT_EQ(GenreArtThemeSetting::current(store), c.read) << c.stored.toStdString();
    }
    store.setInt(key, 1); // another kind of value
    EXPECT_EQ(GenreArtThemeSetting::current(store), GenreArtTheme::pattern);

    QList<GenreArtTheme> seen;
    auto context = std::make_unique<QObject>();
    // The observation lasts as long as the context object, which is held by pointer so that the
    // test can end it early.
    GenreArtThemeSetting::observe(store, context.get(), [&](GenreArtTheme theme) { seen.append(theme); });
    GenreArtThemeSetting::setCurrent(store, GenreArtTheme::icons);
    EXPECT_EQ(store.stringValue(key), u"icons"_qs);
    store.setString(u"otherKey"_qs, u"icons"_qs); // not ours
    store.remove(key);
    // Removing the key is reported as pattern, the value read when nothing is stored. No event
    // loop runs in between, so both reports have to arrive during the calls themselves.
    EXPECT_EQ(seen, (QList<GenreArtTheme>{GenreArtTheme::icons, GenreArtTheme::pattern}));
    context.reset();
    // The key was removed above, so this is a real change in the store; the count stays at 2 only
    // because the context is gone.
    GenreArtThemeSetting::setCurrent(store, GenreArtTheme::icons);
    EXPECT_EQ(seen.size(), 2);
}

} // namespace
