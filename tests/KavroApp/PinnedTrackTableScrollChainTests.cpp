// Scroll chaining between a page's scroll area and the configurable track table pinned inside it:
// wheel events sent where the pointer is, as the window system delivers them, move the page until
// it is at its end, then the table, and back to the page at the table's top.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/PinnedTrackTableScrollChain.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace kavro;

// Drives real wheel events through a small page and reads both scroll bars to see which one moved.
// The fixture stacks a 400 px header, the chain's attach view and a 300 px table of 200 rows
// inside a 500 px high window, so page and table each have room to scroll. A test calls `show`
// first, since the scroll ranges exist only after layout, then places page and table and either
// sends a turn through the application or hands it straight to the controller.
class PinnedChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store goes in before the model and the widgets are built, so that settings they read
        // come from memory.
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        outer = new QScrollArea(window.get());
        outer->setWidgetResizable(true);
        layout->addWidget(outer);
        content = new QWidget;
        column = new QVBoxLayout(content);
        header = new QWidget(content);
        header->setFixedHeight(400);
        column->addWidget(header);
        attachView = new PinnedTrackTableScrollChainAttachView(content);
        attachView->controller = &chain;
        column->addWidget(attachView);
        table = addTable();
        outer->setWidget(content);
    }
    void TearDown() override
    {
        // The table holds a reference to the model, so the window and its children go first. The
        // store is unset last, before the `settings` member dies.
        window.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    ConfigurableTrackTable* addTable()
    {
        auto* made = new ConfigurableTrackTable(*model, nullptr, scheduler, content);
        made->setFixedHeight(300);
        QList<Track> tracks;
        for (int i = 1; i <= 200; ++i) {
            Track track;
            track.id = i;
            track.title = QString::number(i);
            tracks.append(track);
        }
        made->rows().setTracks(tracks);
        column->addWidget(made);
        return made;
    }

    void show(bool above)
    {
        chain.hasAboveContent = above;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Header and table alone need 700 px in a 500 px window, so the range passes 100 once the
        // layout has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outer->verticalScrollBar()->maximum() > 100; }));
    }

    // A wheel turn over `receiver` at `at` (its coordinates); whether something took it.
    static bool wheel(QWidget* receiver, QPoint at, QPoint angle)
    {
        QWheelEvent event(at, receiver->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A new event starts out accepted; clearing that makes the result mean that a receiver
        // took it.
        event.setAccepted(false);
        QApplication::sendEvent(receiver, &event);
        return event.isAccepted();
    }
    QPoint overTable() const { return table->viewport()->rect().center(); }
    int page() const { return outer->verticalScrollBar()->value(); }
    int rows() const { return table->verticalScrollBar()->value(); }
    void setPage(int value) { outer->verticalScrollBar()->setValue(value); }
    void setRows(int value) { table->verticalScrollBar()->setValue(value); }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    PinnedTrackTableScrollChainController chain;
    std::unique_ptr<QWidget> window;
    // Raw pointers into the tree that `window` owns: they dangle once it is reset. `content` has
    // no parent until `setWidget` hands it over.
    QScrollArea* outer = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
    QWidget* header = nullptr;
    PinnedTrackTableScrollChainAttachView* attachView = nullptr;
    ConfigurableTrackTable* table = nullptr;
};

namespace {
// One wheel notch is 120 units; a negative y scrolls down.
const QPoint kDown(0, -120);
const QPoint kUp(0, 120);
} // namespace

TEST_F(PinnedChainTest, PageScrollsToItsEndThenTheTableAndBackAtTheTableTop)
{
    show(true);
    EXPECT_TRUE(chain.isMonitorInstalled());
    EXPECT_EQ(chain.outerScrollView, outer);
    EXPECT_EQ(chain.innerScrollView, table);
    const int end = outer->verticalScrollBar()->maximum();

    // Halfway down the page, over the table: the page moves, the table does not.
    setPage(end / 2);
    wheel(table->viewport(), overTable(), kDown);
    EXPECT_GT(page(), end / 2);
    EXPECT_EQ(rows(), 0);

    // At the page's end (within a point of it): the table moves.
    setPage(end - 1);
    wheel(table->viewport(), overTable(), kDown);
    // The page stays one short of its end: the leftover pixel counts as arrived and is not
    // scrolled first.
    EXPECT_EQ(page(), end - 1);
    EXPECT_GT(rows(), 0);

    // Up with the table in the middle: the table; up at its top: the page.
    setPage(end);
    setRows(table->verticalScrollBar()->maximum() / 2);
    const int middle = rows();
    wheel(table->viewport(), overTable(), kUp);
    EXPECT_LT(rows(), middle);
    EXPECT_EQ(page(), end);
    setRows(1);
    wheel(table->viewport(), overTable(), kUp);
    EXPECT_LT(page(), end);
    // The same tolerance at the table's top: at row value 1 the turn already goes to the page, and
    // the table keeps its 1.
    EXPECT_EQ(rows(), 1);

    // Over the header the same rule holds: at the page's end a turn down goes to the table.
    setPage(end);
    setRows(0);
    // With the page at its end the header's upper part is scrolled out of sight, so the point is
    // taken 5 px above its bottom edge, at y = 395.
    wheel(header, QPoint(10, header->height() - 5), kDown);
    EXPECT_GT(rows(), 0);
}

TEST_F(PinnedChainTest, EventsItDoesNotChainAreLeftToTheirReceiver)
{
    show(true);
    const int end = outer->verticalScrollBar()->maximum();
    setPage(end);
    setRows(0);
    // Calls the controller directly, so false means it left the event alone. The bars are checked
    // too, in case it scrolled without claiming the turn.
    const auto unchanged = [&](const char* what, QWheelEvent event) {
        EXPECT_FALSE(chain.handleScrollWheel(&event)) << what;
        EXPECT_EQ(page(), end) << what;
        EXPECT_EQ(rows(), 0) << what;
    };
    // The events carry an empty local position, so only the global one can tell where the pointer
    // is.
    const QPointF inside = table->viewport()->mapToGlobal(QPointF(overTable()));
    const QPointF outside = outer->mapToGlobal(QPointF(outer->width() + 40, 10));
    unchanged("outside", QWheelEvent({}, outside, {}, kDown, Qt::NoButton, {}, Qt::NoScrollPhase, false));
    // The vertical part, 40 up, would suit the page here, but the sideways 120 outweighs it.
    unchanged("sideways", QWheelEvent({}, inside, {}, QPoint(-120, 40), Qt::NoButton, {}, Qt::NoScrollPhase, false));
    unchanged("no vertical delta at the table's top",
              QWheelEvent({}, inside, {}, QPoint(0, 0), Qt::NoButton, {}, Qt::NoScrollPhase, false));
}

TEST_F(PinnedChainTest, WithoutContentAboveNothingIsInstalledOrRerouted)
{
    show(false);
    EXPECT_FALSE(chain.isMonitorInstalled());
    // Halfway down, the page could move either way, so a rerouted turn would show.
    setPage(outer->verticalScrollBar()->maximum() / 2);
    const int before = page();
    QWheelEvent event({}, table->viewport()->mapToGlobal(QPointF(overTable())), {}, kDown, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    EXPECT_FALSE(chain.handleScrollWheel(&event));
    EXPECT_EQ(page(), before);
}

TEST_F(PinnedChainTest, ARebuiltTableIsFoundByItsNameOnTheNextEvent)
{
    show(true);
    delete table;
    // Checked before any further event: the controller must not keep a pointer to the deleted
    // table.
    EXPECT_EQ(chain.innerScrollView, nullptr);
    table = addTable();
    // A widget added to a visible layout is shown only once the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }));
    setPage(outer->verticalScrollBar()->maximum());
    wheel(table->viewport(), overTable(), kDown);
    EXPECT_EQ(chain.innerScrollView, table);
    EXPECT_GT(rows(), 0);
}
