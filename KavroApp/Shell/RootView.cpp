#include "KavroApp/Shell/RootView.h"

#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"

#include "KavroApp/Probes/BrowseFloatingDiagnosticBadge.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTest3View.h"
#include "KavroApp/TestSurfaces/GridResizeTestView.h"

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Removal/LibraryRemovalConfirmationSheet.h"
#include "KavroApp/Shell/LibraryDamagedOverlay.h"
#include "KavroApp/Shell/UncleanShutdownRecoveryOverlay.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Theme/ArrowKeyFocus.h"
#include "KavroApp/Theme/FocusedButtonReturnKey.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Indexing/IndexingOverlay.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Indexing/LibraryFolderPicker.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include "KavroApp/NowPlayingBar/PlayPauseSpaceHotkey.h"
#include "KavroApp/NowPlayingBar/PlaybackBarLargeArtworkOverlay.h"
#include "KavroApp/NowPlayingBar/PlaybackFailureOverlay.h"
#include "KavroApp/Shell/TrackListViewOptionsSheet.h"
#include "KavroApp/MetadataTools/TrackMetadataEditorView.h"
#include "KavroApp/Shell/InterruptedImportNotice.h"
#include "KavroApp/Shell/PendingFileTagWritesNotice.h"
#include "KavroApp/Shell/LegacyPairingPrompt.h"
#include "KavroApp/Shell/PlaybackProblemAlert.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Shell/RootSupportBadge.h"
#include "KavroApp/Shell/TrackAnalysisOverlay.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/TabOrder.h"
#include "KavroApp/Support/ScrollAreaAccessible.h"
#include "KavroApp/Support/ScrollAreaFocus.h"
#include "KavroApp/Sidebar/TrackAnalysisSidebarRestoreControl.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <cmath>
#include <QApplication>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kSidebarMinimumWidth = 200;
constexpr int kSidebarIdealWidth = 230;
constexpr int kDetailMinimumWidth = 580;
constexpr int kDetailIdealWidth = 960;
constexpr int kCompactSideInset = 32;
constexpr int kCompactBottomInset = 16;

QString decimal(qint64 value) { return QString::number(value); }
// Seconds since 1970 in the shortest form that reads back the same double; whole seconds keep ".0".
QString secondsText(const QDateTime& instant)
{
    QString text = QString::number(double(instant.toMSecsSinceEpoch()) / 1000.0, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += u".0"_qs;
    return text;
}
} // namespace

void DetailWidthTracker::sizeChanged(double width, bool liveResizeActive)
{
    // Always against the settled width, also while a resize is pending.
    if (std::abs(width - detailContentWidth) <= 0.5)
        return;
    if (liveResizeActive)
        liveResizePendingDetailWidth = width;
    else
        detailContentWidth = width;
}

void DetailWidthTracker::liveResizeEnded()
{
    if (liveResizePendingDetailWidth > 100 && std::abs(liveResizePendingDetailWidth - detailContentWidth) > 0.5)
        detailContentWidth = liveResizePendingDetailWidth;
    liveResizePendingDetailWidth = 0;
}

// The detail column: its own size is the measured width, its first showing the "appear".
class RootDetailColumn final : public QWidget {
public:
    RootDetailColumn(RootView& root, QWidget* parent) : QWidget(parent), m_root(root) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        m_root.detailShown(width());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_root.layoutFloatingBar();
        if (isVisible())
            m_root.detailResized(event->size().width());
    }

private:
    RootView& m_root;
};

