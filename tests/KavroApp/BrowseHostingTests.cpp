/*
 * Tests how browse surfaces are built, shown and covered as the content section changes. A new
 * section or drill in the model reaches the router, which has surfaces built through the factories
 * into one stack. Parked sections go through the ephemeral host, which builds those asked for
 * ahead of time in later scheduler turns, while a grid that has not appeared yet stays under the
 * shell overlay. Time comes from a ManualScheduler, so runTurn, runDue and advance decide what has
 * happened by each check. The warm registries are static and have to be reset between tests that
 * touch them.
 */
#include "KavroApp/Browse/BrowseEphemeralSectionHost.h"
#include "KavroApp/Browse/BrowseKeepAliveShellOverlay.h"
#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSectionStack.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QDBusVariant>
#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;
using State = BrowseKeepAliveShellOverlay::State;

namespace {

// The registries are static, so a section left warm by one test would still be warm in the next.
void resetRegistries()
{
    BrowseKeepAliveRegistry::resetForTesting();
    BrowseEphemeralParkRegistry::resetForTesting();
}

// Factories for every section that count how often each surface is built.
struct CountingFactories {
    // The factories capture this, so a CountingFactories must stay where it was constructed: a
    // copy's factories would go on counting in the original.
    CountingFactories()
    {
        for (const Section section : LibraryNavigation::allSections())
            factories.setSectionFactory(section, [this, section](BrowseEnvironment*) {
                ++built[section];
                return new QLabel(toText(section));
            });
        // Album is the one drill with a page here; a genre drill finds no factory, which
        // DrillsWithoutAPageStayOnTheSectionAndEscapeLeavesADrill relies on. The label carries the
        // album's title so that a test can tell whose page it is.
        factories.setDrillFactory<LibraryNavigation::DrillRoute::Album>(
            [](const LibraryNavigation::DrillRoute& route, BrowseEnvironment*) {
                return new QLabel(route.as<LibraryNavigation::DrillRoute::Album>()->album);
            });
    }
    int totalBuilt() const
    {
        int total = 0;
        for (const int n : built)
            total += n;
        return total;
    }
    BrowseSurfaceFactories factories;
    QHash<Section, int> built;
};

} // namespace

TEST(BrowseSectionRegistries, OptimisticShellRule)
{
    struct Case {
        Section selected, content;
        QSet<Section> keepAliveWarm, parkWarm;
        bool shows;
    };
    // The shell is due while the selected section differs from the content and is warm in neither
    // registry. Home and search get none even when cold, and the warmth of other sections does not
    // help: songs is still covered although albums and home are warm.
    const Case cases[] = {
        {Section::albums, Section::albums, {}, {}, false}, // nothing to wait for
        {Section::search, Section::albums, {}, {}, false},
        {Section::home, Section::songs, {}, {}, false},
        {Section::albums, Section::home, {}, {}, true},
        {Section::albums, Section::home, {Section::albums}, {}, false},
        {Section::songs, Section::home, {}, {Section::songs}, false},
        {Section::songs, Section::home, {Section::albums}, {Section::home}, true}, // other sections' warmth
        {Section::test, Section::home, {}, {}, true},
    };
    for (const Case& c : cases) {
        resetRegistries();
        for (const Section s : c.keepAliveWarm)
            BrowseKeepAliveRegistry::markWarm(s);
        for (const Section s : c.parkWarm)
            BrowseEphemeralParkRegistry::markWarm(s);
        EXPECT_EQ(showsOptimisticContentShell(c.selected, c.content), c.shows)
            << toText(c.selected).toStdString() << " over " << toText(c.content).toStdString();
    }

    // Each registry keeps only its own sections warm; the sandboxes belong to neither.
    resetRegistries();
    // Both registries are offered every section; markWarm has to drop the foreign ones, so that
    // what is warm afterwards equals each registry's own list.
    for (const Section section : LibraryNavigation::allSections()) {
        BrowseKeepAliveRegistry::markWarm(section);
        BrowseEphemeralParkRegistry::markWarm(section);
    }
    EXPECT_EQ(BrowseKeepAliveRegistry::warm(), BrowseKeepAliveRegistry::sections());
    EXPECT_EQ(BrowseEphemeralParkRegistry::warm(), BrowseEphemeralParkRegistry::sections());
    EXPECT_FALSE(BrowseKeepAliveRegistry::sections().intersects(BrowseEphemeralParkRegistry::sections()));
    for (const Section sandbox : {Section::test, Section::test3, Section::test4})
        EXPECT_FALSE(isBrowseSectionWarm(sandbox));
    resetRegistries();
}

