// kavro-screenshots: indexes a music folder into a temporary library, opens the main window at
// 1280x800 and writes OUT/<surface>.png for every registered surface (or those named).
// Usage: kavro-screenshots --library DIR --out DIR [--surface NAME]... [--no-walk]
// Exits 3 when every picture was written but the walk of the widgets found faults (FAULT lines).
// Settings live in memory and the library in a temporary folder: the user's own are never touched.
#include "WidgetAudit.h"
#include "CentredInStage.h"
#include "AnalysisPages.h"
#include "KavroApp/Devices/HomeDevicePairingQRSheet.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTest3View.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Settings/LibraryHealthCheckSection.h"
#include "DeviceShelfPages.h"
#include "LibraryFilesPages.h"
#include "KavroApp/Settings/MetadataSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetSpotlightOverlay.h"
#include "KavroApp/FlowWidget/SpotlightFlowWidgetPreview.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Search/SearchResultCells.h"
#include "KavroApp/Search/SearchView.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/Sidebar/TrackAnalysisSidebarRestoreControl.h"
#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Indexing/IndexingOverlay.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/DateText.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSkeletonClock.h"
#include "LibraryCore/Support/Clock.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Shell/UncleanShutdownRecoveryOverlay.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "tests/KavroApp/PixelReads.h"
#include "Playback/Audio/ProcessExit.h"
#include "PacedOutput.h"
#include "StageGround.h"
#include "ThemeSheet.h"
#include "AlbumTilesPage.h"
#include "ArtistPages.h"
#include "PlaylistDetailPages.h"
#include "TagDetailPages.h"
#include "ArtistsPages.h"
#include "TagsPages.h"
#include "FavouritesPages.h"
#include "PlaylistsPages.h"
#include "AlbumBulkPages.h"
#include "TrackRowsPage.h"
#include "UpNextPages.h"
#include "MetadataEditorPages.h"
#include "EqualizerPages.h"
#include "FixMetadataPages.h"
#include "MetadataReviewPages.h"
#include "MetadataPages.h"
#include "VisualizerPages.h"
#include "MenuBarPage.h"
#include "FlowWidgetPages.h"
#include "PlaybackCardsPages.h"
#include "CrashReportPage.h"
#include "SupportBadgePages.h"
#include "ThemedDialogPages.h"
#include "SmartPlaylistFilterWidgetsPage.h"
#include "ComposerPages.h"
#include "KavroApp/AlbumDetail/AlbumDetailMetadataFields.h"
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "BrowseStatesPage.h"
#include "LibrarySourcePages.h"
#include "ShellWidgetsPages.h"
#include "ShotSubjects.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroSupport/KavroSupport.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"

#include <array>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <QAbstractAnimation>
#include <QApplication>
#include <QScreen>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QContextMenuEvent>
#include <QLabel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPromise>
#include <QProcess>
#include <QCheckBox>
#include <QCursor>
#include <QMessageBox>
#include <QScrollBar>
#include <QScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kavro;

namespace {

struct Surface {
    QString name;
    // Brings the surface up through the model (and, where it needs one, its own window).
    std::function<QWidget*(KavroApp&)> select;
    // Shows the library as it opened, empty: taken before the demo library is indexed.
    bool beforeIndexing = false;
};

// The main window with the first demo album queued through the model and paused, its bar in the style.
// The albums as indexed, kept from the first shot that asks: the empty-library shots clear them.
const QList<AlbumSummary>& indexedAlbums(KavroApp& app)
{
    static const QList<AlbumSummary> indexed = app.library().albums();
    return indexed;
}

QWidget* showRootWithPausedAlbum(KavroApp& app, const QString& style)
{
    auto& model = app.library();
    // A shot named alone after an empty-library one still has an album to pause.
    if (model.albums().isEmpty())
        model.setAlbums(indexedAlbums(app));
    model.selectSection(LibraryNavigation::Section::albums, true);
    if (!app.playback().currentTrack() && !model.albums().isEmpty()) {
        const AlbumSummary& album = model.albums().first();
        QFuture<QList<Track>> tracks = model.resolveTracksForAlbumPlayback(ArtworkKey::from(album));
        // Finishes on the main thread: wait with the event loop running.
        while (!tracks.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        app.playback().playAlbumTracks(tracks.result(), 0, true);
        app.playback().pause();
    }
    SettingsStore::standard().setString(QStringLiteral("playbackBarStyle"), style);
    if (auto* root = app.mainWindow()->findChild<RootView*>())
        root->reloadPlaybackBarStyle(false);
    return app.mainWindow();
}

// The first demo track, paused at 1:32 of a 3:34 file: the demo files last a second, so the record
// plays a silent file of that length made beside the temporary library.
void pauseDemoTrackAt92(KavroApp& app)
{
    showRootWithPausedAlbum(app, QStringLiteral("bar"));
    const auto& current = app.playback().currentTrack();
    if (!current || current->durationSeconds > 200)
        return;
    Track track = *current;
    track.path = QDir(KavroAppStorage::applicationSupportDirectory(true)).filePath(QStringLiteral("now-playing.flac"));
    track.durationSeconds = 214;
    QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("anullsrc=r=22050:cl=mono"), QStringLiteral("-t"),
                                                 QStringLiteral("214"), track.path});
    app.playback().playAlbumTracks({track}, 0, true);
    app.playback().pause();
    app.playback().seek(92);
}

// The bar alone, `width` wide, centred on a 1280x800 canvas of the window background (scaled down
// when wider). Without a track it reads an engine of its own that has nothing loaded.
QWidget* showBarAlone(KavroApp& app, int width, bool withTrack)
{
    if (withTrack)
        pauseDemoTrackAt92(app);
    static OfflineOutput idleOutput;
    static InMemorySettingsStore idleSettings;
    static PlaybackEngine* idleEngine = new PlaybackEngine(idleOutput, Scheduler::main(), idleSettings);
    auto* environment = new BrowseEnvironment(app.library(), withTrack ? app.playback() : *idleEngine, app.theme());
    auto* bar = new NowPlayingBar(*environment, NowPlayingBar::Frame::docked);
    bar->resize(width, NowPlayingBar::barHeight);
    bar->setAttribute(Qt::WA_DontShowOnScreen);
    bar->show();
    QCoreApplication::processEvents();
    const QPixmap shot = WidgetAudit::auditedGrab(bar);
    QPixmap canvas(1280, 800);
    canvas.fill(app.theme().tokens().background);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize size = shot.width() > 1280 ? shot.size().scaled(1280, 800, Qt::KeepAspectRatio) : shot.size();
        painter.drawPixmap(QRect(QPoint((1280 - size.width()) / 2, (800 - size.height()) / 2), size), shot);
    }
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro playback bar"));
    return label;
}

// The Albums section's own grid, in the section stack: a genre or composer page opened earlier may
// keep a grid of its own in the window, and the section may not be on show yet after a drill closed.
AlbumGridView* albumsSectionGrid(QWidget* window)
{
    for (AlbumGridView* grid : window->findChildren<AlbumGridView*>())
        if (grid->parentWidget() && grid->parentWidget()->inherits("kavro::BrowseSectionStack"))
            return grid;
    return nullptr;
}

void waitForIdle(int quietMilliseconds, int timeoutMilliseconds);

enum class AlbumsShot { grid, skeleton, empty, expanded, expandedLoading, years, expandedAtEnd, atEnd };

// Scrolled to its foot and held there: a layout that settles later (a track loaded, covers in) can
// lengthen the page under a scroll set before it.
void scrollToEnd(AlbumGridView& grid)
{
    QScrollBar* bar = grid.verticalScrollBar();
    for (int round = 0; round < 20; ++round) {
        waitForIdle(150, 1500);
        if (bar->value() == bar->maximum() && round > 0)
            return;
        bar->setValue(bar->maximum());
    }
}

// The Albums section in the main window: as indexed, under forced skeletons, with no albums, or
// with the second album expanded.
QWidget* showAlbums(KavroApp& app, AlbumsShot shot)
{
    // The shots share one process: each puts back what another changed.
    const QList<AlbumSummary>& indexed = indexedAlbums(app); // kept before the empty shot clears them
    app.library().setAlbums(shot == AlbumsShot::empty ? QList<AlbumSummary>() : indexed);
    app.library().selectSection(LibraryNavigation::Section::albums, true);
    if (auto* root = app.mainWindow()->findChild<RootView*>()) {
        root->folderDropTarget()->setActive(false);
        root->sidebar()->setLibraryDropTargeted(false);
    }
    QWidget* window = app.mainWindow();
    window->show();
    QCoreApplication::processEvents();
    AlbumGridView* grid = albumsSectionGrid(window);
    if (!grid)
        return window;
    grid->setForceBrowseSkeletons(shot == AlbumsShot::skeleton);
    // The year shot sorts newest first; every other shot shows the default order.
    grid->state().setAlbumSortRaw(shot == AlbumsShot::years ? QStringLiteral("yearDescending") : QStringLiteral("artistAlbum"));
    const bool expanded = shot == AlbumsShot::expanded || shot == AlbumsShot::expandedLoading || shot == AlbumsShot::expandedAtEnd;
    if (auto* root = window->findChild<RootView*>()) {
        // At 1280 wide with the sidebar shown the tile band is under the inline minimum (a click
        // opens the album page): the panel shots collapse the sidebar.
        root->sidebar()->setVisible(!expanded);
        QCoreApplication::processEvents();
    }
    if (expanded && grid->state().gridAlbums().size() > 1) {
        LibraryModel& model = app.library();
        // At the end: the last album opened and the grid scrolled to its foot, where the tile-size
        // slider floats over the panel's last row and the grid's last captions.
        const bool atEnd = shot == AlbumsShot::expandedAtEnd;
        const qsizetype index = atEnd ? grid->state().gridAlbums().size() - 1 : 1;
        const AlbumSummary album = grid->state().gridAlbums()[index];
        model.collapseAlbumsExpansion(false);
        // From the top: the panel then scrolls into view the same way each time the shot is made,
        // whatever an earlier shot or walk left the grid at. After a drill closed, the grid comes
        // back on show, at its own scroll, only a moment later.
        waitForIdle(200, 2000);
        grid->verticalScrollBar()->setValue(0);
        if (shot == AlbumsShot::expandedLoading) {
            model.applyAlbumsExpansionState(LibraryNavigation::AlbumsExpansion{album.artist, album.album, album.release}, {}, true,
                                            false);
        } else {
            model.lastExpandAlbumInvocationAt.reset();
            model.expandAlbum(ArtworkKey::from(album));
            while (model.albumsExpandedTracksLoading())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The album's second song current, paused at its start: the demo songs last a second, so
            // playing on would leave the album before the shot.
            QFuture<QList<Track>> tracks = model.resolveTracksForAlbumPlayback(ArtworkKey::from(album));
            while (!tracks.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!tracks.result().isEmpty()) {
                app.playback().playAlbumTracks(tracks.result(), int(std::min<qsizetype>(1, tracks.result().size() - 1)), true);
                app.playback().pause();
            }
        }
        const qint64 columns = std::max<qint64>(grid->viewportLayout().layout.columnCount, 1);
        model.albumGridExpansionPanelState.setExpandedRowIndex(atEnd ? qint64(index) / columns : 0);
        QCoreApplication::processEvents();
        if (atEnd)
            scrollToEnd(*grid);
    }
    if (shot == AlbumsShot::atEnd)
        scrollToEnd(*grid);
    return window;
}

