// The album page as the router builds it: its pure facts, its reveal phases on a manual scheduler,
// and the live page's header, back button and play actions.
#include "KavroApp/AlbumDetail/AlbumDetailFacts.h"
#include "KavroApp/AlbumDetail/AlbumDetailParts.h"
#include "KavroApp/AlbumDetail/AlbumDetailPhases.h"
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumPagerButton.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ArtworkAccentExtractor.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "tests/KavroApp/PixelReads.h"
#include "tests/KavroApp/PointerEvents.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QPushButton>
#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// Two copies of one song share number and title and differ in id and suffix, which is how the
// tests below make a song with two formats. Each track lasts 60 seconds, so the minutes in a
// summary equal the number of songs counted.
Track pageTrack(qint64 id, int number, const QString& format, const QString& title = {})
{
    Track track;
    track.id = id;
    track.title = title.isEmpty() ? u"Song %1"_qs.arg(number) : title;
    track.artist = u"A"_qs;
    track.album = u"B"_qs;
    track.trackNumber = number;
    track.durationSeconds = 60;
    track.path = u"/music/A/B/%1.%2"_qs.arg(number).arg(format);
    return track;
}

TEST(AlbumDetailFacts, KeysSizesAndWidths)
{
    using namespace AlbumDetailFacts;
    // The ids stay in list order, 12,7,30 and not sorted, so the same tracks in another order give
    // another key. Without tracks the key still ends in its bar.
    EXPECT_EQ(albumTracksIdentityKey(u"A"_qs, u"B"_qs, {pageTrack(12, 1, u"mp3"_qs), pageTrack(7, 2, u"mp3"_qs), pageTrack(30, 3, u"mp3"_qs)}),
              u"A|||B|12,7,30"_qs);
    EXPECT_EQ(albumTracksIdentityKey(u"A"_qs, u"B"_qs, {}), u"A|||B|"_qs);

    // The cover takes 32% of the width, held between 160 and 400: 400 would give 128 and is raised
    // to 160, 639 gives 204.48, 1250 reaches exactly 400 and 2000 stays there. The layout and the
    // title size switch together at 640, which itself already counts as wide.
    const struct {
        double width, cover, title;
        bool compact;
    } layouts[] = {{400, 160, 34, true}, {639, 204.48, 34, true}, {640, 204.8, 40, false},
                   {1000, 320, 40, false}, {1250, 400, 40, false}, {2000, 400, 40, false}};
    for (const auto& c : layouts) {
        EXPECT_DOUBLE_EQ(coverEdge(c.width), c.cover) << c.width;
        EXPECT_EQ(titlePointSize(c.width), c.title) << c.width;
        EXPECT_EQ(isCompact(c.width), c.compact) << c.width;
    }
    // The width loses 48 and the result is held between 0 and 1104: 1000 gives 952, 1200 would
    // give 1152 and is cut to 1104, and 30 would go negative and becomes 0.
    const std::pair<double, double> moreBy[] = {{1000, 952}, {1200, 1104}, {30, 0}, {1152, 1104}};
    for (const auto& [width, available] : moreBy)
        EXPECT_EQ(moreByAvailableWidth(width), available) << width;

    // Artists and composers get the plain "Back" instead of their section's name.
    const std::pair<Section, QString> titles[] = {{Section::search, u"Search"_qs}, {Section::home, u"Home"_qs},
                                                  {Section::albums, u"Albums"_qs}, {Section::genres, u"Genres"_qs},
                                                  {Section::artists, u"Back"_qs}, {Section::composers, u"Back"_qs}};
    for (const auto& [section, title] : titles)
        EXPECT_EQ(backButtonTitle(section), title);
}

