/*
 * Describes a menu as a tree of items built from the model's current values, with closures that
 * write the user's choice back to the model. The CommandMenu gets items() as its source, and
 * changes in the sidebar settings or navigation ask it to refresh. A choice therefore travels from
 * closure to model, and from the model's signal back to the menu. Ticks and enabled states are
 * snapshots taken while building, whereas the closures read the model when they run.
 */
#include "KavroApp/Shell/ViewCommandsMenu.h"

#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

namespace {

using Section = LibraryNavigation::Section;

// Fills the fields that items share; callers set ticks, shortcuts, enabling and children
// afterwards. The titles must be zero-terminated, as fromUtf16() is given no length. Submenus pass
// no action and get an empty function.
CommandMenuItem entry(CommandMenuItem::Kind kind, const char16_t* title, const char16_t* symbol, std::function<void()> run = {})
{
    CommandMenuItem item;
    item.kind = kind;
    item.title = QString::fromUtf16(title);
    item.symbol = QString::fromUtf16(symbol);
    item.run = std::move(run);
    return item;
}

} // namespace

ViewCommandsMenu::ViewCommandsMenu(LibraryModel& library, QWidget* parent) : QObject(parent), m_library(library)
{
    // The menu is a child of the given parent, not of this object, and the provider holds a bare
    // this, so it may be called only while this object lives.
    m_menu = new CommandMenu(QStringLiteral("View"), [this] { return items(); }, parent);
    m_menu->setObjectName(QStringLiteral("viewMenu"));
    // The toggles and "Sort by" follow the model live, also while the menu is open.
    for (auto signal : {&LibraryModel::showSidebarStatusBarChanged, &LibraryModel::showSongsBrowseRowChanged,
                        &LibraryModel::showArtistsBrowseRowChanged, &LibraryModel::showGenresBrowseRowChanged,
                        &LibraryModel::showComposersBrowseRowChanged, &LibraryModel::showFavouritesBrowseRowChanged})
        connect(&library, signal, m_menu, &CommandMenu::refresh);
    // Section and drill are the two inputs of songsSortEnabled(), so either change can enable or
    // disable "Sort by".
    connect(&library.navigation, &MainSurfaceNavigationStore::sectionChanged, m_menu, &CommandMenu::refresh);
    connect(&library.navigation, &MainSurfaceNavigationStore::drillChanged, m_menu, &CommandMenu::refresh);
}

bool ViewCommandsMenu::songsSortEnabled(const LibraryModel& library)
{
    // Both conditions are needed: Songs with a drill open gives false, as does any other section.
    return library.navigation.section() == Section::songs && !library.navigation.drill();
}

// Takes a function rather than a bool, so that items() asks anew at each build. The refresh brings
// the new answer into the menu at once.
void ViewCommandsMenu::setVisualizerAvailable(std::function<bool()> available)
{
    m_visualizerAvailable = std::move(available);
    m_menu->refresh();
}

