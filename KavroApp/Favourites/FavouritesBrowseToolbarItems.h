// The Favourites surface's part of the window's toolbar strip: the albums/songs picker centred on
// the strip and, at its trailing end, the shared browse cluster with Play, Shuffle, the search field
// ("Search in Favourites") and, while albums show, the favourite-album sort menu. It holds no state:
// the surface sets every value and hears every action. Main thread.
#pragma once

#include <functional>
#include <QString>
#include <QWidget>

#include "KavroApp/Favourites/FavouritesBrowseSearch.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class BrowseEnvironment;
class BrowseToolbarIconButton;
class BrowseToolbarPrimaryActions;
class BrowseToolbarSortMenuButton;
class FavouritesKindIconPicker;

class FavouritesBrowseToolbarItems final : public QWidget {
    Q_OBJECT
public:
    static inline const QString searchPrompt = QStringLiteral("Search in Favourites");

    // `sortRaw` reads the stored album sort each time the menu opens; `writeSortRaw` stores a pick.
    FavouritesBrowseToolbarItems(std::function<QString()> sortRaw, std::function<void(const QString&)> writeSortRaw,
                                 QWidget* parent = nullptr);

    void setUsesCompactLayout(bool compact);
    void setBrowseKind(FavouritesBrowseKind kind);
    void setPlayEnabled(bool enabled);
    void setTokens(const ThemeTokens& tokens);
    void followEnvironment(BrowseEnvironment& environment);

    FavouritesKindIconPicker& kindPicker() const noexcept { return *m_picker; }
    BrowseToolbarPrimaryActions& cluster() const noexcept { return *m_cluster; }
    BrowseToolbarIconButton& playButton() const noexcept { return *m_play; }
    BrowseToolbarIconButton& shuffleButton() const noexcept { return *m_shuffle; }
    BrowseToolbarSortMenuButton& sortButton() const noexcept { return *m_sort; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void playRequested();
    void shuffleRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    FavouritesKindIconPicker* m_picker;
    BrowseToolbarPrimaryActions* m_cluster;
    BrowseToolbarIconButton* m_play;
    BrowseToolbarIconButton* m_shuffle;
    BrowseToolbarSortMenuButton* m_sort;
};

} // namespace kavro
