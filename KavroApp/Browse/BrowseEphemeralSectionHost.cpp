/*
 * Decides which non-grid sections are built and when, and which of them the stack shows. sync
 * records the latest state, mounts the content section at once where the host shows it, and queues
 * the prefetched ones on the scheduler. Each queued build ends in deferredMount, which applies the
 * recorded state and starts an off-screen first paint if the section stays hidden. Both paths
 * settle what is on top through applyVisibility.
 */
#include "KavroApp/Browse/BrowseEphemeralSectionHost.h"

#include "KavroApp/Browse/BrowseFirstPaintWarmup.h"
#include "KavroApp/Browse/BrowseSectionStack.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Support/BrowseToolbarBridgeProbe.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

using Section = LibraryNavigation::Section;

BrowseEphemeralSectionHost::BrowseEphemeralSectionHost(BrowseSectionStack& stack, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_stack(&stack), m_scheduler(scheduler)
{
}

const QSet<Section>& BrowseEphemeralSectionHost::gridKeepAliveSections()
{
    static const QSet<Section> set{Section::albums, Section::artists, Section::genres};
    return set;
}

const QSet<Section>& BrowseEphemeralSectionHost::parkedSections()
{
    // Derived by subtraction, so a section added to allSections is parked unless it is also listed
    // as a grid section.
    static const QSet<Section> set = [] {
        QSet<Section> parked;
        for (const Section section : LibraryNavigation::allSections())
            if (!gridKeepAliveSections().contains(section))
                parked.insert(section);
        return parked;
    }();
    return set;
}

void BrowseEphemeralSectionHost::sync(Section contentSection, bool drillActive, const QSet<Section>& prefetchMount,
                                      bool passthroughActiveSurface)
{
    if (!m_stack)
        return;
    // Kept for deferredMount, which runs after this call and may find that the user has moved on.
    m_lastContentSection = contentSection;
    m_lastDrillActive = drillActive;
    m_lastPassthroughActiveSurface = passthroughActiveSurface;
    const bool isGrid = gridKeepAliveSections().contains(contentSection);

    // Mounted in this call rather than queued, so that applyVisibility below has the section to
    // show.
    if (!isGrid && !passthroughActiveSurface && parkedSections().contains(contentSection))
        m_stack->mount(contentSection);

    for (const Section section : prefetchMount) {
        if (!parkedSections().contains(section) || m_stack->isMounted(section) || m_pendingPrefetch.contains(section))
            continue;
        if (passthroughActiveSurface && section == contentSection)
            continue;
        // Entered before posting: another sync ahead of the build then finds the section here and
        // does not queue it twice.
        m_pendingPrefetch.insert(section);
        m_scheduler.post([this, section] { deferredMount(section); }, 0, this);
    }
    applyVisibility(contentSection, drillActive, !isGrid, passthroughActiveSurface);
}

void BrowseEphemeralSectionHost::deferredMount(Section section)
{
    if (!m_stack)
        return;
    m_pendingPrefetch.remove(section);
    QWidget* widget = m_stack->mount(section);
    // The state now, not the one the build was queued under.
    applyVisibility(m_lastContentSection, m_lastDrillActive, !gridKeepAliveSections().contains(m_lastContentSection),
                    m_lastPassthroughActiveSurface);
    // Built ahead of time and still parked: its first frame is painted off screen now, at the
    // stack's size, rather than in the click that first shows it.
    if (widget && !widget->isVisible() && !m_stack->contentsRect().isEmpty()) {
        // Set before the warm-up starts and cleared by its callback, which also runs if the widget
        // is deleted halfway, so the flag cannot stay set. The callback captures the section value
        // and not the host, so it may outlive the host.
        BrowseEphemeralParkRegistry::setFirstPaintPending(section, true);
        BrowseFirstPaintWarmup::start(*widget, m_stack->contentsRect().size(),
                                      [section] { BrowseEphemeralParkRegistry::setFirstPaintPending(section, false); });
    }
}

void BrowseEphemeralSectionHost::applyVisibility(Section contentSection, bool drillActive, bool showing,
                                                 bool passthroughActiveSurface)
{
    // In passthrough the caller owns the page on top; the host's builds stay underneath it.
    if (!m_stack || passthroughActiveSurface)
        return;
    // With home as content and no drill, home is shown; with a drill active or a grid section as
    // content, the stack is told to show none.
    const bool visible = showing && !drillActive;
    m_stack->showSection(visible ? std::optional(contentSection) : std::nullopt);
    BrowseToolbarBridgeProbe::setEphemeralOwners(visible ? QSet<QString>{toText(contentSection)} : QSet<QString>());
}

} // namespace kavro
