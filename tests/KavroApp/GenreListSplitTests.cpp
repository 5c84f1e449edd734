// The genre list layout: the sidebar's rows and sections, its selection kept in step with the
// model's (as assistive technology reads it), the fold of the favourites, the hover Play and
// Shuffle, the genre menu, the sidebar's search states, the albums column's states and the
// skeletons' geometry; and the plain tag list's clicks.
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/CircleHoverControlButton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Tags/GenreListSidebar.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Tags/GenreListSplitView.h"
#include "KavroApp/Tags/TagPlainList.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "PointerEvents.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace kavro;

namespace {

// The track count also serves as the third value, so a tag made with 12 tracks is {name, 12, 12}.
BrowseTagSummary genreListTag(const QString& name, qint64 tracks = 1) { return {name, tracks, tracks}; }

// Keeps the order of the names and gives each tag one track; the layout tests depend on order and
// names, not on counts.
QList<BrowseTagSummary> genreListTags(const QStringList& names)
{
    QList<BrowseTagSummary> tags;
    for (const QString& name : names)
        tags.append(genreListTag(name));
    return tags;
}

// The rows as text: "# title" for a header, "--" for the separator, the name for a tag.
QStringList genreListRowTexts(const QList<TagListEntry>& entries)
{
    QStringList texts;
    for (const TagListEntry& entry : entries) {
        switch (entry.kind) {
        case TagListEntry::Kind::header: texts.append(u"# "_qs + entry.title); break;
        case TagListEntry::Kind::separator: texts.append(u"--"_qs); break;
        case TagListEntry::Kind::tag: texts.append(entry.tag.name); break;
        }
    }
    return texts;
}

AlbumSummary genreListAlbum(const QString& title)
{
    AlbumSummary album;
    album.albumKey = u"artist\x1e"_qs + title.toLower();
    album.album = title;
    album.artist = u"Artist"_qs;
    album.trackCount = 3;
    return album;
}

// Sends the event straight to the widget without moving the real pointer, with no button pressed,
// so it acts as a hover. The position is in the widget's own coordinates.
void genreListMouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

class GenreListSplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        // "Rock" and "rock" are both present so that a test can tell exact matching from matching
        // that ignores case. No database is attached here; the test that needs genre reads adds
        // one itself.
        model->setGenres(genreListTags({u"Blues"_qs, u"Jazz"_qs, u"Rock"_qs, u"rock"_qs}));
    }
    void TearDown() override
    {
        // The view reaches the model through a raw pointer from services(), so it has to go before
        // the model does.
        split.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // These are raw addresses of the fixture's members, so a view built from them must not outlive
    // the fixture.
    BrowseTagsServices services()
    {
        BrowseTagsServices s;
        s.model = model.get();
        s.settings = &settings;
        s.scheduler = &scheduler;
        s.motion = &motion;
        return s;
    }

    BrowseTagsConfig config(bool pinning = true)
    {
        BrowseTagsConfig c;
        c.title = u"Genres"_qs;
        c.systemImage = u"tag.fill"_qs;
        c.showsGenrePinning = pinning;
        c.usesListSplitLayout = true;
        // Asks the model at each call, so pins made after the view was built are seen.
        c.isPinned = [this](const QString& name) { return model->pinnedGenreNames().contains(name); };
        // The callbacks only record the name. A toggled pin therefore leaves the model's pins as
        // they were, and a test that needs a pin sets it on the model.
        c.onTogglePin = [this](const QString& name) { toggled << name; };
        c.onSelect = [this](const QString& name) { selected << name; };
        return c;
    }

    // Builds and shows the view the helpers below work on, so it must run before list(), rowOf(),
    // centreOf() or selectedRows(), which dereference split.
    GenreListSplitView& makeSplit(bool pinning = true)
    {
        BrowseTagsPlayActions actions;
        // Recording a play does not touch the selection, so any selection change a test sees after
        // a click comes from the list itself.
        actions.playTag = [this](const BrowseTagSummary& tag) { played << tag.name; };
        actions.shuffleTag = [this](const BrowseTagSummary& tag) { shuffled << tag.name; };
        split = std::make_unique<GenreListSplitView>(services(), config(pinning), actions);
        split->resize(1000, 700);
        split->show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(split.get()));
        return *split;
    }

    TagListView& list() { return split->sidebar().list(); }
    int rowOf(const QString& name) { return list().entries().rowOfTag(name); }
    // The centre is in the coordinates the tests use for events sent to the list's viewport.
    QPoint centreOf(const QString& name) { return list().rowFrame(rowOf(name)).center(); }
    // Reads the names from the list's own selection rather than from the model, so a test can
    // check that the two agree.
    QStringList selectedRows()
    {
        QStringList names;
        for (const QModelIndex& index : list().selectionModel()->selectedIndexes())
            names << list().entries().entry(index.row()).tag.name;
        return names;
    }

    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    FixedMotionPreference motion{true};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<GenreListSplitView> split;
    QStringList played, shuffled, toggled, selected;
};

} // namespace