QList<CommandMenuItem> ViewCommandsMenu::items()
{
    // Closures capture the model pointer instead of this, so they depend on the model's lifetime
    // and not on this object's.
    LibraryModel* m = &m_library;
    using Kind = CommandMenuItem::Kind;

    CommandMenuItem status = entry(Kind::toggle, u"Show Status", u"chart.bar.doc.horizontal",
                                   [m] { m->setShowSidebarStatusBar(!m->showSidebarStatusBar()); });
    // A snapshot for display. The closure above negates the value read at click time, so an item
    // built earlier still flips the current setting.
    status.checked = m->showSidebarStatusBar();

    struct Row {
        const char16_t* title;
        const char16_t* symbol;
        bool shown;
        void (LibraryModel::*set)(bool);
        // Returns a const reference because a member pointer must match the accessor's exact
        // signature.
        const bool& (LibraryModel::*get)() const;
    };
    const Row rows[] = {
        {u"Songs", u"music.note", m->showSongsBrowseRow(), &LibraryModel::setShowSongsBrowseRow, &LibraryModel::showSongsBrowseRow},
        {u"Artists", u"person", m->showArtistsBrowseRow(), &LibraryModel::setShowArtistsBrowseRow,
         &LibraryModel::showArtistsBrowseRow},
        {u"Genres", u"tag.fill", m->showGenresBrowseRow(), &LibraryModel::setShowGenresBrowseRow, &LibraryModel::showGenresBrowseRow},
        {u"Composers", u"music.quarternote.3", m->showComposersBrowseRow(), &LibraryModel::setShowComposersBrowseRow,
         &LibraryModel::showComposersBrowseRow},
        {u"Favourites", u"heart.fill", m->showFavouritesBrowseRow(), &LibraryModel::setShowFavouritesBrowseRow,
         &LibraryModel::showFavouritesBrowseRow},
    };
    CommandMenuItem sections = entry(Kind::submenu, u"Browse Sections", u"sidebar.leading");
    for (const Row& row : rows) {
        // The member pointers are copied into the closure, since rows is a local array that is
        // gone when an item is clicked.
        CommandMenuItem toggle = entry(Kind::toggle, row.title, row.symbol, [m, set = row.set, get = row.get] { (m->*set)(!(m->*get)()); });
        toggle.checked = row.shown;
        sections.children.append(toggle);
    }

    // Only raises the request in the model; TrackListViewOptionsSheet reacts to it and opens the
    // dialog. Raising it again while the dialog is shown opens no second one.
    CommandMenuItem options = entry(Kind::action, u"Track List View Options\u2026", u"slider.horizontal.3",
                                    [m] { m->setTrackListViewOptionsPresented(true); });

    // The hook is tested at click time, so it may be installed after the menu was built, and the
    // click does nothing while it is empty.
    CommandMenuItem visualizer = entry(Kind::action, u"Visualizer", u"waveform.circle", [m] {
        if (m->openVisualizerWindowAction)
            m->openVisualizerWindowAction();
    });
    visualizer.shortcut = KeyboardShortcuts::Command::visualizer;
    // The first test covers a check that was never set, since calling an empty std::function
    // throws.
    visualizer.enabled = m_visualizerAvailable && m_visualizerAvailable();

    CommandMenuItem find = entry(Kind::action, u"Find", u"magnifyingglass", [m] {
        if (m->focusSearchFieldAction)
            m->focusSearchFieldAction();
    });
    find.shortcut = KeyboardShortcuts::Command::find;

    const bool sortEnabled = songsSortEnabled(*m);
    CommandMenuItem sort = entry(Kind::submenu, u"Sort by", u"line.3.horizontal.decrease.circle");
    sort.enabled = sortEnabled;
    sort.toolTip = sortEnabled ? QStringLiteral("Sort the Songs list") : QStringLiteral("Sorting is available on the Songs browse surface");
    struct Key {
        const char16_t* title;
        const char16_t* symbol;
        SongsSortKey key;
    };
    const Key keys[] = {
        {u"Title", u"textformat", SongsSortKey::title},
        {u"Artist", u"person.fill", SongsSortKey::artist},
        {u"Year", u"calendar", SongsSortKey::year},
        {u"Rating", u"star.fill", SongsSortKey::rating},
    };
    // Changes the key and keeps the direction in force when clicked: with Title descending,
    // choosing Year gives Year descending. The key is copied, as the array does not outlive this
    // call.
    for (const Key& k : keys)
        sort.children.append(entry(Kind::action, k.title, k.symbol, [m, key = k.key] { m->setSongsSort(key, m->songsBrowse.sortAscending()); }));
    // Recently played reads newest first, whatever the direction in force.
    sort.children.append(entry(Kind::action, u"Recently Played", u"clock.arrow.circlepath",
                               [m] { m->setSongsSort(SongsSortKey::recentlyPlayed, false); }));
    sort.children.append(CommandMenuItem::divider());
    // The counterpart of the key items: the current key is read at click time and only the
    // direction is changed.
    sort.children.append(entry(Kind::action, u"Ascending", u"arrow.up", [m] { m->setSongsSort(m->songsBrowse.sortKey(), true); }));
    sort.children.append(entry(Kind::action, u"Descending", u"arrow.down", [m] { m->setSongsSort(m->songsBrowse.sortKey(), false); }));
    // Must come after the last append, or a child added later would miss the submenu's state.
    for (CommandMenuItem& child : sort.children)
        child.enabled = sortEnabled;

    return {find, CommandMenuItem::divider(), status, CommandMenuItem::divider(), sections, CommandMenuItem::divider(), options, CommandMenuItem::divider(),
            visualizer, CommandMenuItem::divider(), sort};
}

} // namespace kavro