// The phases alone: what shows after each turn of the main queue.
TEST(AlbumDetailPhases, RevealOrderWaitAndStagger)
{
    // tracksAtOnce answers whether the album's tracks are there when the phases ask; staggered
    // answers whether the list should first appear cut short.
    struct Case {
        const char* name;
        bool tracksAtOnce;
        bool staggered;
    };
    for (const Case& c : {Case{"tracks present, plain", true, false}, Case{"tracks present, merged long list", true, true},
                          Case{"tracks never come", false, false}}) {
        ManualScheduler scheduler;
        // The phases ask through these two callables instead of being handed values, so the
        // answers can differ between one step and the next.
        AlbumDetailPhases phases(scheduler, {[&] { return c.tracksAtOnce; }, [&] { return c.staggered; }});
        phases.schedule();
        EXPECT_FALSE(phases.showsDeferredChrome()) << c.name << ": the first frame holds the hero alone";
        scheduler.runTurn();
        EXPECT_TRUE(phases.showsDeferredChrome()) << c.name;
        EXPECT_FALSE(phases.showsBelowFoldContent()) << c.name;
        if (!c.tracksAtOnce) {
            // 1.49 s is just short of the limit and the next 0.05 s carries the clock past 1.5 s.
            // An album whose tracks never arrive must still show the rest of its page.
            scheduler.advance(1.49);
            EXPECT_FALSE(phases.showsBelowFoldContent()) << c.name << ": still waiting";
            scheduler.advance(0.05);
            EXPECT_TRUE(phases.showsBelowFoldContent()) << c.name << ": the wait gives up after 1.5 s";
            continue;
        }
        scheduler.runTurn();
        EXPECT_TRUE(phases.showsBelowFoldContent()) << c.name << ": after two yields";
        EXPECT_TRUE(phases.showsTrackListBody()) << c.name;
        // The limit of four rows lasts for a single turn. std::nullopt means no limit, not zero
        // rows.
        EXPECT_EQ(phases.visibleMergedSlotLimit(), c.staggered ? std::optional<int>(4) : std::nullopt) << c.name;
        scheduler.runTurn();
        EXPECT_EQ(phases.visibleMergedSlotLimit(), std::nullopt) << c.name;
    }

    // Hidden before its steps ran: nothing of that appearance shows later.
    ManualScheduler scheduler;
    AlbumDetailPhases phases(scheduler, {[] { return true; }, [] { return false; }});
    phases.schedule();
    phases.reset();
    // Two seconds also cover the 1.5 s wait, so neither the queued turns nor the timeout of the
    // cancelled appearance can fire unnoticed.
    scheduler.advance(2);
    EXPECT_FALSE(phases.showsDeferredChrome());

    // Tracks arriving after the rows show: only the first arrival is staggered.
    bool staggered = true;
    // The first callable keeps answering false, so the list body below opens through the timeout
    // and the arrival is then reported by hand.
    AlbumDetailPhases late(scheduler, {[] { return false; }, [&] { return staggered; }});
    late.schedule();
    scheduler.advance(2);
    ASSERT_TRUE(late.showsTrackListBody());
    // The arguments say whether there were tracks before and whether there are now. (false, true)
    // is a first arrival and gets the limit of four; (true, true) is a mere change, and cutting
    // the list again would make visible rows vanish for a turn.
    late.tracksChanged(false, true);
    EXPECT_EQ(late.visibleMergedSlotLimit(), 4);
    scheduler.runTurn();
    EXPECT_EQ(late.visibleMergedSlotLimit(), std::nullopt);
    late.tracksChanged(true, true);
    EXPECT_EQ(late.visibleMergedSlotLimit(), std::nullopt);
}