// The settings window's content on the theme's ground, centred in a 1280x800 frame, at one tab.
QWidget* showSettings(KavroApp& app, SettingsTab tab)
{
    static QWidget* stage = nullptr;
    delete stage;
    stage = new QWidget;
    stage->setWindowTitle(QStringLiteral("Kavro Settings"));
    // As the app's Settings window: it follows a light/dark switch.
    ThemeApplication::follow(stage, app.theme());
    stage->setAutoFillBackground(true);
    auto* view = new SettingsView(app.library(), app.playback(), SettingsStore::standard(),
                                  PlaybackFormatPreferencesStore::shared(), &app.theme(), stage);
    // Centred in whatever size the stage is given, as the settings window is on its screen.
    auto* centre = new QGridLayout(stage);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(view, 0, 0, Qt::AlignCenter);
    view->selectTab(tab);
    return stage;
}

// The metadata pane asking to allow tag writes; the dialog drawn in the frame over the window.
QWidget* showSettingsMetadataConfirmation(KavroApp& app)
{
    QWidget* stage = showSettings(app, SettingsTab::metadata);
    auto* pane = stage->findChild<MetadataSettingsPane*>();
    pane->fileTagWritesToggle()->click();
    QMessageBox* box = pane->confirmation();
    // Drawn as the sheet it is: over the window's top edge, framed.
    box->setParent(stage, Qt::Widget);
    // The box takes the stage's palette, as the app's box (a window of its own) takes the application's.
    shots::followAsSheet(box, app.theme(), QStringLiteral("QMessageBox { background: palette(base); border: 1px solid palette(mid); }"), false);
    box->adjustSize();
    // Over the stage's middle at every size the walk gives it, as the real box is placed over its window.
    new shots::CentredInStage(box, stage, 3);
    box->show();
    box->raise();
    return stage;
}

// The Songs section in the main window: the artwork size, the skeleton forced or not, and the
// library's folders shown (the list) or hidden (the empty state). The list plays its third row.
QWidget* showSongs(KavroApp& app, TrackListArtworkMode artwork, bool skeleton, bool foldersShown)
{
    auto& model = app.library();
    for (const LibraryFolderRoot& folder : model.repository()->allLibraryFolders())
        model.repository()->setLibraryFolderVisible(folder.id, foldersShown);
    model.setTrackListArtworkMode(artwork);
    if (auto* environment = app.mainWindow()->findChild<BrowseEnvironment*>())
        environment->setForceBrowseSkeletons(skeleton);
    // No search left over from an earlier shot.
    model.cancelSongsFilterUpdate();
    if (auto* view = app.mainWindow()->findChild<SongsListView*>())
        view->searchField().clear();
    model.selectSection(LibraryNavigation::Section::songs, true);
    model.loadSongsPage(true);
    QDeadlineTimer deadline(10000);
    while ((model.songsBrowse.isLoading() || model.songsBrowse.isRefreshing()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QList<Track>& tracks = model.songsBrowse.tracks();
    if (foldersShown && tracks.size() > 2 && !app.playback().currentTrack()) {
        app.playback().playAlbumTracks(tracks, 2, false);
        app.playback().pause();
    }
    return app.mainWindow();
}

// Songs with a search typed and applied: the field, "Save as Smart Playlist…" and the matching rows.
QWidget* showSongsSearch(KavroApp& app, const QString& query)
{
    showSongs(app, TrackListArtworkMode::off, false, true);
    auto& model = app.library();
    auto* view = app.mainWindow()->findChild<SongsListView*>();
    if (!view)
        return app.mainWindow();
    view->searchField().setText(query);
    model.scheduleSongsFilterUpdate(query);
    QDeadlineTimer deadline(5000);
    while ((model.songsBrowse.filterQuery() != query || model.songsBrowse.isLoading()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return app.mainWindow();
}

void waitForIdle(int quietMilliseconds, int timeoutMilliseconds);

// Songs in a window whose detail column is 600 wide: the toolbar's compact layout with the search
// expanded over the other items and a text typed. The window is photographed at its own size on a
// 1280 x 800 canvas, then given back its usual size.
QWidget* showSongsToolbarCompact(KavroApp& app, const QString& query)
{
    showSongs(app, TrackListArtworkMode::off, false, true);
    QWidget* window = app.mainWindow();
    auto* root = window->findChild<RootView*>();
    auto* view = window->findChild<SongsListView*>();
    if (!root || !view)
        return window;
    window->setGeometry(0, 0, 231 + 600, 800);
    window->show();
    root->setSizes({230, 600});
    waitForIdle(300, 1500);
    BrowseToolbarPrimaryActions& toolbar = view->toolbar();
    if (!toolbar.isSearchActive())
        toolbar.compactSearchButton().click();
    waitForIdle(200, 1000);
    view->searchField().setText(query);
    app.library().scheduleSongsFilterUpdate(query);
    QDeadlineTimer deadline(5000);
    while ((app.library().songsBrowse.filterQuery() != query || app.library().songsBrowse.isLoading()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    waitForIdle(300, 1500);
    const QPixmap picture = WidgetAudit::auditedGrab(window);
    static QPointer<QLabel> shotLabel;
    delete shotLabel;
    shotLabel = new QLabel;
    shotLabel->setFixedSize(1280, 800);
    shotLabel->setAlignment(Qt::AlignCenter);
    shotLabel->setAutoFillBackground(true);
    QPalette palette = shotLabel->palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 44));
    shotLabel->setPalette(palette);
    shotLabel->setPixmap(picture);
    // Back to the window the other shots expect.
    view->searchField().clear();
    app.library().cancelSongsFilterUpdate();
    window->setGeometry(0, 0, 1280, 800);
    root->setSizes({230, 1049});
    QCoreApplication::processEvents();
    return shotLabel;
}

// Songs with the second row rated four stars, hovered, and its track menu open over the window.
QWidget* showSongsTrackMenu(KavroApp& app)
{
    showSongs(app, TrackListArtworkMode::off, false, true);
    auto& model = app.library();
    QWidget* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    QCoreApplication::processEvents();
    auto* view = window->findChild<SongsListView*>();
    if (!view || model.songsBrowse.tracks().size() < 2)
        return window;
    ConfigurableTrackTable& table = view->list().table();
    model.setTrackRating(model.songsBrowse.tracks().at(1).id, 4);
    QCoreApplication::processEvents();
    const QRectF row = table.rowRect(1);
    const QPoint at(int(row.left() + 220), int(row.center().y()));
    QMouseEvent move(QEvent::MouseMove, at, table.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &move);
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, table.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table.viewport(), &open);
    QCoreApplication::processEvents();
    QMenu* menu = table.openMenu();
    if (!menu)
        return window;
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), WidgetAudit::auditedGrab(menu));
    }
    menu->close();
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro track menu"));
    return label;
}

void waitForIdle(int quietMilliseconds, int timeoutMilliseconds);

// The Albums grid with the second tile hovered and its album menu open over the window.
QWidget* showAlbumMenu(KavroApp& app)
{
    QWidget* window = showAlbums(app, AlbumsShot::grid);
    window->setGeometry(0, 0, 1280, 800);
    waitForIdle(200, 3000);
    AlbumGridView* grid = albumsSectionGrid(window);
    if (!grid || grid->state().gridAlbums().size() < 2)
        return window;
    const QPoint at = grid->tileRect(0, 1).center().toPoint();
    QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &move);
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid->viewport(), &open);
    QCoreApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return window;
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), WidgetAudit::auditedGrab(menu));
    }
    menu->close();
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro album menu"));
    return label;
}

// The Search section with the query typed and its search finished (an empty field: the invitation).
void waitForIdle(int quietMilliseconds, int timeoutMilliseconds);

enum class AlbumPageShot { wide, compact, formats, longArtist };

// The demo album kept in FLAC and MP3, opened as a click on its tile would, once its rows and
// cover show. Compact: the same page 600 wide, centred in the frame.
QWidget* showAlbumPage(KavroApp& app, AlbumPageShot shot)
{
    LibraryModel& model = app.library();
    model.selectSection(LibraryNavigation::Section::albums, true);
    model.closeDrill();
    QCoreApplication::processEvents();
    // Over a library without the demo album (the messy variant), the album of the longest title.
    const QString demoTitle = QStringLiteral("Harbour Avenues");
    const auto subject = shots::demoOrLongest(model.albums(), demoTitle, [](const AlbumSummary& a) { return a.album; });
    const QString title = subject ? subject->album : demoTitle;
    QString artist = subject && title != demoTitle ? subject->artist : QStringLiteral("The Lanterns");
    if (shot == AlbumPageShot::longArtist) {
        // The album's artist renamed to one far wider than the page: the shot comes last, as it
        // changes the library the others show.
        artist = QStringLiteral("The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists");
        model.db()->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("UPDATE tracks SET artist = ?, browse_album_display_artist = ? WHERE album = ?"),
                   artist, artist, title);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model.loadBrowseContentFromDatabase();
        QCoreApplication::processEvents();
    }
    model.openAlbumDetail({artist, title});
    AlbumDetailView* page = nullptr;
    QDeadlineTimer deadline(8000);
    while (!deadline.hasExpired()) {
        page = app.mainWindow()->findChild<AlbumDetailView*>();
        if (page && page->trackList() && !page->moreBy()->title().isEmpty())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!page)
        return app.mainWindow();
    if (shot == AlbumPageShot::compact) {
        static QPointer<QWidget> frame;
        delete frame;
        frame = new QWidget;
        frame->setFixedSize(1280, 800);
        shots::followGround(frame, app.theme(), &ThemeTokens::surface);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(0, 0, 0, 0);
        QWidget* compact = RootViewSeams::surfaceFactories().makeDrill(
            LibraryNavigation::DrillRoute::album({page->artist(), page->album(), page->release()}), page->environment());
        compact->setFixedWidth(600);
        row->addStretch(1);
        row->addWidget(compact);
        row->addStretch(1);
        frame->show();
        auto* compactPage = qobject_cast<AlbumDetailView*>(compact);
        QDeadlineTimer ready(5000);
        while (compactPage && !compactPage->trackList() && !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return frame;
    }
    if (shot == AlbumPageShot::formats) {
        QWidget* window = app.mainWindow();
        window->setGeometry(0, 0, 1280, 800);
        waitForIdle(400, 2500);
        QToolButton* button = page->metadataFields() ? page->metadataFields()->formatMenuButton() : nullptr;
        QMenu* menu = page->metadataFields() ? page->metadataFields()->formatMenu() : nullptr;
        if (!button || !menu)
            return window;
        // The menu is a window of its own: drawn over the window's picture where it opens.
        const QPoint at = button->mapTo(window, QPoint(0, button->height()));
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        waitForIdle(300, 1500);
        QPixmap picture = WidgetAudit::auditedGrab(window);
        {
            QPainter painter(&picture);
            painter.drawPixmap(at, WidgetAudit::auditedGrab(menu));
        }
        menu->hide();
        static QPointer<QLabel> shotLabel;
        delete shotLabel;
        shotLabel = new QLabel;
        shotLabel->setPixmap(picture);
        shotLabel->setFixedSize(1280, 800);
        return shotLabel;
    }
    return app.mainWindow();
}

