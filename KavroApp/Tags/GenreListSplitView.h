// The genre list layout of the Genres surface: the 280-point genre sidebar, a 1-point divider, and
// the albums column of the selected genre taking the rest of the width. The surface hands it the
// filtered lists, the column's albums with the search text, and the sidebar's search state; the
// sidebar and the column read the model's selection themselves. Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"

namespace kavro {

class GenreListAlbumsColumn;
class GenreListSidebar;

class GenreListSplitView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dividerWidth = 1;

    GenreListSplitView(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsPlayActions actions,
                       QWidget* parent = nullptr);
    ~GenreListSplitView() override;

    void setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned);
    void setColumnAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery);
    void setSidebarSearchState(bool loading, bool miss);
    void setTokens(const ThemeTokens& tokens);

    GenreListSidebar& sidebar() const noexcept { return *m_sidebar; }
    GenreListAlbumsColumn& albumsColumn() const noexcept { return *m_column; }
    QRect dividerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    GenreListSidebar* m_sidebar;
    GenreListAlbumsColumn* m_column;
    ThemeTokens m_tokens;
    bool m_appeared = false;
};

} // namespace kavro
