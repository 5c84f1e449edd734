/*
 * Keeps a set of album keys and an anchor position, and turns clicks, ranges and marquee results
 * into changes of the two. Selected albums are held by key, so the lists passed in are walked to
 * map keys and positions to each other. assignSelected signals only a real change, while toggling,
 * extending, clearing and removing signal each time. handleArtworkClick builds on the toggle,
 * extend and clear steps and tells the caller whether to go on.
 */
#include "KavroApp/Model/AlbumGridSelectionState.h"

#include <algorithm>

namespace kavro {

QList<AlbumSummary> AlbumGridSelectionState::selectedAlbums(const QList<AlbumSummary>& albums) const
{
    QList<AlbumSummary> out;
    if (m_selected.isEmpty())
        return out;
    for (const AlbumSummary& album : albums)
        if (m_selected.contains(album.albumKey))
            out.append(album);
    return out;
}

QList<AlbumSummary> AlbumGridSelectionState::commandAlbums(const QList<AlbumSummary>& albums) const
{
    if (isSelectionShown())
        return selectedAlbums(albums);
    QList<AlbumSummary> out;
    if (m_focusedAlbumKey && m_shownGrids > 0)
        for (const AlbumSummary& album : albums)
            if (album.albumKey == *m_focusedAlbumKey) {
                out.append(album);
                break;
            }
    return out;
}

void AlbumGridSelectionState::noteGridShown(bool shown)
{
    // A count rather than a flag, so one grid hiding leaves the selection shown while another is
    // still visible; it stops at zero when hides outnumber shows.
    m_shownGrids = std::max(0, m_shownGrids + (shown ? 1 : -1));
    Q_EMIT shownGridsChanged();
}

void AlbumGridSelectionState::clearBulkSelection()
{
    m_selected.clear();
    Q_EMIT selectedAlbumKeysChanged();
    setAnchor(std::nullopt);
}

void AlbumGridSelectionState::toggleBulkSelection(const AlbumSummary& album, qint64 visibleIndex)
{
    if (!m_selected.remove(album.albumKey))
        m_selected.insert(album.albumKey);
    Q_EMIT selectedAlbumKeysChanged();
    setAnchor(visibleIndex);
}

void AlbumGridSelectionState::extendBulkSelection(qint64 target, const QList<AlbumSummary>& visibleAlbums)
{
    if (visibleAlbums.isEmpty())
        return;
    const bool hadAnchor = m_anchor.has_value();
    const qint64 anchor = m_anchor.value_or(target);
    // Both ends are clamped to the list, as the anchor may predate a shorter one: anchor 5 and
    // target 2 in a list of four add positions 2 and 3.
    const qint64 last = std::min<qint64>(std::max(anchor, target), visibleAlbums.size() - 1);
    for (qint64 i = std::max<qint64>(std::min(anchor, target), 0); i <= last; ++i)
        m_selected.insert(visibleAlbums[i].albumKey);
    Q_EMIT selectedAlbumKeysChanged();
    // An existing anchor stays, so repeated Shift-clicks grow from one point: from anchor 5,
    // targets 2 and then 8 leave 2 to 8 selected.
    if (!hadAnchor)
        setAnchor(target);
}

void AlbumGridSelectionState::pruneSelection(const QSet<QString>& visibleAlbumKeys)
{
    QSet<QString> kept = m_selected;
    kept.intersect(visibleAlbumKeys);
    assignSelected(std::move(kept));
    if (m_selected.isEmpty())
        setAnchor(std::nullopt);
}

void AlbumGridSelectionState::applyMarqueeSelection(const QSet<QString>& keys, bool additive,
                                                    const QSet<QString>& baseSelection,
                                                    const QList<AlbumSummary>& visibleAlbums, bool allowEmpty)
{
    QSet<QString> result = additive ? baseSelection + keys : keys;
    if (!allowEmpty && result.isEmpty())
        return;
    assignSelected(std::move(result));
    for (qint64 i = 0; i < visibleAlbums.size(); ++i) {
        if (m_selected.contains(visibleAlbums[i].albumKey)) {
            setAnchor(i);
            return;
        }
    }
    // Reached when no listed album is selected; a selection made up wholly of unlisted keys keeps
    // the old anchor.
    if (m_selected.isEmpty())
        setAnchor(std::nullopt);
}

void AlbumGridSelectionState::removeAlbumKey(const QString& albumKey)
{
    m_selected.remove(albumKey);
    Q_EMIT selectedAlbumKeysChanged();
}

AlbumGridSelectionState::ClickOutcome AlbumGridSelectionState::handleArtworkClick(
    const AlbumSummary& album, const QList<AlbumSummary>& visibleAlbums, bool command, bool shift)
{
    qint64 position = 0; // an album missing from the list counts as the first
    for (qint64 i = 0; i < visibleAlbums.size(); ++i) {
        if (visibleAlbums[i].albumKey == album.albumKey) {
            position = i;
            break;
        }
    }
    if (command) {
        toggleBulkSelection(album, position);
        return ClickOutcome::handled;
    }
    if (shift) {
        if (m_selected.isEmpty()) {
            assignSelected({album.albumKey});
            // Replaces an anchor left over from toggling off or removing the last album, which
            // would otherwise start a range in the call below.
            setAnchor(position);
        }
        extendBulkSelection(position, visibleAlbums);
        return ClickOutcome::handled;
    }
    if (m_selected.isEmpty())
        return ClickOutcome::proceed;
    if (m_selected.contains(album.albumKey))
        return ClickOutcome::handled;
    clearBulkSelection();
    return ClickOutcome::proceed;
}

void AlbumGridSelectionState::setAnchor(std::optional<qint64> anchor)
{
    if (m_anchor == anchor)
        return;
    m_anchor = anchor;
    Q_EMIT selectionAnchorVisibleIndexChanged();
}

void AlbumGridSelectionState::assignSelected(QSet<QString> keys)
{
    if (m_selected == keys)
        return;
    m_selected = std::move(keys);
    Q_EMIT selectedAlbumKeysChanged();
}

} // namespace kavro
