// The toolbar of the Genres and Composers surfaces: the grid/list picker in the centre of the
// window's strip (Genres only) and, at the trailing end, the shared cluster with Play, Shuffle, the
// search field and the sort menu. The sort menu sorts the tags, or the selected genre's albums while
// the genre list's album column is what the search filters. The pieces only read and write through
// the functions the surface hands them; the surface stores and applies. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Tags/TagBrowseSearch.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class BrowseToolbarPrimaryActions;

// One round mode button of the picker: the symbol at 12 points over a disc in the selection colour
// while its mode is the current one.
class BrowseTagViewModeButton final : public QAbstractButton {
    Q_OBJECT
public:
    BrowseTagViewModeButton(BrowseTagViewMode mode, QString systemName, const QString& accessibilityLabel,
                            QWidget* parent = nullptr);
    BrowseTagViewMode mode() const noexcept { return m_mode; }
    const QString& systemName() const noexcept { return m_systemName; }
    void setSelected(bool selected);
    bool isSelected() const noexcept { return m_selected; }
    void setTokens(const ThemeTokens& tokens);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override; // the circle

private:
    BrowseTagViewMode m_mode;
    QString m_systemName;
    bool m_selected = false;
    ThemeTokens m_tokens;
};

// "Grid" and "List", 8 apart with 7 points each side. A click on the other mode writes it through
// `setMode`; a click on the current one does nothing.
class BrowseTagViewModePicker final : public QWidget {
    Q_OBJECT
public:
    BrowseTagViewModePicker(std::function<BrowseTagViewMode()> mode, std::function<void(BrowseTagViewMode)> setMode,
                            QWidget* parent = nullptr);
    // Reads the mode again (after it changed elsewhere).
    void refresh();
    void setTokens(const ThemeTokens& tokens);
    BrowseTagViewModeButton& button(BrowseTagViewMode mode) const;

private:
    std::function<BrowseTagViewMode()> m_mode;
    std::function<void(BrowseTagViewMode)> m_setMode;
    BrowseTagViewModeButton* m_grid;
    BrowseTagViewModeButton* m_list;
};

namespace BrowseTagsToolbarSortMenu {
// The help text: "Sort albums" while sorting albums, else the tag help ("Sort genres", "Sort composers").
QString help(bool sortsAlbums, const QString& tagHelpLabel);
// Albums: "Album title", "Artist", "Year", "Added to library", "Tracks", "Plays"; tags: "Name",
// "Added to library", "Tracks"; then a divider, "Ascending" and "Descending". The stored text is read
// through its fallback (artistAlbum, nameAscending); a row writes the key of its field or direction,
// keeping the other half.
QList<TrackListMenuItem> items(bool sortsAlbums, const QString& albumSortRaw, const QString& tagSortRaw,
                               const BrowseSortSelectionWriter& writeAlbum, const BrowseSortSelectionWriter& writeTag);
} // namespace BrowseTagsToolbarSortMenu

// The toolbar content the surface hands to the window's strip: the cluster spans the strip (it keeps
// its items at the trailing end) and the picker, when there is one, sits over its centre.
class BrowseTagsToolbar final : public QWidget {
    Q_OBJECT
public:
    // `picker` may be null (Composers); the toolbar takes both over.
    BrowseTagsToolbar(BrowseToolbarPrimaryActions* cluster, BrowseTagViewModePicker* picker, QWidget* parent = nullptr);
    BrowseToolbarPrimaryActions& cluster() const noexcept { return *m_cluster; }
    BrowseTagViewModePicker* picker() const noexcept { return m_picker; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BrowseToolbarPrimaryActions* m_cluster;
    BrowseTagViewModePicker* m_picker;
};

} // namespace kavro
