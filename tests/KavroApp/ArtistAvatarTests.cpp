// The round artist picture: slice geometry, the covers it picks, the placeholder's figure, the
// custom image's loads (a stale one dropped), drops, and the Home and Search tiles that hold it.
// Covers come from a temporary library whose artwork cache the test fills with split-colour JPEGs.
#include "KavroApp/Artists/ArtistAvatarPlaceholder.h"
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Home/HomeHighlightTiles.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Search/SearchResultCells.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/HeldReads.h"
#include "Support/ImageIdentify.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QProcess>
#include <QMimeData>
#include <QPainter>
#include <QPromise>
#include <QTest>

using namespace kavro;
using namespace kavro::testing;

namespace {

// The key doubles as the title, so one short string identifies the album in the expected lists.
AlbumSummary coverAlbum(const char* key)
{
    AlbumSummary summary;
    summary.albumKey = QString::fromUtf8(key);
    summary.album = summary.albumKey;
    summary.artist = QStringLiteral("A");
    return summary;
}

// Keeps the order, so comparing two lists checks which covers were picked and also their sequence.
QStringList coverKeys(const QList<AlbumSummary>& albums)
{
    QStringList result;
    for (const AlbumSummary& a : albums)
        result.append(a.albumKey);
    return result;
}

// A JPEG whose left half is one colour and right half another.
QByteArray splitCoverJpeg(const QColor& left, const QColor& right)
{
    // The colours meet at x = 32, a multiple of JPEG's 8 and 16 pixel blocks, so compression does
    // not blend them across the edge.
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 64, left);
    painter.fillRect(32, 0, 32, 64, right);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// JPEG compression and scaling shift colours a little, so each channel may be off by up to 39.
// Pure red and pure blue differ by 255 in two channels and cannot be confused. Alpha is not
// compared.
bool nearColour(const QColor& seen, const QColor& expected)
{
    return std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40
           && std::abs(seen.blue() - expected.blue()) < 40;
}

// Smaller than the avatars that show it, so it also has to be scaled up to reach the pixels the
// tests sample.
QImage solidAvatarImage(const QColor& colour)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// One slice is the rect itself, origin included; more slices start from zero. Halving 100 by 80
// gives columns of 50 and rows of 40, and three slices are a full-height left half beside two
// quarters. Counts of 0 and 6 fall back to the four quarters.
TEST(ArtistAvatarGeometry, SlicesCutTheRectIntoHalvesAndQuarters)
{
    const QRectF r(10, 20, 100, 80); // origins of 2 to 4 slices ignore r's own
    const QList<QRectF> quarters{{0, 0, 50, 40}, {50, 0, 50, 40}, {0, 40, 50, 40}, {50, 40, 50, 40}};
    const struct {
        int count;
        QList<QRectF> expected;
    } cases[] = {
        {1, {r}},
        {2, {{0, 0, 50, 80}, {50, 0, 50, 80}}},
        {3, {{0, 0, 50, 80}, {50, 0, 50, 40}, {50, 40, 50, 40}}},
        {4, quarters},
        {0, quarters},
        {6, quarters},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArtistBrowseAvatar::slices(c.count, r), c.expected) << c.count;
}

// If some covers are cached, those alone are shown, in their given order; if none is, the uncached
// ones are shown so that they get loaded. Either way the list stops at four.
TEST(ArtistAvatarGeometry, CoversPreferCachedArtworkAndShowAtMostFour)
{
    const QList<AlbumSummary> six{coverAlbum("1"), coverAlbum("2"), coverAlbum("3"), coverAlbum("4"), coverAlbum("5"), coverAlbum("6")};
    const QList<AlbumSummary> four = six.mid(0, 4);
    // The list is captured by value because the returned predicate outlives this lambda's
    // parameter; a reference would dangle.
    const auto cachedAre = [](QStringList cached) {
        return [cached](const AlbumSummary& a) { return cached.contains(a.albumKey); };
    };
    // The second row is the telling one: of albums 1 to 4 with 2 and 4 cached, two covers are
    // shown and the gaps are not filled with 1 and 3.
    const struct {
        QList<AlbumSummary> resolved;
        QStringList cached;
        QStringList expected;
    } cases[] = {
        {six, {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs}, {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}},
        {four, {u"2"_qs, u"4"_qs}, {u"2"_qs, u"4"_qs}},
        {four, {}, {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}}, // none cached: all load
        {{coverAlbum("1")}, {u"1"_qs}, {u"1"_qs}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coverKeys(ArtistBrowseAvatar::shownCovers(c.resolved, cachedAre(c.cached))), c.expected);
    }
}

// The standard layout changes text style just above 80, with 80 itself still on the smaller one,
// hence the rows for 80 and 80.5. The carousel layout has no text style and gives its figure's
// side directly.
TEST(ArtistAvatarGeometry, PlaceholderFigureFollowsSizeAndLayout)
{
    using Figure = ArtistAvatarPlaceholder::Figure;
    // Read from the theme rather than written out, so a change of the type scale does not break
    // the test.
    const double title2 = ThemeStyles::metrics(TextStyle::Title2).pixelSize;
    const double largeTitle = ThemeStyles::metrics(TextStyle::LargeTitle).pixelSize;
    const struct {
        double size;
        ArtistAvatarLayout layout;
        Figure expected;
    } cases[] = {
        {80, ArtistAvatarLayout::standard, {TextStyle::Title2, title2, 1, 0}},
        {80.5, ArtistAvatarLayout::standard, {TextStyle::LargeTitle, largeTitle, 1, 0}},
        {40, ArtistAvatarLayout::standard, {TextStyle::Title2, title2, 1, 0}},
        {100, ArtistAvatarLayout::homeCarousel, {std::nullopt, 94, 0.9, 14}},
    };
    for (const auto& c : cases) {
        const Figure f = ArtistAvatarPlaceholder::figure(c.size, c.layout);
        EXPECT_EQ(f.textStyle, c.expected.textStyle) << c.size;
        EXPECT_NEAR(f.side, c.expected.side, 1e-9) << c.size;
        EXPECT_NEAR(f.opacity, c.expected.opacity, 1e-9) << c.size;
        EXPECT_NEAR(f.yOffset, c.expected.yOffset, 1e-9) << c.size;
    }
}

namespace {

// Runs avatars against a real model whose time and reads the test controls: scheduled work waits
// for scheduler.runDue() and home reads wait in reads until runAll(). A test can therefore look at
// the state before a load answers as well as after.
class ArtistAvatarTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        // Set before the core boots, so that a home read started during bootstrapping is held as
        // well.
        model->setHomeReadRunnerForTesting(reads.runner());
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        environment = std::make_unique<BrowseEnvironment>(*model, engine, theme);
    }
    void TearDown() override
    {
        // The environment refers to the model and goes first; both go before the base class takes
        // down its part. Avatars are locals of the test bodies and are already gone by now.
        environment.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    // One track per album of the artist; the cover list read as the avatars' loader reads it.
    void seedArtist(const QString& artist, const QStringList& albums)
    {
        // Titles must differ within a call, since each becomes the track's path, and names go into
        // the statement as they stand, so they must hold no single quote.
        QString sql = u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                      " VALUES ('/m', x'00', 'M', 5, 1);"_qs;
        for (const QString& title : albums)
            sql += u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) VALUES"
                   " ('/m/%1.mp3', 'Song', '%2', '%1', 60, (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                       .arg(title, artist);
        sqlite(sql);
        // The rows were written past the model, so it has to reload before it can know the artist.
        // The cover request comes after that, and each step is followed by runAll() because its
        // reads are held.
        model->reloadBrowseMetadata(false);
        reads.runAll(scheduler);
        ArtistSummary summary;
        summary.artist = artist;
        model->loadArtistCoverAlbums({summary});
        reads.runAll(scheduler);
    }
    void cacheCover(const QString& artist, const QString& albumTitle, const QByteArray& jpeg)
    {
        // The path is the one seedArtist gave the album's track. A failed assertion here ends this
        // helper, not the calling test.
        ASSERT_TRUE(model->artworkCache()->storeJPEG(jpeg, ArtworkKey{artist, albumTitle}, u"/m/%1.mp3"_qs.arg(albumTitle)));
    }
    // The avatar is returned unshown. Its custom image is first asked for on show(), which leaves
    // the test time to install a reader of its own.
    std::unique_ptr<ArtistBrowseAvatar> avatar(const QString& artist, double size = 100, bool acceptsDrop = true)
    {
        ArtistBrowseAvatar::Inputs inputs;
        inputs.artistName = artist;
        inputs.size = size;
        inputs.acceptsImageDrop = acceptsDrop;
        return std::make_unique<ArtistBrowseAvatar>(*environment, inputs);
    }
    // Grabbing paints the widget anew, so the colour is that of its state at the call. The
    // coordinates are image pixels, equal to widget coordinates at a device pixel ratio of 1.
    static QColor pixel(QWidget& widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

    // The order matters: the engine and the theme are built from members declared above them.
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    InMemorySettingsStore themeSettings;
    FixedColorSchemeSource scheme;
    ThemeController theme{themeSettings, scheme};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<BrowseEnvironment> environment;
    // Member order would destroy this before the model that was given its runner, but TearDown has
    // reset the model by then.
    HeldReads reads;
};

} // namespace