QWidget* showSearch(KavroApp& app, const QString& query)
{
    auto& model = app.library();
    for (const LibraryFolderRoot& folder : model.repository()->allLibraryFolders())
        model.repository()->setLibraryFolderVisible(folder.id, true);
    model.selectSection(LibraryNavigation::Section::search, true);
    QDeadlineTimer routed(2000);
    SearchView* view = nullptr;
    while (!(view = app.mainWindow()->findChild<SearchView*>()) && !routed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view)
        return app.mainWindow();
    view->queryRow().field().setText(query);
    view->handleSearchTextChange(query);
    if (!query.isEmpty())
        view->submit();
    QDeadlineTimer deadline(5000);
    while (view->isSearchPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return app.mainWindow();
}

// `demo` finds the demo library's artist, albums and songs of that word ("paper", "lanterns"); over
// a library without it (the messy variant), the longest word of the artist of the longest name finds
// that artist and whatever else shares the word.
QString searchShotQuery(LibraryModel& model, const QString& demo)
{
    const auto album = shots::demoOrLongest(model.albums(), demo, [&](const AlbumSummary& a) {
        return a.artist.contains(demo, Qt::CaseInsensitive) ? demo : a.artist;
    });
    if (!album || album->artist.contains(demo, Qt::CaseInsensitive))
        return demo;
    QString longest;
    for (const QString& word : album->artist.split(u' ', Qt::SkipEmptyParts))
        if (word.size() > longest.size())
            longest = word;
    return longest;
}

// Search results for an artist with the first artist cell's menu open over the window.
QWidget* showArtistMenuOverSearch(KavroApp& app)
{
    showSearch(app, searchShotQuery(app.library(), QStringLiteral("lanterns")));
    QWidget* window = app.mainWindow();
    auto* view = window->findChild<SearchView*>();
    if (!view || view->artistGrid().tiles().isEmpty())
        return window;
    QWidget* cell = view->artistGrid().tiles().first();
    const QPoint at = cell->rect().center();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
    QCoreApplication::sendEvent(cell, &open);
    QMenu* menu = nullptr;
    QDeadlineTimer deadline(3000);
    while (!(menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!menu)
        return window;
    QCoreApplication::processEvents();
    // The menu is a window of its own: drawn over the window's picture where it opens.
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), WidgetAudit::auditedGrab(menu));
    }
    menu->close();
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro artist menu"));
    return label;
}

// The sidebar with two folders, Songs selected and a folder from the file manager hovering "All
// Libraries".
QWidget* showSidebarWithFolderDrag(KavroApp& app)
{
    auto& model = app.library();
    auto& repository = *model.repository();
    const QString second = QDir::homePath() + QStringLiteral("/Field Recordings");
    if (std::none_of(model.libraryFolders().cbegin(), model.libraryFolders().cend(),
                     [&](const LibraryFolderRoot& folder) { return folder.pathPrefix == second; })) {
        QDir().mkpath(second);
        repository.insertLibraryFolder(second, FolderAccessToken::create(second).encoded(), QStringLiteral("Field Recordings"));
    }
    // The demo folder is named after its album count; give it a name a listener would. It keeps a
    // real access token: an empty one leaves every file in it unresolvable, and each later analysis
    // job fails ("analysis-overlay" showed no panel).
    for (const LibraryFolderRoot& folder : repository.allLibraryFolders()) {
        if (folder.label == QFileInfo(folder.pathPrefix).fileName() && folder.pathPrefix != second
            && !folder.isKavroLibraryManaged())
            repository.replaceLibraryFolderBookmark(folder.id, FolderAccessToken::create(folder.pathPrefix).encoded(),
                                                    folder.pathPrefix, QStringLiteral("Music"));
    }
    model.setLibraryFolders(repository.allLibraryFolders());
    showSongs(app, TrackListArtworkMode::off, false, true);
    model.selectSection(LibraryNavigation::Section::songs, true);
    if (auto* root = app.mainWindow()->findChild<RootView*>())
        root->sidebar()->setLibraryDropTargeted(true);
    return app.mainWindow();
}

// The albums grid under library work run through the coordinator over a stand-in indexer and warm
// that stop where the page shows them: reading 1,240 of 4,800 files started 95 s ago, or the artwork
// warm at 12 of 48 albums.
QWidget* showIndexingOverlay(KavroApp& app, bool warming, IndexingPhase readingPhase = IndexingPhase::readingMetadata)
{
    auto& model = app.library();
    model.selectSection(LibraryNavigation::Section::albums, true);
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    IndexingCoordinator& indexing = model.indexing;
    // Never finished and never freed: the page is photographed while they run.
    static auto* reading = new std::optional<QPromise<IndexingResult>>;
    static auto* warm = new std::optional<QPromise<void>>;
    IndexingCoordinator::Services services;
    services.indexFolder = [warming, readingPhase](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler onProgress) {
        // An earlier shot's run stays unfinished: finishing it would run the continuation of a
        // session the coordinator has left.
        if (*reading)
            reading = new std::optional<QPromise<IndexingResult>>;
        reading->emplace();
        (*reading)->start();
        if (warming) {
            (*reading)->addResult(IndexingResult{});
            (*reading)->finish();
        } else {
            IndexingProgress progress;
            progress.sessionStartedAt = DateText::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc()) - 95;
            progress.phase = readingPhase;
            progress.completed = 1240;
            progress.total = readingPhase == IndexingPhase::scanningFiles ? 0 : 4800;
            progress.filesPerSecond = 13;
            progress.detail = QStringLiteral("96 albums");
            onProgress(progress);
        }
        return (*reading)->future();
    };
    services.warmArtwork = [](std::function<void(int, int)> progress) {
        if (*warm)
            warm = new std::optional<QPromise<void>>;
        warm->emplace();
        (*warm)->start();
        progress(12, 48);
        return (*warm)->future();
    };
    indexing.setServices(std::move(services));
    model.beginCancellableLibraryWork([&](const CancelToken& task) {
        indexing.indexAndWarm(QDir::homePath(), std::nullopt, false, task, {});
    });
    QDeadlineTimer deadline(5000);
    auto shown = [&] {
        return warming ? indexing.artworkWarmProgress() == IndexingCoordinator::WarmProgress{12, 48}
                       : indexing.progress().completed == 1240;
    };
    while (!shown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return app.mainWindow();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds);
void waitForIdle(int quietMilliseconds, int timeoutMilliseconds);

// Adds the folder as if the first-folder question had been answered, then puts the answer back as it
// was: a later page still asks it (the first-folder sheet).
void addFolderAnswered(LibraryModel& model, const QString& folder)
{
    SettingsStore& settings = SettingsStore::standard();
    const QString key = QStringLiteral("firstLibraryFolderImportChoiceRecorded");
    const std::optional<bool> answered = settings.boolValue(key);
    settings.setBool(key, true);
    model.addLibraryFolder(folder); // the question is passed synchronously
    if (answered)
        settings.setBool(key, *answered);
    else
        settings.remove(key);
}

// The Albums grid filling while files are read: a stand-in indexer reports reading every 100 ms and
// never ends; the model's live refresh reads the albums indexed so far from the library, so the
// grid shows them under the indexing overlay before the run is over.
QWidget* showIndexingLive(KavroApp& app)
{
    auto& model = app.library();
    model.cancelLibraryIndexing();
    model.selectSection(LibraryNavigation::Section::albums, true);
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    static auto* reading = new std::optional<QPromise<IndexingResult>>;
    static auto* reports = new QTimer;
    static std::function<void(int)> report;
    IndexingCoordinator::Services services;
    services.indexFolder = [](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler onProgress) {
        // An earlier shot's run stays unfinished: finishing it would run the continuation of a
        // session the coordinator has left.
        if (*reading)
            reading = new std::optional<QPromise<IndexingResult>>;
        reading->emplace();
        (*reading)->start();
        report = [onProgress](int completed) {
            IndexingProgress progress;
            progress.sessionStartedAt = DateText::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc()) - 12;
            progress.phase = IndexingPhase::readingMetadata;
            progress.completed = completed;
            progress.total = 40000;
            progress.filesPerSecond = 1600;
            onProgress(progress);
        };
        auto completed = std::make_shared<int>(0);
        QObject::disconnect(reports, nullptr, nullptr, nullptr);
        QObject::connect(reports, &QTimer::timeout, [completed] { report(*completed += 160); });
        reports->start(100);
        return (*reading)->future();
    };
    services.warmArtwork = [](std::function<void(int, int)>) { return QtFuture::makeReadyFuture(); };
    model.indexing.setServices(std::move(services));
    const QList<LibraryFolderRoot> folders = model.libraryFolders();
    const auto music = std::find_if(folders.begin(), folders.end(), [](const LibraryFolderRoot& f) { return !f.isKavroLibraryManaged(); });
    if (music == folders.end())
        return nullptr;
    model.setAlbums({});
    addFolderAnswered(model, music->pathPrefix);
    // Shown once a live refresh applied what it read while the files are still being read.
    const bool filled = waitUntil([&] {
        return model.indexing.isIndexing() && model.indexingLiveBrowseLastRefreshCompleted > 0 && !model.albums().isEmpty();
    }, 10000);
    reports->stop();
    // The last report is the same however many came before it.
    if (filled && report)
        report(19200);
    return filled ? app.mainWindow() : nullptr;
}

// Adding a folder the user cannot read: the alert over the main window, where it sits. Root reads
// every folder, so the add runs as the unprivileged user on this thread, then returns to root.
QWidget* showFolderError(KavroApp& app)
{
    auto& model = app.library();
    model.cancelLibraryIndexing();
    model.selectSection(LibraryNavigation::Section::albums, true);
    static QTemporaryDir root;
    const QString closed = root.filePath(QStringLiteral("Closed Music"));
    QDir().mkpath(closed);
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    ::chmod(QFile::encodeName(closed).constData(), 0);
    QWidget* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    window->raise();
    QApplication::setActiveWindow(window); // the window the user looks at
    const bool privileged = ::geteuid() == 0;
    // Real and effective ids both: the access checks ask for the real one. Root stays the saved one.
    if (privileged && ::syscall(SYS_setresuid, 65534, 65534, 0) != 0) {
        std::fprintf(stderr, "kavro-screenshots: cannot act as the unprivileged user\n");
        return nullptr;
    }
    addFolderAnswered(model, closed);
    if (privileged && ::syscall(SYS_setresuid, 0, 0, 0) != 0)
        return nullptr;
    QMessageBox* alert = nullptr;
    waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->objectName() == u"libraryErrorAlert" && box->isVisible())
                alert = box;
        return alert != nullptr;
    }, 5000);
    if (!alert) {
        std::fprintf(stderr, "kavro-screenshots: no alert; the model's error: %s\n",
                     qPrintable(model.lastError().value_or(QStringLiteral("none"))));
        return nullptr;
    }
    if (alert->parentWidget() != window)
        std::fprintf(stderr, "kavro-screenshots: the alert is not over the main window\n");
    waitForIdle(200, 1000);
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(0, 0, 0, 40));
        const QPixmap shot = WidgetAudit::auditedGrab(alert);
        painter.drawPixmap((canvas.width() - shot.width()) / 2, (canvas.height() - shot.height()) / 3, shot);
    }
    alert->done(QMessageBox::Ok);
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro folder error"));
    return label;
}

