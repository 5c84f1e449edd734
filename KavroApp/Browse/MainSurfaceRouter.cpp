#include "KavroApp/Browse/MainSurfaceRouter.h"

#include "KavroApp/Model/SidebarDiagnostics.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseEphemeralSectionHost.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseKeepAliveShellOverlay.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSectionStack.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QApplication>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>

namespace kavro {

using Section = LibraryNavigation::Section;

MainSurfaceRouter::MainSurfaceRouter(LibraryModel& model, const BrowseSurfaceFactories& factories,
                                     BrowseEnvironment* environment, MotionPreference& motion, Scheduler& scheduler,
                                     QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_factories(factories)
    , m_environment(environment)
    , m_scheduler(scheduler)
    , m_layers(new QStackedLayout(this))
    , m_sections(new BrowseSectionStack(factories, environment))
    , m_host(new BrowseEphemeralSectionHost(*m_sections, scheduler, this))
    , m_overlay(new BrowseKeepAliveShellOverlay(motion, scheduler, this))
{
    setObjectName(QStringLiteral("MainSurfaceRouter"));
    m_layers->setContentsMargins(0, 0, 0, 0);
    m_layers->addWidget(m_sections);

    connect(&m_model, &LibraryModel::contentSectionChanged, this, [this] {
        SidebarNavigationLiveDebug::recordMainSurfaceRouted(
            toText(m_model.contentSection()),
            m_model.startupPhase() == LibraryModel::StartupPhase::ready ? QStringLiteral("surface:main")
                                                                        : QStringLiteral("surface:boot"));
        route();
    });
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &MainSurfaceRouter::route);
    // Escape always leaves a drill page for its section.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] { m_model.closeDrill(); });
    connect(&m_model, &LibraryModel::keepAlivePrefetchRequestChanged, this,
            &MainSurfaceRouter::consumeKeepAlivePrefetchRequests);
    connect(&m_model, &LibraryModel::ephemeralPrefetchRequestChanged, this,
            &MainSurfaceRouter::consumeEphemeralPrefetchRequests);

    connect(&m_model, &LibraryModel::isBrowseContentLoadedChanged, this, &MainSurfaceRouter::refreshBootPlaceholder);
    // Whatever gave it (a page's own reload, a card closing), a focus on a control of a hidden page
    // takes the keys where nothing shows them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == window() && !now->isVisible())
            keepFocusOnShownPageSoon();
    });
    if (environment)
        m_tileSizeSlider = new BrowseKeepAliveTileSizeSliderOverlay(*environment, SettingsStore::standard(), this);

    consumeKeepAlivePrefetchRequests();
    consumeEphemeralPrefetchRequests();
    route();
}

void MainSurfaceRouter::setBootPlaceholderFactory(PlaceholderFactory factory)
{
    m_bootPlaceholderFactory = std::move(factory);
    refreshBootPlaceholder();
}

void MainSurfaceRouter::refreshBootPlaceholder()
{
    const bool shows = !m_model.isBrowseContentLoaded() && m_bootPlaceholderFactory;
    if (!shows) {
        delete m_bootPlaceholder;
        return;
    }
    if (m_bootPlaceholder)
        return;
    // Over the section stack rather than in its place: what builds underneath is ready the moment
    // the content lands.
    m_bootPlaceholder = m_bootPlaceholderFactory(this);
    m_bootPlaceholder->setGeometry(rect());
    m_bootPlaceholder->show();
    m_bootPlaceholder->raise();
}

MainSurfaceRouter::~MainSurfaceRouter() = default;

void MainSurfaceRouter::noteKeepAliveIfNeeded(Section section)
{
    if (BrowseKeepAliveRegistry::sections().contains(section))
        m_sections->mount(section);
}

void MainSurfaceRouter::consumeKeepAlivePrefetchRequests()
{
    const QSet<Section> requested = m_model.keepAlivePrefetchRequest();
    if (requested.isEmpty())
        return;
    m_model.setKeepAlivePrefetchRequest({});
    for (const Section section : requested)
        noteKeepAliveIfNeeded(section);
}

void MainSurfaceRouter::consumeEphemeralPrefetchRequests()
{
    const QSet<Section> requested = m_model.ephemeralPrefetchRequest();
    if (requested.isEmpty())
        return;
    m_model.setEphemeralPrefetchRequest({});
    m_ephemeralPrefetchMounts.unite(requested);
    syncHosting();
}

