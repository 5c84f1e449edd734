// Hover play controls over artwork: the 150 ms hide on a manual scheduler, the grid scroll gate,
// fades and placement, the play and heart clicks, and the play button over a track row's artwork.
#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroApp/Model/TrackListViewOptionsProfile.h"
#include "LibraryCore/Support/Scheduler.h"
#include "TemporaryLibraryTest.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using namespace kavro;

namespace {

using C = TrackListColumnID;

class ArtworkOverlayTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        BrowseGridScrollGate::resetForTesting();
        model = std::make_unique<LibraryModel>(scheduler);
    }
    void TearDown() override
    {
        BrowseGridScrollGate::resetForTesting();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    std::unique_ptr<ArtworkHoverPlayOverlay> overlay(ArtworkHoverPlayOverlay::Options options = {})
    {
        auto view = std::make_unique<ArtworkHoverPlayOverlay>(scheduler, options, [this] { ++played; },
                                                              ArtworkHoverPlayOverlay::ArtworkPainter{});
        view->resize(120, 120);
        view->show();
        return view;
    }
    std::unique_ptr<AlbumArtworkWithPlayOverlay> albumView(AlbumArtworkWithPlayOverlay::Inputs inputs)
    {
        auto view = std::make_unique<AlbumArtworkWithPlayOverlay>(
            loader, environment, *model, [this](const QList<Track>& tracks) { playedTracks.append(tracks); }, scheduler,
            std::move(inputs));
        view->resize(160, 160);
        view->show();
        return view;
    }
    static void send(QWidget& target, QEvent::Type type, QPointF at)
    {
        QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }
    static void enter(QWidget& target, bool entering)
    {
        if (entering) {
            QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(&target, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(&target, &event);
        }
    }

    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    ArtworkBrowseLoader loader{{}, nullptr, &scheduler};
    BrowseArtworkEnvironment environment;
    int played = 0;
    QList<Track> playedTracks;
};

// Each step: the pointer enters (+) or leaves (-) the artwork, the play button (P+/P-), or time
// passes; then whether the play control shows.
TEST_F(ArtworkOverlayTest, ControlsHide150msAfterTheLastExit)
{
    struct Step {
        const char* event;
        double advance;
        bool shows;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"quick exits keep the controls",
         {{"+", 0, true}, {"-", 0.1, true}, {"+", 0.1, true}, {"-", 0.1, true}, {"+", 0.1, true}, {"-", 0.149, true},
          {"", 0.001, false}}},
        {"a hide waits the full delay after the last exit", {{"+", 0, true}, {"-", 0.14, true}, {"+", 0, true}, {"-", 0.14, true}, {"", 0.02, false}}},
        {"leaving over the button, button first", {{"+", 0, true}, {"P+", 0, true}, {"P-", 0, true}, {"-", 0.149, true}, {"", 0.001, false}}},
        {"leaving over the button, artwork first", {{"+", 0, true}, {"P+", 0, true}, {"-", 0, true}, {"P-", 0.149, true}, {"", 0.001, false}}},
        // The hide runs while the button is hovered: the controls stay until the next exit.
        {"a hovered button outlives the hide", {{"+", 0, true}, {"P+", 0, true}, {"-", 0.2, true}, {"P-", 1, true}, {"+", 0, true}, {"-", 0.15, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = overlay();
        for (const Step& step : c.steps) {
            const QString event = QString::fromLatin1(step.event);
            if (event == u"+" || event == u"-")
                enter(*view, event == u"+");
            else if (event.startsWith(u'P'))
                enter(view->playButton(), event == u"P+");
            scheduler.advance(step.advance);
            EXPECT_EQ(view->hoverState().showsPlayControl(), step.shows) << step.event << " +" << step.advance;
        }
    }
}

TEST_F(ArtworkOverlayTest, GridScrollStartHidesAtOnceAndHoverWaitsForItsEnd)
{
    AlbumArtworkWithPlayOverlay::Inputs inputs;
    inputs.album.albumKey = u"artist|album"_qs;
    inputs.album.artist = u"Artist"_qs;
    inputs.album.album = u"Album"_qs;
    inputs.prefetchOnHover = true;
    auto album = albumView(inputs);
    enter(*album, true);
    enter(album->favouriteButton(), true);
    ASSERT_TRUE(album->hoverState().showsPlayControl());
    enter(*album, false); // a hide pending...
    BrowseGridScrollGate::begin();
    // ...the scroll start hides everything at once and drops it.
    EXPECT_FALSE(album->hoverState().isAnyHovered());
    EXPECT_FALSE(album->hoverState().hasPendingHide());
    EXPECT_FALSE(album->showsHoverCornerScrim());

    // While the grid scrolls, entering shows nothing and starts no prefetch.
    enter(*album, true);
    EXPECT_FALSE(album->hoverState().showsPlayControl());
    scheduler.advance(0.5);
    EXPECT_FALSE(album->isPlayButtonShown());
    EXPECT_FALSE(album->isFavouriteButtonShown());

    BrowseGridScrollGate::end();
    enter(*album, true);
    EXPECT_TRUE(album->hoverState().showsFavouriteControl());
    EXPECT_TRUE(album->isFavouriteButtonShown());
}

TEST_F(ArtworkOverlayTest, PlayButtonFadesOnlyWhenAnimated)
{
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        ArtworkHoverPlayOverlay::Options options;
        options.animatesPlayOverlay = animated;
        auto view = overlay(options);
        EXPECT_FALSE(view->isPlayButtonShown());
        enter(*view, true);
        EXPECT_TRUE(view->isPlayButtonShown());
        EXPECT_EQ(view->playControlOpacity(), animated ? 0 : 1);
        scheduler.advance(0.1);
        EXPECT_EQ(view->playControlOpacity() > 0 && view->playControlOpacity() < 1, animated);
        scheduler.advance(0.1);
        EXPECT_EQ(view->playControlOpacity(), 1);
        enter(*view, false);
        scheduler.advance(0.15);
        // The hide has run: an animated button is still fading out, a plain one is gone.
        EXPECT_EQ(view->isPlayButtonShown(), animated);
        scheduler.advance(0.25);
        EXPECT_FALSE(view->isPlayButtonShown());
    }
}

TEST_F(ArtworkOverlayTest, CornerScrimOnlyWhenEnabledAndHovered)
{
    for (const bool scrim : {true, false}) {
        ArtworkHoverPlayOverlay::Options options;
        options.showsCornerScrim = scrim;
        auto view = overlay(options);
        EXPECT_EQ(view->cornerScrimOpacity(), 0);
        enter(*view, true);
        scheduler.advance(0.2);
        EXPECT_EQ(view->cornerScrimOpacity(), scrim ? 1 : 0) << scrim;
    }
}

TEST_F(ArtworkOverlayTest, ControlPlacementPadsUnlessThePlayButtonIsCentred)
{
    const QRectF bounds(0, 0, 100, 100);
    using A = Qt::Alignment;
    const struct {
        A control, play;
        QRectF expected;
    } cases[] = {
        {Qt::AlignCenter, Qt::AlignCenter, {30, 30, 40, 40}},
        {Qt::AlignLeft | Qt::AlignBottom, Qt::AlignLeft | Qt::AlignBottom, {8, 52, 40, 40}},
        {Qt::AlignRight | Qt::AlignTop, Qt::AlignRight | Qt::AlignTop, {52, 8, 40, 40}},
        // The heart sits bottom-trailing, padded by the play button's rule.
        {Qt::AlignRight | Qt::AlignBottom, Qt::AlignCenter, {60, 60, 40, 40}},
        {Qt::AlignRight | Qt::AlignBottom, Qt::AlignLeft | Qt::AlignBottom, {52, 52, 40, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArtworkHoverPlayOverlay::controlRect(bounds, 40, c.control, c.play), c.expected);

    // The round button takes no click in the square's corners; the heart's whole frame does.
    const QRectF frame(0, 0, 40, 40);
    EXPECT_TRUE(ArtworkHoverPlayButton::hitTest(frame, {20, 2}));
    EXPECT_FALSE(ArtworkHoverPlayButton::hitTest(frame, {3, 3}));
    EXPECT_TRUE(ArtworkHoverFavouriteButton::hitTest(frame, {1, 1}));
}

TEST_F(ArtworkOverlayTest, FavouriteButtonTogglesTheAlbumThroughTheModel)
{
    AlbumArtworkWithPlayOverlay::Inputs inputs;
    inputs.album.albumKey = u"artist|blue"_qs;
    auto album = albumView(inputs);
    ArtworkHoverFavouriteButton& heart = album->favouriteButton();
    EXPECT_EQ(heart.accessibleName(), u"Add album to favourites"_qs);

    QTest::mouseClick(&heart, Qt::LeftButton);
    EXPECT_TRUE(model->favouriteAlbumKeys().contains(inputs.album.albumKey));
    EXPECT_TRUE(heart.isFavourited());
    EXPECT_EQ(heart.accessibleName(), u"Remove album from favourites"_qs);
    EXPECT_EQ(settings.stringListValue(u"favouriteAlbumKeys"_qs), QStringList{inputs.album.albumKey});

    // A toggle from elsewhere reaches the shown heart.
    model->toggleFavouriteAlbum(inputs.album.albumKey);
    EXPECT_FALSE(heart.isFavourited());
    EXPECT_EQ(settings.stringListValue(u"favouriteAlbumKeys"_qs), QStringList());
    EXPECT_TRUE(playedTracks.isEmpty());
}

TEST_F(ArtworkOverlayTest, AlbumPlayUsesGivenTracksElseTheModel)
{
    Track one;
    one.id = 7;
    AlbumArtworkWithPlayOverlay::Inputs inputs;
    inputs.tracks = QList<Track>{one};
    auto album = albumView(inputs);
    album->playAlbum();
    ASSERT_EQ(playedTracks.size(), 1);
    EXPECT_EQ(playedTracks.at(0).id, 7);

    // An empty list resolves through the model; without a library that yields nothing to play.
    playedTracks.clear();
    inputs.tracks = QList<Track>();
    auto empty = albumView(inputs);
    empty->playAlbum();
    QCoreApplication::processEvents();
    EXPECT_TRUE(playedTracks.isEmpty());
}

// A row whose artwork column shows a cover with a hover play button.
TEST_F(ArtworkOverlayTest, RowPlayButtonPlaysAndIsNoRowDoubleClick)
{
    TrackListTableRowView row(*model, scheduler, nullptr);
    row.setArtworkFactory([this](const Track& track, double size) {
        TrackArtworkThumb::Inputs inputs;
        inputs.track = track;
        inputs.displaySize = size;
        return std::make_unique<TrackArtworkThumb>(loader, environment, inputs);
    });
    QList<qint64> plays;
    TrackListTableRow value;
    value.track.id = 5;
    value.track.title = u"Song"_qs;
    value.visibleColumns = {C::artwork, C::title};
    value.rowHeight = 44;
    value.artworkSize = 32;
    value.onPlay = [&](const Track& track) { plays.append(track.id); };
    row.setRow(value);
    row.resize(row.sizeHint());
    row.show();

    TrackArtworkWithPlayOverlay* art = row.artworkOverlay();
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->geometry(), QRect(8, 6, 32, 32));
    EXPECT_EQ(art->artworkThumbLayer().inputs().track.id, 5);
    enter(*art, true);
    ArtworkHoverPlayButton& button = art->playButton();
    ASSERT_TRUE(art->isPlayButtonShown());
    const QPointF centre = QRectF(button.rect()).center();

    // The second press of a double click on the button stays with the button: the row never plays it.
    send(button, QEvent::MouseButtonDblClick, centre);
    EXPECT_TRUE(plays.isEmpty());
    send(button, QEvent::MouseButtonRelease, centre);
    EXPECT_EQ(plays, QList<qint64>{5});

    // The same double click on the cover outside the round button is the row's: it plays.
    send(button, QEvent::MouseButtonDblClick, QPointF(1, 1));
    EXPECT_EQ(plays, (QList<qint64>{5, 5}));

    // Another track in the row gets a fresh thumbnail; artwork off removes the overlay.
    value.track.id = 6;
    row.setRow(value);
    ASSERT_NE(row.artworkOverlay(), nullptr);
    EXPECT_EQ(row.artworkOverlay()->artworkThumbLayer().inputs().track.id, 6);
    value.visibleColumns = {C::title};
    value.artworkSize = 0;
    row.setRow(value);
    EXPECT_EQ(row.artworkOverlay(), nullptr);
}

} // namespace
