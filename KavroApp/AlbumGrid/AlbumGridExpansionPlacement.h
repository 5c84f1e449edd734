// Where the album grid's inline expansion panel goes: the row of each album in the grid list, the
// panel's row for an expansion or a click, how far rows below it move, when the grid is too narrow
// and opens the album detail instead, closing an expansion whose album left the list, and bringing
// the panel into view at once or once scrolling comes to rest. Rows are flat (one row per
// columnCount albums) unless the grid is sectioned by year. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

class LibraryModel;

class AlbumGridExpansionPlacement {
public:
    using Expansion = LibraryNavigation::AlbumsExpansion;

    // What the placement needs of the grid around it.
    struct Hooks {
        std::function<const QList<AlbumSummary>&()> gridAlbums;
        // A year-sectioned grid's rows (headers counted); null while the grid is flat.
        std::function<const QHash<QString, qint64>*()> yearRowIndexByKey;
        std::function<bool()> isScrollGateActive;             // the user is scrolling the grid
        std::function<bool()> hasBulkSelection;
        std::function<void()> clearBulkSelection;
        std::function<void(bool animated)> collapseAlbumsExpansion;
        std::function<void(const ArtworkKey& album)> openAlbumDetail;
        // Scrolls just far enough to show the panel under the row.
        std::function<void(qint64 row, const QString& phase)> performEnsureVisible;
        // Runs work after the pending layout pass (one main-thread turn).
        std::function<void(std::function<void()>)> yieldThen;
    };

    AlbumGridExpansionPlacement(LibraryModel& model, Hooks hooks);

    // Whether a row laid out with these metrics leaves an album room to open in place under it;
    // where it does not, a tile opens the album's page.
    static bool rowFitsInlineExpansion(const AlbumGridMetrics& metrics);
    void setMetrics(const AlbumGridMetrics& metrics);
    const AlbumGridMetrics& metrics() const noexcept { return m_metrics; }
    // The grid list or the layout changed: rebuild the rows before the next read.
    void markRowIndicesDirty() { m_albumRowIndicesDirty = true; }

    void syncAlbumRowIndices();
    // Built when first read after a change: a list change with no panel open never needs it.
    const QHash<QString, qint64>& albumRowIndexByKey() const;
    void syncGridExpansionPresentation(const std::optional<Expansion>& expansion);
    void assignGridExpandRow(const AlbumSummary& album);
    bool isCrossRowGridExpansion(const AlbumSummary& album) const;
    void reconcileAlbumExpansion(const QList<AlbumSummary>& albums);
    bool supportsAlbumGridInlineExpansion() const;
    double albumGridExpansionRowDisplacement() const;
    void openAlbumDetailFromGrid(const AlbumSummary& album);
    void dismissAlbumGridTransientChrome();

    // The panel reported its height (the largest of its reports).
    void notePanelHeight(double height);
    // The panel state's row changed (to none: the measured height starts again).
    void noteExpandedRowChanged();
    // The lazy stack showed the panel under a row.
    void notePanelAppeared(qint64 row);
    double measuredExpansionPanelHeight() const noexcept { return m_measuredExpansionPanelHeight; }
    // Taken by the grid's change handler, which then schedules an ensure-visible with "panelAppear".
    std::optional<qint64> takePendingExpansionPanelFollowUpRow();

    void handleAlbumsExpansionScrollChange(const std::optional<Expansion>& newExpansion);
    void syncExpansionScroll(const std::optional<Expansion>& newExpansion);
    void applyPendingExpansionScroll();
    void scheduleExpansionPanelEnsureVisible(qint64 row, const QString& phase);

    const std::optional<Expansion>& pendingExpansionScroll() const noexcept { return m_pendingExpansionScroll; }
    std::optional<qint64> lastExpandedScrollRowIndex() const noexcept { return m_lastExpandedScrollRowIndex; }

private:
    std::optional<qint64> rowOf(const QString& albumKey) const;
    std::optional<Expansion> openExpansion() const;
    std::optional<qint64> panelRow() const;

    LibraryModel& m_model;
    Hooks m_hooks;
    AlbumGridMetrics m_metrics{0, 1, 160, 16, 24};
    void ensureAlbumRowIndices() const;

    mutable QHash<QString, qint64> m_albumRowIndexByKey;
    mutable bool m_albumRowIndicesDirty = true;
    std::optional<qint64> m_lastExpandedScrollRowIndex;
    std::optional<Expansion> m_pendingExpansionScroll;
    std::optional<qint64> m_pendingExpansionPanelFollowUpRow;
    double m_measuredExpansionPanelHeight = 0;
};

} // namespace kavro