RootView::RootView(BrowseEnvironment& environment, SystemPlaybackIntegration& systemPlayback, RootModelSources& sources,
                   SettingsStore& settings, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_environment(environment), m_systemPlayback(systemPlayback), m_sources(sources),
      m_settings(settings)
{
    setObjectName(QStringLiteral("RootView"));
    setHandleWidth(1);
    setChildrenCollapsible(false);
    LibraryModel& model = environment.model();
    // Before the first scroll area is asked for: the sidebar's, and every other the windows hold.
    ScrollAreaAccessible::install();
    ScrollAreaFocus::install();
    KeyboardFocusRing::install();
    FocusedButtonReturnKey::install();
    ArrowKeyFocus::install();

    m_sidebar = new SidebarPanelColumn(environment, this);
    m_sidebar->setMinimumWidth(kSidebarMinimumWidth);

    m_detail = new RootDetailColumn(*this, this);
    m_detail->setObjectName(QStringLiteral("DetailColumn"));
    m_detail->setMinimumWidth(kDetailMinimumWidth);
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The toolbar strip: filled by the surface that owns the navigation chrome, hidden otherwise.
    m_toolbarStrip = environment.toolbar().makeStrip(m_detail);
    column->addWidget(m_toolbarStrip);
    // Above the content, where the user looks at launch: fixes an earlier run owes its files.
    m_pendingFileTagWrites = new PendingFileTagWritesNotice(environment, m_detail);
    column->addWidget(m_pendingFileTagWrites);
    // ...and an import a killed run cut short.
    m_interruptedImport = new InterruptedImportNotice(environment, m_detail);
    column->addWidget(m_interruptedImport);
    m_content = new QWidget(m_detail);
    m_content->setObjectName(QStringLiteral("DetailContent"));
    auto* stack = new QStackedLayout(m_content);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_router = RootViewSeams::makeMainSurfaceRouter(environment, m_content);
    stack->addWidget(m_router);
    // Over the routed surface: the progress of library work, then folder drops on the whole content.
    m_indexingOverlay = new IndexingOverlay(model, m_content);
    stack->addWidget(m_indexingOverlay);
    if (m_indexingOverlay->showsPanel())
        m_indexingOverlay->raise();
    m_folderDropTarget = new LibraryFolderDropTarget(model, m_content);
    column->addWidget(m_content, 1);
    // The docked slot: hidden, it takes no height and the content keeps the whole column.
    m_dockedBar = NowPlayingBarFactory::make(environment, NowPlayingBarFactory::Placement::docked, m_detail);
    m_dockedBar->hide();
    column->addWidget(m_dockedBar);
    // The floating slot lies over the content, outside the layout.
    m_floatingBar = NowPlayingBarFactory::make(environment, NowPlayingBarFactory::Placement::floating, m_detail);
    m_floatingBar->hide();
    // Its bands open above the card: it grows upwards from its resting place.
    if (auto* stack = qobject_cast<NowPlayingBarStack*>(m_floatingBar))
        connect(stack, &NowPlayingBarStack::heightChanged, this, [this] {
            if (m_floatingBar->isVisible() && !m_floatingBar->graphicsEffect())
                layoutFloatingBar();
        });

    // Every Tab of the window: see followReadingOrder.
    qApp->installEventFilter(this);
    addWidget(m_sidebar);
    addWidget(m_detail);
    setCollapsible(0, true);
    setCollapsible(1, false);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({kSidebarIdealWidth, kDetailIdealWidth});
    connect(this, &QSplitter::splitterMoved, this, &RootView::refreshSidebarCollapsed);
    new BrowseFloatingDiagnosticBadge(m_content);
    connectStressShell();
    applyDetailBisect();

    // Only the support build lets the setting force skeletons, and a change applies at once;
    // elsewhere it is not read.
    if (KavroAppStorage::isSupportApp()) {
        const QString key = QStringLiteral("browseForceSkeletonsVisible");
        environment.setForceBrowseSkeletons(settings.boolValue(key).value_or(false));
        connect(&settings, &SettingsStore::valueChanged, this, [&environment, &settings, key](const QString& changed) {
            if (changed == key)
                environment.setForceBrowseSkeletons(settings.boolValue(key).value_or(false));
        });
    }
    m_style = playbackBarStyle(settings.stringValue(QStringLiteral("playbackBarStyle")).value_or(QStringLiteral("bar")));

    auto sidebarInputs = [this] { refreshSidebar(); };
    connect(&model, &LibraryModel::playlistsChanged, this, sidebarInputs);
    connect(&model, &LibraryModel::libraryFoldersChanged, this, sidebarInputs);
    connect(&model, &LibraryModel::showSongsBrowseRowChanged, this, sidebarInputs);
    connect(&model, &LibraryModel::showArtistsBrowseRowChanged, this, sidebarInputs);
    connect(&model, &LibraryModel::showGenresBrowseRowChanged, this, sidebarInputs);
    connect(&model, &LibraryModel::showComposersBrowseRowChanged, this, sidebarInputs);
    connect(&model, &LibraryModel::showFavouritesBrowseRowChanged, this, sidebarInputs);
    connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, this, sidebarInputs);
    connect(&sources, &RootModelSources::changed, this, [this] {
        refreshSidebar();
        refreshOptimisticShell();
        refreshSubtitle();
    });
    connect(&model, &LibraryModel::contentSectionChanged, this, &RootView::refreshOptimisticShell);
    connect(&model, &LibraryModel::firstLibraryFolderImportPromptChanged, this, &RootView::refreshFirstFolderSheet);
    connect(&model, &LibraryModel::metadataEditorSessionChanged, this, &RootView::refreshMetadataEditorSheet);
    connect(&model, &LibraryModel::showSidebarStatusBarChanged, this, &RootView::refreshSubtitle);
    connect(&model.navigation, &MainSurfaceNavigationStore::sectionChanged, this, &RootView::refreshSubtitle);
    connect(&environment.engine(), &PlaybackEngine::currentTrackChanged, this, [this] { refreshChrome(false); });
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this, &RootView::liveResizeEnded);
    connect(&environment.theme(), &ThemeController::tokensChanged, m_detail, qOverload<>(&QWidget::update));
    // Queued: whoever changed the style and reloads at once keeps their unanimated change.
    connect(
        &settings, &SettingsStore::valueChanged, this,
        [this](const QString& key) {
            if (key == u"playbackBarStyle")
                reloadPlaybackBarStyle(true);
        },
        Qt::QueuedConnection);
    m_recoveryOverlay = new UncleanShutdownRecoveryOverlay(model, CrashDiagnostics::shared(), settings, Scheduler::main(), m_content);
    m_playbackProblemAlert = new PlaybackProblemAlert(environment.engine(), this);
    m_legacyPairingPrompt = new LegacyPairingPrompt(model, this);
    connect(&model, &LibraryModel::playbackLargeArtworkTrackChanged, this, &RootView::refreshCards);
    connect(&model, &LibraryModel::playbackFailureChanged, this, &RootView::refreshCards);
    connect(&model, &LibraryModel::libraryDamageChanged, this, &RootView::refreshCards);
    connect(&model, &LibraryModel::activeRemovalRequestChanged, this, &RootView::refreshRemovalOverlay);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens) {
        if (m_removalOverlay)
            m_removalOverlay->setTokens(tokens);
    });
    new TrackListViewOptionsSheet(environment, this);
    // The analysis panel at the content's top centre; its capsule in the sidebar's corner.
    m_analysisOverlay = new TrackAnalysisOverlay(model, environment.theme(), m_content);
    m_analysisCapsule = new TrackAnalysisSidebarRestoreControl(model, environment.theme(), MotionPreference::system(), m_sidebar);
    // Above the content; it takes clicks only while a card shows.
    m_spotlights = new FeatureSpotlightPresenter(environment, settings, model.scheduler(), MotionPreference::system(), m_content);
    m_spotlights->openSettings = [&model] {
        if (model.openSettingsWindowAction)
            model.openSettingsWindowAction();
    };
    if (KavroAppStorage::isSupportApp())
        showSupportBadge();

    refreshSidebar();
    refreshOptimisticShell();
    refreshChrome(false);
    restackOverlays();
}