// Holds what an album page needs to run without real audio, stored settings or a real clock. Steps
// given to the manual scheduler advance only when a test calls runTurn or advance, so every phase
// can be inspected in between. The page is built by open, not by SetUp, because each test picks
// its own tracks, section and environment.
class AlbumDetailPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard store is set before the model and the engine are made, so anything they
        // read from it at construction comes from this fixture's settings.
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings);
        model->playbackFormatPreferences = &preferences;
    }
    void TearDown() override
    {
        // The page goes first because it was given raw pointers to the model and the engine. The
        // standard store is cleared last, before the settings member it points to is destroyed.
        page.reset();
        engine.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Brings navigation into the state of an open album and then shows the page on it. The tracks
    // reach the page only through the drill context, since neither the services nor the artwork
    // key carries them, so the context has to be in place before the view is constructed.
    void open(const QList<Track>& tracks, Section section = Section::albums, const QString& artist = u"A"_qs,
              const QString& album = u"B"_qs, BrowseEnvironment* environment = nullptr)
    {
        model->navigation.setSection(section);
        const auto route = LibraryNavigation::DrillRoute::album({artist, album});
        model->navigation.setDrillContext(LibraryNavigation::DrillContext{route, tracks});
        model->navigation.setDrill(route);
        AlbumDetailView::Services services;
        services.model = model.get();
        services.engine = engine.get();
        services.scheduler = &scheduler;
        services.settings = &settings;
        services.environment = environment;
        // The assignment constructs the new page before the old one is destroyed, so both exist
        // for a moment unless the caller has reset the page first.
        page = std::make_unique<AlbumDetailView>(services, ArtworkKey{artist, album});
        page->resize(1000, 700);
        page->show();
    }

    QList<qint64> queueIds() const
    {
        QList<qint64> ids;
        for (const Track& track : engine->queue())
            ids.append(track.id);
        return ids;
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    // Built on settings and therefore declared after it: members are constructed in the order of
    // declaration and destroyed in reverse.
    PlaybackFormatPreferencesStore preferences{settings};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<AlbumDetailView> page;
};

// Follows one appearance through its three stages: the hero at show, the play row after one turn,
// the track list after the second.
TEST_F(AlbumDetailPageTest, HeroFirstThenPlayRowThenTheSections)
{
    open({pageTrack(1, 1, u"flac"_qs), pageTrack(2, 2, u"flac"_qs)});
    EXPECT_TRUE(page->heroSection()->isVisible());
    EXPECT_EQ(page->titleLabel()->text(), u"B"_qs);
    EXPECT_FALSE(page->playRow()->isVisible());
    EXPECT_FALSE(page->trackListSection()->isVisible());
    // Even the cover stays without artwork in the first frame.
    EXPECT_FALSE(page->cover()->showsArtwork());
    scheduler.runTurn();
    EXPECT_TRUE(page->playRow()->isVisible());
    EXPECT_FALSE(page->trackListSection()->isVisible());
    scheduler.runTurn();
    EXPECT_TRUE(page->trackListSection()->isVisible());
    EXPECT_EQ(page->songsSummaryLabel()->text(), u"2 songs \u00b7 2 min"_qs);

    // Leaving and coming back starts from the hero again.
    page->hide();
    // Hiding resets the phases at once, without waiting for a turn, so the next show cannot flash
    // the old content.
    EXPECT_FALSE(page->phases().showsDeferredChrome());
    page->show();
    EXPECT_FALSE(page->playRow()->isVisible());
}

TEST_F(AlbumDetailPageTest, LongMergedListShowsFourSongsForOneYieldThenAll)
{
    // rowsPerTurn counts rows in the track list, which are songs and not files: five songs with
    // one extra MP3 copy are six tracks but five rows.
    struct Case {
        const char* name;
        int songs;
        bool twoFormats;
        QList<int> rowsPerTurn; // after the second turn, then the third
    };
    // The cut to four needs both a song with several copies and more than four songs. Four songs
    // fit under the limit and five single copies are not merged, so both show in full from the
    // start.
    for (const Case& c : {Case{"five songs, one in two formats", 5, true, {4, 5}}, Case{"four songs", 4, true, {4, 4}},
                          Case{"five single copies", 5, false, {5, 5}}}) {
        QList<Track> tracks;
        for (int i = 1; i <= c.songs; ++i)
            tracks.append(pageTrack(i, i, u"flac"_qs));
        // Same number and title as song 1, so the copy joins that song's row instead of adding
        // one. Its id of 100 stays clear of the ids from the loop.
        if (c.twoFormats)
            tracks.append(pageTrack(100, 1, u"mp3"_qs, u"Song 1"_qs));
        open(tracks);
        scheduler.runTurn();
        scheduler.runTurn();
        ASSERT_NE(page->trackList(), nullptr) << c.name;
        EXPECT_EQ(page->trackList()->rowCount(), c.rowsPerTurn[0]) << c.name;
        scheduler.runTurn();
        EXPECT_EQ(page->trackList()->rowCount(), c.rowsPerTurn[1]) << c.name;
        page.reset();
    }
}

TEST_F(AlbumDetailPageTest, CompactAndWideHeader)
{
    // No turn is run in this test: the header has to fit the width from its first frame, before
    // any deferred part shows.
    open({pageTrack(1, 1, u"flac"_qs)});
    const struct {
        int width;
        bool compact;
    } cases[] = {{639, true}, {640, false}};
    for (const auto& c : cases) {
        // The breakpoint applies to the viewport, which can be narrower than the page, so the
        // difference is added back. If frame and scroll bar took 14, a page 653 wide would give a
        // viewport of 639.
        page->resize(c.width + (page->width() - page->viewport()->width()), 700);
        ASSERT_EQ(page->viewportWidth(), c.width);
        EXPECT_EQ(page->isCompactLayout(), c.compact) << c.width;
        EXPECT_EQ(page->songsSummaryLabel()->isVisible(), !c.compact) << c.width;
        // The two widths round apart: 639 gives 204.48 and so 204, 640 gives 204.8 and so 205.
        EXPECT_EQ(page->cover()->width(), qRound(AlbumDetailFacts::coverEdge(c.width))) << c.width;
        EXPECT_EQ(page->titleLabel()->font().pixelSize(), c.compact ? 34 : 40) << c.width;
        // Compact: the cover above the title; wide: beside it.
        const QPoint cover = page->cover()->mapTo(page->heroSection(), QPoint(0, 0));
        const QPoint title = page->titleLabel()->mapTo(page->heroSection(), QPoint(0, 0));
        // The -1 turns a position plus a size into the cover's last row or column, so a title that
        // starts directly after the cover passes.
        if (c.compact)
            EXPECT_GT(title.y(), cover.y() + page->cover()->height() - 1) << c.width;
        else
            EXPECT_GT(title.x(), cover.x() + page->cover()->width() - 1) << c.width;
    }
}

TEST_F(AlbumDetailPageTest, BackButtonNamesTheSectionAndClosesTheDrill)
{
    for (const auto& [section, title] : {std::pair{Section::albums, u"Albums"_qs}, std::pair{Section::search, u"Search"_qs},
                                         std::pair{Section::artists, u"Back"_qs}}) {
        open({pageTrack(1, 1, u"flac"_qs)}, section);
        // Only the end is compared, because a back symbol stands before the name.
        EXPECT_TRUE(page->backButton()->text().endsWith(title)) << page->backButton()->text().toStdString();
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        // The drill and its context are separate state in the navigation. Both must be gone, or
        // the next page could find the tracks of this one.
        EXPECT_FALSE(model->navigation.drill().has_value());
        EXPECT_FALSE(model->navigation.hasDrillContext());
        page.reset();
    }
}

// The underlined album artist is a link the keys reach: Tab stops on it, Return follows it. A screen
// reader reads it as a link named by the artist whose press follows it (a label would say neither).
TEST_F(AlbumDetailPageTest, TheArtistLinkTakesTabAndReturn)
{
    open({pageTrack(1, 1, u"flac"_qs)});
    scheduler.runTurn();
    auto* link = page->findChild<ClampedTextLabel*>(u"AlbumDetailArtist"_qs);
    ASSERT_TRUE(link && link->isVisible());
    // A widget takes keyboard focus only in an active window, so the Tab walk below has to wait
    // for activation.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->backButton()->setFocus(Qt::TabFocusReason);
    // Twelve steps bound the walk, so a link that cannot be reached fails the assertion below
    // instead of looping forever.
    for (int i = 0; i < 12 && QApplication::focusWidget() != link; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), link) << "Tab never stopped on the artist";
    const auto albumRoute = model->navigation.drill();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(link);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Link);
    EXPECT_EQ(read->text(QAccessible::Name), u"A"_qs);
    EXPECT_TRUE(read->state().focused);
    ASSERT_TRUE(read->actionInterface());
    EXPECT_TRUE(read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Only a change of route is asked for here, not which route the link leads to.
    EXPECT_NE(model->navigation.drill(), albumRoute) << "the reader's press did not follow the link";
    // Puts the album's route back, so that Return is judged from the same starting point as the
    // screen reader's press.
    model->navigation.setDrill(albumRoute);
    QTest::keyClick(link, Qt::Key_Return);
    EXPECT_NE(model->navigation.drill(), albumRoute) << "Return did not follow the link";
}