TEST(GenreListSectionsTest, HeadersFollowThePinnedGenresAndRowsTheFilteredLists)
{
    using In = TagListSections::Inputs;
    const QList<BrowseTagSummary> rock = genreListTags({u"Rock"_qs});
    const QList<BrowseTagSummary> jazz = genreListTags({u"Jazz"_qs});
    const QString fav = u"# Favourite genres"_qs;
    const QString all = u"# All genres"_qs;
    struct Case {
        const char* what;
        // The fields in order are the filtered favourites, the other filtered genres, whether
        // pinning is offered, whether any genre is pinned, and whether the favourites are
        // unfolded. The fourth is separate from the first because a search can empty the
        // favourites while pins still exist.
        In in;
        QStringList sidebar;
        QStringList plain;
    };
    // Each input goes through both layouts. The sidebar puts a separator between the sections, so
    // with no other genres there is neither separator nor second header. The plain list has no
    // separator in any case here. Without pins, or with pinning off, both layouts are the bare
    // names.
    const Case cases[] = {
        {"pinned and others", In{rock, jazz, true, true, true}, {fav, u"Rock"_qs, u"--"_qs, all, u"Jazz"_qs},
         {fav, u"Rock"_qs, all, u"Jazz"_qs}},
        // The search filtered the favourites out: the sidebar keeps its header, the plain list drops the section.
        {"favourites filtered out", In{{}, jazz, true, true, true}, {fav, u"--"_qs, all, u"Jazz"_qs},
         {all, u"Jazz"_qs}},
        {"favourites folded", In{rock, jazz, true, true, false}, {fav, u"--"_qs, all, u"Jazz"_qs},
         {fav, all, u"Jazz"_qs}},
        {"only favourites match", In{rock, {}, true, true, true}, {fav, u"Rock"_qs}, {fav, u"Rock"_qs}},
        {"no pinned genres", In{{}, jazz, true, false, true}, {u"Jazz"_qs}, {u"Jazz"_qs}},
        {"pinning off", In{{}, jazz, false, true, true}, {u"Jazz"_qs}, {u"Jazz"_qs}},
        {"nothing matches", In{{}, {}, true, false, true}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(genreListRowTexts(TagListSections::sidebar(c.in)), c.sidebar) << c.what;
        EXPECT_EQ(genreListRowTexts(TagListSections::plainList(c.in)), c.plain) << c.what;
    }
}

TEST_F(GenreListSplitTest, AClickSelectsTheGenreInTheModelAndTheListFollowsTheModelExactly)
{
    GenreListSplitView& view = makeSplit();
    view.setLists({}, model->genres());
    // The sidebar keeps its width beside the column, a 1-point divider between them.
    EXPECT_EQ(view.sidebar().geometry(), QRect(0, 0, 280, 700));
    EXPECT_EQ(view.dividerRect(), QRect(280, 0, 1, 700));
    // The view is 1000 wide: 280 for the sidebar and 1 for the divider leave 719, starting at x
    // 281.
    EXPECT_EQ(view.albumsColumn().geometry(), QRect(281, 0, 719, 700));
    // Row 0 sits under the sidebar's top padding, inside its side paddings.
    EXPECT_EQ(list().rowFrame(0).topLeft(), QPoint(24, 28));
    EXPECT_EQ(list().rowFrame(0).height(), 50);
    // Rows are 50 high with 4 between them, so the second row starts at 82.
    EXPECT_EQ(list().rowFrame(1).top(), 28 + 50 + 4);

    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, centreOf(u"Rock"_qs));
    EXPECT_EQ(model->genreListSelection(), u"Rock"_qs);
    EXPECT_EQ(selectedRows(), QStringList{u"Rock"_qs}); // not "rock"

    // A click in the padding above the first row picks nothing.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, QPoint(140, 10));
    EXPECT_EQ(model->genreListSelection(), u"Rock"_qs);

    // A selection made elsewhere shows; one that differs only in case shows nothing.
    model->setGenreListSelection(u"Jazz"_qs);
    EXPECT_EQ(selectedRows(), QStringList{u"Jazz"_qs});
    model->setGenreListSelection(u"BLUES"_qs);
    // The model holds "BLUES" but no row has exactly that name, so the list clears its selection
    // instead of picking "Blues".
    EXPECT_TRUE(selectedRows().isEmpty());
    // Gives the list a selected row again, which the next step needs.
    model->setGenreListSelection(u"Jazz"_qs);

    // New lists (a search) keep the selection on its row.
    view.setLists({}, genreListTags({u"Jazz"_qs, u"Rock"_qs}));
    // Jazz was in row 1 and is now in row 0, so the selection has to be found again by name;
    // keeping the row number would leave Rock selected.
    EXPECT_EQ(selectedRows(), QStringList{u"Jazz"_qs});

    // What assistive technology reads: the "Genres" list with the selected genre's item selected.
    QAccessibleInterface* genres = QAccessible::queryAccessibleInterface(&list());
    ASSERT_NE(genres, nullptr);
    EXPECT_EQ(genres->role(), QAccessible::List);
    EXPECT_EQ(genres->text(QAccessible::Name), u"Genres"_qs);
    QStringList readOut;
    // The children may include items that are not list rows, so null ones and other roles are
    // passed over.
    for (int i = 0; i < genres->childCount(); ++i) {
        QAccessibleInterface* item = genres->child(i);
        if (item && item->role() == QAccessible::ListItem)
            readOut << item->text(QAccessible::Name) + (item->state().selected ? u" (selected)"_qs : QString());
    }
    EXPECT_EQ(readOut, (QStringList{u"Jazz (selected)"_qs, u"Rock"_qs}));

    // Assistive technology selecting an item picks the genre as a click does.
    list().selectionModel()->select(list().entries().index(rowOf(u"Rock"_qs)), QItemSelectionModel::ClearAndSelect);
    // The change is made in the list's selection model without any mouse event, yet it reaches the
    // library model. Selection thus travels both ways between the two.
    EXPECT_EQ(model->genreListSelection(), u"Rock"_qs);
}

