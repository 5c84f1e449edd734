// The sort menus' shared parts: the toolbar button that opens a sort menu (the 26-point icon face
// with "arrow.up.arrow.down", no disclosure arrow, its help as tooltip, the pointing hand) and the
// artist sort menu. A menu neither sorts nor stores: its items read the stored raw key and write the
// chosen one through the surface's setter. Items are plain data, rebuilt each time the menu opens,
// so a key changed elsewhere shows at once. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QToolButton>

#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"

class QMenu;

namespace kavro {

using BrowseSortMenuItems = std::function<QList<TrackListMenuItem>()>;
using BrowseSortSelectionWriter = std::function<void(const QString& raw)>;

class BrowseToolbarSortMenuButton final : public QToolButton {
    Q_OBJECT
public:
    BrowseToolbarSortMenuButton(const QString& help, BrowseSortMenuItems items, QWidget* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);
    QMenu& sortMenu() const noexcept { return *m_menu; }
    bool isHovered() const noexcept { return m_hover.isHovered(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refill();

    BrowseSortMenuItems m_items;
    QMenu* m_menu;
    ThemeTokens m_tokens;
    BrowseToolbarHoverFade m_hover;
};

// The field rows (the current one checked), a divider, then "Ascending" and "Descending"; each row
// writes the stored text of the key it picks, keeping the other half of the current choice.
template <typename Key, typename Field, typename Fields, typename TitleOf, typename KeyOf, typename TextOf>
QList<TrackListMenuItem> fieldAndDirectionSortItems(const Fields& fields, Field field, bool ascending, TitleOf titleOf,
                                                    KeyOf keyOf, TextOf textOf, const BrowseSortSelectionWriter& write)
{
    const auto writer = [&](Key key) {
        return [write, text = textOf(key)] {
            if (write)
                write(text);
        };
    };
    QList<TrackListMenuItem> list;
    for (Field each : fields) {
        TrackListMenuItem row;
        row.title = titleOf(each);
        row.checked = each == field;
        row.action = writer(keyOf(each, ascending));
        list.append(row);
    }
    list.append(TrackListMenuItem::divider());
    for (bool direction : {true, false}) {
        TrackListMenuItem row;
        row.title = direction ? QStringLiteral("Ascending") : QStringLiteral("Descending");
        row.checked = direction == ascending;
        row.action = writer(keyOf(field, direction));
        list.append(row);
    }
    return list;
}

namespace ArtistBrowseSortMenu {

inline const QString help = QStringLiteral("Sort artists");
// "Name", "Added to library", "Tracks", "Plays", a divider, "Ascending", "Descending"; the current
// key's field and direction checked (a raw value naming no key counts as nameAscending).
QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write);

} // namespace ArtistBrowseSortMenu

} // namespace kavro
