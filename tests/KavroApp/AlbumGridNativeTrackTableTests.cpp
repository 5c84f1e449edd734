// The album panel's table-drawn track list on the live widgets: the environment switch, the pair
// rows and the host's height, the slots' hover chrome and clicks, hearts that follow the model's
// favourites, the playing slot's bars timer, and the track menu reaching the model and engine.
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackListPolicy.h"
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTable.h"
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTableMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/LibraryModel.h"
#include "Playback/PlaybackEngineHarness.h"
#include "PointerEvents.h"
#include "TemporaryLibraryTest.h"

#include <gtest/gtest.h>
#include <numbers>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using NativeSide = AlbumGridNativeTrackPairModel::Side;
using NativePhase = AlbumGridNativeTrackSlot::LeadingPhase;
using NativeBackground = AlbumGridNativeTrackSlot::Background;

namespace {

TrackListPreparedRow nativeRow(qint64 id)
{
    TrackListPreparedRow row;
    row.track = test::makeTrack(id);
    row.track.album = QStringLiteral("Album");
    row.track.artist = QStringLiteral("Artist");
    row.displayNumber = int(id);
    row.titleLine = row.track.title;
    row.durationText = QStringLiteral("3:20");
    return row;
}

QList<TrackListPreparedRow> nativeRows(int count, qint64 first = 1)
{
    QList<TrackListPreparedRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(nativeRow(first + i));
    return rows;
}

// Left and right ids of every row; 0 for a side without a track.
QList<std::pair<qint64, qint64>> nativePairIds(const AlbumGridNativeTrackPairModel& model)
{
    QList<std::pair<qint64, qint64>> ids;
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto& left = model.side(r, NativeSide::left);
        const auto& right = model.side(r, NativeSide::right);
        ids.append({left ? left->track.id : 0, right ? right->track.id : 0});
    }
    return ids;
}

TEST(AlbumGridNativeTrackListPolicyTest, OnlyExactlyOneSwitchesTheTableOn)
{
    const QByteArray saved = qgetenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS");
    qunsetenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS");
    EXPECT_FALSE(AlbumGridNativeTrackListPolicy::usesNativeTable());
    const struct {
        const char* value;
        bool native;
    } cases[] = {{"0", false}, {"true", false}, {" 1", false}, {"1 ", false}, {"01", false}, {"", false}, {"1", true}};
    for (const auto& c : cases) {
        qputenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS", c.value);
        EXPECT_EQ(AlbumGridNativeTrackListPolicy::usesNativeTable(), c.native) << '"' << c.value << '"';
    }
    if (saved.isNull())
        qunsetenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS");
    else
        qputenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS", saved);
}

// A library with five tracks, a real engine on an offline output and the model on one manual
// scheduler, and the host shown as the panel shows it, with the panel's callbacks.
class AlbumGridNativeTrackTableTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        AlbumGridNativeTrackMenuServices::install(nullptr, nullptr);
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        QStringList values;
        for (int id = 1; id <= 5; ++id)
            values << u"('/music/track-%1.flac', 'Track %1', 'Artist', 'Album', 200)"_qs.arg(id);
        sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES "_qs + values.join(u',') + u';');
        AlbumExpandedPanelTrackCallbacks callbacks;
        callbacks.playTrack = [this](const Track& track) { plays.append(track.id); };
        callbacks.togglePlayPause = [this] { ++toggles; };
        callbacks.toggleFavourite = [this](qint64 id) { model->setFavourite(id, !model->favouriteTrackIds().contains(id)); };
        host = std::make_unique<AlbumGridNativeInlineTrackListHost>(*model, *engine, callbacks);
        host->resize(820, 300);
    }
    void TearDown() override
    {
        host.reset();
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }
    void showTwoColumns(int count = 5)
    {
        host->setPreparedColumns(TrackListPreparedRows::splitPrepared(nativeRows(count), 2), 2);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    AlbumGridNativeTrackTableView& table() const { return host->table(); }
    QWidget* viewport() const { return table().viewport(); }
    AlbumGridNativeTrackSlot::Presentation shown(int row, NativeSide side) const
    {
        return AlbumGridNativeTrackSlot::present(table().slotState(row, side));
    }
    AlbumGridNativeTrackSlot::Layout parts(int row, NativeSide side) const
    {
        return AlbumGridNativeTrackSlot::layout(table().slotRect(row, side));
    }
    static QPoint at(const QRectF& rect) { return rect.center().toPoint(); }
    QString storedRating(qint64 id) const { return sqlite(u"SELECT IFNULL(rating, 'null') FROM tracks WHERE id = %1;"_qs.arg(id)); }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<AlbumGridNativeInlineTrackListHost> host;
    QList<qint64> plays;
    int toggles = 0;
};