// The window with the first-folder sheet over it, as a sheet sits: centred below the top edge.
QWidget* showFirstFolderSheet(KavroApp& app)
{
    app.library().selectSection(LibraryNavigation::Section::albums, true);
    app.library().cancelLibraryIndexing(); // an earlier page's work stays behind otherwise
    app.library().addLibraryFolder();
    QWidget* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    QCoreApplication::processEvents();
    auto* root = window->findChild<RootView*>();
    FirstLibraryFolderImportSheet* sheet = root ? root->firstFolderSheet() : nullptr;
    if (!sheet)
        return nullptr;
    sheet->resize(440, sheet->sizeHint().height());
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(0, 0, 0, 40));
        const QPixmap shot = WidgetAudit::auditedGrab(sheet);
        painter.drawPixmap((canvas.width() - shot.width()) / 2, 40, shot);
    }
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro first folder"));
    return label;
}

// The Home section of the demo library: as indexed (nothing played), or established with plays,
// ratings and favourites recorded through the repository and the model.
QWidget* showHome(KavroApp& app, bool established)
{
    LibraryModel& model = app.library();
    if (established && model.repository()) {
        const QList<Track> tracks = model.repository()->allTracksSortedByTitle();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype i = 0; i < tracks.size() && i < 40; ++i) {
            const qint64 id = tracks[i].id;
            for (qsizetype play = 0; play <= i % 4; ++play)
                model.repository()->recordQualifiedPlay(id, now.addSecs(-3600 * (i + play + 1)),
                                                        now.addSecs(-3600 * (i + play + 1) + 180), PlayEventSource::albumPlay);
            if (i % 3 == 0)
                model.repository()->updateTrackRating(id, 5 - int(i % 5));
            if (i % 4 == 0)
                model.setFavourite(id, true);
        }
    }
    model.reloadHomeGuideSignals();
    model.selectSection(LibraryNavigation::Section::home, true);
    if (established) {
        // Home may already show (no section change, so no entry reload): read the rows now.
        model.reloadHomeHighlights();
        QDeadlineTimer deadline(5000);
        while (model.homeAlbums().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (auto* root = app.mainWindow()->findChild<RootView*>())
        root->folderDropTarget()->setActive(false);
    // The pointer rests on the sidebar's empty foot, so no card is photographed hovered.
    QCursor::setPos(app.mainWindow()->mapToGlobal(QPoint(60, 760)));
    return app.mainWindow();
}

// The main window's Home on the still empty library (the Home host picks the empty-library screen),
// in the scheme asked for.
QWidget* showEmptyHome(KavroApp& app, bool dark)
{
    if (dark)
        SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        SettingsStore::standard().remove(AppearanceModes::storageKey);
    app.library().selectSection(LibraryNavigation::Section::home, true);
    QCursor::setPos(app.mainWindow()->mapToGlobal(QPoint(60, 760)));
    return app.mainWindow();
}

// A settings tab in the scheme asked for; the stored mode is what the theme follows.
QWidget* showSettingsIn(KavroApp& app, SettingsTab tab, bool dark)
{
    // The regular build's panes, whichever page ran before.
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    if (dark)
        SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        SettingsStore::standard().remove(AppearanceModes::storageKey);
    return showSettings(app, tab);
}

// Kavro Support's indexing overlay while a folder is scanned: the perf panel below the progress,
// its figures moving with the monitor's ticker.
QWidget* showIndexingPerfPanel(KavroApp& app)
{
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    KavroSupport::install();
    app.library().cancelLibraryIndexing();
    QWidget* window = showIndexingOverlay(app, false, IndexingPhase::scanningFiles);
    auto* overlay = window->findChild<IndexingOverlay*>();
    waitUntil([&] { return overlay && overlay->perfPanel() && overlay->perfPanel()->isVisible(); }, 5000);
    // A second and a half into the phase, so its time reads as it would during a scan.
    waitForIdle(1500, 3000);
    // The phase line's elapsed time runs on with the monitor's ticker.
    if (QWidget* phase = overlay && overlay->perfPanel() ? overlay->perfPanel()->findChild<QWidget*>(QStringLiteral("IndexPerfPhaseLine")) : nullptr)
        phase->setProperty("kavroChangingContent", true);
    return window;
}

// The resize stress's Test3 grid, 1280 wide as the test3direct bisect shows it in a wide column, with
// an album of row 3 expanded and the row and its panel scrolled into view.
QWidget* showStressTest3(KavroApp& app)
{
    static auto* environment = new BrowseEnvironment(app.library(), app.playback(), app.theme());
    auto* test3 = new GridResizeTest3View(environment);
    test3->setGeometry(0, 0, 1280, 800);
    test3->show();
    waitForIdle(100, 1000);
    test3->toggleExpansion(3 * test3->columns());
    if (auto* area = test3->findChild<QScrollArea*>(QStringLiteral("gridResizeTest3Scroll")))
        area->verticalScrollBar()->setValue(int(test3->artworkRect(3 * test3->columns()).top()) - 12);
    waitForIdle(200, 2000);
    return test3;
}

// The support build's General pane with the library database check on a library whose browse
// migration record is missing: the red "Missing database updates" card and what to try.
QWidget* showSettingsHealth(KavroApp& app)
{
    app.library().cancelLibraryIndexing(); // the perf panel's scan before it
    app.library().db()->dbWriter->write([](Connection& db) {
        db.run(QStringLiteral("DELETE FROM kavro_migrations WHERE identifier = 'v11_materialized_browse_entities'"));
    });
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    KavroSupport::install();
    QWidget* stage = showSettings(app, SettingsTab::general);
    stage->setGeometry(0, 0, 1280, 800);
    stage->show();
    auto* section = stage->findChild<LibraryHealthCheckSection*>();
    waitUntil([&] { return section && section->report().has_value(); }, 10000);
    // The check sits below the support tools: scroll it to the top of the pane.
    if (section) {
        QScrollArea* area = stage->findChild<SettingsView*>()->paneArea();
        QCoreApplication::processEvents();
        area->verticalScrollBar()->setValue(section->mapTo(area->widget(), QPoint(0, 0)).y() - 48);
    }
    return stage;
}

// Kavro Support's General pane after a full browse stress check: the scored summary under its
// buttons, the section scrolled to the top of the pane.
QWidget* showSupportBrowseStressReport(KavroApp& app)
{
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    KavroSupport::install();
    QWidget* stage = showSettings(app, SettingsTab::general);
    stage->setGeometry(0, 0, 1280, 800);
    stage->show();
    auto* pane = stage->findChild<GeneralSettingsPane*>();
    // Run once: its timings differ from run to run, so the surface made again shows the summary
    // of that run.
    static QString summary;
    auto* result = pane->findChild<QLabel*>(QStringLiteral("supportStressResult"));
    if (summary.isEmpty() || !result) {
        pane->fullBrowseStressButton()->click();
        waitUntil([&] { return pane->fullBrowseStressButton()->isEnabled(); }, 120000);
        if (result)
            summary = result->text();
    } else {
        result->setText(summary);
        result->show();
    }
    // The summary under the buttons, with the buttons still in view above it.
    waitForIdle(200, 3000);
    QScrollArea* area = stage->findChild<SettingsView*>()->paneArea();
    area->verticalScrollBar()->setValue(pane->fullBrowseStressButton()->mapTo(area->widget(), QPoint(0, 0)).y() - 12);
    return stage;
}

// The card a damaged library database brings up, over the window, before anything touched the file.
QWidget* showLibraryDamaged(KavroApp& app)
{
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    // Over the Albums grid at its top, no album or card open: what an earlier shot or walk left open or
    // scrolled under the card is not carried into it.
    app.library().closeDrill();
    app.library().collapseAlbumsExpansion(false);
    app.library().setPlaybackLargeArtworkTrack(std::nullopt);
    app.library().setPlaybackFailure(std::nullopt);
    QWidget* window = showAlbums(app, AlbumsShot::grid);
    if (AlbumGridView* grid = albumsSectionGrid(window))
        grid->verticalScrollBar()->setValue(0);
    app.library().noteLibraryDamageIfCorrupt(QStringLiteral("database disk image is malformed"));
    return window;
}

// The widget tab with the widget switched on: every section shows.
QWidget* showSettingsWidget(KavroApp& app)
{
    SettingsStore::standard().setBool(PlaybackFlowPreferences::enabledKey.toString(), true);
    return showSettings(app, SettingsTab::kavroWidget);
}

// The widget's one-time card over the main window, offered as on a first launch: unseen, widget
// off, nothing else on screen. It stays until a later card (large artwork) takes its place.
QWidget* showFlowWidgetSpotlight(KavroApp& app, bool dark)
{
    SettingsStore& settings = SettingsStore::standard();
    if (dark)
        settings.setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        settings.remove(AppearanceModes::storageKey);
    // An open settings stage would hold the card back.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != app.mainWindow() && isSettingsWindow(window))
            window->hide();
    auto* root = app.mainWindow()->findChild<RootView*>();
    FeatureSpotlightPresenter* presenter = root->featureSpotlights();
    if (presenter->active() == FeatureSpotlightPresenter::Active::none) {
        settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(), {});
        settings.setBool(PlaybackFlowPreferences::enabledKey.toString(), false);
        app.library().closeDrill();
        app.library().selectSection(LibraryNavigation::Section::albums, true);
        presenter->hostShown();
        waitUntil([&] { return presenter->widgetSpotlight() != nullptr; }, 5000);
    }
    // Faded in, and the miniature risen on the drawn screen.
    waitUntil([&] {
        auto* card = presenter->widgetSpotlight();
        return card && !card->graphicsEffect() && card->displayMock()->miniature()->presence() >= 1.0;
    }, 5000);
    QCursor::setPos(app.mainWindow()->mapToGlobal(QPoint(60, 760)));
    return app.mainWindow();
}

// Takes the widget's first-launch card away ("Maybe later"), as a user would, so a shot taken after
// the spotlight's own shows the window under it.
void dismissFlowWidgetSpotlight(KavroApp& app)
{
    FeatureSpotlightPresenter* presenter = app.mainWindow()->findChild<RootView*>()->featureSpotlights();
    if (PlaybackFlowWidgetSpotlightOverlay* card = presenter->widgetSpotlight())
        card->maybeLaterButton()->click();
    waitUntil([&] { return presenter->widgetSpotlight() == nullptr; }, 5000);
}