TEST_F(ArtistAvatarTest, OnlyTheCachedSecondAndFourthCoversShowAsFullSizeHalves)
{
    seedArtist(u"Quartet"_qs, {u"A1"_qs, u"A2"_qs, u"A3"_qs, u"A4"_qs});
    QStringList resolved;
    // Shows that the model offers all four albums, so the cut to two further down comes from what
    // is cached.
    for (const AlbumSummary& a : model->resolvedArtistCoverAlbums(u"Quartet"_qs, std::nullopt))
        resolved.append(a.album);
    ASSERT_EQ(resolved, (QStringList{u"A1"_qs, u"A2"_qs, u"A3"_qs, u"A4"_qs}));
    // The colours tell a cut cover from a squeezed one. Squeezed into the left 50 pixels, A2 would
    // show x = 30 at 60 % of its width, which is green; cut from full size it is red. In the same
    // way x = 70 would be blue from a squeezed A4 and is yellow from a cut one.
    cacheCover(u"Quartet"_qs, u"A2"_qs, splitCoverJpeg(Qt::red, Qt::green));
    cacheCover(u"Quartet"_qs, u"A4"_qs, splitCoverJpeg(Qt::blue, Qt::yellow));

    auto view = avatar(u"Quartet"_qs);
    view->show();
    ASSERT_EQ(view->content(), ArtistBrowseAvatar::Content::covers);
    QStringList albums;
    for (const AlbumSummary& a : view->shownCoverAlbums())
        albums.append(a.album);
    EXPECT_EQ(albums, (QStringList{u"A2"_qs, u"A4"_qs}));
    // A cover still fading in would mix its colour with what lies beneath, so the wait covers the
    // end of the transition as well as the image.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& thumb : view->coverThumbs())
            if (thumb->image().isNull() || thumb->transitionOpacity() > 0)
                return false;
        return true;
    }, 10000));
    // Each cover drawn full size and cut: the left half of the first, the right half of the second.
    EXPECT_TRUE(nearColour(pixel(*view, 30, 50), Qt::red)) << pixel(*view, 30, 50).name().toStdString();
    // The second slice spans x = 50 to 100, so this point lies in the right half of A4.
    EXPECT_TRUE(nearColour(pixel(*view, 70, 50), Qt::yellow)) << pixel(*view, 70, 50).name().toStdString();
    // Outside the circle nothing is drawn.
    EXPECT_EQ(pixel(*view, 1, 1).alpha(), 0);
}

