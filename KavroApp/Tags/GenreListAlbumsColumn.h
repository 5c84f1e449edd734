// The albums column of the genre list layout: the selected genre's albums, as the surface filtered
// and sorted them, in an album grid given that explicit list (shown as received). Without a selected
// genre it says "No genre selected", or "No matching search" while a search is typed; while the
// model loads the genre's albums it shows placeholder album panels. It reads the model's selection
// and loading state itself. The grid is made the first time albums show. Main thread.
#pragma once

#include <memory>
#include <QList>
#include <QString>
#include <QWidget>

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"

namespace kavro {

class AlbumGridView;
class ArtworkBrowseLoader;
class BrowseEmptyStateView;
struct BrowseEmptyStateContent;
class GenreListAlbumsSkeleton;

class GenreListAlbumsColumn final : public QWidget {
    Q_OBJECT
public:
    static constexpr int skeletonPanelCount = 2;
    static constexpr int skeletonTrackCount = 8;

    enum class ContentCase { noSelection, searchMiss, loading, albums };

    GenreListAlbumsColumn(BrowseTagsServices services, BrowseTagsConfig config, QWidget* parent = nullptr);
    ~GenreListAlbumsColumn() override;

    void setAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery);
    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }
    const QString& searchQuery() const noexcept { return m_searchQuery; }
    void setTokens(const ThemeTokens& tokens);
    void setForceBrowseSkeletons(bool force);

    ContentCase contentCase() const noexcept { return m_contentCase; }
    // Null until albums first show.
    AlbumGridView* grid() const noexcept { return m_grid; }
    BrowseEmptyStateView& emptyState() const noexcept { return *m_empty; }
    GenreListAlbumsSkeleton& skeleton() const noexcept { return *m_skeleton; }

    static BrowseEmptyStateContent noSelectionContent();
    static BrowseEmptyStateContent searchMissContent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void ensureGrid();

    BrowseTagsServices m_services;
    BrowseTagsConfig m_config;
    QList<AlbumSummary> m_albums;
    QString m_searchQuery;
    bool m_forceSkeletons = false;
    ThemeTokens m_tokens;
    ContentCase m_contentCase = ContentCase::noSelection;
    std::unique_ptr<ArtworkBrowseLoader> m_ownLoader; // without an environment
    AlbumGridView* m_grid = nullptr;
    BrowseEmptyStateView* m_empty;
    GenreListAlbumsSkeleton* m_skeleton;
};

} // namespace kavro