// A clicked genre list takes the keys: Down and Up pick the next and previous genre, stopping at the
// ends; Shift+F10 opens the selected genre's menu.
TEST_F(GenreListSplitTest, AClickedListMovesTheSelectionWithTheArrowsAndOpensTheMenuFromTheKeyboard)
{
    GenreListSplitView& view = makeSplit();
    view.setLists({}, model->genres());
    view.activateWindow();
    // Keyboard focus needs an active window; without this wait the focus check below could run too
    // early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QList<BrowseTagSummary>& genres = model->genres();
    // The test uses genres[1] and the last but one, so it needs at least two genres.
    ASSERT_GE(genres.size(), 2);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, centreOf(genres[0].name));
    ASSERT_EQ(model->genreListSelection(), genres[0].name);
    EXPECT_TRUE(list().hasFocus()) << "the click gives the list the keys";
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(model->genreListSelection(), genres[1].name);
    EXPECT_EQ(selectedRows(), QStringList{genres[1].name});
    // The selection is already on the second genre, so pressing Down once per genre goes past the
    // end. With four genres, two presses reach the last and two more must change nothing.
    for (qsizetype i = 0; i < genres.size(); ++i)
        QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(model->genreListSelection(), genres.last().name) << "the last genre stays";
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(model->genreListSelection(), genres[genres.size() - 2].name);

    QTest::keyClick(&list(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    // The menu may open only after further events, so the popup is looked up repeatedly and stored
    // by the condition itself. A timeout leaves it null and the assertion stops the test before
    // close().
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000));
    // Left open, the popup would still be the active one when a later test checks that there is
    // none.
    menu->close();
}