TEST_F(AlbumGridNativeTrackTableTest, PairsRowsAndReservesTheirHeight)
{
    using Pairs = QList<std::pair<qint64, qint64>>;
    const struct {
        const char* name;
        TrackListPreparedColumns columns;
        int columnCount;
        Pairs pairs;
        int height;
    } cases[] = {
        {"no columns", {}, 1, {}, 36},
        {"one empty column", {{}}, 1, {}, 36},
        {"one column of 4", {nativeRows(4)}, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 184},
        {"5 split in two", TrackListPreparedRows::splitPrepared(nativeRows(5), 2), 2, {{1, 4}, {2, 5}, {3, 0}}, 147},
        {"second column missing", {nativeRows(2)}, 2, {{1, 0}, {2, 0}}, 110},
        {"one column shows no right side", {nativeRows(2), nativeRows(2, 3)}, 1, {{1, 0}, {2, 0}}, 110},
    };
    host->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->setPreparedColumns(c.columns, c.columnCount);
        EXPECT_EQ(nativePairIds(table().pairModel()), c.pairs);
        EXPECT_EQ(host->height(), c.height);
        EXPECT_EQ(host->heightForWidth(500), c.height);
        for (int r = 0; r < int(c.pairs.size()); ++r)
            EXPECT_EQ(table().rowHeight(r), 37);
    }

    // Two columns split the row with a 20-point gap; one column gives the left slot the whole row.
    host->setPreparedColumns(TrackListPreparedRows::splitPrepared(nativeRows(5), 2), 2);
    const int w = viewport()->width();
    const int c = (w - 20) / 2;
    EXPECT_EQ(table().slotRect(0, NativeSide::left), QRect(0, 0, c, 37));
    EXPECT_EQ(table().slotRect(1, NativeSide::right), QRect(c + 20, 37, c, 37));
    EXPECT_TRUE(table().slotRect(2, NativeSide::right).isEmpty());
    // The menu plays from every track, the left column's first.
    EXPECT_EQ(test::idsOf(table().playbackContext().queueTracks), (QList<qint64>{1, 2, 3, 4, 5}));
    host->setPreparedColumns({nativeRows(4)}, 1);
    EXPECT_EQ(table().slotRect(3, NativeSide::left), QRect(0, 3 * 37, w, 37));
    EXPECT_TRUE(table().slotRect(0, NativeSide::right).isEmpty());
}

TEST(AlbumGridNativeTrackSlotTest, PartsAndBarsSitWhereTheRowDrawsThem)
{
    const AlbumGridNativeTrackSlot::Layout l = AlbumGridNativeTrackSlot::layout(QRectF(0, 0, 400, 37));
    EXPECT_EQ(l.leading, QRectF(6, 8.5, 32, 20));
    EXPECT_EQ(l.glyph, QRectF(8, 8.5, 28, 20));
    EXPECT_EQ(l.title, QRectF(48, 8.5, 394 - 80 - 48 - 8, 20));
    EXPECT_EQ(l.heart, QRectF(314, 8.5, 20, 20));
    EXPECT_EQ(l.menu, QRectF(358, 8.5, 36, 20));
    EXPECT_EQ(l.duration, QRectF(350, 8.5, 44, 20));
    EXPECT_EQ(l.border, QRectF(0, 36, 400, 1));
    EXPECT_EQ(AlbumGridNativeTrackSlot::layout(QRectF(0, 0, 0, 37)).title.width(), 0); // never negative

    // Still: 35 % of the height, at least 4 points; playing: between 35 % and all of it.
    const QRectF box(0, 0, 28, 20);
    for (const QRectF& bar : AlbumGridNativeTrackSlot::barRects(box, 1.0, false)) {
        EXPECT_DOUBLE_EQ(bar.height(), 7);
        EXPECT_DOUBLE_EQ(bar.center().y(), 10);
    }
    EXPECT_DOUBLE_EQ(AlbumGridNativeTrackSlot::barRects(QRectF(0, 0, 28, 8), 0, false)[0].height(), 4);
    const auto bars = AlbumGridNativeTrackSlot::barRects(box, std::numbers::pi / 2, true);
    EXPECT_DOUBLE_EQ(bars[0].height(), 20);
    EXPECT_DOUBLE_EQ(bars[0].left(), (28 - 11.5) / 2);
    EXPECT_DOUBLE_EQ(bars[2].right(), (28 + 11.5) / 2);
    EXPECT_DOUBLE_EQ(AlbumGridNativeTrackSlot::barPhase(12.25), std::numbers::pi / 2);
}