// Every surface the tool can photograph; a new surface is one line here.
// The window over the faulty demo library (tools/screenshots.sh takes them in a run of their own).
const QStringList& fixMetadataSurfaces()
{
    static const QStringList names{QStringLiteral("fix-metadata"), QStringLiteral("fix-metadata-scanning"),
                                   QStringLiteral("fix-metadata-musicbrainz"), QStringLiteral("fix-metadata-musicbrainz-paused"),
                                   QStringLiteral("fix-metadata-suggestions"), QStringLiteral("fix-metadata-preflight"),
                                   QStringLiteral("metadata-review"), QStringLiteral("metadata-review-scanning"),
                                   QStringLiteral("metadata-review-duplicates"), QStringLiteral("metadata-review-duplicates-dark"),
                                   QStringLiteral("metadata-review-empty"),
                                   QStringLiteral("fix-metadata-table")};
    return names;
}

const QList<Surface>& surfaces()
{
    static const QList<Surface> table{
        {QStringLiteral("shell"),
         [](KavroApp& app) -> QWidget* {
             app.library().selectSection(LibraryNavigation::Section::home, true);
             return app.mainWindow();
         }},
        {QStringLiteral("root"), [](KavroApp& app) { return showRootWithPausedAlbum(app, QStringLiteral("bar")); }},
        {QStringLiteral("home-ready"), [](KavroApp& app) { return showHome(app, false); }},
        {QStringLiteral("home-established"), [](KavroApp& app) { return showHome(app, true); }},
        {QStringLiteral("menu-controls"),
         [](KavroApp& app) {
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showControlsMenu(app);
         }},
        {QStringLiteral("root-compact"), [](KavroApp& app) { return showRootWithPausedAlbum(app, QStringLiteral("compact")); }},
        {QStringLiteral("now-playing"),
         [](KavroApp& app) {
             pauseDemoTrackAt92(app);
             return app.mainWindow();
         }},
        {QStringLiteral("bar-empty"), [](KavroApp& app) { return showBarAlone(app, 1000, false); }},
        {QStringLiteral("up-next"), showUpNext},
        {QStringLiteral("up-next-empty"), showUpNextEmpty},
        {QStringLiteral("bar-1500"), [](KavroApp& app) { return showBarAlone(app, 1500, true); }},
        {QStringLiteral("bar-1000"), [](KavroApp& app) { return showBarAlone(app, 1000, true); }},
        {QStringLiteral("bar-700"), [](KavroApp& app) { return showBarAlone(app, 700, true); }},
        {QStringLiteral("settings-playback"), [](KavroApp& app) { return showSettings(app, SettingsTab::playback); }},
        {QStringLiteral("settings-metadata"), showSettingsMetadataConfirmation},
        {QStringLiteral("settings-widget"), showSettingsWidget},
        // Dark first: the light ones after them leave the stored mode as the next pages expect it.
        {QStringLiteral("settings-general-dark"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::general, true); }},
        {QStringLiteral("settings-appearance-dark"),
         [](KavroApp& app) { return showSettingsIn(app, SettingsTab::appearance, true); }},
        {QStringLiteral("settings-services-dark"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::services, true); }},
        {QStringLiteral("settings-playback-dark"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::playback, true); }},
        {QStringLiteral("settings-general"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::general, false); }},
        {QStringLiteral("settings-appearance"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::appearance, false); }},
        {QStringLiteral("settings-services"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::services, false); }},
        {QStringLiteral("settings-library"), [](KavroApp& app) { return showSettingsIn(app, SettingsTab::library, false); }},
        {QStringLiteral("folder-details"),
         [](KavroApp& app) { return showFolderDetails(app, showSettingsIn(app, SettingsTab::library, false)); }},
        {QStringLiteral("removal-sheet"), [](KavroApp& app) { return showRemovalSheet(app, false); }},
        {QStringLiteral("metadata-editor"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::tags); }},
        {QStringLiteral("metadata-editor-file"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::file); }},
        {QStringLiteral("metadata-editor-credits"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::credits); }},
        {QStringLiteral("metadata-editor-details"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::details); }},
        {QStringLiteral("metadata-editor-analysis"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::analysis); }},
        {QStringLiteral("metadata-editor-options"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::options); }},
        {QStringLiteral("metadata-editor-suggestions"),
         [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::suggestions); }},
        {QStringLiteral("metadata-editor-album"), [](KavroApp& app) { return showMetadataEditor(app, MetadataEditorShot::album); }},
        {QStringLiteral("removal-sheet-working"), [](KavroApp& app) { return showRemovalSheet(app, true); }},
        {QStringLiteral("device-shelf-albums"), [](KavroApp& app) { return showDeviceShelf(app, DeviceShelfShot::albums); }},
        {QStringLiteral("device-shelf-songs-selecting"),
         [](KavroApp& app) { return showDeviceShelf(app, DeviceShelfShot::songsSelecting); }},
        {QStringLiteral("device-shelf-empty"), [](KavroApp& app) { return showDeviceShelf(app, DeviceShelfShot::empty); }},
        {QStringLiteral("device-shelf-capped"), [](KavroApp& app) { return showDeviceShelf(app, DeviceShelfShot::capped); }},
        {QStringLiteral("pairing-sheet"), showPairingSheet},
        {QStringLiteral("pairing-sheet-withdrawn"), showPairingSheetWithdrawn},
        {QStringLiteral("settings-sync"),
         [](KavroApp& app) { return showSyncSettings(app, showSettingsIn(app, SettingsTab::kavroLibrarySync, false)); }},
        {QStringLiteral("sidebar-devices"), showSidebarDevices},
        {QStringLiteral("theme-sheet"),
         [](KavroApp&) -> QWidget* {
             static ThemeSheet* sheet = new ThemeSheet;
             sheet->setWindowTitle(QStringLiteral("Kavro theme"));
             return sheet;
         }},
        {QStringLiteral("track-rows"), [](KavroApp& app) { return makeTrackRowsPage(app); }},
        {QStringLiteral("albums"), [](KavroApp& app) { return showAlbums(app, AlbumsShot::grid); }},
        // The resize stress's plain test grid in place of the split view, as its minimal shell shows it.
        {QStringLiteral("stress-test-grid"),
         [](KavroApp& app) -> QWidget* {
             app.library().selectSection(LibraryNavigation::Section::albums, true);
             Q_EMIT BrowseGridResizeStress::StressBus::shared().setMinimalShell(true);
             return app.mainWindow();
         }},
        // Albums with browse artwork switched off (KAVRO_NO_BROWSE_ARTWORK=1, read once per process:
        // tools/screenshots.sh runs it in a process of its own) and the badge that says so.
        {QStringLiteral("browse-artwork-off-badge"),
         [](KavroApp& app) -> QWidget* {
             Q_EMIT BrowseGridResizeStress::StressBus::shared().setMinimalShell(false);
             if (!BrowseArtworkPolicy::isBrowseArtworkDisabled())
                 qFatal("browse-artwork-off-badge needs KAVRO_NO_BROWSE_ARTWORK=1");
             return showAlbums(app, AlbumsShot::grid);
         }},
        {QStringLiteral("albums-skeleton"), [](KavroApp& app) { return showAlbums(app, AlbumsShot::skeleton); }},
        {QStringLiteral("albums-empty"), [](KavroApp& app) { return showAlbums(app, AlbumsShot::empty); }},
        {QStringLiteral("albums-years"), [](KavroApp& app) { return showAlbums(app, AlbumsShot::years); }},
        {QStringLiteral("artists"), [](KavroApp& app) { return showArtists(app, false); }},
        {QStringLiteral("artists-skeleton"), [](KavroApp& app) { return showArtists(app, true); }},
        {QStringLiteral("genres"), [](KavroApp& app) { return showTags(app, TagsShot::genres); }},
        {QStringLiteral("genres-icons"), [](KavroApp& app) { return showTags(app, TagsShot::genresIcons); }},
        {QStringLiteral("genres-list"), [](KavroApp& app) { return showTags(app, TagsShot::genresList); }},
        {QStringLiteral("genres-list-skeleton"), [](KavroApp& app) { return showTags(app, TagsShot::genresListSkeleton); }},
        {QStringLiteral("composers"), [](KavroApp& app) { return showTags(app, TagsShot::composers); }},
        {QStringLiteral("albums-bulk-bar"),
         [](KavroApp& app) {
             showAlbums(app, AlbumsShot::grid); // the albums back after the empty shot
             return showAlbumsBulkBar(app);
         }},
        {QStringLiteral("menu-albums-bulk"),
         [](KavroApp& app) {
             showAlbums(app, AlbumsShot::grid);
             return showAlbumsBulkMenu(app);
         }},
        {QStringLiteral("browse-states"), [](KavroApp& app) { return makeBrowseStatesPage(app); }},
        {QStringLiteral("menu-album"), showAlbumMenu},
        {QStringLiteral("album-tiles"),
         [](KavroApp& app) {
             showAlbums(app, AlbumsShot::grid); // puts back the albums the empty shot took away
             return makeAlbumTilesPage(app);
         }},
        {QStringLiteral("songs"), [](KavroApp& app) { return showSongs(app, TrackListArtworkMode::off, false, true); }},
        {QStringLiteral("songs-artwork-large"),
         [](KavroApp& app) { return showSongs(app, TrackListArtworkMode::large, false, true); }},
        {QStringLiteral("songs-skeleton"), [](KavroApp& app) { return showSongs(app, TrackListArtworkMode::off, true, true); }},
        {QStringLiteral("songs-empty"), [](KavroApp& app) { return showSongs(app, TrackListArtworkMode::off, false, false); }},
        {QStringLiteral("songs-search"), [](KavroApp& app) { return showSongsSearch(app, QStringLiteral("the")); }},
        {QStringLiteral("songs-toolbar"), [](KavroApp& app) { return showSongsSearch(app, QStringLiteral("the")); }},
        {QStringLiteral("songs-toolbar-compact"),
         [](KavroApp& app) { return showSongsToolbarCompact(app, QStringLiteral("the")); }},
        {QStringLiteral("favourites-albums"), [](KavroApp& app) { return showFavourites(app, FavouritesShot::albums); }},
        {QStringLiteral("favourites-songs"), [](KavroApp& app) { return showFavourites(app, FavouritesShot::songs); }},
        {QStringLiteral("favourites-empty"), [](KavroApp& app) { return showFavourites(app, FavouritesShot::empty); }},
        // The dark grid first: the others put the default scheme back.
        {QStringLiteral("playlists-dark"), [](KavroApp& app) { return showPlaylists(app, PlaylistsShot::gridDark); }},
        {QStringLiteral("playlists"), [](KavroApp& app) { return showPlaylists(app, PlaylistsShot::grid); }},
        {QStringLiteral("playlists-empty"), [](KavroApp& app) { return showPlaylists(app, PlaylistsShot::empty); }},
        {QStringLiteral("track-list-options-sheet"),
         [](KavroApp& app) {
             showSongs(app, TrackListArtworkMode::off, false, true);
             return showTrackListOptionsSheet(app);
         }},
        {QStringLiteral("songs-track-menu"), [](KavroApp& app) { return showSongsTrackMenu(app); }},
        {QStringLiteral("search"), [](KavroApp& app) { return showSearch(app, QString()); }},
        {QStringLiteral("search-results"), [](KavroApp& app) { return showSearch(app, searchShotQuery(app.library(), QStringLiteral("paper"))); }},
        {QStringLiteral("search-no-results"), [](KavroApp& app) { return showSearch(app, QStringLiteral("zzyzx")); }},
        {QStringLiteral("menu-artist"), showArtistMenuOverSearch},
        {QStringLiteral("indexing-overlay"), [](KavroApp& app) { return showIndexingOverlay(app, false); }},
        {QStringLiteral("indexing-overlay-artwork"), [](KavroApp& app) { return showIndexingOverlay(app, true); }},
        {QStringLiteral("indexing-live"), showIndexingLive},
        {QStringLiteral("first-folder-sheet"), [](KavroApp& app) { return showFirstFolderSheet(app); }},
        {QStringLiteral("folder-error"), showFolderError},
        {QStringLiteral("folder-drop-target"),
         [](KavroApp& app) -> QWidget* {
             app.library().selectSection(LibraryNavigation::Section::albums, true);
             app.library().cancelLibraryIndexing();
             if (auto* root = app.mainWindow()->findChild<RootView*>())
                 root->folderDropTarget()->setActive(true);
             return app.mainWindow();
         }},
        {QStringLiteral("library-source"), [](KavroApp& app) { return showLibrarySource(app); }},
        {QStringLiteral("skeleton-artists"), [](KavroApp& app) { return showSectionShell(app, LibraryNavigation::Section::artists); }},
        {QStringLiteral("skeleton-tags"), [](KavroApp& app) { return showSectionShell(app, LibraryNavigation::Section::composers); }},
        {QStringLiteral("skeleton-playlists"),
         [](KavroApp& app) { return showSectionShell(app, LibraryNavigation::Section::playlists); }},
        {QStringLiteral("search-shell"), [](KavroApp& app) { return showSectionShell(app, LibraryNavigation::Section::search); }},
        {QStringLiteral("boot-placeholder"), showBootPlaceholder},
        {QStringLiteral("pending-file-writes"), showPendingFileTagWritesNotice},
        // The grid with a track paused and the bar docked: the tile-size slider sits above the bar.
        {QStringLiteral("albums-slider"),
         [](KavroApp& app) {
             app.library().closeDrill();
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showAlbums(app, AlbumsShot::grid);
         }},
        {QStringLiteral("library-source-guides"), [](KavroApp& app) { return makeLibrarySourceGuidesPage(app); }},
        // Before the panel and banner; the later Albums shot puts the drag highlight away.
        {QStringLiteral("sidebar"), showSidebarWithFolderDrag},
        // A folder dragged by its handle, about to land at the top of the list.
        {QStringLiteral("sidebar-reorder"),
         [](KavroApp& app) -> QWidget* {
             showSidebarWithFolderDrag(app);
             auto* root = app.mainWindow()->findChild<RootView*>();
             if (!root)
                 return app.mainWindow();
             SidebarPanelColumn* sidebar = root->sidebar();
             sidebar->setLibraryDropTargeted(false);
             auto* dragged = qobject_cast<SidebarStandardRow*>(sidebar->row(QStringLiteral("Field Recordings")));
             SidebarStandardRow* first = nullptr;
             for (SidebarRow* row : sidebar->rows()) {
                 if (auto* standard = qobject_cast<SidebarStandardRow*>(row); standard && standard->reorderPayload()) {
                     first = standard;
                     break;
                 }
             }
             if (!dragged || !first)
                 return app.mainWindow();
             sidebar->beginReorderDrag(*dragged->reorderPayload(), dragged->title(), dragged->systemImage());
             QMimeData* data = SidebarReorderMetrics::mimeData(*dragged->reorderPayload());
             QWidget* list = sidebar->libraryFolderList();
             const QPoint over = first->mapTo(list, QPoint(40, 4));
             QDragEnterEvent enter(over, Qt::MoveAction, data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(list, &enter);
             delete data;
             return app.mainWindow();
         }},
        // Photographed before the demo library is indexed; the scheme goes back to the system's after.
        // Last: the panel and the banner they leave open would show behind every later surface.
        {QStringLiteral("album-page-dark"),
         [](KavroApp& app) {
             SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
             return showAlbumPage(app, AlbumPageShot::wide);
         }},
        {QStringLiteral("album-page"),
         [](KavroApp& app) {
             SettingsStore::standard().remove(AppearanceModes::storageKey);
             return showAlbumPage(app, AlbumPageShot::wide);
         }},
        {QStringLiteral("album-page-compact"), [](KavroApp& app) { return showAlbumPage(app, AlbumPageShot::compact); }},
        {QStringLiteral("album-page-formats"), [](KavroApp& app) { return showAlbumPage(app, AlbumPageShot::formats); }},
        {QStringLiteral("artist-page"), [](KavroApp& app) { return showArtistPage(app, false); }},
        {QStringLiteral("artist-page-compact"), [](KavroApp& app) { return showArtistPage(app, true); }},
        {QStringLiteral("genre-page"), [](KavroApp& app) { return showGenrePage(app); }},
        {QStringLiteral("composer-page"), [](KavroApp& app) { return showComposerPage(app); }},
        // Dark first: the two after it put the default scheme back.
        {QStringLiteral("playlist-detail-dark"),
         [](KavroApp& app) { return showPlaylistDetail(app, PlaylistDetailShot::ordinaryDark); }},
        {QStringLiteral("playlist-detail"), [](KavroApp& app) { return showPlaylistDetail(app, PlaylistDetailShot::ordinary); }},
        {QStringLiteral("playlist-detail-smart"),
         [](KavroApp& app) { return showPlaylistDetail(app, PlaylistDetailShot::smartSnapshot); }},
        {QStringLiteral("composer-empty"), [](KavroApp& app) { return showComposer(app, ComposerShot::empty); }},
        {QStringLiteral("composer-preview"), [](KavroApp& app) { return showComposer(app, ComposerShot::preview); }},
        {QStringLiteral("filter-picker"), [](KavroApp& app) { return showComposer(app, ComposerShot::picker); }},
        {QStringLiteral("filter-picker-tempo"), [](KavroApp& app) { return showComposer(app, ComposerShot::pickerTempo); }},
        {QStringLiteral("albums-expanded-loading"),
         [](KavroApp& app) {
             app.library().closeDrill();
             return showAlbums(app, AlbumsShot::expandedLoading);
         }},
        {QStringLiteral("albums-expanded"),
         [](KavroApp& app) {
             app.library().closeDrill();
             return showAlbums(app, AlbumsShot::expanded);
         }},
        {QStringLiteral("albums-end"),
         [](KavroApp& app) {
             app.library().closeDrill();
             return showAlbums(app, AlbumsShot::atEnd);
         }},
        {QStringLiteral("albums-expanded-end"),
         [](KavroApp& app) {
             app.library().closeDrill();
             return showAlbums(app, AlbumsShot::expandedAtEnd);
         }},
        {QStringLiteral("albums-expanded-native"),
         [](KavroApp& app) {
             // The panel's tracks in the table: the switch is read when the list is made.
             app.library().closeDrill();
             qputenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS", "1");
             QWidget* window = showAlbums(app, AlbumsShot::expanded);
             qunsetenv("KAVRO_ALBUM_GRID_NATIVE_TRACKS");
             return window;
         }},
        {QStringLiteral("recovery-banner"),
         [](KavroApp& app) -> QWidget* {
             // The seeded unclean session was held back as dismissed; offer it now.
             app.library().selectSection(LibraryNavigation::Section::home, true);
             SettingsStore::standard().remove(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey);
             if (auto* root = app.mainWindow()->findChild<RootView*>()) {
                 root->sidebar()->show(); // the album panel shots hid it
                 // Offered anew, so the surface made again is not the one its 12 s are running out on.
                 root->recoveryOverlay()->hideOffer(false);
                 root->recoveryOverlay()->evaluateRecoveryOffer();
             }
             return app.mainWindow();
         }},
        // The cards over the window, last: each shows over every later shot.
        {QStringLiteral("bar-style-preview"), [](KavroApp& app) { return makeBarStylePreviewPage(app); }},
        {QStringLiteral("smart-playlist-filter-widgets"), makeSmartPlaylistFilterWidgetsPage},
        {QStringLiteral("flow-widget-sheet"),
         [](KavroApp& app) {
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return makeFlowWidgetSheet(app);
         }},
        {QStringLiteral("extras-strip"),
         [](KavroApp& app) {
             app.library().closeDrill();
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showExtrasStrip(app);
         }},
        // Dark first: the light one puts the default scheme back for the shots after it.
        {QStringLiteral("flow-widget-spotlight-dark"), [](KavroApp& app) { return showFlowWidgetSpotlight(app, true); }},
        {QStringLiteral("flow-widget-spotlight"), [](KavroApp& app) { return showFlowWidgetSpotlight(app, false); }},
        {QStringLiteral("large-artwork"),
         [](KavroApp& app) {
             app.library().closeDrill();
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showLargeArtwork(app);
         }},
        {QStringLiteral("large-artwork-extras"),
         [](KavroApp& app) {
             app.library().closeDrill();
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showLargeArtwork(app, true);
         }},
        {QStringLiteral("playback-failure"),
         [](KavroApp& app) {
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showPlaybackFailure(app);
         }},
        {QStringLiteral("crash-export-dialog"),
         [](KavroApp& app) {
             app.library().closeDrill();
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showCrashExportDialog(app);
         }},
        {QStringLiteral("metadata-history"), showMetadataHistory},
        {QStringLiteral("fix-metadata-album-review"), showFixMetadataAlbumReview},
        {QStringLiteral("fix-metadata-preview"), showFixMetadataPreview},
        {QStringLiteral("equalizer-graph"), showEqualizerGraph},
        {QStringLiteral("equalizer-band"), showEqualizerBand},
        {QStringLiteral("equalizer-band-off"), showEqualizerBandOff},
        {QStringLiteral("equalizer-popover"),
         [](KavroApp& app) {
             dismissFlowWidgetSpotlight(app);
             app.library().closeDrill();
             showRootWithPausedAlbum(app, QStringLiteral("bar"));
             return showEqualizerPopover(app);
         }},
        // Over the faulty demo library, when named (tools/screenshots.sh runs them on their own).
        {QStringLiteral("fix-metadata"), showFixMetadata},
        {QStringLiteral("fix-metadata-scanning"), showFixMetadataScanning},
        {QStringLiteral("fix-metadata-musicbrainz"), [](KavroApp& app) { return showFixMetadataMusicBrainz(app, false); }},
        {QStringLiteral("fix-metadata-musicbrainz-paused"), [](KavroApp& app) { return showFixMetadataMusicBrainz(app, true); }},
        {QStringLiteral("fix-metadata-suggestions"), showFixMetadataSuggestions},
        {QStringLiteral("fix-metadata-preflight"), showFixMetadataPreflight},
        {QStringLiteral("fix-metadata-table"), showFixMetadataTable},
        {QStringLiteral("metadata-review"), showMetadataReview},
        {QStringLiteral("metadata-review-scanning"), showMetadataReviewScanning},
        {QStringLiteral("metadata-review-duplicates-dark"),
         [](KavroApp& app) {
             SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
             return showMetadataReviewDuplicates(app);
         }},
        {QStringLiteral("metadata-review-duplicates"),
         [](KavroApp& app) {
             SettingsStore::standard().remove(AppearanceModes::storageKey);
             return showMetadataReviewDuplicates(app);
         }},
        {QStringLiteral("metadata-review-empty"), showMetadataReviewEmpty},
        {QStringLiteral("visualizer"), showVisualizer},
        {QStringLiteral("visualizer-page"), showVisualizerPage},
        {QStringLiteral("analysis-overlay"), showAnalysisOverlay},
        {QStringLiteral("analysis-capsule"), showAnalysisCapsule},
        {QStringLiteral("analysis-spotlight"), showAnalysisSpotlight},
        {QStringLiteral("settings-analysis"),
         [](KavroApp& app) {
             endAnalysisDrain(app);
             app.library().refreshTrackAnalysisStats();
             return showSettingsIn(app, SettingsTab::audioAnalysis, false);
         }},
        {QStringLiteral("bar-tempo"),
         [](KavroApp& app) {
             delete showBarAlone(app, 1500, true); // the demo track paused at 1:32
             analyzePlayingTrackAt128(app);
             return showBarAlone(app, 1500, true); // wide enough for the readouts
         }},
        {QStringLiteral("stress-test3"), showStressTest3},
        // Late: it renames an album's artist.
        {QStringLiteral("album-page-long-artist"), [](KavroApp& app) { return showAlbumPage(app, AlbumPageShot::longArtist); }},
        // Last: these leave the support flavour on and a migration record gone; the last closes the library.
        {QStringLiteral("indexing-perf-panel"), showIndexingPerfPanel},
        {QStringLiteral("settings-health"), showSettingsHealth},
        {QStringLiteral("support-browse-stress-report"), showSupportBrowseStressReport},
        // Dark first: each light one puts the default scheme back.
        {QStringLiteral("playlist-name-prompt-dark"), [](KavroApp& app) { return showPlaylistNamePrompt(app, true); }},
        {QStringLiteral("playlist-name-prompt"), [](KavroApp& app) { return showPlaylistNamePrompt(app, false); }},
        {QStringLiteral("library-error-alert-dark"), [](KavroApp& app) { return showLibraryErrorAlert(app, true); }},
        {QStringLiteral("library-error-alert"), [](KavroApp& app) { return showLibraryErrorAlert(app, false); }},
        {QStringLiteral("tooltip"), [](KavroApp& app) { return showToolTip(app, false); }},
        {QStringLiteral("tooltip-dark"), [](KavroApp& app) { return showToolTip(app, true); }},
        {QStringLiteral("menus"), [](KavroApp& app) { return showEveryMenu(app, false); }},
        {QStringLiteral("menus-dark"), [](KavroApp& app) { return showEveryMenu(app, true); }},
        {QStringLiteral("support-toolbar-960"), [](KavroApp& app) { return showSupportBadge(app, 960, false); }},
        {QStringLiteral("support-toolbar-1382"), [](KavroApp& app) { return showSupportBadge(app, 1382, false); }},
        {QStringLiteral("support-genres"), [](KavroApp& app) { return showSupportBadge(app, 1280, true); }},
        {QStringLiteral("folder-picker-dark"), [](KavroApp& app) { return showFolderPicker(app, true); }},
        {QStringLiteral("folder-picker"), [](KavroApp& app) { return showFolderPicker(app, false); }},
        // After the dialogs: a damaged library holds back the error alert (the window explains it).
        {QStringLiteral("library-damaged"), showLibraryDamaged},
        {QStringLiteral("home-empty"), [](KavroApp& app) { return showEmptyHome(app, false); }, true},
        {QStringLiteral("home-empty-dark"), [](KavroApp& app) { return showEmptyHome(app, true); }, true},
    };
    return table;
}