TEST_F(AlbumDetailPageTest, PlayAndShufflePlayOneCopyPerSongAsTheFormatChoiceResolves)
{
    // Song 1 in FLAC and MP3, song 2 in FLAC only.
    const QList<Track> tracks = {pageTrack(11, 1, u"flac"_qs, u"One"_qs), pageTrack(12, 1, u"mp3"_qs, u"One"_qs),
                                 pageTrack(21, 2, u"flac"_qs, u"Two"_qs)};
    open(tracks);
    scheduler.runTurn();
    QTest::mouseClick(page->playButton(), Qt::LeftButton);
    // Three files but two songs: with no choice made, song 1 plays its FLAC copy and its MP3 stays
    // out of the queue.
    EXPECT_EQ(queueIds(), (QList<qint64>{11, 21}));

    const AlbumTrackFormatPresentation presentation = page->formatPresentation();
    // The choice is stored only for songs that have such a copy. Song 1 moves from 11 to 12, while
    // song 2 has no MP3 and keeps 21.
    preferences.setAlbumWideFormat(presentation.albumKey(), presentation.slots(), u"mp3"_qs);
    // Queues the whole album and starts at the given track, so the queue still begins with 12
    // while 21 is the one playing.
    page->play(tracks[2]);
    EXPECT_EQ(queueIds(), (QList<qint64>{12, 21}));
    EXPECT_EQ(engine->currentTrack()->id, 21);
    page->play(tracks[0]); // the FLAC copy is not the one chosen for its song: nothing starts
    EXPECT_EQ(engine->currentTrack()->id, 21);

    scheduler.runTurn();
    ASSERT_TRUE(page->shuffleAllButton()->isEnabled());
    QTest::mouseClick(page->shuffleAllButton(), Qt::LeftButton);
    QList<qint64> shuffled = queueIds();
    // The shuffled order is not predictable, so the ids are sorted and only the set is compared.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (QList<qint64>{12, 21}));

    // An album without tracks: Shuffle is disabled.
    page.reset();
    open({});
    // Without tracks the page waits out its 1.5 s, so the clock has to pass that point before the
    // lower parts are judged.
    scheduler.advance(2);
    EXPECT_FALSE(page->shuffleAllButton()->isEnabled());
    EXPECT_EQ(page->tracksSummaryLine(), u"0 tracks - 0 min"_qs);
}