TEST_F(AlbumGridNativeTrackTableTest, HoverShowsTheButtonsAndClicksPlayFavourAndNothingElse)
{
    showTwoColumns();
    const AlbumGridNativeTrackSlot::Presentation idle = shown(0, NativeSide::left);
    EXPECT_EQ(idle.phase, NativePhase::number);
    EXPECT_FALSE(idle.heartShown);
    EXPECT_TRUE(idle.durationShown);
    EXPECT_FALSE(idle.menuShown);
    EXPECT_EQ(idle.background, NativeBackground::clear);

    QTest::mouseMove(viewport(), at(parts(0, NativeSide::left).title));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(0, NativeSide::left).phase == NativePhase::play; }, 5000));
    const AlbumGridNativeTrackSlot::Presentation hovered = shown(0, NativeSide::left);
    EXPECT_TRUE(hovered.heartShown);
    EXPECT_FALSE(hovered.heartFilled);
    EXPECT_FALSE(hovered.durationShown);
    EXPECT_TRUE(hovered.menuShown);
    EXPECT_EQ(hovered.background, NativeBackground::hover);
    EXPECT_EQ(shown(0, NativeSide::right).phase, NativePhase::number); // only the slot under the pointer

    // A single click does nothing, and the table never selects; a double click plays the slot's track.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(parts(0, NativeSide::left).title));
    EXPECT_TRUE(plays.isEmpty());
    EXPECT_FALSE(table().selectionModel() && table().selectionModel()->hasSelection());
    test::doubleClick(viewport(), at(parts(1, NativeSide::right).title));
    EXPECT_EQ(plays, (QList<qint64>{5}));
    // The gap between the columns and the space under the rows are no slot.
    const QRect left = table().slotRect(0, NativeSide::left);
    test::doubleClick(viewport(), QPoint(left.right() + 10, left.center().y()));
    test::doubleClick(viewport(), QPoint(left.center().x(), 3 * 37 + 10));
    EXPECT_EQ(plays.size(), 1);

    // The play button plays; the heart favours the track in the model and fills at once.
    QTest::mouseMove(viewport(), at(parts(1, NativeSide::left).glyph));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(parts(1, NativeSide::left).glyph));
    EXPECT_EQ(plays, (QList<qint64>{5, 2}));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(parts(1, NativeSide::left).heart));
    EXPECT_TRUE(model->favouriteTrackIds().contains(2));
    EXPECT_TRUE(shown(1, NativeSide::left).heartFilled);

    // Leaving the list restores the number and the duration; the favourite's heart stays, filled.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport(), &leave);
    const AlbumGridNativeTrackSlot::Presentation after = shown(1, NativeSide::left);
    EXPECT_EQ(after.phase, NativePhase::number);
    EXPECT_TRUE(after.durationShown);
    EXPECT_EQ(after.background, NativeBackground::clear);
    EXPECT_TRUE(after.heartShown);
    EXPECT_TRUE(after.heartFilled);
}