RootSupportBadge* RootView::supportBadge() const { return m_supportBadge; }

void RootView::showSupportBadge()
{
    // The support build says so at the top of the window; clicks pass through it.
    if (!m_supportBadge)
        m_supportBadge = new RootSupportBadge(m_environment, m_content);
    restackOverlays();
}

// ---- Sidebar ----

QString RootView::playlistSignature(const QList<Playlist>& playlists)
{
    QStringList parts;
    for (const Playlist& playlist : playlists)
        parts.append(decimal(playlist.id) + u':' + decimal(playlist.sortOrder) + u':' + playlist.name);
    return parts.join(u'|');
}

QString RootView::libraryFoldersSignature(const QList<LibraryFolderRoot>& folders)
{
    QStringList parts;
    for (const LibraryFolderRoot& folder : folders)
        parts.append(decimal(folder.id) + u':' + (folder.isVisible ? u"true"_qs : u"false"_qs) + u':' + decimal(folder.sortOrder)
                     + u':' + folder.label);
    return parts.join(u'|');
}

QString RootView::pairedDevicesSignature(const RootModelSources::LanHub& hub)
{
    QStringList devices;
    for (const auto& device : hub.pairedDevices)
        devices.append(device.deviceId + u':' + device.deviceName + u':' + device.platform + u':'
                       + secondsText(device.pairedAt));
    return QStringList{hub.isAdvertising ? u"1"_qs : u"0"_qs, hub.hubName, devices.join(u'|')}.join(u"::"_qs);
}

std::optional<qint64> RootView::selectedPlaylistId(const std::optional<LibraryNavigation::DrillRoute>& drill)
{
    if (!drill)
        return std::nullopt;
    if (const auto* detail = drill->as<LibraryNavigation::DrillRoute::PlaylistDetail>())
        return detail->playlist.id;
    return std::nullopt;
}

SidebarPanel RootView::sidebarSnapshot() const
{
    const LibraryModel& model = m_environment.model();
    SidebarPanel panel;
    panel.selectedSection = m_sources.sidebarSelection();
    panel.playlistSignature = playlistSignature(model.playlists());
    panel.selectedPlaylistId = selectedPlaylistId(model.navigation.drill());
    panel.libraryFoldersSignature = libraryFoldersSignature(model.libraryFolders());
    panel.pairedDevicesSignature = pairedDevicesSignature(m_sources.lanHub());
    panel.selectedDeviceLibraryDeviceId = m_sources.selectedDeviceLibraryDeviceId();
    panel.browse = {model.showSongsBrowseRow(), model.showArtistsBrowseRow(), model.showGenresBrowseRow(),
                    model.showComposersBrowseRow(), model.showFavouritesBrowseRow()};
    return panel;
}

void RootView::refreshSidebar() { m_sidebar->setSnapshot(sidebarSnapshot()); }

void RootView::refreshSidebarCollapsed()
{
    const QList<int> widths = sizes();
    m_environment.setBrowseSidebarCollapsed(m_sidebar->isHidden() || (!widths.isEmpty() && widths.first() == 0));
}

// ---- Detail column ----

bool RootView::showsOptimisticContentShell(Section selected, Section content, const QSet<Section>& keepAliveWarm,
                                           const QSet<Section>& ephemeralParkWarm)
{
    if (selected == content || selected == Section::search || selected == Section::home)
        return false;
    return !keepAliveWarm.contains(selected) && !ephemeralParkWarm.contains(selected);
}

