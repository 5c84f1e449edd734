// The tag editor's entry on the model: which tracks the track and album menus open it on, the cover
// picked or dropped (read back with ImageMagick) and the album artwork cache after saved cover edits.
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Support/ImageIdentify.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>

using namespace kavro;

// Named: its helpers share a unity file with other suites'.
namespace metadata_editor_entry_tests {

// Builds a track in memory alone: no row and no file stand behind it. Id 5 gives "Song 5" by Band
// at /music/5.mp3. Tracks share the album Record unless another is named, which is what lets the
// cover tests treat tracks 1 and 2 as one album.
Track track(qint64 id, const QString& album = u"Record"_qs)
{
    Track t;
    t.id = id;
    t.title = u"Song %1"_qs.arg(id);
    t.artist = u"Band"_qs;
    t.album = album;
    t.path = u"/music/%1.mp3"_qs.arg(id);
    return t;
}

// Keeps the order and the repeats of the ids, as several cases are about just those.
QList<Track> tracks(std::initializer_list<qint64> ids)
{
    QList<Track> list;
    for (qint64 id : ids)
        list.append(track(id));
    return list;
}

QList<qint64> ids(const QList<Track>& list)
{
    QList<qint64> out;
    for (const Track& t : list)
        out.append(t.id);
    return out;
}

// Tests the condition first, so one that already holds returns without handling events. Otherwise
// it alternates between the event loop, which delivers results to this thread, and a sleep of 1 ms
// that leaves time to the workers. False means the time ran out.
bool spinUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The result points into the list passed in. Callers pass a temporary, so they must use the item
// within the same statement and not keep it. A missing title fails the test and yields a static
// empty item, so that the reference stays valid.
const TrackListMenuItem& menuItem(const QList<TrackListMenuItem>& items, const QString& title)
{
    const TrackListMenuItem* found = TrackListMenuItem::find(items, {title});
    EXPECT_TRUE(found) << title.toStdString();
    static const TrackListMenuItem none;
    return found ? *found : none;
}

// The track menu's "Edit Track Metadata…" of a row whose context queue is given: which list the
// editor pages through and where it opens.
TEST(MetadataEditorEntry, TrackMenuOpensOnTheQueueOrTheFirstFallbackListWithTwoTracks)
{
    // The four lists a track could be paged through, then the ids the session must hold and the
    // position it opens at. The track edited is number 5 throughout.
    struct Case {
        const char* name;
        QList<Track> queue, drill, songs, source;
        QList<qint64> expected;
        int index;
    };
    // A queue with two or more tracks wins even when it lacks the track: {1, 2} opens at 0
    // although the drill holds 5. Otherwise the drill, Songs and the library source are tried in
    // that order, and a list counts if it holds the track and another one. So the queue {9} gives
    // way to the drill {4, 5, 4}, which loses its repeat and opens at index 1 of {4, 5}.
    const Case cases[] = {
        {"queue of two or more, repeated ids dropped", tracks({1, 5, 3, 5}), tracks({5, 6}), {}, {}, {1, 5, 3}, 1},
        {"queue without the track opens on its first", tracks({1, 2}), tracks({5, 6}), {}, {}, {1, 2}, 0},
        {"single-track queue of another track: the drill", tracks({9}), tracks({4, 5, 4}), tracks({5, 7}), {}, {4, 5}, 1},
        // An album or a playlist of this one song: the song alone, not another list holding it.
        {"single-track queue of the track: the track alone", tracks({5}), tracks({4, 5, 4}), tracks({5, 7}), {}, {5}, 0},
        {"drill holding only the track is skipped", {}, tracks({5}), tracks({7, 5}), tracks({5, 8}), {7, 5}, 1},
        {"drill without the track is not a candidate", {}, tracks({1, 2}), {}, tracks({8, 5}), {8, 5}, 1},
        {"every list of one track: the track alone", tracks({5}), tracks({5}), tracks({5}), tracks({5}), {5}, 0},
        {"no lists at all", {}, {}, {}, {}, {5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so no list or session of the case before can decide this one.
        LibraryModel model(Scheduler::main());
        // An empty list means no drill at all, not a drill into an album without tracks.
        if (!c.drill.isEmpty())
            model.navigation.setDrillContext(LibraryNavigation::DrillContext{LibraryNavigation::DrillRoute::album({u"Band"_qs, u"Record"_qs}), c.drill});
        model.songsBrowse.applyPreview(c.songs);
        model.librarySourceTracks.applyPreview(c.source);
        TrackContextMenu::Inputs inputs;
        inputs.track = track(5);
        inputs.context.queueTracks = c.queue;
        QSignalSpy changed(&model, &LibraryModel::metadataEditorSessionChanged);
        // The action sets the session before it returns, so the checks below need no waiting.
        menuItem(TrackContextMenu::items(model, nullptr, inputs), u"Edit Track Metadata\u2026"_qs).action();
        ASSERT_EQ(changed.count(), 1);
        ASSERT_TRUE(model.metadataEditorSession());
        EXPECT_EQ(ids(model.metadataEditorSession()->tracks), c.expected);
        EXPECT_EQ(model.metadataEditorSession()->initialIndex, c.index);
        EXPECT_EQ(model.metadataEditorSession()->scope, MetadataEditorScope::trackList);
    }

    // Two openings of the same track are two sessions.
    LibraryModel model(Scheduler::main());
    model.presentMetadataEditor(track(5), {});
    // Copied out, because the next opening replaces the session.
    const QUuid first = model.metadataEditorSession()->id;
    model.presentMetadataEditor(track(5), {});
    EXPECT_NE(model.metadataEditorSession()->id, first);
}

// Runs a real model on the temporary library of the base class. The folder choice is recorded
// before the model starts, and the test stops here if the library core does not come up.
class MetadataEditorLibraryTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    }
    void TearDown() override
    {
        // The model goes first, while the temporary library it works on still exists.
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // The format is passed explicitly, so the name's extension does not decide what is written.
    QString writeImage(const QString& name, QSize size, const char* format = "PNG")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = QDir(root.path()).filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // Writes the bytes as they are, whether or not they are a JPEG; one caller passes plain text.
    // The file is closed on return, so another program can read it whole, and a name used again is
    // overwritten.
    QString saveJpeg(const QByteArray& bytes, const QString& name)
    {
        const QString path = QDir(root.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    std::unique_ptr<LibraryModel> model;
};

TEST_F(MetadataEditorLibraryTest, AlbumMenuOpensOnHeldTracksOrReadsTheAlbumAfterTheActionReturned)
{
    AlbumSummary album;
    album.artist = u"Band"_qs;
    album.album = u"Record"_qs;

    // Held tracks go to the editor as given, repeats and order included.
    const QList<Track> held = tracks({3, 1, 3});
    menuItem(AlbumContextMenu::items(*model, nullptr, {album, held}), u"Edit Album Metadata\u2026"_qs).action();
    ASSERT_TRUE(model->metadataEditorSession());
    // Unlike the track menu, which drops repeated ids, the album entry keeps the second 3.
    EXPECT_EQ(ids(model->metadataEditorSession()->tracks), (QList<qint64>{3, 1, 3}));
    EXPECT_EQ(model->metadataEditorSession()->scope, MetadataEditorScope::album);
    const QUuid heldSession = model->metadataEditorSession()->id;

    // An album without tracks: the message, and the session held before stays.
    menuItem(AlbumContextMenu::items(*model, nullptr, {album, {}}), u"Edit Album Metadata\u2026"_qs).action();
    // The streamed text is evaluated only if the check fails, so the empty error is not
    // dereferenced otherwise.
    EXPECT_FALSE(model->lastError()) << model->lastError()->toStdString(); // not yet: the read comes after the action
    ASSERT_TRUE(spinUntil([&] { return model->lastError().has_value(); }, 3000));
    EXPECT_EQ(*model->lastError(), u"No tracks found for this album."_qs);
    EXPECT_EQ(model->metadataEditorSession()->id, heldSession);

    // Track 2 goes in before track 1, and a third song has the same album title by another artist.
    // The result A, B therefore shows both the order by track number and the match on the artist.
    sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
           " VALUES ('/m', x'00', 'Music', 0, 1);"
           " INSERT INTO tracks (path, title, artist, album, track_number, duration_seconds, library_folder_id) VALUES "
           "('/m/b.mp3', 'B', 'Band', 'Record', 2, 60, 1), ('/m/a.mp3', 'A', 'Band', 'Record', 1, 60, 1), "
           "('/m/x.mp3', 'X', 'Other', 'Record', 1, 60, 1)"_qs);
    // The browse index as indexing leaves it.
    model->db()->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    // The rows and their browse links were written past the repository, so what it remembered
    // about their coverage no longer holds.
    model->repository()->invalidateBrowseForeignKeyCoverageCache();
    model->presentMetadataEditor(album, QList<Track>{}); // held but empty: read as when absent
    // A session is already open from the held tracks, so the wait is for another id and not for
    // any session.
    ASSERT_TRUE(spinUntil([&] { return model->metadataEditorSession()->id != heldSession; }, 3000))
        << model->lastError().value_or(QString()).toStdString();
    QStringList titles;
    for (const Track& t : model->metadataEditorSession()->tracks)
        titles.append(t.title);
    EXPECT_EQ(titles, (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(model->metadataEditorSession()->initialIndex, 0);
}

TEST(MetadataEditorEntry, WithoutALibraryTheAlbumEntryDoesNothingAndTheTrackEntryStillOpens)
{
    LibraryModel model(Scheduler::main());
    model.presentMetadataEditor(AlbumSummary{}, std::nullopt);
    // Gives a read put off until after the call its chance to run; without this the two checks
    // below would pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.metadataEditorSession());
    EXPECT_FALSE(model.lastError());
    model.presentMetadataEditor(track(9), {});
    ASSERT_TRUE(model.metadataEditorSession());
    EXPECT_EQ(ids(model.metadataEditorSession()->tracks), QList<qint64>{9});
}

// The picked file becomes a JPEG of at most 512 on its longer side at quality 85, never enlarged;
// the dialog starts at the folder holding the track's cover.
TEST_F(MetadataEditorLibraryTest, PickedAndDroppedCoversAreShrunkJpegsAtQuality85)
{
    // The scans folder is a decoy: it lies below the disc folder, while the cover lies beside the
    // track.
    QDir(root.path()).mkpath(u"music/disc/scans"_qs);
    Track near = track(1);
    near.path = root.path() + u"/music/disc/01.mp3"_qs;
    QImage(40, 40, QImage::Format_RGB32).save(root.path() + u"/music/disc/cover.jpg"_qs);
    EXPECT_EQ(model->metadataEditorArtworkPickerDirectory(near), root.path() + u"/music/disc"_qs);
    Track missing = track(2);
    missing.path = u"/nowhere/at/all/02.mp3"_qs;
    // None of these folders exist, and the answer is still the folder part of the track's path.
    EXPECT_EQ(model->metadataEditorArtworkPickerDirectory(missing), u"/nowhere/at/all"_qs);

    struct Case {
        QSize in;
        QString expected; // identify: width height quality
    };
    // 1024 by 768 is halved to bring the longer side to 512, which gives 384 for the other. 300 by
    // 200 is below the limit and 512 by 100 exactly on it, so both keep their size.
    const Case cases[] = {
        {{1024, 768}, u"512 384 85"_qs},
        {{300, 200}, u"300 200 85"_qs},
        {{512, 100}, u"512 100 85"_qs},
    };
    QString startedAt;
    for (const Case& c : cases) {
        const QString file = writeImage(u"in-%1.png"_qs.arg(c.in.width()), c.in);
        // The picker stands in for the file dialog and notes the folder it was told to start in.
        // It refers to this round's file, so it is replaced in the next round and again after the
        // loop.
        model->setMetadataEditorArtworkFilePicker([&](const QString& start) {
            startedAt = start;
            return std::optional<QString>(file);
        });
        const std::optional<QByteArray> jpeg = model->pickMetadataEditorArtworkJPEG(near);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(test::identifyImage(saveJpeg(*jpeg, u"out.jpg"_qs), u"%m %w %h %Q"_qs), u"JPEG "_qs + c.expected);
    }
    EXPECT_EQ(startedAt, root.path() + u"/music/disc"_qs);

    // Cancelled, or a file that is no picture: nothing.
    model->setMetadataEditorArtworkFilePicker([](const QString&) { return std::optional<QString>(); });
    EXPECT_FALSE(model->pickMetadataEditorArtworkJPEG(near));
    // Named like a PNG but holding text: the content has to decide, not the extension.
    const QString text = saveJpeg("not a picture", u"notes.png"_qs);
    model->setMetadataEditorArtworkFilePicker([&](const QString&) { return std::optional<QString>(text); });
    EXPECT_FALSE(model->pickMetadataEditorArtworkJPEG(near));

    // A drop: image data first; undecodable data falls back to the first local file; text alone is nothing.
    const auto dropped = [&](QMimeData& data) {
        // The picture is converted in the background, so events are handled until the future is
        // done and its result can be read without blocking.
        QFuture<std::optional<QByteArray>> future = model->metadataEditorJPEG(data);
        EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
        return future.result();
    };
    QMimeData both;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The pixels are left unset, as only the size is checked.
    QImage(800, 400, QImage::Format_RGB32).save(&buffer, "PNG");
    both.setData(u"image/png"_qs, png);
    // The two pictures differ in size, so the output tells which was used: 800 by 400 data becomes
    // 512 by 256, while the file stays at 100 by 50.
    both.setUrls({QUrl::fromLocalFile(writeImage(u"local.png"_qs, {100, 50}))});
    std::optional<QByteArray> jpeg = dropped(both);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(test::identifyImage(saveJpeg(*jpeg, u"drop.jpg"_qs), u"%w %h"_qs), u"512 256"_qs);
    both.setData(u"image/png"_qs, "garbage");
    jpeg = dropped(both);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(test::identifyImage(saveJpeg(*jpeg, u"drop.jpg"_qs), u"%w %h"_qs), u"100 50"_qs);
    QMimeData words;
    words.setText(u"cover"_qs);
    EXPECT_FALSE(dropped(words));
}

TEST_F(MetadataEditorLibraryTest, CacheEffectsFollowTheLastEditPerAlbumAndBumpTheRevisionOnce)
{
    const auto jpegOf = [](QColor colour) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    };
    const QByteArray red = jpegOf(Qt::red);
    const QByteArray blue = jpegOf(Qt::blue);
    using Edit = MetadataEditorArtworkEdit;
    ArtworkCache& cache = *model->artworkCache();
    const QString albumKey = ArtworkKey{u"Band"_qs, u"Record"_qs}.storageKey();
    // Names the colour now cached for the album. JPEG does not keep colours exactly, so the middle
    // pixel is judged by wide limits instead of being compared with pure red or blue.
    const auto cached = [&]() -> QString {
        const std::optional<QImage> image = cache.cachedArtworkImage(albumKey);
        if (!image)
            return u"none"_qs;
        const QColor c = image->pixelColor(32, 32);
        return c.red() > 200 && c.blue() < 60 ? u"red"_qs : c.blue() > 200 && c.red() < 60 ? u"blue"_qs : u"other"_qs;
    };

    struct Case {
        const char* name;
        QList<std::pair<qint64, Edit>> edits; // in track order (tracks 1 and 2 of one album)
        QString expected;
        int revisionBumps;
    };
    // The cases share one cache and build on each other: the third leaves blue behind, and the
    // last two expect to find it untouched. Changing their order changes what they must expect.
    const Case cases[] = {
        {"two replaces: the first track's image", {{1, Edit::replace(red)}, {2, Edit::replace(blue)}}, u"red"_qs, 1},
        {"replace then remove: evicted", {{1, Edit::replace(blue)}, {2, Edit::remove()}}, u"none"_qs, 1},
        {"remove then replace: stored", {{1, Edit::remove()}, {2, Edit::replace(blue)}}, u"blue"_qs, 1},
        {"all unchanged: nothing", {{1, Edit::unchanged()}, {2, Edit::unchanged()}}, u"blue"_qs, 0},
        {"edits of tracks not saved: nothing", {{7, Edit::remove()}}, u"blue"_qs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hash has no order, so which edit comes first is settled by the list of saved tracks
        // passed below, 1 before 2.
        QHash<qint64, Edit> edits;
        for (const auto& [id, edit] : c.edits)
            edits.insert(id, edit);
        const qint64 revision = model->indexing.artworkRevision();
        QFuture<void> done = model->applyMetadataEditorArtworkCacheEffects(tracks({1, 2}), edits);
        ASSERT_TRUE(spinUntil([&] { return done.isFinished(); }));
        // Measured as a difference, since the revision carries on from case to case. Two edits to
        // one album still move it by one.
        EXPECT_EQ(model->indexing.artworkRevision() - revision, c.revisionBumps);
        EXPECT_EQ(cached(), c.expected);
    }

    // A stored track: the cover goes to the album the browse surfaces group it under.
    sqlite(u"INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES "
           "(40, '/m/c.mp3', 'C', 'Guest feat. Band', 'Split', 60)"_qs);
    // The track in hand says Guest, while its row says "Guest feat. Band", so the album key made
    // from the track can differ from the one used for browsing.
    Track guest = track(40, u"Split"_qs);
    guest.artist = u"Guest"_qs;
    const QHash<qint64, ArtworkKey> identity = model->repository()->artworkBrowseAlbumIdentityByTrackId({40});
    // The expected key is asked of the repository, with the track's own artist and album as the
    // fallback when it knows no browse album for the id.
    const ArtworkKey browseAlbum = identity.value(40, ArtworkKey{guest.artist, guest.album});
    QFuture<void> done = model->applyMetadataEditorArtworkCacheEffects({guest}, {{40, Edit::replace(red)}});
    ASSERT_TRUE(spinUntil([&] { return done.isFinished(); }));
    EXPECT_TRUE(cache.cachedImageData(browseAlbum.storageKey()));
}

TEST(MetadataEditorEntry, CacheEffectsWithoutALibraryChangeNothing)
{
    LibraryModel model(Scheduler::main());
    QFuture<void> done = model.applyMetadataEditorArtworkCacheEffects(tracks({1}), {{1, MetadataEditorArtworkEdit::remove()}});
    // Without a library there is no work to wait for: the future is already finished when the call
    // returns.
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(model.indexing.artworkRevision(), 0);
}

} // namespace metadata_editor_entry_tests