// Rows prepared with no favourite mark still show the model's favourites, and follow them.
TEST_F(AlbumGridNativeTrackTableTest, HeartsFollowTheModelsFavourites)
{
    model->setFavourite(4, true);
    showTwoColumns(); // track 4 sits left of nothing: row 0, right side
    ASSERT_FALSE(nativeRow(4).isFavourite);
    EXPECT_TRUE(shown(0, NativeSide::right).heartShown);
    EXPECT_TRUE(shown(0, NativeSide::right).heartFilled);
    EXPECT_FALSE(shown(0, NativeSide::left).heartShown);

    QSignalSpy resets(&table().pairModel(), &QAbstractItemModel::modelReset);
    model->setFavourite(4, false);
    model->setFavourite(1, true);
    EXPECT_FALSE(shown(0, NativeSide::right).heartShown);
    EXPECT_TRUE(shown(0, NativeSide::left).heartFilled);
    // The same rows offered again (as the panel does on any change) keep the model's marks.
    host->setPreparedColumns(TrackListPreparedRows::splitPrepared(nativeRows(5), 2), 2);
    EXPECT_TRUE(shown(0, NativeSide::left).heartFilled);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(AlbumGridNativeTrackTableTest, OnlyThePlayingSlotAnimatesAndOnlyWhilePlaying)
{
    showTwoColumns();
    QSignalSpy resets(&table().pairModel(), &QAbstractItemModel::modelReset);
    EXPECT_FALSE(table().barsTimerActive());

    engine->playAlbumTracks(test::makeTracks(5), 1, true); // track 2: row 1, left
    ASSERT_TRUE(engine->isPlaying());
    AlbumGridNativeTrackSlot::Presentation playing = shown(1, NativeSide::left);
    EXPECT_EQ(playing.phase, NativePhase::playingBars);
    EXPECT_TRUE(playing.barsAnimating);
    EXPECT_EQ(playing.background, NativeBackground::nowPlaying);
    EXPECT_FALSE(shown(0, NativeSide::left).barsAnimating);
    EXPECT_TRUE(table().barsTimerActive());
    const int frames = table().barsFrames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().barsFrames() >= frames + 3; }, 10000));

    // Paused: still bars on the same background, no timer.
    engine->pause();
    EXPECT_FALSE(table().barsTimerActive());
    playing = shown(1, NativeSide::left);
    EXPECT_EQ(playing.phase, NativePhase::playingBars);
    EXPECT_FALSE(playing.barsAnimating);
    EXPECT_EQ(playing.background, NativeBackground::nowPlaying);

    // Hovering the playing slot keeps its bars (the menu replaces the duration); over the bars
    // themselves the button resumes and pauses the track instead of starting it over.
    QTest::mouseMove(viewport(), at(parts(1, NativeSide::left).title));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(1, NativeSide::left).menuShown; }, 5000));
    EXPECT_EQ(shown(1, NativeSide::left).phase, NativePhase::playingBars);
    QTest::mouseMove(viewport(), at(parts(1, NativeSide::left).glyph));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(1, NativeSide::left).phase == NativePhase::play; }, 5000));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(parts(1, NativeSide::left).glyph));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(plays.isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport(), &leave);

    // Another track of the list: the old slot goes back to its number, the new one animates.
    engine->play();
    engine->advanceToNext(); // track 3: row 2, left
    ASSERT_EQ(engine->currentTrack()->id, 3);
    EXPECT_EQ(shown(1, NativeSide::left).phase, NativePhase::number);
    EXPECT_EQ(shown(1, NativeSide::left).background, NativeBackground::clear);
    EXPECT_TRUE(shown(2, NativeSide::left).barsAnimating);
    EXPECT_TRUE(table().barsTimerActive());

    // A track outside the list, or the list hidden: nothing animates.
    engine->playTrack(test::makeTrack(99));
    EXPECT_FALSE(table().barsTimerActive());
    engine->playAlbumTracks(test::makeTracks(5), 4, true);
    EXPECT_TRUE(table().barsTimerActive());
    host->hide();
    EXPECT_FALSE(table().barsTimerActive());
    host->show();
    EXPECT_TRUE(table().barsTimerActive());
    EXPECT_EQ(resets.count(), 0); // none of this reloaded the rows

    // Other tracks reload the rows.
    host->setPreparedColumns({nativeRows(3, 10)}, 1);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(table().barsTimerActive());
    host->setPreparedColumns({nativeRows(3, 10) << nativeRow(13)}, 1);
    EXPECT_EQ(resets.count(), 2);
}