TEST_F(GenreListSplitTest, TheFavouritesFoldFromTheirHeaderAndTheSettingIsShared)
{
    model->pinGenre(u"Rock"_qs);
    GenreListSplitView& view = makeSplit();
    view.setLists(genreListTags({u"Rock"_qs}), genreListTags({u"Blues"_qs, u"Jazz"_qs}));
    const QString fav = u"# Favourite genres"_qs;
    const QString all = u"# All genres"_qs;
    EXPECT_EQ(genreListRowTexts(list().entries().entries()),
              (QStringList{fav, u"Rock"_qs, u"--"_qs, all, u"Blues"_qs, u"Jazz"_qs}));
    // The same toggle is used through the whole test: folding changes its symbol and texts, and it
    // is hidden rather than replaced when the pins go.
    TagListFoldToggle& chevron = list().foldToggle();
    ASSERT_TRUE(chevron.isVisible());
    EXPECT_EQ(chevron.symbolName(), u"chevron.up"_qs);
    // The text names what a click will do, not the present state: "Hide" while the section is
    // open, "Show" once it is folded.
    EXPECT_EQ(chevron.accessibleName(), u"Hide favourite genres"_qs);
    // On the header's line, at the sidebar's trailing edge.
    EXPECT_TRUE(list().rowFrame(0).contains(chevron.geometry().center()));
    // Both sides are QRect right edges, so equal values mean the toggle ends exactly where the row
    // does.
    EXPECT_EQ(chevron.geometry().right(), list().rowFrame(0).right());
    const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(chevron);
    EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";

    QTest::mouseClick(&chevron, Qt::LeftButton, {}, chevron.rect().center());
    // The fold is kept in the settings store under this key, not just in the view, so other
    // surfaces can read and write it.
    EXPECT_EQ(settings.boolValue(u"genresFavouriteSectionVisible"_qs), false);
    // Folding removes the favourite rows but keeps their header, which carries the toggle that
    // unfolds them again.
    EXPECT_EQ(genreListRowTexts(list().entries().entries()), (QStringList{fav, u"--"_qs, all, u"Blues"_qs, u"Jazz"_qs}));
    EXPECT_EQ(chevron.symbolName(), u"chevron.down"_qs);
    EXPECT_EQ(chevron.toolTip(), u"Show favourite genres"_qs);

    // The grid's header writes the same setting: the sidebar unfolds with it.
    settings.setBool(u"genresFavouriteSectionVisible"_qs, true);
    // The list follows the setting without any call on the view. Rock returns to row 1, right
    // below the header in row 0.
    EXPECT_EQ(list().entries().rowOfTag(u"Rock"_qs), 1);

    // Unpinned, the headers, the separator and the chevron go.
    model->unpinGenre(u"Rock"_qs);
    // The view is handed new lists after the unpin. Rock is now among the other genres, and with
    // no pins left the list shows bare names.
    view.setLists({}, genreListTags({u"Blues"_qs, u"Jazz"_qs, u"Rock"_qs}));
    EXPECT_EQ(genreListRowTexts(list().entries().entries()), (QStringList{u"Blues"_qs, u"Jazz"_qs, u"Rock"_qs}));
    EXPECT_FALSE(chevron.isVisible());
}