void RootView::refreshOptimisticShell()
{
    const Section selected = m_sources.sidebarSelection();
    const bool shows = showsOptimisticContentShell(selected, m_environment.model().contentSection(),
                                                   RootViewSeams::keepAliveWarmSections(),
                                                   RootViewSeams::ephemeralParkWarmSections());
    // In and out at once, never animated.
    if (m_optimisticShell && (!shows || m_optimisticShellSection != selected)) {
        delete m_optimisticShell;
        m_optimisticShell = nullptr;
        m_optimisticShellSection.reset();
    }
    if (shows && !m_optimisticShell) {
        m_optimisticShell = RootViewSeams::makeOptimisticSectionShell(selected, m_environment, m_content);
        m_optimisticShellSection = selected;
        static_cast<QStackedLayout*>(m_content->layout())->addWidget(m_optimisticShell);
        m_optimisticShell->show();
        m_optimisticShell->raise();
        if (m_indexingOverlay->showsPanel())
            m_indexingOverlay->raise();
        restackOverlays();
    }
}

PlaybackBarStyle RootView::playbackBarStyle(const QString& settingValue)
{
    return settingValue == u"compact"_qs ? PlaybackBarStyle::compact : PlaybackBarStyle::bar;
}

void RootView::reloadPlaybackBarStyle(bool animated)
{
    const PlaybackBarStyle style =
        playbackBarStyle(m_settings.stringValue(QStringLiteral("playbackBarStyle")).value_or(QStringLiteral("bar")));
    if (style == m_style)
        return;
    m_style = style;
    refreshChrome(animated);
}

void RootView::toggleSidebar()
{
    QList<int> widths = sizes();
    if (widths.size() < 2)
        return;
    const int total = widths[0] + widths[1];
    if (!sidebarCollapsed()) {
        m_sidebarWidthBeforeCollapse = widths[0];
        setSizes({0, total});
    } else {
        const int sidebar = m_sidebarWidthBeforeCollapse > 0 ? m_sidebarWidthBeforeCollapse : kSidebarIdealWidth;
        setSizes({sidebar, std::max(total - sidebar, 0)});
    }
    refreshSidebarCollapsed();
}

bool RootView::sidebarCollapsed() const
{
    const QList<int> widths = sizes();
    return m_sidebar->isHidden() || (!widths.isEmpty() && widths.first() == 0);
}

void RootView::connectStressShell()
{
    auto& bus = BrowseGridResizeStress::StressBus::shared();
    connect(&bus, &BrowseGridResizeStress::StressBus::toggleSidebar, this, &RootView::toggleSidebar);
    connect(&bus, &BrowseGridResizeStress::StressBus::setSidebar, this, [this](bool detailOnly) {
        if (detailOnly != sidebarCollapsed())
            toggleSidebar();
    });
    connect(&bus, &BrowseGridResizeStress::StressBus::setChrome, this, [this](bool hide) {
        m_stressHidePlayback = hide;
        refreshChrome(false);
    });
    connect(&bus, &BrowseGridResizeStress::StressBus::setMinimalShell, this, &RootView::setStressMinimalShell);
}

void RootView::setStressMinimalShell(bool enabled)
{
    if (enabled && !m_stressTestGrid) {
        auto* grid = new GridResizeTestView(this);
        grid->setTokens(m_environment.theme().tokens());
        m_stressTestGrid = grid;
        addWidget(grid);
    }
    if (!m_stressTestGrid)
        return;
    m_sidebar->setVisible(!enabled);
    m_detail->setVisible(!enabled);
    m_stressTestGrid->setVisible(enabled);
}

// The resize stress's bisect of the detail column, fixed for the process: each mode leaves out one
// layer (the toolbar strip, the playback chrome, the width measurement) or puts the Test3 grid in
// place of the routed surfaces. Full, the usual case, changes nothing.
void RootView::applyDetailBisect()
{
    using Mode = BrowseGridResizeStress::DetailBisectMode;
    const Mode mode = BrowseGridResizeStress::detailBisectMode();
    switch (mode) {
    case Mode::full:
        return;
    case Mode::bare:
        m_toolbarStrip->setFixedHeight(0);
        m_bisectHidesPlayback = true;
        m_bisectMeasuresWidth = false;
        break;
    case Mode::navstack:
        m_detail->setMinimumWidth(580);
        m_bisectHidesPlayback = true;
        break;
    case Mode::noInsets:
        m_bisectHidesPlayback = true;
        break;
    case Mode::noGeo:
        m_bisectMeasuresWidth = false;
        break;
    case Mode::test3direct:
    case Mode::test3fixed: {
        auto* test3 = new GridResizeTest3View(&m_environment);
        if (mode == Mode::test3direct) {
            m_stressTest3Surface = test3;
        } else {
            // A fixed 720 x 640 frame at the top left, clipped by the column when it is narrower.
            auto* frame = new QWidget;
            frame->setObjectName(QStringLiteral("stressTest3FixedFrame"));
            test3->setParent(frame);
            test3->setGeometry(0, 0, 720, 640);
            m_stressTest3Surface = frame;
        }
        m_stressTest3Surface->setParent(m_content);
        static_cast<QStackedLayout*>(m_content->layout())->addWidget(m_stressTest3Surface);
        m_stressTest3Surface->show();
        m_router->hide();
        m_toolbarStrip->setFixedHeight(0);
        m_bisectHidesPlayback = true;
        m_bisectMeasuresWidth = false;
        m_indexingOverlay->raise();
        break;
    }
    }
}