// A right click on the cover opens the album menu over the page's own queue: one copy per song, the
// chosen format's.
TEST_F(AlbumDetailPageTest, TheCoversMenuPlaysTheFormatChosenForEachSong)
{
    const QList<Track> tracks = {pageTrack(11, 1, u"flac"_qs, u"One"_qs), pageTrack(12, 1, u"mp3"_qs, u"One"_qs),
                                 pageTrack(21, 2, u"flac"_qs, u"Two"_qs)};
    open(tracks);
    // The menu is opened by pointer events on a real widget, so the window must be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    scheduler.runTurn();
    const AlbumTrackFormatPresentation presentation = page->formatPresentation();
    // Chosen after the page opened and before the menu does, so a queue remembered from the
    // opening would still hold 11.
    preferences.setAlbumWideFormat(presentation.albumKey(), presentation.slots(), u"mp3"_qs);

    QMenu* menu = test::rightClickMenu(page->cover(), page->cover()->rect().center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), u"Album menu"_qs);
    QAction* play = test::menuEntry(menu, u"Play"_qs);
    ASSERT_NE(play, nullptr);
    play->trigger();
    menu->close();
    EXPECT_EQ(queueIds(), (QList<qint64>{12, 21}));
}

// Play is the prominent button: filled with the accent its palette gives, following it, its
// "play.fill" symbol beside the label. Read back in pixels.
TEST_F(AlbumDetailPageTest, PlayIsFilledWithTheAccentAndFollowsIt)
{
    open({pageTrack(1, 1, u"flac"_qs)});
    scheduler.runTurn();
    auto* play = qobject_cast<QPushButton*>(page->playButton());
    ASSERT_TRUE(play && play->isVisible());
    EXPECT_FALSE(play->icon().isNull());
    // Two different accents, so a button painted in one fixed colour cannot pass both rounds.
    for (const QColor accent : {QColor(0x1f, 0x6f, 0xeb), QColor(0xb0, 0x2a, 0x5c)}) {
        // As the page's accent chrome hands the row its palette.
        QWidget* row = play->parentWidget();
        QPalette palette = row->palette();
        // The accent travels in the palette's Link role. It is set on the parent row and not on
        // the button, so the button must pick it up by inheritance.
        palette.setColor(QPalette::Link, accent);
        row->setPalette(palette);
        const QImage shot = play->grab().toImage();
        // Six pixels in at half height lies inside the rounded edge and before the symbol and the
        // label, where only the fill shows.
        const QColor fill = shot.pixelColor(6, shot.height() / 2);
        // The red, green and blue differences are added up, and a sum of 12 leaves room for small
        // rounding or shading in the painting.
        EXPECT_LE(std::abs(fill.red() - accent.red()) + std::abs(fill.green() - accent.green()) + std::abs(fill.blue() - accent.blue()), 12)
            << fill.name().toStdString() << " for " << accent.name().toStdString();
        const QColor label = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        EXPECT_NE(label, fill) << "the label and symbol stand on the fill";
    }
}