TEST(MotionPreference, PortalSettings)
{
    struct Case {
        const char* group;
        const char* key;
        QVariant value;
        std::optional<bool> reduces;
    };
    // The two settings have opposite senses, so a reduced-motion of 1 and an enable-animations of
    // false both mean reduced. A value wrapped in a QDBusVariant counts like the bare one. Another
    // key, or a string where a number is expected, gives no answer, which a caller can tell from a
    // setting that allows motion.
    const Case cases[] = {
        {"org.freedesktop.appearance", "reduced-motion", QVariant(1u), true},
        {"org.freedesktop.appearance", "reduced-motion", QVariant(0u), false},
        {"org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(QDBusVariant(QVariant(1u))), true},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(false), true},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(true), false},
        {"org.freedesktop.appearance", "color-scheme", QVariant(1u), std::nullopt},
        {"org.freedesktop.appearance", "reduced-motion", QVariant(QStringLiteral("1")), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalMotionPreference::reducesMotion(QString::fromLatin1(c.group), QString::fromLatin1(c.key), c.value),
                  c.reduces)
            << c.group << ' ' << c.key << ' ' << c.value.toString().toStdString();
}

// ---- The ephemeral host on its own, over a stack of counted surfaces. ----

class EphemeralHostTest : public ::testing::Test {
protected:
    void SetUp() override { resetRegistries(); }
    void TearDown() override { resetRegistries(); }

    // The order of these members matters: the stack is built on the counting factories and the
    // host on the stack and the scheduler, and C++ destroys them in reverse.
    ManualScheduler scheduler;
    CountingFactories counting;
    BrowseSectionStack stack{counting.factories, nullptr};
    BrowseEphemeralSectionHost host{stack, scheduler};
};

TEST_F(EphemeralHostTest, OnlyThePageOnTopAsksForRoom)
{
    // A section built ahead of time that wants much room holds nothing larger while hidden.
    stack.mount(Section::favourites)->setMinimumSize(300, 483);
    stack.mount(Section::home);
    stack.showSection(Section::home);
    // A plain QStackedLayout takes the largest minimum of its pages, which here would let the
    // hidden favourites impose at least 300 × 483 on home.
    const QSize homeMinimum = stack.widgetFor(Section::home)->minimumSizeHint();
    EXPECT_EQ(stack.minimumSizeHint(), homeMinimum);
    EXPECT_EQ(stack.sizeHint(), stack.widgetFor(Section::home)->sizeHint());
    stack.showSection(Section::favourites);
    EXPECT_EQ(stack.minimumSizeHint(), QSize(300, 483).expandedTo(stack.widgetFor(Section::favourites)->minimumSizeHint()));
}

TEST_F(EphemeralHostTest, GridSectionsAreNeverBuiltHere)
{
    const QSet<Section> all(LibraryNavigation::allSections().begin(), LibraryNavigation::allSections().end());
    for (const bool passthrough : {false, true})
        for (const Section content : {Section::albums, Section::artists, Section::genres}) {
            // Each of the six rounds asks for all sections. The host may build only the parked
            // ones, and each just once: the total afterwards equals the number of parked sections,
            // not six times that.
            host.sync(content, false, all, passthrough);
            scheduler.runDue();
            EXPECT_EQ(stack.shownSection(), std::nullopt) << "a grid section is shown by the router";
        }
    for (const Section grid : BrowseEphemeralSectionHost::gridKeepAliveSections())
        EXPECT_FALSE(stack.isMounted(grid)) << toText(grid).toStdString();
    EXPECT_EQ(counting.totalBuilt(), BrowseEphemeralSectionHost::parkedSections().size());
    EXPECT_TRUE(BrowseKeepAliveRegistry::warm().isEmpty());
    EXPECT_EQ(BrowseEphemeralParkRegistry::warm(), BrowseEphemeralParkRegistry::sections());
}

TEST_F(EphemeralHostTest, PassthroughBuildsAheadButNeverTheContentSectionAndShowsNothing)
{
    // Songs is both the content and on the prefetch list. In passthrough the host keeps it out of
    // the queue, which leaves home and playlists, and shows none of them.
    host.sync(Section::songs, false, {Section::songs, Section::home, Section::playlists}, true);
    EXPECT_EQ(counting.totalBuilt(), 0) << "builds wait for a later turn";
    EXPECT_EQ(host.pendingPrefetch(), (QSet<Section>{Section::home, Section::playlists}));
    scheduler.runDue();
    EXPECT_EQ(stack.mountedSections().size(), 2);
    EXPECT_FALSE(stack.isMounted(Section::songs));
    EXPECT_TRUE(host.pendingPrefetch().isEmpty());
    EXPECT_EQ(stack.shownSection(), std::nullopt);
    EXPECT_EQ(BrowseEphemeralParkRegistry::warm(), (QSet<Section>{Section::home, Section::playlists}));
}

TEST_F(EphemeralHostTest, ShowingModeFollowsTheVisibilityTable)
{
    // The steps run on one host, so each starts from what the previous one left. With nothing to
    // prefetch, the content section is built inside sync itself, and a drill hides it without
    // preventing the build: favourites is built in the third step and shown in the fourth.
    struct Step {
        Section content;
        bool drill;
        std::optional<Section> shown;
    };
    const Step steps[] = {
        {Section::songs, false, Section::songs}, // built in the same update and shown at once
        {Section::songs, true, std::nullopt},    // a drill hides the parked surfaces
        {Section::favourites, true, std::nullopt},
        {Section::favourites, false, Section::favourites},
        {Section::albums, false, std::nullopt},
        {Section::songs, false, Section::songs},
    };
    for (const Step& step : steps) {
        host.sync(step.content, step.drill, {}, false);
        EXPECT_EQ(stack.shownSection(), step.shown) << toText(step.content).toStdString() << " drill " << step.drill;
    }
    EXPECT_EQ(counting.built.value(Section::songs), 1);
    EXPECT_EQ(counting.built.value(Section::favourites), 1) << "built under the drill, only shown after it";
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(EphemeralHostTest, OneBuildPerSectionHoweverManyUpdates)
{
    for (int i = 0; i < 5; ++i)
        host.sync(Section::songs, false, {Section::home, Section::search}, true);
    EXPECT_EQ(scheduler.pendingCount(), 2);
    scheduler.runDue();
    // Odd rounds are songs in passthrough, even ones library without it, and round 3 adds a drill.
    // Home and search are mounted by now, so no change of content, mode or drill may queue them
    // again.
    for (int i = 0; i < 5; ++i)
        host.sync(i % 2 ? Section::songs : Section::library, i == 3, {Section::home, Section::search}, i % 2);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "a built section is not queued again";
    scheduler.runDue();
    EXPECT_EQ(counting.built.value(Section::home), 1);
    EXPECT_EQ(counting.built.value(Section::search), 1);
}

TEST_F(EphemeralHostTest, ABuildQueuedUnderOneSectionEndsWithTheVisibilityOfTheNext)
{
    // The build of home is queued while songs is the content and runs after the switch to
    // playlists. Mounting a page must not bring it to the front, and the visibility applied after
    // the build has to be the current one, not the one from when it was queued.
    host.sync(Section::songs, false, {Section::home}, false);
    host.sync(Section::playlists, false, {Section::home}, false);
    scheduler.runDue();
    EXPECT_TRUE(stack.isMounted(Section::home));
    EXPECT_EQ(stack.shownSection(), Section::playlists);

    host.sync(Section::songs, false, {Section::home, Section::composers}, false);
    host.sync(Section::songs, true, {Section::home, Section::composers}, false);
    scheduler.runDue();
    EXPECT_TRUE(stack.isMounted(Section::composers));
    EXPECT_EQ(stack.shownSection(), std::nullopt) << "the drill that began meanwhile still hides everything";
}

TEST(EphemeralHost, AQueuedBuildDoesNothingOnceTheHostOrItsStackIsGone)
{
    resetRegistries();
    ManualScheduler scheduler;
    CountingFactories counting;
    {
        BrowseSectionStack stack(counting.factories, nullptr);
        // Host and stack are put on the heap in turn so that each can be deleted before the other.
        // The queued callback outlives them in the scheduler and has to notice that its target is
        // gone before it builds anything. In the second block the host's destructor also runs
        // after its stack is gone.
        auto* host = new BrowseEphemeralSectionHost(stack, scheduler);
        host->sync(Section::songs, false, {Section::home}, true);
        delete host;
        scheduler.runDue();
    }
    {
        auto* stack = new BrowseSectionStack(counting.factories, nullptr);
        BrowseEphemeralSectionHost host(*stack, scheduler);
        host.sync(Section::songs, false, {Section::home}, true);
        delete stack;
        scheduler.runDue();
    }
    EXPECT_EQ(counting.totalBuilt(), 0);
    EXPECT_TRUE(BrowseEphemeralParkRegistry::warm().isEmpty());
}

// ---- The keep-alive shell overlay on a fake clock. ----

class ShellOverlayTest : public ::testing::Test {
protected:
    void set(Section section, bool drill, QSet<Section> ready) { overlay.setInputs(section, drill, ready); }
    // A shell section is expected exactly when the overlay is visible. isVisibleTo asks whether it
    // would show if parent were shown; isVisible would be false in the tests that never show the
    // parent.
    void expect(State state, std::optional<Section> section, const char* where)
    {
        EXPECT_EQ(overlay.state(), state) << where;
        EXPECT_EQ(overlay.shellSection(), section) << where;
        EXPECT_EQ(overlay.isVisibleTo(&parent), section.has_value()) << where;
    }

    ManualScheduler scheduler;
    FixedMotionPreference motion;
    QWidget parent;
    // Declared after parent, so it is destroyed first and takes itself off the parent's child
    // list; the other way round the parent would delete a member that is not on the heap.
    BrowseKeepAliveShellOverlay overlay{motion, scheduler, &parent};
};

TEST_F(ShellOverlayTest, CoversUntilReadyThenFadesOutIn140Milliseconds)
{
    set(Section::albums, false, {});
    expect(State::covering, Section::albums, "not ready");
    EXPECT_EQ(overlay.shellOpacity(), 1.0);
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));

    set(Section::albums, false, {Section::albums});
    expect(State::fading, Section::albums, "ready");
    // The fade lasts 0.14 s: 0.07 is half of it, 0.07 + 0.069 = 0.139 is still fading, and the
    // last 0.001 ends it. A linear fade would stand at 0.5 half way, so a value below that shows
    // the easing.
    scheduler.advance(0.07);
    expect(State::fading, Section::albums, "half way");
    EXPECT_GT(overlay.shellOpacity(), 0.1);
    EXPECT_LT(overlay.shellOpacity(), 0.5) << "eases out: most of the fade is done by half time";
    scheduler.advance(0.069);
    expect(State::fading, Section::albums, "just before the end");
    scheduler.advance(0.001);
    expect(State::idle, std::nullopt, "after 0.14 s");
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// The fade draws the shell's picture from its start at the fade's opacity, and the shell itself is
// not painted again (an opacity effect drew it whole offscreen every frame).
TEST_F(ShellOverlayTest, TheFadeDrawsTheShellsPictureAndPaintsNoShellFrame)
{
    parent.resize(640, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    set(Section::albums, false, {});
    overlay.setGeometry(parent.rect());
    auto* shell = overlay.findChild<BrowseOptimisticSectionShell*>();
    ASSERT_TRUE(shell);
    // Grabbed at full opacity before the fade, as the reference to blend from. Both grabs are
    // brought to one format so that the pixels can be compared channel by channel.
    const QImage covering = overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    struct PaintCount final : QObject {
        int paints = 0;
        // The comma adds the comparison, 0 or 1, to the count and then returns false, so the paint
        // events still reach their widgets.
        bool eventFilter(QObject*, QEvent* event) override { return paints += event->type() == QEvent::Paint, false; }
    } count;
    const auto watch = [&](QWidget* widget) {
        widget->installEventFilter(&count);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(&count);
    };
    set(Section::albums, false, {Section::albums});
    scheduler.advance(0.02); // the fade's first frame takes the picture
    // Watched only after the first frame: taking the picture paints the shell, and that paint is
    // wanted and must not be counted.
    watch(shell);
    scheduler.advance(0.05);
    ASSERT_EQ(overlay.state(), State::fading);
    const double opacity = overlay.shellOpacity();
    const QImage fading = overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(count.paints, 0) << "the shell painted during its fade";

    QImage expected(covering.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(covering.devicePixelRatio());
    expected.fill(overlay.palette().color(QPalette::Window)); // a grab starts from the window colour
    {
        QPainter painter(&expected);
        painter.setOpacity(opacity);
        painter.drawImage(QPoint(0, 0), covering);
    }
    ASSERT_EQ(fading.size(), expected.size());
    // Holds the largest difference in any channel of any pixel; up to 2 of 255 is let through, as
    // blending to whole channel values rounds.
    int worst = 0;
    for (int y = 0; y < fading.height(); ++y)
        for (int x = 0; x < fading.width(); ++x) {
            const QRgb a = fading.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                              std::abs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_LE(worst, 2) << "at opacity " << opacity;
}

// A resize mid-fade takes the shell's picture again once, on the next turn, however many resizes
// came first; a section switch that resizes the area and then ends the fade takes none.
TEST_F(ShellOverlayTest, AResizeMidFadeTakesOnePictureOnTheNextTurnAndASwitchNone)
{
    parent.resize(640, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    struct PaintCount final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override { return paints += event->type() == QEvent::Paint, false; }
    };
    // Brings the overlay to a running fade whose picture has already been taken, and only then
    // starts counting, so that count holds the paints of later pictures alone.
    const auto startFade = [&](PaintCount& count) {
        set(Section::albums, false, {});
        overlay.setGeometry(parent.rect());
        set(Section::albums, false, {Section::albums});
        scheduler.advance(0.02); // the fade's first frame takes the picture
        ASSERT_EQ(overlay.state(), State::fading);
        auto* shell = overlay.findChild<BrowseOptimisticSectionShell*>();
        ASSERT_TRUE(shell);
        shell->installEventFilter(&count);
        for (QWidget* child : shell->findChildren<QWidget*>())
            child->installEventFilter(&count);
    };

    PaintCount resized;
    startFade(resized);
    // Both resizes happen in one turn. Taking the picture in the resize itself would paint the
    // shell twice; queued, one run of the due work serves both.
    overlay.resize(600, 380);
    overlay.resize(620, 390);
    EXPECT_EQ(resized.paints, 0) << "taken in the resize itself";
    scheduler.runDue();
    const int onePicture = resized.paints;
    EXPECT_GT(onePicture, 0) << "not taken again at the new size";
    // How many paints one picture costs depends on the shell's child widgets, so a single grab is
    // measured and compared: equal counts mean that one picture was taken, double would mean two.
    resized.paints = 0;
    overlay.findChild<BrowseOptimisticSectionShell*>()->grab();
    EXPECT_EQ(onePicture, resized.paints) << "taken more than once";
    scheduler.advance(BrowseKeepAliveShellOverlay::fadeSeconds);
    ASSERT_EQ(overlay.state(), State::idle);

    set(Section::home, false, {Section::albums});
    PaintCount switched;
    startFade(switched);
    // The resize asks for a new picture, and the switch to search then ends the fade in the same
    // turn. What was queued has to find the fade over and leave the shell unpainted.
    overlay.resize(600, 380);
    set(Section::search, false, {Section::albums});
    scheduler.runDue();
    EXPECT_EQ(switched.paints, 0);
    expect(State::idle, std::nullopt, "after the switch");
}

TEST_F(ShellOverlayTest, ReduceMotionSkipsTheFade)
{
    // Reduced motion removes the fade, not the cover: the shell still stands until artists is
    // ready and then goes in one step.
    motion.set(true);
    set(Section::artists, false, {});
    expect(State::covering, Section::artists, "not ready");
    set(Section::artists, false, {Section::artists});
    expect(State::idle, std::nullopt, "ready");
}

TEST_F(ShellOverlayTest, SectionChangesAndDrillsEndTheShellAtOnce)
{
    struct Step {
        Section section;
        bool drill;
        QSet<Section> ready;
        State state;
        std::optional<Section> shell;
        const char* what;
    };
    // The steps run on one overlay, each from the state the one before left. A fade needs a
    // section to turn ready while it is covered, as artists does. The other ways out are
    // immediate, and songs, which is no grid, gets no shell although it is never in the ready set.
    const Step steps[] = {
        {Section::albums, false, {}, State::covering, Section::albums, "albums not ready"},
        {Section::songs, false, {}, State::idle, std::nullopt, "to songs: gone without a fade"},
        {Section::albums, false, {Section::albums}, State::idle, std::nullopt, "to a ready albums: no shell"},
        {Section::genres, false, {Section::albums}, State::covering, Section::genres, "genres not ready"},
        {Section::genres, true, {Section::albums}, State::idle, std::nullopt, "a drill starts"},
        {Section::genres, false, {Section::albums}, State::covering, Section::genres, "the drill ends, still not ready"},
        {Section::albums, false, {Section::albums}, State::idle, std::nullopt, "to another, ready grid: no fade"},
        {Section::artists, false, {Section::albums}, State::covering, Section::artists, "artists not ready"},
        {Section::artists, false, {Section::albums, Section::artists}, State::fading, Section::artists, "ready"},
        {Section::songs, false, {Section::albums, Section::artists}, State::idle, std::nullopt, "section change mid-fade"},
    };
    for (const Step& step : steps) {
        set(step.section, step.drill, step.ready);
        expect(step.state, step.shell, step.what);
    }
    scheduler.advance(1);
    expect(State::idle, std::nullopt, "a cancelled fade does nothing later");

    set(Section::genres, false, {});
    set(Section::genres, false, {Section::genres});
    scheduler.advance(0.05);
    set(Section::genres, true, {Section::genres});
    expect(State::idle, std::nullopt, "a drill mid-fade");
}

// ---- The router over a model. ----

class MainSurfaceRouterTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        resetRegistries();
        model = std::make_unique<LibraryModel>(scheduler);
    }
    void TearDown() override
    {
        router.reset();
        model.reset();
        resetRegistries();
        test::TemporaryLibraryTest::TearDown();
    }
    // Called by the tests and not by SetUp, so that requests or factories can be put in place
    // before the router first reads them. shown() dereferences router and needs this call first.
    MainSurfaceRouter& makeRouter()
    {
        router = std::make_unique<MainSurfaceRouter>(*model, counting.factories, nullptr, motion, scheduler);
        router->resize(800, 600);
        return *router;
    }
    std::optional<Section> shown() const { return router->sectionStack().shownSection(); }

    ManualScheduler scheduler;
    FixedMotionPreference motion;
    CountingFactories counting;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<MainSurfaceRouter> router;
};

TEST_F(MainSurfaceRouterTest, SwitchingBackToABuiltSectionBuildsNothing)
{
    makeRouter();
    EXPECT_EQ(shown(), Section::home);
    // Albums is visited three times and songs twice, and home is the start and is returned to;
    // repeat visits must come from the stack, so each count stays at 1. runDue is needed in each
    // round because the album grid is built and shown in later turns.
    for (const Section section : {Section::albums, Section::songs, Section::albums, Section::home, Section::songs,
                                  Section::artists, Section::albums}) {
        model->setContentSection(section);
        scheduler.runDue();
        EXPECT_EQ(shown(), section);
        EXPECT_EQ(router->sectionStack().currentWidget(), router->sectionStack().widgetFor(section));
    }
    EXPECT_EQ(counting.built, (QHash<Section, int>{{Section::home, 1}, {Section::albums, 1}, {Section::songs, 1}, {Section::artists, 1}}));
    EXPECT_EQ(router->sectionStack().count(), 5) << "four surfaces and the empty page: no duplicate of the shown one";
    EXPECT_EQ(BrowseKeepAliveRegistry::warm(), (QSet<Section>{Section::albums, Section::artists}));
    EXPECT_EQ(BrowseEphemeralParkRegistry::warm(), (QSet<Section>{Section::home, Section::songs}));
}

TEST_F(MainSurfaceRouterTest, TakesOverTheModelsRequests)
{
    // Both requests are set before there is a router, so it has to pick them up while it is set up
    // and not just wait for a change. Each list also holds a section of the other kind: songs is
    // ignored as a keep-alive request, while albums stays listed among the ephemeral mounts and is
    // still built once.
    model->setKeepAlivePrefetchRequest({Section::albums, Section::songs});
    model->setEphemeralPrefetchRequest({Section::search, Section::playlists, Section::albums});
    makeRouter();
    EXPECT_TRUE(model->keepAlivePrefetchRequest().isEmpty());
    EXPECT_TRUE(model->ephemeralPrefetchRequest().isEmpty());
    EXPECT_TRUE(router->sectionStack().isMounted(Section::albums)) << "grid requests are built at once";
    EXPECT_FALSE(router->sectionStack().isMounted(Section::songs)) << "a parked section is no keep-alive request";
    EXPECT_EQ(router->ephemeralPrefetchMounts(), (QSet<Section>{Section::search, Section::playlists, Section::albums}));

    // Asked for under home, built after the switch to search: search was built as the content, and
    // the queued build of playlists leaves search on top.
    model->setContentSection(Section::search);
    scheduler.runDue();
    model->setEphemeralPrefetchRequest({Section::playlists, Section::favourites});
    scheduler.runDue();
    EXPECT_EQ(shown(), Section::search);
    EXPECT_EQ(counting.built.value(Section::search), 1);
    EXPECT_EQ(counting.built.value(Section::playlists), 1);
    EXPECT_EQ(counting.built.value(Section::favourites), 1);
    EXPECT_EQ(counting.built.value(Section::albums), 1);
    EXPECT_EQ(router->sectionStack().isMounted(Section::songs), false);
}

TEST_F(MainSurfaceRouterTest, GridShownForTheFirstTimeIsCoveredUntilItHasAppeared)
{
    makeRouter();
    model->setKeepAlivePrefetchRequest({Section::artists});
    model->setContentSection(Section::albums);
    EXPECT_EQ(router->shellOverlay().state(), State::covering);
    EXPECT_EQ(router->shellOverlay().geometry(), router->rect());
    // runDue carries the grid through build, first show and ready without moving the clock; the
    // fade needs the clock, so it stands at its start until advance.
    scheduler.runDue();
    EXPECT_TRUE(router->keepAliveContentReady().contains(Section::albums));
    EXPECT_EQ(router->shellOverlay().state(), State::fading);
    scheduler.advance(BrowseKeepAliveShellOverlay::fadeSeconds);
    EXPECT_EQ(router->shellOverlay().state(), State::idle);

    // Built ahead of time but never shown: covered once, like a fresh build.
    model->setContentSection(Section::artists);
    EXPECT_EQ(router->shellOverlay().state(), State::covering);
    EXPECT_EQ(counting.built.value(Section::artists), 1);
    scheduler.runDue();
    model->setContentSection(Section::albums);
    EXPECT_EQ(router->shellOverlay().state(), State::idle);
}

// The album grid is built cold in the turn after the switch and shown in the one after that, under
// its shell all along.
TEST_F(MainSurfaceRouterTest, TheAlbumGridIsBuiltAndLaidOutInTurnsOfTheirOwn)
{
    makeRouter();
    model->setContentSection(Section::albums);
    EXPECT_FALSE(router->sectionStack().isMounted(Section::albums)) << "the switch's turn builds nothing";
    EXPECT_EQ(shown(), std::nullopt) << "nothing of home stays live under the shell";
    EXPECT_EQ(router->shellOverlay().state(), State::covering);
    // runTurn runs one turn, where runDue would go through all three: the first builds the grid,
    // the second shows it, the third marks it ready.
    scheduler.runTurn();
    EXPECT_EQ(counting.built.value(Section::albums), 1);
    EXPECT_EQ(shown(), std::nullopt) << "built, not yet laid out on screen";
    EXPECT_EQ(router->shellOverlay().state(), State::covering);
    scheduler.runTurn();
    EXPECT_EQ(shown(), Section::albums);
    EXPECT_EQ(router->shellOverlay().state(), State::covering) << "the shell goes only once the grid has appeared";
    scheduler.runTurn();
    EXPECT_TRUE(router->keepAliveContentReady().contains(Section::albums));
}

// A switch elsewhere before the album grid's build builds nothing, and neither does a drill opened
// meanwhile; other grids are built and shown in the switch's own turn.
TEST_F(MainSurfaceRouterTest, TheAlbumGridIsBuiltOnlyWhileItIsStillWanted)
{
    makeRouter();
    model->setContentSection(Section::albums);
    // The switch to songs comes before the queued build has run. When its turn comes, the build
    // has to check that albums is still the content.
    model->setContentSection(Section::songs);
    EXPECT_EQ(shown(), Section::songs);
    scheduler.runDue();
    EXPECT_FALSE(router->sectionStack().isMounted(Section::albums));
    EXPECT_EQ(shown(), Section::songs);
    model->setContentSection(Section::albums);
    // The drill leaves the content section at albums, so a check of the section alone would still
    // build the grid. The drill has to be checked too, and its end has to ask for the build again.
    model->navigation.setDrill(LibraryNavigation::DrillRoute::album({u"Miles Davis"_qs, u"Kind of Blue"_qs}));
    scheduler.runDue();
    EXPECT_FALSE(router->sectionStack().isMounted(Section::albums));
    model->navigation.setDrill(std::nullopt);
    scheduler.runDue();
    EXPECT_EQ(shown(), Section::albums);
    EXPECT_EQ(counting.built.value(Section::albums), 1);

    // No turn is run here: artists, built cold, is on top within the switch itself, unlike albums.
    model->setContentSection(Section::artists);
    EXPECT_EQ(shown(), Section::artists);
}

namespace {

// A surface that readies its first paint, noting whether its shell still covered it then.
class PreparingSurface final : public QLabel {
    Q_OBJECT
public:
    // Takes the address of the overlay pointer, not the overlay, since the factories are set
    // before the router, and with it the overlay, exists. The pointer has to be filled in before
    // prepareFirstPaint runs.
    explicit PreparingSurface(const BrowseKeepAliveShellOverlay* const* overlay) : m_overlay(overlay) {}
    // The tests do not call this directly; Q_INVOKABLE makes it callable by name through the
    // meta-object, which needs Q_OBJECT and the moc include at the end. Each call appends one
    // entry, so the list gives both the number of calls and whether the shell was covering at
    // each.
    Q_INVOKABLE void prepareFirstPaint() { underShell.append((*m_overlay)->state() == State::covering); }
    QList<bool> underShell;

private:
    const BrowseKeepAliveShellOverlay* const* m_overlay;
};

} // namespace

// The frame that puts the shell up is painted before the surface readies its first paint: nothing
// due at once runs it, a frame later it runs once under the shell, and the shell goes after. A grid
// built ahead of time is not even shown in the switch's turn: it shows a frame later, readies its
// paint at once and goes on the same way.
TEST_F(MainSurfaceRouterTest, ASurfaceReadiesItsFirstPaintAFrameAfterItsShellShows)
{
    const BrowseKeepAliveShellOverlay* overlay = nullptr;
    QHash<Section, PreparingSurface*> surfaces;
    for (const Section section : {Section::albums, Section::artists})
        counting.factories.setSectionFactory(section, [&, section](BrowseEnvironment*) {
            return surfaces[section] = new PreparingSurface(&overlay);
        });
    makeRouter().show();
    overlay = &router->shellOverlay();
    // Artists built ahead of time; Albums built cold under its shell.
    model->setKeepAlivePrefetchRequest({Section::artists});
    for (const Section section : {Section::artists, Section::albums}) {
        const std::string what = toText(section).toStdString();
        const bool builtAhead = section == Section::artists;
        model->setContentSection(section);
        // With the clock standing still, artists stays hidden and albums is shown, but neither has
        // readied its paint: that waits until shellFrameSeconds have passed, so that the shell's
        // own frame can come first.
        scheduler.runDue();
        ASSERT_TRUE(surfaces.value(section)) << what;
        EXPECT_EQ(shown(), builtAhead ? std::nullopt : std::optional(section)) << what;
        EXPECT_EQ(surfaces[section]->isVisible(), !builtAhead) << what;
        EXPECT_TRUE(surfaces[section]->underShell.isEmpty()) << what;
        EXPECT_EQ(router->shellOverlay().state(), State::covering);
        scheduler.advance(MainSurfaceRouter::shellFrameSeconds);
        scheduler.runDue();
        EXPECT_EQ(shown(), section) << what;
        EXPECT_EQ(surfaces[section]->underShell, QList<bool>{true}) << what;
        EXPECT_TRUE(router->keepAliveContentReady().contains(section)) << what;
    }
}

// A grid built ahead of time shows only while it is still wanted: a switch elsewhere or a drill
// before its frame leaves it hidden, and the next visit covers it again.
TEST_F(MainSurfaceRouterTest, AGridBuiltAheadShowsOnlyWhileItIsStillWanted)
{
    makeRouter().show();
    model->setKeepAlivePrefetchRequest({Section::artists, Section::genres});
    // Artists is wanted for less than a frame. Its delayed show must then do nothing, or it would
    // come up over songs.
    model->setContentSection(Section::artists);
    model->setContentSection(Section::songs);
    scheduler.advance(MainSurfaceRouter::shellFrameSeconds);
    scheduler.runDue();
    EXPECT_EQ(shown(), Section::songs);
    EXPECT_FALSE(router->sectionStack().widgetFor(Section::artists)->isVisible());

    // The drill leaves genres as the content but hides it, so the pending show has to be dropped
    // as well; genres is still not ready and is covered anew once the drill ends.
    model->setContentSection(Section::genres);
    model->navigation.setDrill(LibraryNavigation::DrillRoute::album({u"Miles Davis"_qs, u"Kind of Blue"_qs}));
    scheduler.advance(MainSurfaceRouter::shellFrameSeconds);
    scheduler.runDue();
    EXPECT_FALSE(router->keepAliveContentReady().contains(Section::genres));
    EXPECT_FALSE(router->sectionStack().widgetFor(Section::genres)->isVisible());
    model->navigation.setDrill(std::nullopt);
    EXPECT_EQ(router->shellOverlay().state(), State::covering) << "the drill ends, still not shown";
    scheduler.advance(MainSurfaceRouter::shellFrameSeconds);
    scheduler.runDue();
    EXPECT_TRUE(router->keepAliveContentReady().contains(Section::genres));

    model->setContentSection(Section::artists);
    EXPECT_EQ(router->shellOverlay().state(), State::covering);
    scheduler.advance(MainSurfaceRouter::shellFrameSeconds);
    scheduler.runDue();
    EXPECT_EQ(shown(), Section::artists);
    EXPECT_TRUE(router->keepAliveContentReady().contains(Section::artists));
    EXPECT_EQ(counting.built.value(Section::artists), 1);
}

TEST_F(MainSurfaceRouterTest, DrillPageCoversTheSectionAndGoesWhenTheDrillEnds)
{
    makeRouter();
    model->setContentSection(Section::albums);
    scheduler.runDue();
    model->navigation.setDrill(LibraryNavigation::DrillRoute::album({u"Miles Davis"_qs, u"Kind of Blue"_qs}));
    // QPointer turns null when the page is deleted, which lets the test tell a hidden page from a
    // deleted one.
    QPointer<QWidget> page = router->drillPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisibleTo(router.get()));
    EXPECT_FALSE(router->sectionStack().isVisibleTo(router.get()));
    EXPECT_EQ(qobject_cast<QLabel*>(page.data())->text(), u"Kind of Blue"_qs);
    EXPECT_EQ(router->shellOverlay().state(), State::idle) << "the drill page is not covered";

    model->navigation.setDrill(std::nullopt);
    EXPECT_FALSE(router->drillPage());
    ASSERT_TRUE(page) << "deleted later, as what closed it may run inside it";
    EXPECT_FALSE(page->isVisibleTo(router.get()));
    // No event loop runs between these lines to carry out a deferred delete, so it is delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    EXPECT_TRUE(router->sectionStack().isVisibleTo(router.get()));
    EXPECT_EQ(shown(), Section::albums);
    EXPECT_EQ(counting.built.value(Section::albums), 1);
}

// A drill with no page yet opens nothing: the section stays, never an empty page; and Escape
// leaves any drill page.
TEST_F(MainSurfaceRouterTest, DrillsWithoutAPageStayOnTheSectionAndEscapeLeavesADrill)
{
    makeRouter();
    model->setContentSection(Section::albums);
    scheduler.runDue();
    router->resize(400, 300);
    router->show();
    router->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(router.get()));

    // Only the album route has a factory here. The router answers a route with no page by clearing
    // the drill in the navigation, so the model and the screen agree that albums is shown.
    model->navigation.setDrill(LibraryNavigation::DrillRoute::genre(u"Jazz"_qs));
    EXPECT_FALSE(model->navigation.drill());
    EXPECT_FALSE(router->drillPage());
    EXPECT_TRUE(router->sectionStack().isVisible());
    EXPECT_EQ(shown(), Section::albums);

    model->navigation.setDrill(LibraryNavigation::DrillRoute::album({u"Miles Davis"_qs, u"Kind of Blue"_qs}));
    ASSERT_TRUE(router->drillPage());
    // The key goes to the page itself, a plain QLabel with no handling of Escape, so leaving the
    // drill has to be taken care of outside the page.
    QTest::keyClick(router->drillPage(), Qt::Key_Escape);
    EXPECT_FALSE(model->navigation.drill());
    EXPECT_FALSE(router->drillPage());
    EXPECT_TRUE(router->sectionStack().isVisible());
}

#include "BrowseHostingTests.moc"