TEST_F(GenreListSplitTest, TheHoveredRowOffersPlayAndShuffleThatActOnItsGenre)
{
    GenreListSplitView& view = makeSplit();
    view.setLists({}, model->genres());
    // The selected genre differs from the one hovered next, so the checks can tell acting on the
    // hovered row from acting on the selection.
    model->setGenreListSelection(u"Blues"_qs);
    CircleHoverControlButton* play = list().playButton();
    CircleHoverControlButton* shuffle = list().shuffleButton();
    ASSERT_TRUE(play && shuffle);
    // The pointer starts off the list (where an earlier test left it, the window may open under it).
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(list().viewport(), &away);
    EXPECT_FALSE(play->isVisible());

    genreListMouse(list().viewport(), QEvent::MouseMove, centreOf(u"Jazz"_qs));
    EXPECT_EQ(list().hoveredRow(), rowOf(u"Jazz"_qs));
    ASSERT_TRUE(play->isVisible() && shuffle->isVisible());
    // There is one pair of buttons for the whole list. They move to the hovered row and take its
    // genre into their names, as the hover over Rock further down shows.
    EXPECT_EQ(play->accessibleName(), u"Play first visible album, Jazz"_qs);
    EXPECT_EQ(shuffle->accessibleName(), u"Shuffle all, Jazz"_qs);
    // Inside the row's trailing room, play first, 2 points apart.
    const QRect row = list().rowFrame(rowOf(u"Jazz"_qs));
    EXPECT_TRUE(row.contains(play->geometry()) && row.contains(shuffle->geometry()));
    // QRect::right() is the last column inside the rectangle, so 1 more is taken off. If play ends
    // at column 100 and shuffle starts at 103, columns 101 and 102 lie between them.
    EXPECT_EQ(shuffle->x() - play->geometry().right() - 1, 2);
    EXPECT_EQ(row.right() - shuffle->geometry().right(), 12);
    // The button looks selected only when its row is the selected one, and at this point that is
    // Blues.
    EXPECT_FALSE(play->isSelected());
    // Disabled, each fades as the style's own controls do.
    for (CircleHoverControlButton* button : {play, shuffle}) {
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*button);
        EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }

    // Play goes to the surface's row play, which picks the row itself; Shuffle selects it first.
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    EXPECT_EQ(played, QStringList{u"Jazz"_qs});
    EXPECT_EQ(model->genreListSelection(), u"Blues"_qs);
    QTest::mouseClick(shuffle, Qt::LeftButton, {}, shuffle->rect().center());
    EXPECT_EQ(shuffled, QStringList{u"Jazz"_qs});
    EXPECT_EQ(model->genreListSelection(), u"Jazz"_qs);
    EXPECT_TRUE(play->isSelected()); // the hovered row is now the selected one

    genreListMouse(list().viewport(), QEvent::MouseMove, centreOf(u"Rock"_qs));
    EXPECT_EQ(play->accessibleName(), u"Play first visible album, Rock"_qs);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list().viewport(), &leave);
    // -1 stands for no hovered row, and the buttons are hidden with it.
    EXPECT_EQ(list().hoveredRow(), -1);
    EXPECT_FALSE(play->isVisible());
}