// Runs the event loop until the condition holds or the time is up; false when it timed out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    QDeadlineTimer deadline(timeoutMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Idle: the event loop has had nothing to do for a while; bounded.
void waitForIdle(int quietMilliseconds, int timeoutMilliseconds)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMilliseconds && total.elapsed() < timeoutMilliseconds) {
        QEventLoop loop;
        if (loop.processEvents(QEventLoop::AllEvents))
            quiet.restart();
        else
            QThread::msleep(10);
    }
}

// "1280x800 light": the size and scheme a walk of the tree is filed under.
QString shotState(QSize size)
{
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    return QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(dark ? u"dark" : u"light");
}

// Whether the walk also checks a light/dark switch with each surface open (unless KAVRO_WALK_SCHEME_SWITCH=0).
bool checkingSchemeSwitch()
{
    static const bool on = qEnvironmentVariable("KAVRO_WALK_SCHEME_SWITCH") != u"0";
    return on && WidgetAudit::walking();
}

// What changes by itself while a surface is open and cannot be held still: the widgets its surface
// marks "kavroChangingContent" (a new pairing code). The switch check blanks them, where they stand
// in either picture, in both pictures alike.
// An overlay scroll bar too: it shows for a moment after a switch or a scroll, so one picture may
// have it where the other does not, and each picture blanks only the bars it shows.
QList<QRect> changingAreas(QWidget* widget)
{
    QList<QRect> areas;
    if (!widget)
        return areas;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(widget))
            continue;
        auto* bar = qobject_cast<QScrollBar*>(child);
        if (child->property("kavroChangingContent").toBool()
            || (bar && bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar)))
            areas.append(QRect(child->mapTo(widget, QPoint()), child->size()));
    }
    return areas;
}

