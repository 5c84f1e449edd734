// The browse area of the main window's detail column: shows the model's content section, or the
// drill page open over it. Section surfaces live in one stack and are built once: the grid sections
// (albums, artists, genres) by this router's keep-alive layer, the others by the router when shown or
// by the ephemeral host when the model asks for them ahead of time. A grid section is covered by its
// placeholder shell until its surface has been shown once. Until the model's browse content is
// loaded, a boot placeholder covers everything. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"

class QShortcut;
class QStackedLayout;

namespace kavro {

class BrowseEnvironment;
class BrowseEphemeralSectionHost;
class BrowseKeepAliveShellOverlay;
class BrowseKeepAliveTileSizeSliderOverlay;
class BrowseSectionStack;
class BrowseSurfaceFactories;
class LibraryModel;
class MotionPreference;
class Scheduler;

class MainSurfaceRouter final : public QWidget {
    Q_OBJECT
public:
    using Section = LibraryNavigation::Section;

    // How long a surface that readies its first paint waits after it shows: one frame, in which its
    // shell is painted.
    static constexpr double shellFrameSeconds = 1.0 / 60.0;

    // Everything passed in must outlive the router; the environment may be null.
    MainSurfaceRouter(LibraryModel& model, const BrowseSurfaceFactories& factories, BrowseEnvironment* environment,
                      MotionPreference& motion, Scheduler& scheduler, QWidget* parent = nullptr);
    ~MainSurfaceRouter() override;

    // What covers the router until the model's browse content is loaded (none: nothing covers it);
    // made at once when the content is not loaded yet.
    using PlaceholderFactory = std::function<QWidget*(QWidget* parent)>;
    void setBootPlaceholderFactory(PlaceholderFactory factory);
    QWidget* bootPlaceholder() const { return m_bootPlaceholder; }
    // The grids' tile-size slider in the bottom trailing corner; null without an environment.
    BrowseKeepAliveTileSizeSliderOverlay* tileSizeSlider() const { return m_tileSizeSlider; }

    // Builds a grid section in the keep-alive layer unless it exists; other sections are ignored.
    void noteKeepAliveIfNeeded(Section section);

    BrowseSectionStack& sectionStack() const { return *m_sections; }
    BrowseKeepAliveShellOverlay& shellOverlay() const { return *m_overlay; }
    // The drill page shown, or null at a section's top level.
    QWidget* drillPage() const { return m_drillPage; }
    // Sections handed to the ephemeral host to build ahead of time; never emptied.
    const QSet<Section>& ephemeralPrefetchMounts() const noexcept { return m_ephemeralPrefetchMounts; }
    // Sections whose surface has been shown at least once.
    const QSet<Section>& keepAliveContentReady() const noexcept { return m_keepAliveContentReady; }

    // Whether the page shown for one route stays for the next: the same playlist's page does.
    static bool isSamePage(const std::optional<LibraryNavigation::DrillRoute>& shown,
                           const LibraryNavigation::DrillRoute& next);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void route();
    void buildGridUnderShell(Section section);
    void revealUnderShell(Section section, double delaySeconds);
    bool isStillWanted(Section section) const;
    void scheduleContentReady(Section section, QWidget* surface);
    void retireDrillPage();
    void consumeKeepAlivePrefetchRequests();
    void consumeEphemeralPrefetchRequests();
    void syncHosting();
    void markContentReady(Section section);
    void refreshBootPlaceholder();
    // Gives the keys back to the control they left when the page opened over it; false where it is gone.
    bool returnFocusUnderDrill(QWidget* surface);
    // The keys stay on what the user sees: a focus left on a hidden control of this window (a page
    // a navigation covered), or on none after a navigation that had one, goes to the shown page's
    // first stop, a turn later.
    void keepFocusOnShownPageSoon(bool evenFromNone = false);
    void keepFocusOnShownPage(bool evenFromNone);

    LibraryModel& m_model;
    const BrowseSurfaceFactories& m_factories;
    BrowseEnvironment* m_environment;
    Scheduler& m_scheduler;
    QStackedLayout* m_layers;
    BrowseSectionStack* m_sections;
    BrowseEphemeralSectionHost* m_host;
    BrowseKeepAliveShellOverlay* m_overlay;
    QPointer<QWidget> m_drillPage;
    // The section's control the keys were on when a page opened over it: they come back to it.
    QPointer<QWidget> m_focusUnderDrill;
    PlaceholderFactory m_bootPlaceholderFactory;
    QPointer<QWidget> m_bootPlaceholder;
    BrowseKeepAliveTileSizeSliderOverlay* m_tileSizeSlider = nullptr;
    QShortcut* m_escape = nullptr;
    std::optional<LibraryNavigation::DrillRoute> m_drillRoute;
    QSet<Section> m_ephemeralPrefetchMounts;
    QSet<Section> m_keepAliveContentReady;
    std::optional<Section> m_revealing; // the section whose first show the routing turn makes
    bool m_revealedAfterFrame = false;  // ... a frame after its shell went up
    bool m_focusCheckPosted = false;
    bool m_focusCheckFromNone = false;
};

} // namespace kavro