TEST_F(ArtistAvatarTest, WithoutCoversThePlaceholderShowsAndCoversAreAskedForOnce)
{
    // Another artist is seeded so that the library is not empty: the placeholder comes from the
    // name being unknown.
    seedArtist(u"Solo"_qs, {u"Only"_qs});
    auto view = avatar(u"Nobody"_qs);
    EXPECT_EQ(view->content(), ArtistBrowseAvatar::Content::placeholder);
    view->show();
    // The request reaches the held reads through the scheduler, so it has to run before they are
    // counted.
    scheduler.runDue();
    EXPECT_EQ(reads.size(), 1); // one cover load queued for the shown avatar
    view->update();
    scheduler.runDue();
    EXPECT_EQ(reads.size(), 1);
    // The load answers without an album for this name, and the avatar must settle on the
    // placeholder rather than on an empty set of covers.
    reads.runAll(scheduler);
    EXPECT_EQ(view->content(), ArtistBrowseAvatar::Content::placeholder);
}

TEST_F(ArtistAvatarTest, ALoadOfAnEarlierArtistFinishingLastIsDropped)
{
    QList<std::shared_ptr<QPromise<std::optional<QImage>>>> loads;
    auto view = avatar(u"First"_qs);
    // Every call hands out a future that stays open until the test finishes its promise, which
    // lets the loads end in whatever order the test picks.
    view->setCustomImageReaderForTesting([&loads](const QString&, std::optional<qint64>) {
        // A QPromise can be moved but not copied, and destroying it unfinished cancels its future;
        // the shared pointer lets the list keep it alive.
        auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
        promise->start();
        loads.append(promise);
        return promise->future();
    });
    view->show();
    ASSERT_EQ(loads.size(), 1);
    // The first load is still open here, and the second starts at once without waiting for it.
    view->setArtist(u"Second"_qs, 7); // a reused tile
    ASSERT_EQ(loads.size(), 2);

    int applied = 0;
    // Counts the pictures taken in, so a late one is noticed even if it left the same colour
    // behind.
    QObject::connect(view.get(), &ArtistBrowseAvatar::customImageLoaded, view.get(), [&] { ++applied; });
    // The newer load ends first, in blue. Were the older one taken in afterwards, the count would
    // reach 2 and the centre would turn red.
    loads[1]->addResult(solidAvatarImage(Qt::blue));
    loads[1]->finish();
    // The result is taken in through the event loop, not inside finish().
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied == 1; }, 10000));
    loads[0]->addResult(solidAvatarImage(Qt::red));
    loads[0]->finish();
    QTest::qWait(50); // let a stale continuation run, if one would
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(view->customImage());
    EXPECT_EQ(view->content(), ArtistBrowseAvatar::Content::customImage);
    EXPECT_TRUE(nearColour(pixel(*view, 50, 50), Qt::blue));
}

