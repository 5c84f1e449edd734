// What the album grid's inline expansion panel shows: the expanded album, its tracks, whether they
// are loading, and the grid row the panel sits under. The library model owns the one instance and
// writes expansion and content; the grid writes the row. Every field notifies only on a real change.
// Main thread only.
#pragma once

#include <optional>
#include <QList>
#include <QObject>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class Scheduler;

class AlbumGridExpansionPanelState final : public QObject {
    Q_OBJECT
public:
    using Expansion = std::optional<LibraryNavigation::AlbumsExpansion>;
    using RowIndex = std::optional<qint64>;

    explicit AlbumGridExpansionPanelState(Scheduler& scheduler, QObject* parent = nullptr);

    KAVRO_OBSERVABLE(Expansion, expansion, setExpansion, public)
    KAVRO_OBSERVABLE(QList<Track>, tracks, setTracks, public)
    KAVRO_OBSERVABLE(bool, tracksLoading, setTracksLoading, public, false)
    KAVRO_OBSERVABLE(RowIndex, expandedRowIndex, setExpandedRowIndex, public)

public:
    // Publishes an expansion and its content. With deferContentForCrossRow the panel first shows the
    // new album loading, and the content follows one main-thread turn later unless another apply or
    // another expansion came first. No expansion closes the panel and clears its row.
    void apply(const Expansion& expansion, const QList<Track>& tracks, bool loading, bool deferContentForCrossRow);
    // Closes at once, cancelling a pending content swap (the model's non-animated collapse).
    void close();
    bool hasPendingContentSwap() const noexcept { return m_pendingSwap != 0; }

private:
    Scheduler& m_scheduler;
    quint64 m_pendingSwap = 0; // generation of the waiting swap; 0 when none
    quint64 m_swapGeneration = 0;
};

} // namespace kavro
