// The Songs surface over a real generated library: the title and count against sqlite3's own count,
// paging to the end through the table view, and a double-click playing the loaded list (offline
// engine).
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/PlaybackEngineHarness.h"

using namespace kavro;

namespace {

class SongsSurfaceTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        engine->onInteractionEvent = [this](const QString& name, const PlaybackEngine::InteractionFields& fields) {
            if (name == u"playback.playAlbumTracks")
                plays.append(fields);
        };
    }
    void TearDown() override
    {
        view.reset();
        engine.reset();
        model.reset();
        test::TemporaryLibraryTest::TearDown();
    }

    // `shown` tracks in a visible folder and `hidden` in a hidden one.
    void seed(int shown, int hidden)
    {
        model->db()->dbWriter->write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                      " VALUES ('/shown', x'00', 'Shown', 10, 1), ('/hidden', x'00', 'Hidden', 11, 0);"));
            const qint64 shownId = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '/shown'"));
            const qint64 hiddenId = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '/hidden'"));
            const int total = shown + hidden;
            for (int i = 0; i < total; ++i) {
                const bool inHidden = i % 50 == 7 && hidden-- > 0;
                TrackRecord r;
                r.path = QStringLiteral("%1/%2.mp3").arg(inHidden ? QStringLiteral("/hidden") : QStringLiteral("/shown")).arg(i);
                r.title = QStringLiteral("Title %1").arg((i * 37) % 997); // equal titles: the id breaks ties
                r.artist = QStringLiteral("Artist %1").arg(i % 13);
                r.album = QStringLiteral("Album %1").arg(i % 29);
                r.libraryFolderId = inHidden ? hiddenId : shownId;
                r.insert(db);
            }
        });
    }
    void makeView()
    {
        model->navigation.setSection(LibraryNavigation::Section::songs);
        view = std::make_unique<SongsListView>(*model, engine.get(), scheduler);
        view->resize(1280, 800);
    }
    bool waitForPage()
    {
        return QTest::qWaitFor([&] { return !model->songsBrowse.isLoading(); }, 10000);
    }
    ConfigurableTrackTable& table() const { return view->list().table(); }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<SongsListView> view;
    QList<PlaybackEngine::InteractionFields> plays;
};

TEST_F(SongsSurfaceTest, GeneratedLibraryTitlesPagesToTheEndAndPlaysFromADoubleClickedRow)
{
    seed(5000, 100);
    const QString visible = sqlite(QStringLiteral(
        "SELECT count(*) FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1;"));
    ASSERT_EQ(visible, QStringLiteral("5000"));

    makeView();
    TrackTableModel& rows = table().rows();
    QList<int> pageSizes;
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        pageSizes.append(last - first + 1);
    });
    view->show();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Songs (%1)").arg(visible));
    EXPECT_EQ(view->content(), SongsListView::Content::list);
    EXPECT_EQ(view->subtitleLabel().text(), QStringLiteral("5000 songs"));

    // The view asks for the next page itself each time it reaches the bottom.
    QScrollBar* bar = table().verticalScrollBar();
    for (int guard = 0; model->songsBrowse.hasMore() && guard < 40; ++guard) {
        const int before = rows.rowCount();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            bar->setValue(bar->maximum());
            return rows.rowCount() > before && !model->songsBrowse.isLoading();
        }, 10000)) << "stalled at " << before << " rows";
    }
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(pageSizes, QList<int>(25, 200));
    ASSERT_EQ(rows.rowCount(), 5000);
    const QStringList expected = sqlite(QStringLiteral(
        "SELECT t.id FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
        " ORDER BY t.title COLLATE NOCASE, t.id;")).split(u'\n');
    QStringList loaded;
    for (const Track& t : rows.tracks())
        loaded.append(QString::number(t.id));
    EXPECT_EQ(loaded, expected) << "no repeat, no gap, in the list's order";

    table().scrollTo(rows.index(300, 0), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const int titleSection = int(rows.columns().indexOf(TrackListColumnID::title));
    ASSERT_GE(titleSection, 0);
    const QPoint atRow(table().horizontalHeader()->sectionViewportPosition(titleSection) + 8,
                       table().rowViewportPosition(300) + int(table().rowHeight()) / 2);
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, Qt::NoModifier, atRow);
    // The generated paths do not exist: running the engine's scheduler would skip through them all.
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].value(QStringLiteral("trackCount")), QStringLiteral("5000"));
    EXPECT_EQ(plays[0].value(QStringLiteral("startAt")), QStringLiteral("300"));
    EXPECT_EQ(plays[0].value(QStringLiteral("trackId")), expected.at(300));
    QStringList queued;
    for (const Track& t : engine->queue())
        queued.append(QString::number(t.id));
    EXPECT_EQ(queued, expected);
    ASSERT_TRUE(engine->currentTrack());
    EXPECT_EQ(QString::number(engine->currentTrack()->id), expected.at(300));
}

} // namespace