QImage blanked(QImage shot, const QList<QRect>& areas)
{
    QPainter painter(&shot);
    for (const QRect& area : areas)
        painter.fillRect(area, Qt::black);
    return shot;
}

// Skeletons breathe and shimmer by the time since they came on screen. The walk shows each surface
// at one moment, 1.3 s after it was asked for, so a surface made again paints as the first one did.
class SkeletonMoment final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    double monotonicSeconds() const override { return seconds; }
    double seconds = 0;
};

// Loops that run for as long as their state lasts, a busy bar's stripes and the analysis capsule's
// pulse, are held at their first frame for each picture the switch check compares, so a surface
// made again draws them as the first one did.
void holdLoopsStill(QWidget* widget)
{
    if (!widget)
        return;
    const auto hold = [](QObject* owner) {
        for (QAbstractAnimation* animation : owner->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) {
            if (animation->state() == QAbstractAnimation::Running)
                animation->pause();
            animation->setCurrentTime(0);
        }
    };
    // A busy bar's stripes are the style's animation, a child of the bar.
    for (QProgressBar* bar : widget->findChildren<QProgressBar*>())
        if (bar->minimum() == bar->maximum())
            hold(bar);
    for (TrackAnalysisSidebarRestoreControl* capsule : widget->findChildren<TrackAnalysisSidebarRestoreControl*>())
        hold(capsule);
}

// A graphics effect at rest draws its widget from the copy it took while it last ran (Library's
// sections dim while they reload) until the widget is marked for repaint. A surface made afresh has
// just reloaded; one switched while open has been repainted since. The copy's antialiased edges come
// out a level off the widget drawn directly, a shade no one sees, so the fresh surface's effects draw
// their widgets directly too before the switch check compares the two. Only the fresh surface: what
// the switched one shows is left as it is, a stale copy there included.
void redrawEffectSources(QWidget* widget)
{
    if (!widget)
        return;
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->graphicsEffect() && child->isVisibleTo(widget))
            child->update();
}

// A surface's window at the photograph's size, shown on top and given time to settle: the one way
// both the photograph and the switch check's fresh surface are brought to it.
void presentForPhotograph(QWidget* widget)
{
    widget->setGeometry(0, 0, 1280, 800);
    widget->show();
    widget->raise();
    // Playing bars, skeleton shimmer and the position clock never let the loop go quiet: bounded.
    waitForIdle(400, 2500);
}

// The window at one of the walk's sizes, given time to settle.
void resizeForWalk(QWidget* widget, QSize size)
{
    widget->setGeometry(QRect(QPoint(0, 0), size));
    waitForIdle(300, 2000);
}

QWidget* selectSurface(const Surface& surface, KavroApp& app)
{
    static SkeletonMoment moment;
    BrowseSkeletonClock::use(&moment);
    moment.seconds = 1000;
    dropSupportBadge(app);
    QWidget* widget = surface.select(app);
    moment.seconds = 1001.3;
    return widget;
}