void RootView::refreshChrome(bool animated)
{
    const bool loaded = m_environment.engine().currentTrack().has_value() && !m_stressHidePlayback && !m_bisectHidesPlayback;
    m_dockedBar->setVisible(loaded && m_style == PlaybackBarStyle::bar);
    const bool floating = loaded && m_style == PlaybackBarStyle::compact;
    if (floating == m_floatingBar->isVisible())
        return;
    layoutFloatingBar();
    if (!animated) {
        m_floatingBar->setGraphicsEffect(nullptr);
        m_floatingBar->setVisible(floating);
        if (floating)
            m_floatingBar->raise();
        return;
    }
    // Slides from (or to) the column's bottom edge while it fades.
    const QPoint rest = m_floatingBar->pos();
    const QPoint below(rest.x(), m_detail->height());
    auto* fade = new QGraphicsOpacityEffect(m_floatingBar);
    m_floatingBar->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(m_floatingBar);
    auto* slide = new QPropertyAnimation(m_floatingBar, "pos", group);
    slide->setStartValue(floating ? below : rest);
    slide->setEndValue(floating ? rest : below);
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setStartValue(floating ? 0.0 : 1.0);
    opacity->setEndValue(floating ? 1.0 : 0.0);
    for (auto* animation : {slide, opacity})
        animation->setDuration(250), animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_floatingBar->show();
    m_floatingBar->raise();
    connect(group, &QAbstractAnimation::finished, m_floatingBar, [this, floating] {
        m_floatingBar->setGraphicsEffect(nullptr);
        m_floatingBar->setVisible(floating);
        layoutFloatingBar();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void RootView::layoutFloatingBar()
{
    // The compact bar follows the column's width, capped at its widest and centred.
    auto* stack = qobject_cast<NowPlayingBarStack*>(m_floatingBar);
    NowPlayingCompactBar* compact = stack ? stack->compactBar() : qobject_cast<NowPlayingCompactBar*>(m_floatingBar);
    if (compact)
        compact->setViewportWidth(m_detail->width());
    if (stack)
        stack->refreshHeight();
    const int height = m_floatingBar->height();
    const bool floating = m_environment.engine().currentTrack().has_value() && m_style == PlaybackBarStyle::compact;
    FloatingPlaybackBarInset::shared().setBottom(floating ? height + kCompactBottomInset : 0);
    int width = std::max(0, m_detail->width() - 2 * kCompactSideInset);
    if (compact)
        width = std::min(width, int(std::floor(compact->effectiveMaxWidth())));
    m_floatingBar->setGeometry((m_detail->width() - width) / 2, m_detail->height() - kCompactBottomInset - height, width, height);
}

// ---- Cards over the content ----

PlaybackBarLargeArtworkOverlay* RootView::largeArtworkOverlay() const { return m_largeArtworkOverlay; }
PlaybackFailureOverlay* RootView::playbackFailureOverlay() const { return m_failureOverlay; }

void RootView::refreshCards()
{
    LibraryModel& model = m_environment.model();
    auto* stack = static_cast<QStackedLayout*>(m_content->layout());
    const auto mount = [&](CardOverlay* card) {
        stack->addWidget(card);
        card->show();
        card->raise();
        card->takeFocus();
    };
    // Closing often starts inside the card's own click: hide now, delete after the event.
    const auto unmount = [](auto& pointer) {
        pointer->hide();
        pointer->deleteLater();
        pointer = nullptr;
    };
    // The overlays never clear what they show: each close comes here through onDismiss.
    const auto& large = model.playbackLargeArtworkTrack();
    if (!large && m_largeArtworkOverlay) {
        unmount(m_largeArtworkOverlay);
    } else if (large && m_largeArtworkOverlay) {
        m_largeArtworkOverlay->setTrack(*large);
    } else if (large) {
        m_largeArtworkOverlay = new PlaybackBarLargeArtworkOverlay(m_environment, *large, m_content);
        m_largeArtworkOverlay->onDismiss = [&model] { model.setPlaybackLargeArtworkTrack(std::nullopt); };
        mount(m_largeArtworkOverlay);
    }
    const auto& failure = model.playbackFailure();
    if (!failure && m_failureOverlay) {
        unmount(m_failureOverlay);
    } else if (failure && m_failureOverlay) {
        m_failureOverlay->setPresentation(*failure);
    } else if (failure) {
        m_failureOverlay = new PlaybackFailureOverlay(m_environment, *failure, m_content);
        m_failureOverlay->onDismiss = [&model] { model.setPlaybackFailure(std::nullopt); };
        if (exportDiagnosticReport) {
            m_failureOverlay->exportDiagnosticReport = exportDiagnosticReport;
            m_failureOverlay->refreshExportAvailability();
        }
        mount(m_failureOverlay);
    }
    // A damaged library is told before anything else, and stays until its outcome was read.
    const bool damaged = model.libraryDamage().has_value();
    if (damaged && !m_damagedOverlay) {
        m_damagedOverlay = new LibraryDamagedOverlay(m_environment, model, m_content);
        m_damagedOverlay->onDismiss = [this] {
            if (!m_environment.model().libraryDamage() && m_damagedOverlay && !m_damagedOverlay->showsOutcome()) {
                m_damagedOverlay->hide();
                m_damagedOverlay->deleteLater();
                m_damagedOverlay = nullptr;
            }
        };
        mount(m_damagedOverlay);
    } else if (!damaged && m_damagedOverlay && !m_damagedOverlay->showsOutcome() && !m_damagedOverlay->isRecovering()) {
        unmount(m_damagedOverlay);
    }
    restackOverlays();
}

CardOverlay* RootView::topCard() const
{
    for (CardOverlay* card : std::initializer_list<CardOverlay*>{m_removalOverlay, m_damagedOverlay, m_failureOverlay, m_largeArtworkOverlay})
        if (card && card->isVisible())
            return card;
    return nullptr;
}

QWidget* RootView::overlayHost() const
{
    // Over the whole window, sidebar included; a splitter would take a child of its own as a pane.
    return window() != this ? window() : m_content;
}

void RootView::restackOverlays()
{
    // Bottom to top, equal levels in table order: the large artwork, the analysis progress, the
    // feature spotlight and the unclean-shutdown banner at one; the playback failure and the removal
    // confirmation at two; the support badge above all. The damaged-library card stands with the
    // failure: it is told before anything else the library does. The removal confirmation and
    // the badge cover the whole window, so they sit on the window above the content.
    for (QWidget* overlay : std::initializer_list<QWidget*>{m_largeArtworkOverlay, m_analysisOverlay, m_spotlights, m_recoveryOverlay,
                                                            m_failureOverlay, m_damagedOverlay, m_removalOverlay})
        if (overlay)
            overlay->raise();
    if (m_supportBadge) {
        m_supportBadge->attach(overlayHost());
        m_supportBadge->raise();
    }
}

QList<QWidget*> RootView::overlayStackingOrder() const
{
    const QList<QWidget*> overlays{m_largeArtworkOverlay, m_analysisOverlay, m_spotlights, m_recoveryOverlay, m_failureOverlay,
                                   m_damagedOverlay, m_removalOverlay, m_supportBadge};
    QList<QWidget*> order;
    const auto collect = [&](QWidget* parent) {
        for (QObject* child : parent->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && overlays.contains(widget))
                order.append(widget);
    };
    collect(m_content);
    if (overlayHost() != m_content)
        collect(overlayHost());
    return order;
}

// ---- Removal confirmation ----

void RootView::refreshRemovalOverlay()
{
    LibraryModel& model = m_environment.model();
    const auto& request = model.activeRemovalRequest();
    if (m_removalOverlay && (!request || request->id != m_removalOverlay->request().id)) {
        // Closing often starts inside the sheet's own click: hide now, delete after the event.
        m_removalOverlay->hide();
        m_removalOverlay->deleteLater();
        m_removalOverlay = nullptr;
        // A card that came up under the sheet takes the keys it gave back.
        if (CardOverlay* card = topCard())
            card->takeFocus();
    }
    if (!request || m_removalOverlay)
        return;
    QWidget* host = overlayHost();
    m_removalOverlay = new LibraryRemovalConfirmationOverlay(model, *request, model.libraryRemovalCoordinator,
                                                             m_environment.theme().tokens(), host);
    host->installEventFilter(this);
    m_removalOverlay->setGeometry(host->rect());
    m_removalOverlay->show();
    restackOverlays();
    m_removalOverlay->takeFocus();
}

// ---- First-folder question ----

void RootView::refreshFirstFolderSheet()
{
    const auto& prompt = m_environment.model().firstLibraryFolderImportPrompt();
    const bool current = m_firstFolderSheet && prompt && *prompt == m_firstFolderSheetPromptId;
    if (m_firstFolderSheet && !current) {
        // Answered, or replaced by a newer question: close without answering again.
        m_firstFolderSheet->dismiss();
        m_firstFolderSheet->deleteLater();
        m_firstFolderSheet = nullptr;
    }
    if (!prompt || current)
        return;
    // Over the window it was asked from (Settings too), as the chooser after it: over the main
    // window it pushed Settings behind, and closing it left the keys on the main window.
    QWidget* active = QApplication::activeWindow();
    QWidget* over = active && active->isVisible() ? active : window();
    m_firstFolderSheet = new FirstLibraryFolderImportSheet(m_environment.model(), over);
    connect(m_firstFolderSheet, &QDialog::accepted, this, [this, asked = QPointer<QWidget>(over)] { m_firstFolderAskedFrom = asked; });
    ThemeApplication::follow(m_firstFolderSheet, m_environment.theme());
    m_firstFolderSheetPromptId = *prompt;
    m_firstFolderSheet->open();
}

// ---- Tag editor ----

TrackMetadataEditorView* RootView::metadataEditorSheet() const
{
    return m_metadataEditorSheet;
}

void RootView::refreshMetadataEditorSheet()
{
    LibraryModel& model = m_environment.model();
    const auto& session = model.metadataEditorSession();
    if (m_metadataEditorSheet && (!session || session->id != m_metadataEditorSheet->controller().session().id)) {
        // Ended, or replaced by a newer session: a new session always starts from fresh drafts.
        TrackMetadataEditorView* old = m_metadataEditorSheet;
        m_metadataEditorSheet = nullptr;
        // Closed from its own box ("Discard"), the editor and the box go together, and the desktop
        // handed the keys to neither this window nor any other: the window asks for them back.
        QWidget* active = QApplication::activeWindow();
        const bool keysWithTheEditor = !active || active == old || old->isAncestorOf(active);
        old->hide();
        old->deleteLater();
        if (keysWithTheEditor && !session)
            window()->activateWindow();
        // The keys go back to what opened the editor (a Songs row, an album's "⋯"), or into the
        // page now in its place: the window had none focused once the sheet went.
        // A card that came up meanwhile (a song that could not play) has them first, and gives them
        // to the opener as it closes.
        if (QPointer<QWidget> opener = session ? nullptr : std::exchange(m_metadataEditorOpener, QPointer<QWidget>()); opener) {
            if (CardOverlay* card = m_removalOverlay ? nullptr : topCard()) {
                card->takeFocus();
                card->returnFocusTo(opener);
            } else if (opener->isVisible()) {
                opener->setFocus(Qt::OtherFocusReason);
            } else {
                PageFocus::enterInPlaceOf(opener);
            }
        }
    }
    if (session && m_metadataEditorSheet) {
        // The same session with its whole list read.
        m_metadataEditorSheet->controller().takeWholeList(session->tracks);
        return;
    }
    if (!session)
        return;
    if (QWidget* keys = QApplication::focusWidget(); keys && keys->window() == window())
        m_metadataEditorOpener = keys;
    m_metadataEditorSheet = new TrackMetadataEditorView(model, *session, m_settings, model.scheduler(), m_environment.theme(), window());
    m_metadataEditorSheet->open();
}

// ---- Width ----

void RootView::detailShown(double width)
{
    if (!m_bisectMeasuresWidth)
        return;
    m_width.appeared(width);
    publishWidth();
}

void RootView::detailResized(double width)
{
    if (!m_bisectMeasuresWidth)
        return;
    m_width.sizeChanged(width, BrowseWindowLiveResizeGate::isActive());
    publishWidth();
}

void RootView::liveResizeEnded()
{
    m_width.liveResizeEnded();
    publishWidth();
}

void RootView::publishWidth() { m_environment.setBrowseDetailContentWidth(m_width.detailContentWidth); }

// ---- Status subtitle ----

std::optional<QString> RootView::statusSubtitle(bool showStatusLine, Section navigationSection, const QString& line)
{
    if (!showStatusLine || navigationSection == Section::search || line.isEmpty())
        return std::nullopt;
    return line;
}

std::optional<QString> RootView::statusWindowTitle() const
{
    const LibraryModel& model = m_environment.model();
    const auto line = statusSubtitle(model.showSidebarStatusBar(), model.navigation.section(), m_sources.browseStatusLine());
    // No library yet ("—"): the title is the name alone.
    if (!line || *line == u"\u2014")
        return std::nullopt;
    // Linux title bars have no second line: the status follows the title.
    return KavroAppStorage::displayName() + QStringLiteral(" — ") + *line;
}

void RootView::refreshSubtitle()
{
    QWidget* host = window();
    if (host == this)
        return;
    if (m_watchedTitleWindow != host) {
        if (m_watchedTitleWindow)
            m_watchedTitleWindow->removeEventFilter(this);
        m_watchedTitleWindow = host;
        host->installEventFilter(this);
    }
    host->setWindowTitle(statusWindowTitle().value_or(KavroAppStorage::displayName()));
}

void RootView::followReadingOrder()
{
    // Pages are built as they are first shown, so each came last in the window's Tab order, after
    // the tile-size slider and the playback bar, with its toolbar items before the sidebar. Tab goes
    // as the window reads: the sidebar, the toolbar, the page, the slider under it, then the bar.
    const auto takesTab = [](QWidget* part) {
        if (!part)
            return false;
        if (part->focusPolicy() & Qt::TabFocus)
            return true;
        for (QWidget* each : part->findChildren<QWidget*>())
            if (each->focusPolicy() & Qt::TabFocus)
                return true;
        return false;
    };
    QWidget* anchor = m_sidebar;
    for (QWidget* part : {m_toolbarStrip, m_router}) {
        if (!takesTab(part))
            continue;
        TabOrder::placeAfter(anchor, part);
        anchor = part;
    }
    if (auto* router = qobject_cast<MainSurfaceRouter*>(m_router); router && router->tileSizeSlider())
        TabOrder::placeAfter(m_router, router->tileSizeSlider());
    for (QWidget* bar : {m_dockedBar, m_floatingBar})
        if (takesTab(bar)) {
            TabOrder::placeAfter(anchor, bar);
            anchor = bar;
        }
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    // Just before Qt follows the chain: whatever was built since is put in its place first.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()
        && window() != this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && watched == QApplication::focusWidget())
            followReadingOrder();
    }
    if (m_removalOverlay && watched == m_removalOverlay->parent() && event->type() == QEvent::Resize)
        m_removalOverlay->setGeometry(static_cast<QWidget*>(watched)->rect());
    // While the status line shows, it is the title: a surface naming itself there gives way to it.
    if (watched == m_watchedTitleWindow && event->type() == QEvent::WindowTitleChange && !m_applyingTitle) {
        if (const auto title = statusWindowTitle(); title && m_watchedTitleWindow->windowTitle() != *title) {
            m_applyingTitle = true;
            m_watchedTitleWindow->setWindowTitle(*title);
            m_applyingTitle = false;
        }
    }
    return QSplitter::eventFilter(watched, event);
}

// ---- Appearance ----

void RootView::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    appear();
    // Set in a window now: the badge moves over the whole of it.
    restackOverlays();
}