bool MainSurfaceRouter::isSamePage(const std::optional<LibraryNavigation::DrillRoute>& shown,
                                   const LibraryNavigation::DrillRoute& next)
{
    // A playlist's page reads its record from the route: a new record of the same playlist keeps it.
    using Playlist = LibraryNavigation::DrillRoute::PlaylistDetail;
    const auto* before = shown ? shown->as<Playlist>() : nullptr;
    const auto* after = next.as<Playlist>();
    return before && after && before->playlist.id == after->playlist.id;
}

void MainSurfaceRouter::route()
{
    const Section content = m_model.contentSection();
    const std::optional<LibraryNavigation::DrillRoute>& drill = m_model.navigation.drill();
    // Leaving a page the focus was on hands it to the section shown, not to the next widget of the
    // window (the sidebar): Escape from an album's page comes back to its tile.
    const QWidget* focus = window()->focusWidget();
    const bool focusOnDrill = focus && m_drillPage && m_drillPage->isAncestorOf(focus);

    if (drill && !m_factories.hasDrill(*drill)) {
        // No page for it yet (the album and artist pages): the click keeps its selection and the
        // section stays, rather than an empty page the user must find a way out of.
        m_model.navigation.setDrill(std::nullopt);
        return;
    }
    m_escape->setEnabled(drill.has_value());
    if (drill) {
        if (m_drillPage && isSamePage(m_drillRoute, *drill)) {
            m_drillRoute = drill; // a fresher record of what the page shows (a renamed playlist)
        } else if (!m_drillPage || m_drillRoute != drill) {
            // The new page goes on top before the old one is taken out: taken out while on top, the
            // old one would hand the top to the sections for a moment.
            QWidget* page = m_factories.makeDrill(*drill, m_environment);
            if (focus && m_sections->isAncestorOf(focus))
                m_focusUnderDrill = const_cast<QWidget*>(focus);
            m_layers->addWidget(page);
            showStackedPage(*m_layers, page);
            retireDrillPage();
            m_drillPage = page;
            m_drillRoute = drill;
            // Opened by the keys from a prompt that left no control focused and still holds the
            // window's activation (a new smart playlist's name): the page takes the keys, not the
            // window's first stop once it is active again.
            if (!focus && !window()->focusWidget() && !window()->isActiveWindow()
                && KeyboardFocusRing::isVisibleFocus(Qt::OtherFocusReason))
                PageFocus::enter(page);
        }
        showStackedPage(*m_layers, m_drillPage);
    } else {
        showStackedPage(*m_layers, m_sections);
        retireDrillPage();
        m_drillRoute.reset();
        // A grid built ahead of time and never shown yet.
        const bool firstShowOfBuilt = BrowseKeepAliveRegistry::sections().contains(content)
                                      && m_sections->isMounted(content) && !m_keepAliveContentReady.contains(content)
                                      && m_revealing != content && m_sections->shownSection() != content;
        if (content == Section::albums && !m_sections->isMounted(content)) {
            // Nothing of the section left behind the shell stays live under it.
            m_sections->showSection(std::nullopt);
            buildGridUnderShell(content);
        } else if (firstShowOfBuilt) {
            m_sections->showSection(std::nullopt);
            revealUnderShell(content, shellFrameSeconds);
        } else {
            QWidget* surface = m_sections->mount(content);
            m_sections->showSection(content);
            if (!m_keepAliveContentReady.contains(content))
                scheduleContentReady(content, surface);
        }
        if (QWidget* surface = m_sections->widgetFor(content); focusOnDrill && surface && surface->isVisible())
            if (!returnFocusUnderDrill(surface))
                PageFocus::enter(surface);
        m_focusUnderDrill = nullptr;
    }
    syncHosting();
    keepFocusOnShownPageSoon(focus != nullptr);
    // Above whichever layer now shows.
    if (m_tileSizeSlider)
        m_tileSizeSlider->refresh();
    if (m_bootPlaceholder)
        m_bootPlaceholder->raise();
}

bool MainSurfaceRouter::returnFocusUnderDrill(QWidget* surface)
{
    QWidget* target = m_focusUnderDrill;
    if (!target || !surface->isAncestorOf(target) || !target->isVisible() || !target->isEnabled()
        || target->focusPolicy() == Qt::NoFocus)
        return false;
    // Where the page's scrolling left it out of sight, it is brought back into view with the keys.
    for (QWidget* each = target->parentWidget(); each && each != surface; each = each->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(each); area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    target->setFocus(Qt::OtherFocusReason);
    return target->hasFocus();
}

void MainSurfaceRouter::keepFocusOnShownPageSoon(bool evenFromNone)
{
    m_focusCheckFromNone = m_focusCheckFromNone || evenFromNone;
    if (m_focusCheckPosted)
        return;
    m_focusCheckPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        const bool fromNone = m_focusCheckFromNone;
        m_focusCheckPosted = false;
        m_focusCheckFromNone = false;
        keepFocusOnShownPage(fromNone);
    }, Qt::QueuedConnection);
}