// "‹ Albums" sits on the hero's wash, dark in both schemes: its label reads there at 4.5:1, and the
// album's Shuffle is the theme's "Shuffle all" with its symbol.
TEST_F(AlbumDetailPageTest, TheBackButtonReadsOnTheWashInBothSchemes)
{
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        FixedColorSchemeSource system(scheme);
        ThemeController theme(settings, system);
        BrowseEnvironment environment(*model, *engine, theme);
        open({pageTrack(1, 1, u"flac"_qs)}, Section::albums, u"A"_qs, u"B"_qs, &environment);
        scheduler.advance(2);
        QCoreApplication::processEvents();
        QAbstractButton* back = page->backButton();
        ASSERT_TRUE(back->isVisible());
        // Grabbed from the page and not from the button alone, because the wash behind the button
        // belongs to the hero and would not be in the button's own picture.
        const QImage shot = page->grab(QRect(back->mapTo(page.get(), QPoint(0, 0)), back->size())).toImage();
        // One pixel in from the left edge lies beside the text and gives the ground against which
        // the strongest contrast in the picture is measured.
        const QColor wash = shot.pixelColor(1, shot.height() / 2);
        EXPECT_GE(test::strongestContrast(shot, wash), 4.5) << back->text().toStdString() << " on " << wash.name().toStdString();
        EXPECT_EQ(page->shuffleAllButton()->text(), u"Shuffle all"_qs);
        EXPECT_TRUE(qobject_cast<ShuffleAllButton*>(page->shuffleAllButton()));
        // The page was given a pointer to this round's environment, so it has to go before the
        // environment does at the end of the round.
        page.reset();
    }
}

// The "…" button draws the ellipsis symbol, not text, and redraws it in the new ink when the scheme
// switches under the open page.
TEST_F(AlbumDetailPageTest, TheMoreButtonDrawsTheEllipsisSymbolAndFollowsASchemeSwitch)
{
    // The system source stays light throughout; the switch to dark comes from the appearanceMode
    // setting, which the theme has to follow while the page is open.
    FixedColorSchemeSource system(ColorScheme::Light);
    ThemeController theme(settings, system);
    BrowseEnvironment environment(*model, *engine, theme);
    open({pageTrack(1, 1, u"flac"_qs)}, Section::albums, u"A"_qs, u"B"_qs, &environment);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            settings.setString(u"appearanceMode"_qs, u"dark"_qs);
        // Lets the phases run to the end, and the events after it let the page lay out and repaint
        // before its pixels are read.
        scheduler.advance(2);
        QCoreApplication::processEvents();
        QToolButton* more = page->moreButton();
        ASSERT_TRUE(more->isVisible());
        EXPECT_TRUE(more->text().isEmpty());
        EXPECT_FALSE(more->icon().isNull());
        EXPECT_EQ(more->accessibleName(), u"More"_qs);
        const QImage shot = page->grab(QRect(more->mapTo(page.get(), QPoint(0, 0)), more->size())).toImage();
        // The middle of the button four pixels from the top is above the dots, so it gives the
        // fill that the symbol must stand out from.
        const QColor fill = shot.pixelColor(shot.width() / 2, 4);
        EXPECT_GE(test::strongestContrast(shot, fill), 4.5) << "on " << fill.name().toStdString();
    }
}