TEST_F(AlbumGridNativeTrackTableTest, TrackMenuReachesTheModelAndEngineOnceInstalled)
{
    // Before any installer was shown there is no menu.
    EXPECT_FALSE(AlbumGridNativeTrackMenuBuilder::items(test::makeTrack(1), {}));
    showTwoColumns();
    const auto openMenuAt = [&](int row, NativeSide side) -> QMenu* {
        const QPoint point = at(parts(row, side).title);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, point, viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(viewport(), &rightClick);
        if (!QTest::qWaitFor([&] { return table().openMenu() && table().openMenu()->isVisible(); }, 5000))
            return nullptr;
        return table().openMenu();
    };
    const auto titles = [](const QMenu* menu) {
        QStringList list;
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? u"-"_qs : action->text());
        return list;
    };
    const auto action = [](const QMenu* menu, const QString& title) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == title)
                return a;
        return nullptr;
    };

    model->setFavourite(2, true);
    QMenu* menu = openMenuAt(1, NativeSide::left);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), (QStringList{u"Play"_qs, u"Play Next"_qs, u"Play After"_qs, u"-"_qs, u"Add to Playlist"_qs, u"-"_qs,
                                         u"Remove from Favourites"_qs, u"-"_qs, u"Set Rating"_qs, u"-"_qs,
                                         u"Edit Track Metadata\u2026"_qs, u"-"_qs, u"Show in File Manager"_qs, u"-"_qs,
                                         u"Remove\u2026"_qs}));
    EXPECT_TRUE(action(menu, u"Remove\u2026"_qs)->property("kavroDestructive").toBool());
    const QMenu* playlists = action(menu, u"Add to Playlist"_qs)->menu();
    ASSERT_TRUE(playlists);
    EXPECT_EQ(titles(playlists), (QStringList{u"New Playlist\u2026"_qs, u"-"_qs, u"No playlists"_qs}));
    EXPECT_FALSE(action(playlists, u"No playlists"_qs)->isEnabled());

    // The flag changed while the menu was open: choosing the item toggles from the current state.
    model->setFavourite(2, false);
    action(menu, u"Remove from Favourites"_qs)->trigger();
    EXPECT_TRUE(model->favouriteTrackIds().contains(2));
    menu->close();

    // Three stars store 3 for the track; Clear Rating removes it.
    menu = openMenuAt(0, NativeSide::right); // track 4
    ASSERT_TRUE(menu);
    QMenu* rating = action(menu, u"Set Rating"_qs)->menu();
    ASSERT_TRUE(rating);
    // A screen reader hears each rating in words, not the stars drawn, and its press rates.
    QAccessibleInterface* ratingItems = QAccessible::queryAccessibleInterface(rating);
    ASSERT_TRUE(ratingItems);
    QStringList spoken;
    for (int i = 0; i < ratingItems->childCount(); ++i)
        spoken << ratingItems->child(i)->text(QAccessible::Name);
    EXPECT_EQ(spoken, (QStringList{u"1 star"_qs, u"2 stars"_qs, u"3 stars"_qs, u"4 stars"_qs, u"5 stars"_qs, u""_qs, u"Clear Rating"_qs}));
    EXPECT_EQ(ratingItems->child(2)->role(), QAccessible::MenuItem);
    ASSERT_TRUE(ratingItems->child(2)->actionInterface());
    ratingItems->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    scheduler.runDue();
    EXPECT_EQ(storedRating(4), u"3"_qs);
    action(rating, u"Clear Rating"_qs)->trigger();
    scheduler.runDue();
    EXPECT_EQ(storedRating(4), u"null"_qs);

    // Play starts the list's queue at the track.
    action(menu, u"Play"_qs)->trigger();
    menu->close();
    ASSERT_TRUE(engine->currentTrack());
    EXPECT_EQ(engine->currentTrack()->id, 4);
    EXPECT_EQ(test::idsOf(engine->queue()), (QList<qint64>{1, 2, 3, 4, 5}));

    // The menu button opens the same menu; with the engine gone there is none.
    QTest::mouseMove(viewport(), at(parts(0, NativeSide::left).title));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(parts(0, NativeSide::left).menu));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().openMenu() && table().openMenu()->isVisible(); }, 5000));
    EXPECT_EQ(table().openMenu()->actions().first()->text(), u"Play"_qs);
    table().openMenu()->close();
    host.reset();
    engine.reset();
    EXPECT_FALSE(AlbumGridNativeTrackMenuBuilder::items(test::makeTrack(1), {}));
}

} // namespace

namespace {

// The panel reaches the table only through the installed factory, which brings the window's
// model, engine and theme, and gives the inline list back once that environment is gone.
TEST_F(AlbumGridNativeTrackTableTest, TheWindowsEnvironmentInstallsTheTableAsThePanelsList)
{
    FixedColorSchemeSource scheme(ColorScheme::Dark);
    ThemeController theme{settings, scheme};
    auto environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
    AlbumGridNativeInlineTrackListHost::installAsPanelTable(*environment);
    QWidget parent;
    AlbumExpandedPanelTrackCallbacks callbacks;
    callbacks.playTrack = [this](const Track& track) { plays.append(track.id); };
    QWidget* built = AlbumGridNativeTrackListPolicy::hostFactory()(TrackListPreparedRows::splitPrepared(nativeRows(5), 2), 2,
                                                                    callbacks, &parent);
    auto* made = qobject_cast<AlbumGridNativeInlineTrackListHost*>(built);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parentWidget(), &parent);
    EXPECT_EQ(made->height(), 147);
    EXPECT_EQ(made->table().tokens(), theme.tokens());
    made->resize(600, made->height());
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    test::doubleClick(made->table().viewport(), made->table().slotRect(2, NativeSide::left).center());
    EXPECT_EQ(plays, (QList<qint64>{3}));

    environment.reset();
    EXPECT_EQ(AlbumGridNativeTrackListPolicy::hostFactory()({nativeRows(1)}, 1, callbacks, &parent), nullptr);
    AlbumGridNativeTrackListPolicy::setHostFactory({});
}

} // namespace
