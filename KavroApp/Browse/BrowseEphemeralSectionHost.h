// Builds the parked sections of the browse area into the section stack: in showing mode it also
// puts the content section on top; in passthrough mode the caller shows the active surface and the
// host only builds, on a later turn of the main loop and one section per turn, the sections asked
// for ahead of time (never the content section, which the caller builds), and has each one that stays
// parked paint its first frame off screen. The grid sections are never built here. Main thread.
#pragma once

#include <optional>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

class BrowseSectionStack;
class Scheduler;

class BrowseEphemeralSectionHost final : public QObject {
    Q_OBJECT
public:
    using Section = LibraryNavigation::Section;

    BrowseEphemeralSectionHost(BrowseSectionStack& stack, Scheduler& scheduler, QObject* parent = nullptr);

    // albums, artists, genres: kept alive by the router, never built here.
    static const QSet<Section>& gridKeepAliveSections();
    // Every other section, the developer sandboxes included.
    static const QSet<Section>& parkedSections();

    // Runs on every change of the browse area's state. Queues the deferred build of each parked
    // section in prefetchMount that is neither built nor queued yet.
    void sync(Section contentSection, bool drillActive, const QSet<Section>& prefetchMount, bool passthroughActiveSurface);

    // Sections whose deferred build is queued and has not run yet.
    const QSet<Section>& pendingPrefetch() const noexcept { return m_pendingPrefetch; }

private:
    void deferredMount(Section section);
    void applyVisibility(Section contentSection, bool drillActive, bool showing, bool passthroughActiveSurface);

    QPointer<BrowseSectionStack> m_stack;
    Scheduler& m_scheduler;
    Section m_lastContentSection = Section::home;
    bool m_lastDrillActive = false;
    bool m_lastPassthroughActiveSurface = false;
    QSet<Section> m_pendingPrefetch;
};

} // namespace kavro