// A light/dark switch under the open page: the page decides its accent again for the new ground, so
// Play paints as on a page opened in the new scheme, whether the light accent came from the seed or
// from the memo. (The light colour stayed behind: #361d3b where a fresh page shows #412846.)
TEST_F(AlbumDetailPageTest, ASchemeSwitchGivesTheOpenPageTheAccentOfAFreshOne)
{
    // An album name that no other test here uses: the extractor is shared by the whole process, so
    // colours remembered under its key must not mix with those of "A" and "B".
    const QString album = u"Switch"_qs;
    const QString key = ArtworkKey::storageKey(u"A"_qs, album);
    QImage cover(32, 32, QImage::Format_RGB32);
    // One flat colour leaves the extractor no choice between regions, so the accents do not depend
    // on how it samples the picture.
    cover.fill(QColor(0x6a, 0x2c, 0x74));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    ArtworkAccentExtractor& extractor = ArtworkAccentExtractor::shared();
    // Both schemes are asked for under the album's key, which also leaves both colours in the memo
    // for the round that has no seed.
    const auto light = extractor.accentSync(png, ColorScheme::Light, key);
    const auto dark = extractor.accentSync(png, ColorScheme::Dark, key);
    ASSERT_TRUE(light && dark);
    // If both schemes gave the same accent, a page that ignored the switch would look right.
    ASSERT_NE(*light, *dark);

    FixedColorSchemeSource system(ColorScheme::Light);
    ThemeController theme(settings, system);
    BrowseEnvironment environment(*model, *engine, theme);
    // Runs the phases and the pending paints first, so that each picture shows a settled button
    // and not a step on the way.
    const auto playShot = [&] {
        scheduler.advance(2);
        QCoreApplication::processEvents();
        return test::shotOf(page->playButton());
    };
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "from the memo");
        // As the model seeds a drill: the memo's colour for the scheme the drill opens in.
        const auto seed = [&](const std::optional<QColor>& colour) {
            // Key and colour are set or cleared together, so nothing of the seeded state can reach
            // a round that reads the memo.
            model->setAlbumDetailAccentSeedKey(seeded ? std::optional<QString>(key) : std::nullopt);
            model->setAlbumDetailAccentSeed(seeded ? colour : std::nullopt);
        };
        settings.setString(u"appearanceMode"_qs, u"light"_qs);
        seed(light);
        open({pageTrack(1, 1, u"flac"_qs)}, Section::albums, u"A"_qs, album, &environment);
        const QImage before = playShot();
        settings.setString(u"appearanceMode"_qs, u"dark"_qs);
        const QImage switched = playShot();
        // firstDifference gives an empty text for equal pictures. This guards the comparison
        // below, which would also hold if neither page had reacted to the scheme.
        EXPECT_NE(test::firstDifference(switched, before), "") << "the switch changed nothing";
        page.reset();

        // The fresh page opens when the scheme is already dark, so its seed is the dark colour,
        // whereas the switched page was opened with the light one.
        seed(dark);
        open({pageTrack(1, 1, u"flac"_qs)}, Section::albums, u"A"_qs, album, &environment);
        EXPECT_EQ(test::firstDifference(switched, playShot()), "");
        page.reset();
    }
}

// A long album artist and a long title stay inside the window: the artist wraps in the column, the
// title stops after its three lines with "…"; nothing on the page is wider than the viewport.
TEST_F(AlbumDetailPageTest, ALongArtistAndTitleWrapInsideTheWindow)
{
    const QString artist = u"The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists"_qs;
    const QString album = u"A Title Long Enough To Need More Than Three Lines Of The Largest Type This Page Sets In Its Hero, "
                          "And Then Some More Words Again So That No Width Of The Window Holds It All"_qs;
    QList<Track> tracks = {pageTrack(1, 1, u"flac"_qs), pageTrack(2, 2, u"flac"_qs)};
    // The tracks take the same artist and album as the route, so the page and its track list
    // describe one album.
    for (Track& track : tracks) {
        track.artist = artist;
        track.album = album;
    }
    open(tracks, Section::albums, artist, album);
    for (const int width : {1280, 780}) {
        page->resize(width, 800);
        scheduler.advance(2);
        QCoreApplication::processEvents();
        const int viewport = page->viewport()->width();
        // The inner widget is what scrolls; wider than the viewport, it would let the page move
        // sideways.
        EXPECT_LE(page->widget()->width(), viewport) << width;
        ClampedTextLabel* line = page->artistButton();
        // The label shows a text broken into lines but must keep the whole name, since fullText is
        // the artist without any breaks.
        EXPECT_EQ(line->fullText(), artist);
        const QRect inPage(line->mapTo(page->viewport(), QPoint(0, 0)), line->size());
        EXPECT_LE(inPage.right(), viewport) << width;
        // Each shown line is measured by itself, because a label of the right size can still paint
        // a line that is too wide.
        for (const QString& shown : line->text().split(u'\n'))
            EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(shown), line->contentsRect().width()) << shown.toStdString();
        const QStringList title = page->titleLabel()->text().split(u'\n');
        // The clamp to three lines and its "…" are checked only at the wider size, where the page
        // is in its wide layout.
        if (width == 1280) {
            EXPECT_EQ(title.size(), 3) << page->titleLabel()->text().toStdString();
            EXPECT_TRUE(title.last().endsWith(u"\u2026"_qs)) << title.last().toStdString();
        }
    }
}

