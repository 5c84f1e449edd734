// The genre sidebar of the genre list layout: the favourite genres under a foldable header, then
// "All genres", one row per genre (the name only). The row whose genre is the model's list selection
// (exact text) is selected, in the list's own selection model, so assistive technology reads the
// "Genres" list with that item selected. A click selects the genre in the model; the hovered row
// offers Play and Shuffle; a right click opens the genre's menu when pinning is offered. While a
// genre search is pending it shows placeholder rows, and "No matching genres" when it found none.
// Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroApp/Tags/TagListView.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class BrowseContentBottomScrollFade;
class BrowseEmptyStateView;
class GenreListSidebarSkeleton;

class GenreListSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 280;
    static constexpr int skeletonRowCount = 8;
    static constexpr int searchMissTopPadding = 12;
    static constexpr double searchMissMinHeight = 220;

    enum class ContentCase { rows, skeleton, searchMiss };

    GenreListSidebar(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsPlayActions actions,
                     QWidget* parent = nullptr);
    ~GenreListSidebar() override;

    // The filtered, sorted lists; the headers follow the model's pinned genres, filtered or not.
    void setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned);
    void setSearchState(bool loading, bool miss);
    void setTokens(const ThemeTokens& tokens);

    ContentCase contentCase() const noexcept { return m_contentCase; }
    TagListView& list() const noexcept { return *m_list; }
    GenreListSidebarSkeleton& skeleton() const noexcept { return *m_skeleton; }
    BrowseEmptyStateView& searchMissState() const noexcept { return *m_miss; }
    bool favouritesVisible() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // The list's selection is the model's, by exact name.
    void syncSelection();
    void showContentCase();

    BrowseTagsServices m_services;
    BrowseTagsConfig m_config;
    BrowseTagsPlayActions m_actions;
    QList<BrowseTagSummary> m_pinned;
    QList<BrowseTagSummary> m_unpinned;
    bool m_loading = false;
    bool m_searchMiss = false;
    ContentCase m_contentCase = ContentCase::rows;
    TagListView* m_list;
    GenreListSidebarSkeleton* m_skeleton;
    QWidget* m_missHost;
    BrowseEmptyStateView* m_miss;
    BrowseContentBottomScrollFade* m_fade;
};

} // namespace kavro