TEST_F(ArtistAvatarTest, AReusedAvatarPaintsItsNewArtistNotTheKeptPicture)
{
    auto view = avatar(u"First"_qs);
    auto second = std::make_shared<QPromise<std::optional<QImage>>>();
    // The first artist's picture is ready at once, while the second's hangs on a promise the test
    // finishes later. That one promise serves a single load.
    view->setCustomImageReaderForTesting([second](const QString& name, std::optional<qint64>) {
        if (name == u"First"_qs)
            return QtFuture::makeReadyFuture(std::optional<QImage>(solidAvatarImage(Qt::blue)));
        second->start();
        return second->future();
    });
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->customImage().has_value(); }, 10000));
    EXPECT_TRUE(nearColour(pixel(*view, 50, 50), Qt::blue));
    int applied = 0;
    QObject::connect(view.get(), &ArtistBrowseAvatar::customImageLoaded, view.get(), [&] { ++applied; });
    // Passing no id drops nothing yet: the old picture stays up so that a reused tile does not
    // flash its placeholder.
    view->setArtist(u"Second"_qs, std::nullopt);
    EXPECT_EQ(view->content(), ArtistBrowseAvatar::Content::customImage); // kept until its own load answers
    // Painted while the new artist's image still loads, then again once it is in.
    second->addResult(solidAvatarImage(Qt::red));
    // The result has been added but the future is not finished, so blue is still right. This paint
    // happens under the new artist's name, and anything kept from it must not be used again once
    // the red picture is in.
    EXPECT_TRUE(nearColour(pixel(*view, 50, 50), Qt::blue));
    second->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied == 1; }, 10000));
    EXPECT_TRUE(nearColour(pixel(*view, 50, 50), Qt::red));
    // A new size paints the picture at that size.
    view->setAvatarSize(60);
    EXPECT_EQ(view->grab().size(), QSize(60, 60));
    // In a 60 pixel circle this corner lies about 41 from the centre, beyond the radius of 30, so
    // the mask must have followed the new size.
    EXPECT_EQ(pixel(*view, 1, 1).alpha(), 0);
    EXPECT_TRUE(nearColour(pixel(*view, 30, 30), Qt::red));
}