TEST_F(AlbumDetailPageTest, MoreByShowsOnlyWithOtherAlbumsAndOpensThem)
{
    open({pageTrack(1, 1, u"flac"_qs)});
    scheduler.advance(0.1);
    EXPECT_FALSE(page->moreBySection()->isVisible());
    AlbumSummary other;
    other.albumKey = ArtworkKey::storageKey(u"A"_qs, u"Other"_qs);
    other.artist = u"A"_qs;
    other.album = u"Other"_qs;
    // Set while the page is open and with no turn run afterwards, so the section has to react to
    // the model's change directly.
    model->setMoreAlbumsByArtist({other});
    ASSERT_TRUE(page->moreBySection()->isVisible());
    EXPECT_EQ(page->moreBy()->title(), u"More by A"_qs);
}


TEST_F(AlbumDetailPageTest, MoreByPagesThroughTheArtistsAlbumsAndOpensTheOneClicked)
{
    open({pageTrack(1, 1, u"flac"_qs)});
    scheduler.advance(0.1);
    QList<AlbumSummary> others;
    for (int i = 0; i < 20; ++i) {
        AlbumSummary other;
        other.artist = u"A"_qs;
        // Handed over backwards, "Other 19" first, so the title order seen below is the section's
        // own sorting. Two digits keep the order of the text and the order of the numbers the
        // same.
        other.album = u"Other %1"_qs.arg(19 - i, 2, 10, QChar(u'0'));
        other.albumKey = ArtworkKey::storageKey(other.artist, other.album);
        other.trackCount = 8;
        others.append(other);
    }
    model->setMoreAlbumsByArtist(others);
    PagedAlbumGridSection* moreBy = page->moreBy();
    ASSERT_TRUE(moreBy->isVisible());
    // 1000 wide: about 952 points for six 128-point tiles a page, in title order.
    EXPECT_EQ(moreBy->itemsPerPage(), 6);
    // Twenty albums at six a page fill three pages and leave two for a fourth.
    EXPECT_EQ(moreBy->pageCount(), 4);
    EXPECT_EQ(moreBy->countLabel().text(), u"20"_qs);
    EXPECT_EQ(moreBy->tile(0).inputs().album.album, u"Other 00"_qs);

    QTest::mouseClick(&moreBy->nextButton(), Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(moreBy->pageIndex(), 1);
    ASSERT_EQ(moreBy->tileCount(), 6);
    // The second page starts at index 6 of the sorted albums, which is "Other 06".
    EXPECT_EQ(moreBy->tile(0).inputs().album.album, u"Other 06"_qs);

    QWidget& strip = moreBy->tileStrip();
    // tileRect is in the section's coordinates, so the strip's position is taken off, and then the
    // centre of the cover within its tile is added. The result is a point in the strip, which
    // receives the click in place of the tile.
    const QPoint cover = moreBy->tileRect(0).translated(-strip.pos()).topLeft()
        + moreBy->tile(0).coverRect().center().toPoint();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, cover);
    // The click's effect may be queued, so one turn runs before the route is read.
    scheduler.runTurn();
    EXPECT_EQ(model->navigation.drill(), LibraryNavigation::DrillRoute::album({u"A"_qs, u"Other 06"_qs}));
}

} // namespace