// After its photograph, a window shown as itself is walked again in the other scheme and at the
// smallest window, then given back its size and scheme. A composed picture (a label holding a
// pixmap) was walked while it was put together. With the switch check on, the window switched while
// open is compared at both sizes with the surface made afresh in the new scheme, brought along the
// same sizes from `madeAt`, the geometry the first one had when it was made: what a window shows
// may depend on the sizes it went through (the grid keeps its columns through a live resize).
void auditOtherStates(const Surface& surface, KavroApp& app, QWidget* shown, const QRect& madeAt)
{
    // A surface made again may delete the window it showed before, or rebuild it at a switch.
    QPointer<QWidget> widget = shown;
    if (!WidgetAudit::walking())
        return;
    auto* composed = qobject_cast<QLabel*>(widget);
    if (composed && !composed->pixmap().isNull())
        return;
    SettingsStore& settings = SettingsStore::standard();
    const std::optional<QString> scheme = settings.stringValue(AppearanceModes::storageKey);
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    const bool switchCheck = checkingSchemeSwitch();
    const std::array<QSize, 2> sizes{QSize(1280, 800), QSize(780, 520)};
    // Each size's shot before its walk and after it: what changes between them moves by itself.
    std::array<std::pair<QImage, QImage>, 2> switched;
    std::array<QList<QRect>, 2> switchedChanging;
    auto walkAt = [&](QSize size, std::pair<QImage, QImage>* shots = nullptr, QList<QRect>* changing = nullptr) {
        if (!widget)
            return;
        resizeForWalk(widget, size);
        if (shots) {
            holdLoopsStill(widget);
            shots->first = test::comparableShot(widget);
            *changing = changingAreas(widget);
        }
        WidgetAudit::beginShot(surface.name, shotState(widget->size()));
        WidgetAudit::walk(widget);
        if (shots)
            shots->second = test::comparableShot(widget);
    };
    const QString other = dark ? QStringLiteral("light") : QStringLiteral("dark");
    settings.setString(AppearanceModes::storageKey, other);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        walkAt(sizes[i], switchCheck ? &switched[i] : nullptr, &switchedChanging[i]);
    // A surface that picks its own scheme (the "-dark" ones) has no fresh one in the other to compare
    // with; a page over a picture of the window, or a web page's window read from the screen, has
    // pixels no switch reaches.
    if (switchCheck && widget && !switched[1].first.isNull() && !widget->property("kavroBackdropPicture").toBool() && !widget->property("kavroGrabFromScreen").toBool()) {
        // Made afresh at the size the first one was made at, then brought to each size as it was.
        widget->setGeometry(madeAt);
        waitForIdle(200, 1000);
        QPointer<QWidget> fresh = selectSurface(surface, app);
        widget = fresh;
        if (fresh && settings.stringValue(AppearanceModes::storageKey) == other) {
            presentForPhotograph(fresh);
            for (std::size_t i = 0; i < sizes.size() && fresh; ++i) {
                resizeForWalk(fresh, sizes[i]);
                WidgetAudit::beginShot(surface.name, shotState(sizes[i]) + QStringLiteral(" switched while open"));
                const QList<QRect> changing = switchedChanging[i] + changingAreas(fresh);
                holdLoopsStill(fresh);
                redrawEffectSources(fresh);
                const QImage made = blanked(test::comparableShot(fresh), changing);
                const QImage switchedShot = blanked(switched[i].first, changing);
                const qsizetype before = WidgetAudit::faults().size();
                WidgetAudit::checkSwitchedLikeFresh(fresh, switchedShot, blanked(switched[i].second, changing), made);
                // Both pictures of a difference, to look at (KAVRO_WALK_SCHEME_SWITCH_DUMP=DIR).
                if (const QString dump = qEnvironmentVariable("KAVRO_WALK_SCHEME_SWITCH_DUMP");
                    !dump.isEmpty() && WidgetAudit::faults().size() > before) {
                    const QString stem = QDir(dump).filePath(QStringLiteral("%1-%2").arg(surface.name).arg(sizes[i].width()));
                    switchedShot.save(stem + QStringLiteral("-switched.png"));
                    made.save(stem + QStringLiteral("-fresh.png"));
                }
            }
        }
    }
    if (scheme)
        settings.setString(AppearanceModes::storageKey, *scheme);
    else
        settings.remove(AppearanceModes::storageKey);
    walkAt(QSize(780, 520));
    if (widget)
        widget->setGeometry(0, 0, 1280, 800);
    waitForIdle(200, 1000);
}

// The exit code of a run that wrote every picture but found faults in the widgets shown.
constexpr int faultsFound = 3;

int fail(const QString& message)
{
    std::fprintf(stderr, "kavro-screenshots: %s\n", qPrintable(message));
    return 1;
}

int run(int argc, char* argv[])
{
    // The visualizer's web engine, as the application sets it up (app/main.cpp).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("library"), QStringLiteral("Music folder to index."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("surface"), QStringLiteral("Surface to photograph (repeatable)."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("no-walk"), QStringLiteral("Photograph only: no walk of the widgets (the quick smoke run).")});
    parser.addHelpOption();
    parser.process(qtApp);
    WidgetAudit::setWalking(!parser.isSet(QStringLiteral("no-walk")));
    // A caret blinking between two shots of one window is not a difference between them, nor is a
    // hover look under the pointer (Xvfb starts it mid-screen, over the window) that a surface made
    // afresh has not had a mouse move for.
    if (checkingSchemeSwitch()) {
        QApplication::setCursorFlashTime(0);
        QCursor::setPos(1919, 1079);
    }
    if (!parser.isSet(QStringLiteral("library")) || !parser.isSet(QStringLiteral("out")))
        return fail(QStringLiteral("--library and --out are required"));
    const QString library = QFileInfo(parser.value(QStringLiteral("library"))).canonicalFilePath();
    if (library.isEmpty())
        return fail(QStringLiteral("no such library folder: ") + parser.value(QStringLiteral("library")));
    const QString out = parser.value(QStringLiteral("out"));
    if (!QDir().mkpath(out))
        return fail(QStringLiteral("cannot make ") + out);
    QList<Surface> chosen;
    const QStringList names = parser.values(QStringLiteral("surface"));
    // The visualizer's shots only when named (tools/screenshots.sh takes them in a process of their
    // own): on Xvfb's llvmpipe the window's GL flush beside the page's GPU thread sometimes never returns.
    for (const Surface& surface : surfaces())
        if (names.isEmpty() ? !surface.name.startsWith(u"visualizer") && !fixMetadataSurfaces().contains(surface.name)
                                  && surface.name != u"browse-artwork-off-badge"
                            : names.contains(surface.name))
            chosen.append(surface);
    for (const QString& name : names)
        if (std::none_of(chosen.begin(), chosen.end(), [&](const Surface& s) { return s.name == name; }))
            return fail(QStringLiteral("unknown surface: ") + name);

    QTemporaryDir root;
    if (!root.isValid())
        return fail(QStringLiteral("no temporary folder"));
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    KavroAppStorage::setDataRootOverride(root.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    // The widget's first-launch card would cover the main window: only its own shots show it.
    settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(),
                           {QStringLiteral("playbackFlowWidget"), QStringLiteral("trackAnalysis")});

    // A previous session that ended unclean ten minutes ago, held back as dismissed until the
    // banner's own picture, so no other surface shows the banner.
    if (names.isEmpty() || names.contains(QStringLiteral("recovery-banner"))) {
        const QString previousId = QStringLiteral("5EEDED00-0000-4000-8000-000000000001");
        QDir().mkpath(CrashDiagnostics::shared().diagnosticsDirectory());
        QFile marker(CrashDiagnostics::shared().sessionPath());
        if (!marker.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot seed ") + marker.fileName());
        marker.write(CrashDiagnostics::encode(
            CrashSessionMarker{previousId, QStringLiteral("0.9"), QDateTime::currentDateTimeUtc().addSecs(-600), false, std::nullopt}));
        marker.close();
        settings.setString(UncleanShutdownRecoveryOverlay::dismissedSessionIdKey, previousId);
    }

    PacedOutput output;
    KavroApp app(output, Scheduler::main());
    bool started = false;
    QObject::connect(&app, &KavroApp::startupFinished, [&] { started = true; });
    MainWindow* window = app.showMainWindow();
    if (!waitUntil([&] { return started; }, 30000))
        return fail(QStringLiteral("the library did not open"));
    auto& model = app.library();
    if (!model.isLibraryCoreReady())
        return fail(QStringLiteral("the library did not open: ") + model.lastError().value_or(QString()));

    int written = 0;
    auto photograph = [&](bool beforeIndexing) -> bool {
        for (const Surface& surface : chosen) {
            if (surface.beforeIndexing != beforeIndexing)
                continue;
            WidgetAudit::beginShot(surface.name, shotState(QSize(1280, 800)));
            // A surface function may size the main window itself (Up Next does): the window's size
            // before it is where the fresh one must start from, or its grid comes from another width.
            const QRect windowBefore = app.mainWindow()->geometry();
            QWidget* widget = selectSurface(surface, app);
            if (!widget) {
                fail(QStringLiteral("surface has no window: ") + surface.name);
                return false;
            }
            const QRect madeAt = widget == app.mainWindow() ? windowBefore : widget->geometry();
            presentForPhotograph(widget);
            const QString path = QDir(out).filePath(surface.name + QStringLiteral(".png"));
            // A window showing a web page is read back from the screen: QWidget::grab() of a
            // WebEngine view with GL compositing can leave the GPU thread and the main thread
            // waiting on each other.
            // Walked either way (the walk itself grabs nothing of a web page's window).
            const bool fromScreen = widget->property("kavroGrabFromScreen").toBool() && widget->screen();
            if (fromScreen)
                WidgetAudit::walk(widget);
            const QPixmap picture = fromScreen ? widget->screen()->grabWindow(widget->winId()) : WidgetAudit::auditedGrab(widget);
            if (!picture.save(path, "PNG")) {
                fail(QStringLiteral("cannot write ") + path);
                return false;
            }
            std::printf("wrote %s\n", qPrintable(path));
            ++written;
            auditOtherStates(surface, app, widget, madeAt);
            // A removal confirmation, and the pairing sheet drawn inside the window, belong to their own shot only.
            app.library().dismissLibraryRemoval();
            for (HomeDevicePairingQRSheet* sheet : app.mainWindow()->findChildren<HomeDevicePairingQRSheet*>())
                sheet->hide();
            // So does the resize stress's minimal shell: left on, every later shot showed its test grid.
            Q_EMIT BrowseGridResizeStress::StressBus::shared().setMinimalShell(false);
            // So does the up-next band its shot holds open: it closes, as it would have once idle.
            if (app.queuePanel().isPointerOverStrip())
                app.queuePanel().setExpanded(false, false);
            // So does the extras strip: closed now, not by its own timer halfway through a later shot.
            releaseExtrasStrip(app);
            app.playbackExtrasPanel().setExpanded(false, false);
            // So does the tag editor: ending its session takes its sheet away.
            app.library().setMetadataEditorSession(std::nullopt);
            // A folder drag left in the air would outline the sidebar in every later shot.
            if (auto* root = app.mainWindow()->findChild<RootView*>(); root && root->sidebar()->reorderSession()) {
                QDragLeaveEvent leave;
                QCoreApplication::sendEvent(root->sidebar()->libraryFolderList(), &leave);
                root->sidebar()->endReorderDrag();
            }
        }
        return true;
    };
    if (!photograph(true))
        return 1;
    SettingsStore::standard().remove(AppearanceModes::storageKey);

    // Index the folder as the app would: registered, then read by the indexer.
    auto repository = model.repository();
    const qint64 folderId =
        repository->insertLibraryFolder(library, FolderAccessToken::create(library).encoded(), QStringLiteral("Music"));
    QFuture<IndexingResult> indexing = model.indexer()->indexFolder(library, folderId);
    if (!waitUntil([&] { return indexing.isFinished(); }, 300000))
        return fail(QStringLiteral("indexing did not finish"));
    try {
        const IndexingResult result = indexing.result();
        std::printf("indexed %d of %d files\n", result.indexedCount, result.discoveredCount);
    } catch (const std::exception& error) {
        return fail(QStringLiteral("indexing failed: ") + QString::fromUtf8(error.what()));
    }
    model.loadBrowseContentFromDatabase();
    // As after any indexing run: every album gets its cached cover.
    QFuture<void> warming = model.warmArtworkCache();
    if (!waitUntil([&] { return warming.isFinished(); }, 300000))
        return fail(QStringLiteral("artwork warming did not finish"));
    if (!photograph(false))
        return 1;
    Q_UNUSED(window);
    SettingsStore::setStandard(nullptr);
    if (const qsizetype found = WidgetAudit::faults().size(); found > 0) {
        fail(QStringLiteral("%1 faults in the shots' widgets (the FAULT lines above)").arg(found));
        return faultsFound;
    }
    return written > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