void MainSurfaceRouter::keepFocusOnShownPage(bool evenFromNone)
{
    QWidget* top = window();
    if (!isVisible() || !top->isActiveWindow())
        return;
    // None at all only counts where a navigation took it: the window opens with none on purpose.
    QWidget* focus = QApplication::focusWidget();
    if (!focus && !evenFromNone)
        return;
    if (focus && (focus->window() != top || focus->isVisible()))
        return; // on a control the user sees, or in a window of its own
    QWidget* page = m_layers->currentWidget() == m_sections ? m_sections->currentWidget() : m_layers->currentWidget();
    if (page && page->isVisible())
        PageFocus::enter(page);
}

void MainSurfaceRouter::scheduleContentReady(Section section, QWidget* surface)
{
    // A surface that readies its first paint does so once its shell is on screen, still under it
    // (nothing is drawn beneath it), and the shell goes a turn later. The shell's frame is a
    // low-priority repaint that any post due at once would run ahead of: the readying waits a frame,
    // so the click shows the shell without waiting for it (a first show has waited already).
    static constexpr char prepare[] = "prepareFirstPaint()";
    if (surface->metaObject()->indexOfMethod(prepare) < 0) {
        m_scheduler.post([this, section] { markContentReady(section); }, 0, this);
        return;
    }
    QPointer<QWidget> guard(surface);
    m_scheduler.post(
        [this, section, guard] {
            if (guard && guard->isVisible())
                QMetaObject::invokeMethod(guard.data(), "prepareFirstPaint");
            m_scheduler.post([this, section] { markContentReady(section); }, 0, this);
        },
        m_revealing == section && m_revealedAfterFrame ? 0 : shellFrameSeconds, this);
}

void MainSurfaceRouter::buildGridUnderShell(Section section)
{
    // The album grid's build and its first layout each take about a frame with albums to show (the
    // first albums of a first scan switch to it): its shell covers the area at once, the build runs
    // in the next turn and the first layout in the turn after, so no turn holds both. A switch
    // elsewhere meanwhile builds nothing.
    m_scheduler.post(
        [this, section] {
            if (!isStillWanted(section))
                return;
            m_sections->mount(section);
            revealUnderShell(section, 0);
        },
        0, this);
}

bool MainSurfaceRouter::isStillWanted(Section section) const
{
    return m_model.contentSection() == section && !m_model.navigation.drill().has_value();
}

void MainSurfaceRouter::revealUnderShell(Section section, double delaySeconds)
{
    // A kept-alive surface's first show lays it out at its real size and shows every tile: it
    // comes in a turn of its own, after the shell has had its frame. A switch elsewhere meanwhile
    // shows nothing.
    m_scheduler.post(
        [this, section, delaySeconds] {
            if (!isStillWanted(section))
                return;
            m_revealing = section;
            m_revealedAfterFrame = delaySeconds > 0;
            route();
            m_revealing.reset();
        },
        delaySeconds, this);
}

void MainSurfaceRouter::retireDrillPage()
{
    // Deleted later, not now: what closed the page may be running inside it (a menu of its own).
    QWidget* page = m_drillPage;
    if (!page)
        return;
    m_drillPage = nullptr;
    m_layers->removeWidget(page);
    page->hide();
    // Its toolbar leaves the strip now: a drill page's grid owns the chrome for as long as it lives,
    // and kept it (a genre's "Search in …" over Albums) until the delete ran.
    if (m_environment)
        m_environment->toolbar().unfollowWithin(page);
    page->deleteLater();
}

void MainSurfaceRouter::markContentReady(Section section)
{
    // Shown once: from now on a switch to it needs no placeholder.
    if (m_keepAliveContentReady.contains(section) || !m_sections->isMounted(section))
        return;
    m_keepAliveContentReady.insert(section);
    BrowseKeepAliveRegistry::markWarm(section);
    syncHosting();
}

void MainSurfaceRouter::syncHosting()
{
    const Section content = m_model.contentSection();
    const bool drillActive = m_model.navigation.drill().has_value();
    m_host->sync(content, drillActive, m_ephemeralPrefetchMounts, true);
    m_overlay->setInputs(content, drillActive, m_keepAliveContentReady);
    m_overlay->setGeometry(rect());
}

void MainSurfaceRouter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
    if (m_bootPlaceholder)
        m_bootPlaceholder->setGeometry(rect());
}

} // namespace kavro