TEST_F(ArtistAvatarTest, HomeAndSearchTilesHoldAnAvatarThatPassesClicksOn)
{
    ArtistSummary artist;
    artist.artist = u"Tiled"_qs;
    artist.browseArtistId = 5;
    QList<std::pair<QString, std::optional<qint64>>> opened;
    HomeHighlightActions actions;
    // Keeps the name together with the id, since the tile has to pass on both.
    actions.openArtistDetail = [&](const QString& name, std::optional<qint64> id) { opened.append({name, id}); };
    HomeArtistTile home(*environment, artist, 130, actions);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    ArtistBrowseAvatar& homeAvatar = home.avatar();
    EXPECT_EQ(homeAvatar.inputs().layout, ArtistAvatarLayout::homeCarousel);
    EXPECT_EQ(homeAvatar.inputs().size, 102);
    EXPECT_TRUE(homeAvatar.inputs().acceptsImageDrop);
    // Sent to the avatar's centre but counted by the tile: the avatar has to leave the press and
    // release unhandled for Qt to offer them to its parent.
    QTest::mouseClick(&homeAvatar, Qt::LeftButton, {}, QPoint(51, 51));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], (std::pair<QString, std::optional<qint64>>{u"Tiled"_qs, 5}));

    ArtistBrowseAvatar::Inputs inputs;
    inputs.artistName = artist.artist;
    // Starts at 140 on purpose, so that reading 160 after the resize proves that the cell sets the
    // size.
    inputs.size = 140;
    int taps = 0;
    SearchArtistGridCell cell(artist, [&] { ++taps; }, new ArtistBrowseAvatar(*environment, inputs));
    cell.resize(160, cell.heightForWidth(160));
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    ASSERT_TRUE(cell.avatar());
    EXPECT_EQ(cell.avatar()->inputs().size, 160); // follows the column width
    // Sent to the window rather than to the avatar, so that Qt works out which widget the pointer
    // has entered.
    QTest::mouseMove(cell.windowHandle(), QPoint(80, 80)); // as the window system moves the pointer
    // The click waits for the scrim, because an overlay shown on hover must not swallow it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.avatar()->isHoverScrimVisible(); }, 5000));
    QTest::mouseClick(cell.avatar(), Qt::LeftButton, {}, QPoint(80, 80));
    EXPECT_EQ(taps, 1);
}

namespace {

// Drags the mime data over the widget's point and drops it there, as the window system would.
bool dropOnAvatar(QWidget& widget, QMimeData& mime, const QPoint& at, bool* hovered = nullptr)
{
    // The events go straight to the widget, so the drop arrives even if the enter event was
    // refused. The result is thus the answer of the drop handler itself.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    // Read between move and drop, because the drop ends the target state. The cast requires an
    // ArtistBrowseAvatar when hovered is given.
    if (hovered)
        *hovered = static_cast<ArtistBrowseAvatar&>(widget).isDropTarget();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(ArtistAvatarTest, ADroppedImageBecomesTheCustomPictureUntilItIsRemoved)
{
    // A green cover gives the avatar something to fall back on after the removal, and it cannot be
    // mistaken for the red picture dropped on it.
    seedArtist(u"Dropped"_qs, {u"Cover"_qs});
    cacheCover(u"Dropped"_qs, u"Cover"_qs, splitCoverJpeg(Qt::green, Qt::green));
    // Twice as wide as high and larger than what is stored, so both the scaling and the kept
    // proportions show in the file.
    QImage wide(1024, 512, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString png = root.filePath(u"wide.png"_qs);
    ASSERT_TRUE(wide.save(png, "PNG"));
    // The file is named by the artist's id, not by the name.
    const QString stored = supportFolder() + u"/ArtistCustomArt/artist-42.jpg"_qs;

    // The same picture comes once as a file and once as raw image data. In the file case a remote
    // link stands first, so the avatar has to look past it to the local file.
    const struct {
        const char* name;
        std::function<void(QMimeData&)> fill;
    } drops[] = {
        {"file", [&](QMimeData& mime) { mime.setUrls({QUrl(u"https://example.com/x.png"_qs), QUrl::fromLocalFile(png)}); }},
        {"image", [&](QMimeData& mime) { mime.setImageData(wide); }},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.name);
        auto view = avatar(u"Dropped"_qs);
        // The avatar helper sets no id, and the stored file's name depends on it.
        view->setArtist(u"Dropped"_qs, 42);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Read afresh in each round: the drop and the removal of the round before have already
        // moved the counter.
        const int revision = model->artistCustomArtRevision();
        QMimeData mime;
        d.fill(mime);
        bool hovered = false;
        EXPECT_TRUE(dropOnAvatar(*view, mime, QPoint(50, 50), &hovered));
        EXPECT_TRUE(hovered);
        // The ring must go out with the drop and not wait for the picture to be stored.
        EXPECT_FALSE(view->isDropTarget());
        // Storing and reloading run after the drop has returned, so the revision and the file are
        // checked once the picture is up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->content() == ArtistBrowseAvatar::Content::customImage; }, 10000));
        EXPECT_EQ(model->artistCustomArtRevision(), revision + 1);
        // The 1024 by 512 picture is kept at 512 by 256, half in each direction.
        EXPECT_EQ(test::identifyImage(stored), u"512 256 85"_qs);
        EXPECT_TRUE(nearColour(pixel(*view, 50, 50), Qt::red));

        // Removed elsewhere: the revision moves, the reload finds nothing and the cover shows again.
        model->clearCustomArtistArt(u"Dropped"_qs, 42);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->content() == ArtistBrowseAvatar::Content::covers; }, 10000));
        // The file must be gone too, which also lets the next round start without a stored
        // picture.
        EXPECT_FALSE(QFileInfo::exists(stored));
    }
}

