/*
 * Publishes an expansion at once, and either its content with it or, when deferred, an empty
 * loading state that a task posted to the scheduler later fills in. Each deferred swap gets a
 * fresh generation, and its task acts only while m_pendingSwap still holds that number. Both apply
 * and close zero the field first, which cancels whatever was waiting.
 */
#include "KavroApp/Model/AlbumGridExpansionPanelState.h"

#include "LibraryCore/Support/Scheduler.h"

#include <QPointer>

namespace kavro {

AlbumGridExpansionPanelState::AlbumGridExpansionPanelState(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

void AlbumGridExpansionPanelState::apply(const Expansion& expansion, const QList<Track>& tracks, bool loading,
                                         bool deferContentForCrossRow)
{
    m_pendingSwap = 0;
    if (!expansion) {
        close();
        return;
    }
    setExpansion(expansion);
    if (!deferContentForCrossRow) {
        setTracks(tracks);
        setTracksLoading(loading);
        return;
    }
    setTracks({});
    setTracksLoading(true);
    // Counts up and is never reset, so a late task cannot match a newer swap: after two deferred
    // applies the first task carries 1, finds 2 and returns.
    const quint64 generation = ++m_swapGeneration;
    m_pendingSwap = generation;
    const QPointer<AlbumGridExpansionPanelState> owner(this);
    m_scheduler.post(
        [owner, generation, wanted = *expansion, tracks, loading] {
            // A newer apply or close replaced this swap; a changed expansion never gets its content.
            if (!owner || owner->m_pendingSwap != generation)
                return;
            owner->m_pendingSwap = 0;
            if (owner->expansion() != wanted)
                return;
            owner->setTracks(tracks);
            owner->setTracksLoading(loading);
        },
        0, this);
}

void AlbumGridExpansionPanelState::close()
{
    m_pendingSwap = 0;
    setExpansion(std::nullopt);
    setTracks({});
    setTracksLoading(false);
    setExpandedRowIndex(std::nullopt);
}

} // namespace kavro