void RootView::hideEvent(QHideEvent* event)
{
    QSplitter::hideEvent(event);
    m_spotlights->hostHidden();
}

void RootView::appear()
{
    LibraryModel& model = m_environment.model();
    PlaybackEngine& engine = m_environment.engine();
    if (!m_didBindPlayback) {
        m_didBindPlayback = true;
        // The model first: the integration chains onto the callbacks the model installs.
        model.bindPlayback(engine);
        m_systemPlayback.bind(engine);
        m_systemPlayback.artworkProvider = [weakModel = QPointer<LibraryModel>(&model)](const Track& track) {
            return weakModel ? weakModel->nowPlayingArtworkPath(track) : std::nullopt;
        };
        // A warm-up that just cached the playing album's cover shows it without waiting for the next track.
        connect(&model.artworkWarmer, &ArtworkCacheWarmer::artworkRevisionChanged, this,
                [this] { m_systemPlayback.refreshNowPlayingArtwork(); });
    }
    // After the binding; once per process however often the view appears.
    PlayPauseSpaceHotkeyInstaller::installIfNeeded(engine);
    // Replaced at every showing, so they use this view's window actions.
    auto open = [this](const QString& identifier) {
        return [this, identifier] {
            if (openWindow)
                openWindow(identifier);
        };
    };
    // The review window always scans the whole library.
    model.openMetadataReviewWindowAction = [&model, show = open(QStringLiteral("metadataReview"))] {
        model.resetMetadataAuditToFullLibrary();
        show();
    };
    model.openFixMetadataWindowAction = open(QStringLiteral("fixMetadata"));
    model.openMetadataPatchHistoryWindowAction = open(QStringLiteral("metadataPatchHistory"));
    model.openParametricEQWindowAction = open(QStringLiteral("parametricEQ"));
    model.openVisualizerWindowAction = open(QStringLiteral("visualizer"));
    model.focusSearchFieldAction = [this] {
        // The field of the surface shown: a browse toolbar's, or the Search screen's query.
        for (BrowseToolbarPrimaryActions* actions : window()->findChildren<BrowseToolbarPrimaryActions*>())
            if (actions->isVisible()) {
                actions->focusSearch();
                return;
            }
        for (QLineEdit* field : window()->findChildren<SearchTextField*>())
            if (field->isVisible()) {
                field->setFocus(Qt::ShortcutFocusReason);
                field->selectAll();
                return;
            }
        // A page with no field of its own (Home, an album, an artist): Find goes to the window's
        // Search, whose query takes the focus as it shows, selected as Find selects every field's.
        m_environment.model().selectSection(LibraryNavigation::Section::search, true);
        for (SearchTextField* field : window()->findChildren<SearchTextField*>())
            field->selectAllAtNextFocus();
    };
    // The chooser stands over the window it was asked from (Settings too), so closing it gives the
    // keys back there: over the main window, Settings was left behind with the keys on Home.
    const auto askingWindow = [this]() -> QWidget* {
        if (QWidget* asked = std::exchange(m_firstFolderAskedFrom, nullptr); asked && asked->isVisible())
            return asked; // the first-folder question's answer: the chooser follows it
        QWidget* active = QApplication::activeWindow();
        return active && active->isVisible() ? active : window();
    };
    model.setLibraryFolderPicker([askingWindow] { return LibraryFolderPicker::chooseFolder(askingWindow()); });
    model.setLibraryFolderAccessPicker([askingWindow](const QString& expected, const QString& label) {
        return LibraryFolderPicker::chooseFolderAgain(askingWindow(), expected, label);
    });
    model.openSettingsWindowAction = [this] {
        QApplication::setActiveWindow(window());
        if (openSettings)
            openSettings();
    };
    refreshSubtitle();
    refreshSidebarCollapsed();
    m_spotlights->hostShown();
}

} // namespace kavro
