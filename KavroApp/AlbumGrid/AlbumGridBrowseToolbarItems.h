// The album grid's part of the window's toolbar strip: the search field bound to the grid's search
// text, Play and Shuffle of the albums shown, and the album sort menu, in the shared browse toolbar
// cluster. The strip shows it while the grid owns the navigation chrome. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kavro {

class AlbumGridView;
class BrowseEnvironment;
class BrowseToolbarIconButton;
class BrowseToolbarPrimaryActions;
class BrowseToolbarSortMenuButton;
struct AlbumGridStateOptions;

class AlbumGridBrowseToolbarItems final : public QObject {
    Q_OBJECT
public:
    static inline const QString playHelp = QStringLiteral("Play from the first album in the current sort, then continue in order");
    static inline const QString shuffleHelp = QStringLiteral("Shuffle play across albums in the current view");

    // "Search in Albums", or in an album drill "Search in " and the drill's title.
    static QString searchPrompt(const AlbumGridStateOptions& options);
    // The host's explicit choice, else shown with a toolbar play or shuffle action of the host's or
    // over the library's albums (no list of the host's own).
    static bool showsPlaybackControls(std::optional<bool> explicitChoice, bool hasToolbarAction, bool showsOwnList);

    // Builds the items for the grid and hands them to the environment's strip; none for a grid whose
    // host shows its own toolbar.
    static AlbumGridBrowseToolbarItems* attach(AlbumGridView& grid, BrowseEnvironment& environment);

    BrowseToolbarPrimaryActions& cluster() const { return *m_cluster; }
    BrowseToolbarIconButton& playButton() const { return *m_play; }
    BrowseToolbarIconButton& shuffleButton() const { return *m_shuffle; }
    BrowseToolbarSortMenuButton& sortButton() const { return *m_sort; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AlbumGridBrowseToolbarItems(AlbumGridView& grid, BrowseEnvironment& environment);
    // Follows the grid: the albums shown, its width and its search text.
    void refresh();

    AlbumGridView& m_grid;
    BrowseEnvironment& m_environment;
    BrowseToolbarPrimaryActions* m_cluster;
    BrowseToolbarIconButton* m_play;
    BrowseToolbarIconButton* m_shuffle;
    BrowseToolbarSortMenuButton* m_sort;
};

} // namespace kavro
