// What the user has picked in the album grid: the bulk-selected albums, the position a Shift-click extends
// from, and the album whose inline panel is open. The model owns one for the process; the grid hands it
// album lists and positions and gets albums back in the grid's order. Main thread only.
#pragma once

#include <optional>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class AlbumGridSelectionState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Written only by the model's expansion paths; selection never touches it.
    KAVRO_OBSERVABLE(std::optional<QString>, expandedAlbumKey, setExpandedAlbumKey, public)
    // The tile the keyboard stands on in a grid that holds the focus: the Controls menu's album
    // commands act on it while nothing is selected.
    KAVRO_OBSERVABLE(std::optional<QString>, focusedAlbumKey, setFocusedAlbumKey, public)

public:
    // A position in the visible list, not an album: re-sorting or reloading does not move it.
    const std::optional<qint64>& selectionAnchorVisibleIndex() const noexcept { return m_anchor; }
    const QSet<QString>& selectedAlbumKeys() const noexcept { return m_selected; }
    bool hasSelection() const noexcept { return !m_selected.isEmpty(); }
    bool isSelected(const QString& albumKey) const { return m_selected.contains(albumKey); }
    // A selection on a grid the user cannot see is not acted on: the grids report when they show and hide.
    void noteGridShown(bool shown);
    bool isSelectionShown() const noexcept { return hasSelection() && m_shownGrids > 0; }

    // The members of albums that are selected, in the list's order.
    QList<AlbumSummary> selectedAlbums(const QList<AlbumSummary>& albums) const;
    // What the album commands act on: the shown selection, else the focused album.
    bool hasCommandAlbums() const noexcept { return isSelectionShown() || (m_focusedAlbumKey && m_shownGrids > 0); }
    QList<AlbumSummary> commandAlbums(const QList<AlbumSummary>& albums) const;
    void clearBulkSelection();
    void toggleBulkSelection(const AlbumSummary& album, qint64 visibleIndex);
    // Adds the albums between the anchor (or the target, without one) and the target; never removes.
    void extendBulkSelection(qint64 target, const QList<AlbumSummary>& visibleAlbums);
    void pruneSelection(const QSet<QString>& visibleAlbumKeys);
    // The rubber band's result: keys (united with base when additive); an empty result is dropped
    // unless allowEmpty. Re-anchors on the first selected album of the list.
    void applyMarqueeSelection(const QSet<QString>& keys, bool additive, const QSet<QString>& baseSelection,
                               const QList<AlbumSummary>& visibleAlbums, bool allowEmpty);
    // One album removed from the library: only its key goes, the anchor stays.
    void removeAlbumKey(const QString& albumKey);

    // What a plain (no Command) click on an artwork still does after the selection had its say.
    enum class ClickOutcome { handled, proceed };
    // The grid's artwork click: Command toggles; Shift (without Command) extends from the anchor, or
    // selects just this album when nothing is selected; a plain click inside a selection is swallowed,
    // outside it clears the selection and lets the usual action run.
    ClickOutcome handleArtworkClick(const AlbumSummary& album, const QList<AlbumSummary>& visibleAlbums,
                                    bool command, bool shift);

Q_SIGNALS:
    // Sent by every in-place change of the set, even when its contents end up the same.
    void selectedAlbumKeysChanged();
    void selectionAnchorVisibleIndexChanged();
    void shownGridsChanged();

private:
    void setAnchor(std::optional<qint64> anchor);
    void assignSelected(QSet<QString> keys);

    QSet<QString> m_selected;
    std::optional<qint64> m_anchor;
    int m_shownGrids = 0;
};

} // namespace kavro