TEST_F(ArtistAvatarTest, AnAvatarThatTakesNoDropsRingsWhileHoveredButStoresNothing)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto view = avatar(u"Closed"_qs, 100, false);
    view->show();
    EXPECT_TRUE(view->toolTip().isEmpty());
    QMimeData mime;
    mime.setImageData(image);
    bool hovered = false;
    // Hovering and accepting are separate answers: this avatar marks itself as the target and
    // still refuses the drop.
    EXPECT_FALSE(dropOnAvatar(*view, mime, QPoint(50, 50), &hovered));
    EXPECT_TRUE(hovered);

    // Text or a remote link is no image; nor is a corner of the square outside the circle.
    auto open = avatar(u"Open"_qs);
    open->show();
    EXPECT_EQ(open->toolTip(), ArtistBrowseAvatar::kDropToolTip);
    QMimeData text;
    text.setText(u"hello"_qs);
    text.setUrls({QUrl(u"https://example.com/a.jpg"_qs)});
    // hovered is still true from the drop before, so reading false afterwards shows that the
    // avatar answered anew.
    EXPECT_FALSE(dropOnAvatar(*open, text, QPoint(50, 50), &hovered));
    EXPECT_FALSE(hovered);
    // The same image as before, now on an avatar that takes drops, so the place alone decides: (3,
    // 3) is about 66 from the centre and the radius is 50.
    EXPECT_FALSE(dropOnAvatar(*open, mime, QPoint(3, 3), &hovered));
    EXPECT_FALSE(hovered);

    // Gives a store started by mistake the time to finish, as a real drop is stored after the
    // event has returned.
    scheduler.runDue();
    QTest::qWait(50);
    EXPECT_EQ(model->artistCustomArtRevision(), 0);
    // Holds if the folder does not exist and also if it exists but is empty.
    EXPECT_FALSE(QDir(supportFolder() + u"/ArtistCustomArt"_qs).exists()
                 && !QDir(supportFolder() + u"/ArtistCustomArt"_qs).isEmpty());
}

TEST_F(ArtistAvatarTest, OnItsOwnPageTheArtistsFirstFourAlbumsServeAsCoversBeforeTheListsKnowIt)
{
    // Neither name is seeded, so the model's artist lists know neither one and both avatars begin
    // with the placeholder.
    auto paged = avatar(u"Paged"_qs);
    auto other = avatar(u"Other"_qs);
    ASSERT_EQ(paged->content(), ArtistBrowseAvatar::Content::placeholder);
    // Five albums, none of them cached, so the first four are expected.
    const QList<AlbumSummary> five{coverAlbum("1"), coverAlbum("2"), coverAlbum("3"), coverAlbum("4"), coverAlbum("5")};

    // The open page decides whose albums these are: the same list gives covers to the avatar named
    // in the route and leaves the other with its placeholder.
    model->navigation.setDrill(LibraryNavigation::DrillRoute::artist(u"Paged"_qs));
    model->setArtistAlbums(five);
    EXPECT_EQ(coverKeys(paged->shownCoverAlbums()), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}));
    EXPECT_EQ(other->content(), ArtistBrowseAvatar::Content::placeholder);

    model->navigation.setDrill(std::nullopt); // the page closed, its albums not yet emptied
    // The model still holds the five albums here, so the closed route alone has to take the covers
    // away; otherwise they would linger from a page no longer open.
    EXPECT_EQ(paged->content(), ArtistBrowseAvatar::Content::placeholder);
}
