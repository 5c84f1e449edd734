#include <gtest/gtest.h>

#include <QSignalSpy>

#include "KavroApp/Model/AlbumGridSelectionState.h"

using namespace kavro;
using Click = AlbumGridSelectionState::ClickOutcome;

namespace {

QList<AlbumSummary> albums(int count)
{
    QList<AlbumSummary> out;
    for (int i = 0; i < count; ++i) {
        AlbumSummary album;
        album.albumKey = QStringLiteral("k%1").arg(i);
        out.append(album);
    }
    return out;
}

QSet<QString> keys(std::initializer_list<int> indices)
{
    QSet<QString> out;
    for (int i : indices)
        out.insert(QStringLiteral("k%1").arg(i));
    return out;
}

TEST(AlbumGridSelectionTest, ClicksToggleExtendAndSwallow)
{
    const auto list = albums(10);
    AlbumGridSelectionState state;

    // A plain click with nothing selected runs the usual action.
    EXPECT_EQ(state.handleArtworkClick(list[3], list, false, false), Click::proceed);

    // Shift with nothing selected selects exactly the clicked album and anchors there.
    EXPECT_EQ(state.handleArtworkClick(list[2], list, false, true), Click::handled);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({2}));
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 2);

    // Shift extends from the anchor; a second Shift towards it neither adds nor removes; past it adds.
    state.handleArtworkClick(list[7], list, false, true);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({2, 3, 4, 5, 6, 7}));
    state.handleArtworkClick(list[4], list, false, true);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({2, 3, 4, 5, 6, 7}));
    state.handleArtworkClick(list[0], list, false, true);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 2);

    // Command toggles whatever else is held, and re-anchors.
    EXPECT_EQ(state.handleArtworkClick(list[5], list, true, true), Click::handled);
    EXPECT_FALSE(state.isSelected("k5"));
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 5);

    // A plain click inside the selection does nothing at all.
    const auto before = state.selectedAlbumKeys();
    EXPECT_EQ(state.handleArtworkClick(list[3], list, false, false), Click::handled);
    EXPECT_EQ(state.selectedAlbumKeys(), before);

    // Outside it, the selection clears and the usual action runs.
    EXPECT_EQ(state.handleArtworkClick(list[9], list, false, false), Click::proceed);
    EXPECT_FALSE(state.hasSelection());
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), std::nullopt);
}

TEST(AlbumGridSelectionTest, AnchorIsAPositionThatOutlivesTheSelection)
{
    const auto list = albums(10);
    AlbumGridSelectionState state;
    state.toggleBulkSelection(list[4], 4);
    state.toggleBulkSelection(list[4], 4);
    EXPECT_FALSE(state.hasSelection());
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 4);

    // A direct extension uses the kept anchor; a grid Shift-click re-anchors on the empty set.
    state.extendBulkSelection(6, list);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({4, 5, 6}));
    state.clearBulkSelection();
    state.toggleBulkSelection(list[4], 4);
    state.toggleBulkSelection(list[4], 4);
    state.handleArtworkClick(list[8], list, false, true);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({8}));
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 8);

    // Extending over a shorter list adds only the positions that exist.
    state.extendBulkSelection(9, albums(3));
    EXPECT_EQ(state.selectedAlbumKeys(), keys({8}));
    state.extendBulkSelection(1, albums(3));
    EXPECT_EQ(state.selectedAlbumKeys(), keys({1, 2, 8}));

    // An empty list changes nothing, not even a missing anchor.
    AlbumGridSelectionState fresh;
    fresh.extendBulkSelection(3, {});
    EXPECT_FALSE(fresh.hasSelection());
    EXPECT_EQ(fresh.selectionAnchorVisibleIndex(), std::nullopt);
}

TEST(AlbumGridSelectionTest, PruneMarqueeAndOrder)
{
    const auto list = albums(6);
    AlbumGridSelectionState state;
    state.toggleBulkSelection(list[4], 4);
    state.toggleBulkSelection(list[1], 1);
    EXPECT_EQ(state.selectedAlbums(list).size(), 2);
    EXPECT_EQ(state.selectedAlbums(list)[0].albumKey, "k1"); // list order, not click order

    QSignalSpy changed(&state, &AlbumGridSelectionState::selectedAlbumKeysChanged);
    state.pruneSelection(keys({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(changed.count(), 0);
    state.pruneSelection(keys({0}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), std::nullopt);

    // An empty band keeps the selection unless allowed to clear it.
    state.applyMarqueeSelection(keys({3, 5}), false, {}, list, false);
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 3);
    state.applyMarqueeSelection({}, false, {}, list, false);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({3, 5}));
    // Additive keeps the pre-drag selection though the band no longer covers it.
    state.applyMarqueeSelection(keys({0}), true, keys({3, 5}), list, false);
    EXPECT_EQ(state.selectedAlbumKeys(), keys({0, 3, 5}));
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 0);
    // Selected albums all outside the list: the anchor stays.
    state.applyMarqueeSelection(keys({40}), false, {}, list, false);
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), 0);
    state.applyMarqueeSelection({}, false, {}, list, true);
    EXPECT_FALSE(state.hasSelection());
    EXPECT_EQ(state.selectionAnchorVisibleIndex(), std::nullopt);

    // Clearing in place always notifies; the same expansion key twice notifies once.
    QSignalSpy cleared(&state, &AlbumGridSelectionState::selectedAlbumKeysChanged);
    state.clearBulkSelection();
    EXPECT_EQ(cleared.count(), 1);
    QSignalSpy expanded(&state, &AlbumGridSelectionState::expandedAlbumKeyChanged);
    state.setExpandedAlbumKey(QStringLiteral("k2"));
    state.setExpandedAlbumKey(QStringLiteral("k2"));
    EXPECT_EQ(expanded.count(), 1);
}

} // namespace