TEST_F(GenreListSplitTest, ARightClickOpensTheGenreMenuOnlyWhenPinningIsOffered)
{
    makeSplit().setLists({}, model->genres());
    QMenu* menu = test::rightClickMenu(list().viewport(), centreOf(u"Jazz"_qs));
    ASSERT_NE(menu, nullptr);
    QAction* pin = test::menuEntry(menu, u"Add to Favourite Genres"_qs);
    ASSERT_NE(pin, nullptr);
    // Triggering the entry runs onTogglePin, which records the name. The genre is not pinned,
    // which is why the entry offers to add it.
    pin->trigger();
    menu->close();
    EXPECT_EQ(toggled, QStringList{u"Jazz"_qs});

    // makeSplit builds the new view before it lets go of the old one, so the first window is
    // removed here to keep the two from being open together.
    split.reset();
    makeSplit(false).setLists({}, model->genres());
    QContextMenuEvent event(QContextMenuEvent::Mouse, centreOf(u"Jazz"_qs), list().viewport()->mapToGlobal(centreOf(u"Jazz"_qs)));
    // sendEvent returns after the event has been handled, so a menu opened by it would already be
    // the active popup on the next line.
    QCoreApplication::sendEvent(list().viewport(), &event);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(GenreListSplitTest, TheSidebarShowsPlaceholderRowsWhileASearchIsPendingAndSaysSoWhenItFoundNone)
{
    GenreListSplitView& view = makeSplit();
    view.setLists({}, model->genres());
    GenreListSidebar& sidebar = view.sidebar();
    // The first flag means a search is pending and the second that it found nothing. With both
    // false the list itself is shown.
    view.setSidebarSearchState(true, false);
    EXPECT_EQ(sidebar.contentCase(), GenreListSidebar::ContentCase::skeleton);
    EXPECT_TRUE(sidebar.skeleton().isVisible());
    EXPECT_FALSE(list().isVisible());
    EXPECT_EQ(sidebar.skeleton().rowCount(), 8);
    EXPECT_EQ(sidebar.skeleton().accessibleName(), u"Searching genres"_qs);

    view.setSidebarSearchState(false, true);
    EXPECT_EQ(sidebar.contentCase(), GenreListSidebar::ContentCase::searchMiss);
    // The reference is used again after the list comes back, because the empty state is hidden
    // then and not destroyed.
    const BrowseEmptyStateView& miss = sidebar.searchMissState();
    EXPECT_TRUE(miss.isVisible());
    EXPECT_FALSE(sidebar.skeleton().isVisible());
    EXPECT_EQ(miss.content().title, u"No matching genres"_qs);
    EXPECT_EQ(miss.content().description, u"Try another genre name."_qs);
    EXPECT_EQ(miss.content().iconStyle.outlineSymbol, u"magnifyingglass"_qs);
    EXPECT_EQ(miss.content().minHeight, 220);
    // 220 is a minimum, so the real height may be larger, for example when the description wraps
    // onto more lines.
    EXPECT_GE(miss.height(), 220);
    // The sidebar's top padding of 28 plus 12 of the empty state's own.
    EXPECT_EQ(miss.y(), 28 + 12);
    // The description wraps inside the narrow sidebar, centred under the title.
    for (const QLabel* label : miss.findChildren<QLabel*>()) {
        EXPECT_TRUE(miss.rect().contains(label->geometry())) << label->text().toStdString();
        // The centres are whole pixels, so an odd and an even width may differ by one after
        // rounding.
        EXPECT_NEAR(label->geometry().center().x(), miss.width() / 2, 1) << label->text().toStdString();
    }

    view.setSidebarSearchState(false, false);
    EXPECT_TRUE(list().isVisible());
    EXPECT_FALSE(miss.isVisible());
}

TEST(GenreListSkeletonTest, PlaceholderRowsHaveTheLiveSidebarsGeometry)
{
    // No rows: the paddings alone.
    EXPECT_EQ(GenreListSidebarSkeleton::contentHeight(0), 56);
    // Gaps lie between rows only, so 8 rows have 7 of them: 56 of padding, 400 of rows and 28 of
    // gaps make 484.
    EXPECT_EQ(GenreListSidebarSkeleton::contentHeight(8), 56 + 8 * 50 + 7 * 4);
    // The widths repeat after four rows, so row 4 has the 148 of row 0. The highlight does not
    // repeat and stays on the first row.
    const double widths[] = {148, 112, 176, 96, 148};
    for (int i = 0; i < 5; ++i) {
        const GenreListSidebarSkeleton::Row row = GenreListSidebarSkeleton::row(i, 400);
        EXPECT_EQ(row.nameBar.width(), widths[i]) << i;
        EXPECT_EQ(row.strong, i == 0) << i;
        // Rows start 54 apart, 50 high plus the gap of 4, as in the live list. At a width of 400,
        // side paddings of 24 leave 352, so the row ends at 376.
        EXPECT_EQ(row.background, QRectF(24, 28 + i * 54, 352, 50)) << i;
        // The two circles at the trailing edge of the row, 6 apart, 12 in from its side.
        EXPECT_EQ(row.circles[1].right(), 376 - 12) << i;
        EXPECT_EQ(row.circles[1].left() - row.circles[0].right(), 6) << i;
    }
    // A narrow sidebar shortens the bar rather than running it under the circles.
    const GenreListSidebarSkeleton::Row narrow = GenreListSidebarSkeleton::row(2, 280);
    // Row 2 would like a bar of 176. At a width of 280 the row ends at 256 and its circles at 244,
    // which leaves less than that, so the bar stops 8 before the first circle.
    EXPECT_LT(narrow.nameBar.width(), 176);
    EXPECT_EQ(narrow.nameBar.right() + 8, narrow.circles[0].left());

    // The albums column's placeholder: title, then panels with the column's paddings, 8 apart,
    // with the panel metrics of the column's content width (narrower than 48: width 0).
    const QPointF first = GenreListAlbumsSkeleton::panelOrigin(0, 700, 8);
    const QPointF second = GenreListAlbumsSkeleton::panelOrigin(1, 700, 8);
    EXPECT_GT(first.y(), GenreListAlbumsSkeleton::subtitleBar().bottom());
    const GenreListAlbumPanelLayout::Metrics metrics = GenreListAlbumsSkeleton::panelMetrics(700, 8);
    // At a width of 700, paddings of 48 on both sides leave 604.
    EXPECT_EQ(metrics.layoutWidth, 700 - 48 - 48);
    // A panel's height depends on its metrics, so the second origin is worked out from the height
    // the panel skeleton itself reports, plus the gap of 8.
    EXPECT_EQ(second.y(), first.y() + GenreListAlbumPanelSkeleton::parts(0, metrics).height + 8);
    // 40 minus 96 would be negative, so the width stops at 0.
    EXPECT_EQ(GenreListAlbumsSkeleton::panelMetrics(40, 8).layoutWidth, 0);
    EXPECT_EQ(GenreListAlbumPanelSkeleton::parts(0, metrics).tracks.rowCount, 8);
}

TEST_F(GenreListSplitTest, TheAlbumsColumnSaysWhyItIsEmptyShowsPlaceholdersWhileLoadingThenTheAlbums)
{
    // A library whose genre read the model runs on a worker.
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    model->setDb(database);
    model->setRepository(std::make_shared<LibraryRepository>(database));
    GenreListSplitView& view = makeSplit();
    GenreListAlbumsColumn& column = view.albumsColumn();
    EXPECT_EQ(column.contentCase(), GenreListAlbumsColumn::ContentCase::noSelection);
    EXPECT_TRUE(column.emptyState().isVisible());
    EXPECT_EQ(column.emptyState().content().title, u"No genre selected"_qs);
    EXPECT_EQ(column.emptyState().content().description, u"Choose a genre from the list."_qs);
    EXPECT_EQ(column.emptyState().content().iconStyle.filledSymbol, u"tag.fill"_qs);
    EXPECT_TRUE(column.blocks().isEmpty());

    // Text that is not blank counts as a search even while no genre is selected, so the column
    // reports the search miss before the missing selection.
    view.setColumnAlbums({}, u"  zz "_qs);
    EXPECT_EQ(column.contentCase(), GenreListAlbumsColumn::ContentCase::searchMiss);
    EXPECT_EQ(column.emptyState().content().title, u"No matching search"_qs);
    EXPECT_EQ(column.emptyState().content().description, u"Try another spelling or clear the search."_qs);
    view.setColumnAlbums({}, u"  "_qs); // blank counts as no search
    EXPECT_EQ(column.contentCase(), GenreListAlbumsColumn::ContentCase::noSelection);

    model->setGenreListSelection(u"Jazz"_qs);
    // The read starts with the selection, and its result can only arrive once the event loop runs.
    // The loading state therefore holds for all the checks up to the wait below.
    ASSERT_TRUE(model->genreListAlbumsLoading());
    EXPECT_EQ(column.contentCase(), GenreListAlbumsColumn::ContentCase::loading);
    EXPECT_TRUE(column.skeleton().isVisible());
    EXPECT_FALSE(column.emptyState().isVisible());
    // Two placeholder panels of eight track rows each stand in for albums whose number is not yet
    // known.
    EXPECT_EQ(column.skeleton().panelCount(), 2);
    EXPECT_EQ(column.skeleton().placeholderTrackCount(), 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->genreListAlbumsLoading(); }, 5000));
    // The database in memory has no tracks, so the read finishes with no albums. The column tells
    // that apart from having no selection.
    EXPECT_EQ(column.contentCase(), GenreListAlbumsColumn::ContentCase::emptyGenre);
    EXPECT_EQ(column.emptyState().content().title, u"No albums"_qs);
}

TEST_F(GenreListSplitTest, ThePlainListOpensTheClickedTagAndReadsTracksWithoutPinning)
{
    // Built directly rather than through makeSplit, so this test never sets split, and the helpers
    // that use it must not be called here.
    TagPlainList pinning(services(), config(true));
    pinning.resize(500, 400);
    pinning.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pinning));
    pinning.setLists({}, genreListTags({u"Blues"_qs, u"Jazz"_qs}));
    TagListView& rows = pinning.list();
    // No genre is pinned, so there are no header rows and row 1 is the second tag, Jazz.
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, rows.rowFrame(1).center());
    EXPECT_EQ(selected, QStringList{u"Jazz"_qs});
    EXPECT_TRUE(rows.selectionModel()->selectedIndexes().isEmpty()); // opening, not selecting

    TagPlainList composers(services(), config(false));
    // This list is never shown; its accessible items can be read without a window.
    composers.setLists({}, {genreListTag(u"Bach"_qs, 12)});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&composers.list());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 1);
    // Without pinning the spoken name includes the track count, while the genre sidebar, where
    // pinning is offered, reads out the name alone.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Bach, 12 tracks"_qs);
}
