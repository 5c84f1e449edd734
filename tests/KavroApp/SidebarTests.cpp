/*
 * Checks the sidebar in steps, from plain row rules with no window up to a whole window driven by
 * mouse, keys, drags and the accessibility interface. The widget tests build a model, a playback
 * engine and a theme around a manual scheduler, so work posted to it waits until a test runs the
 * scheduler, and what shows before and after that turn can be told apart. The window tests add a
 * root view on top, because focus, Tab order and section changes need the pages beside the
 * sidebar. The reorder tests use a temporary database instead of folders made up in memory, and
 * compare the panel's state with the order stored there.
 */
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Model/SidebarDiagnostics.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/Sidebar/SidebarSections.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/PlaybackEngineHarness.h"
#include "TemporaryLibraryTest.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QThread>
#include <QMainWindow>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTemporaryDir>
#include <QLayout>
#include <QTest>
#include <cmath>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

QStringList titles(const QList<SidebarNavRowSpec>& rows)
{
    QStringList out;
    for (const auto& row : rows)
        out.append(row.title);
    return out;
}

QStringList titles(const QList<SidebarRow*>& rows)
{
    QStringList out;
    for (const SidebarRow* row : rows)
        out.append(row->title());
    return out;
}

// An empty path becomes /music/ and the label, so folder(7, Jazz, 1) lies at /music/Jazz, which is
// the text its source row is expected to carry.
LibraryFolderRoot folder(qint64 id, const QString& label, int sortOrder, bool visible = true, const QString& path = {})
{
    LibraryFolderRoot f;
    f.id = id;
    f.label = label;
    f.sortOrder = sortOrder;
    f.isVisible = visible;
    f.pathPrefix = path.isEmpty() ? u"/music/"_qs + label : path;
    return f;
}

TEST(SidebarRules, RowPaddingsAndFills)
{
    using namespace SidebarRowMetrics;
    // Padding and slot together decide where a title ends. A reserved slot has the same pair as a
    // row with a payload, 4 and 22, so titles end at the same place whether or not a row can be
    // dragged.
    const struct {
        Trailing trailing;
        int padding;
        int slot;
    } paddings[] = {
        {Trailing::navWithPlay, 0, 34},       {Trailing::navPlain, 10, 0},      {Trailing::standardWithPayload, 4, 22},
        {Trailing::standardReserved, 4, 22}, {Trailing::standardPlain, 10, 0},
    };
    for (const auto& c : paddings) {
        EXPECT_EQ(labelTrailingPadding(c.trailing), c.padding) << int(c.trailing);
        EXPECT_EQ(trailingSlotWidth(c.trailing), c.slot) << int(c.trailing);
    }

    // The three colours differ, so a fill built from the wrong one of them fails the comparison.
    ThemeTokens theme;
    theme.accent = QColor(10, 20, 200);
    theme.border = QColor(90, 90, 90);
    theme.accentSelectionBackground = QColor(200, 210, 250);
    // Selection wins over hover for the row's fill. The button has a fill only under the pointer,
    // tinted with the accent on a selected row and with the border colour on any other.
    const struct {
        bool selected, hovered;
        QColor row;
        QColor button;
    } fills[] = {
        {true, true, theme.accentSelectionBackground, withOpacity(theme.accent, 0.16)},
        {true, false, theme.accentSelectionBackground, Qt::transparent},
        {false, true, withOpacity(theme.border, 0.24), withOpacity(theme.border, 0.36)},
        {false, false, Qt::transparent, Qt::transparent},
    };
    for (const auto& c : fills) {
        const QColor row = rowFill(c.selected, c.hovered, theme);
        // The two functions take their flags in opposite order: rowFill has selected first,
        // iconButtonFill has hovered first. Both are bool, so a swap would compile.
        const QColor button = iconButtonFill(c.hovered, c.selected, theme);
        // Compared as 8-bit rgba values, since QColor's own equality also looks at the colour's
        // format and finer channel values, which a computed opacity can change without a visible
        // difference.
        EXPECT_EQ(row.rgba(), c.row.rgba()) << "row selected " << c.selected << " hovered " << c.hovered;
        EXPECT_EQ(button.rgba(), c.button.rgba()) << "button selected " << c.selected << " hovered " << c.hovered;
    }
}

TEST(SidebarRules, PinnedAndBrowseRowsFollowTheirFlags)
{
    EXPECT_EQ(titles(SidebarPinnedNavSection::rows()), (QStringList{u"Search"_qs, u"Home"_qs}));

    // The five flags stand for Songs, Artists, Genres, Composers and Favourites; Albums has none
    // and stays in each case. With the flags true, false, true, false, true the rows are Songs,
    // Albums, Genres, Favourites.
    const struct {
        const char* name;
        SidebarBrowseVisibility browse;
        QStringList rows;
    } cases[] = {
        {"all on", {}, {u"Songs"_qs, u"Artists"_qs, u"Albums"_qs, u"Genres"_qs, u"Composers"_qs, u"Favourites"_qs}},
        {"all off: Albums stays", {false, false, false, false, false}, {u"Albums"_qs}},
        {"no gap where a row is off", {true, false, true, false, true}, {u"Songs"_qs, u"Albums"_qs, u"Genres"_qs, u"Favourites"_qs}},
    };
    for (const auto& c : cases) {
        SidebarBrowseSection section{Section::home, c.browse, {}, {}};
        EXPECT_EQ(titles(section.rows()), c.rows) << c.name;
    }
    // A default section has all its flags on, so Albums must be among its rows; the assertion
    // guards the dereference below.
    const auto rows = SidebarBrowseSection{}.rows();
    const auto albums = std::find_if(rows.cbegin(), rows.cend(), [](const auto& r) { return r.section == Section::albums; });
    ASSERT_NE(albums, rows.cend());
    EXPECT_TRUE(albums->hasHoverPlay);
    EXPECT_EQ(albums->hoverPlayHelp, u"Play through your library album by album (random start)"_qs);
    // Exactly one row may offer the hover play button, and the lines above have shown Albums to
    // have it.
    EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(), [](const auto& r) { return r.hasHoverPlay; }), 1);

    // Equality looks at the section and the flags, never the actions.
    SidebarBrowseSection a{Section::songs, {}, [](Section) {}, {}};
    SidebarBrowseSection b{Section::songs, {}, {}, [] {}};
    EXPECT_TRUE(a == b);
    // One flag changed is enough to make the sections differ, though their actions were already
    // different while they still counted as equal.
    b.browse.showComposers = false;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE((SidebarPinnedNavSection{Section::home, {}} == SidebarPinnedNavSection{Section::search, {}}));
}

TEST(SidebarRules, LibrarySourceRowsAndTheirSelection)
{
    using namespace SidebarLibrarySection;
    // Hidden shares sort order 0 with Archive and has the lower id, so it would come first if it
    // were not filtered out. Rock and Jazz share order 1 and are given in reverse id order, which
    // makes the tie rule show.
    const QList<LibraryFolderRoot> folders{folder(7, u"Jazz"_qs, 1), folder(3, u"Rock"_qs, 1),
                                           folder(5, u"Hidden"_qs, 0, false), folder(9, u"Archive"_qs, 0)};
    QStringList order;
    for (const auto& f : orderedVisibleFolders(folders))
        order.append(f.label);
    EXPECT_EQ(order, (QStringList{u"Archive"_qs, u"Rock"_qs, u"Jazz"_qs})) << "sort order, ties by id, hidden left out";

    // The flag after the folder says whether it is the managed one. If it is, the label Imports
    // gives way to the fixed title Kavro Library, with another symbol and a longer help text.
    const SourceRow linked = folderRow(folder(7, u"Jazz"_qs, 1), false, Section::library, 7);
    EXPECT_EQ(linked, (SourceRow{7, u"Jazz"_qs, u"folder"_qs, u"/music/Jazz"_qs, true}));
    const SourceRow managed = folderRow(folder(4, u"Imports"_qs, 0, true, u"/m/Kavro Library/Music"_qs), true, Section::albums, 4);
    EXPECT_EQ(managed, (SourceRow{4, u"Kavro Library"_qs, u"square.stack.3d.up.fill"_qs,
                                  u"Music copied and organized by Kavro · /m/Kavro Library/Music"_qs, false}))
        << "another section selected: no library row is";

    // All Libraries is selected when two things hold together, the library section and no chosen
    // folder; either one alone is not enough.
    const struct {
        const char* name;
        Section section;
        std::optional<qint64> folderId;
        bool allLibraries;
    } selections[] = {
        {"library, no folder", Section::library, std::nullopt, true},
        {"library, a folder", Section::library, 7, false},
        {"albums, no folder", Section::albums, std::nullopt, false},
    };
    for (const auto& c : selections)
        EXPECT_EQ(allLibrariesRow(c.section, c.folderId).isSelected, c.allLibraries) << c.name;

    // A hidden folder that is the selected source: no row is selected.
    InMemorySettingsStore settings;
    // Folder 5 is the hidden one, so it has no row of its own, and none of the visible rows may
    // take the selection in its place.
    for (const SourceRow& row : folderRows(folders, Section::library, 5, settings))
        EXPECT_FALSE(row.isSelected) << row.title.toStdString();
}

TEST(SidebarRules, FolderInsideTheManagedFolderReadsKavroLibrary)
{
    QTemporaryDir root;
    // The override must be in place before the default music directory is asked for, so that this
    // path lies in the temporary folder.
    KavroAppStorage::setDataRootOverride(root.path());
    InMemorySettingsStore settings;
    const QString music = MediaFolderLocation::defaultMusicDirectory();
    QDir().mkpath(music + u"/Imports"_qs);
    // Three ways to be judged: Imports lies inside the managed music folder, the second lies
    // elsewhere but bears the managed label, and Jazz is under the data root but outside the music
    // folder, so it stays an ordinary folder.
    const QList<LibraryFolderRoot> folders{folder(1, u"Imports"_qs, 0, true, music + u"/Imports"_qs),
                                           folder(2, u"Kavro Library"_qs, 1, true, u"/elsewhere"_qs),
                                           folder(3, u"Jazz"_qs, 2, true, root.path() + u"/Jazz"_qs)};
    const auto rows = SidebarLibrarySection::folderRows(folders, Section::library, std::nullopt, settings);
    // Undone before the first assertion, because a failed ASSERT leaves the test at once and the
    // override outlives it; later tests would then look in a temporary directory that is gone.
    KavroAppStorage::setDataRootOverride({});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, u"Kavro Library"_qs);
    EXPECT_EQ(rows[0].systemImage, u"square.stack.3d.up.fill"_qs);
    EXPECT_EQ(rows[1].title, u"Kavro Library"_qs) << "the label alone makes it managed";
    EXPECT_EQ(rows[2].title, u"Jazz"_qs);
    EXPECT_EQ(rows[2].systemImage, u"folder"_qs);
}

// Members are built in the order they are declared and destroyed in reverse, and later ones take
// references to earlier ones: the engine to the output, scheduler and settings, the environment to
// the model, engine and theme. Moving a member above one that it uses breaks this.
class SidebarWidgetTest : public ::testing::Test {
protected:
    // The standard store is shared by the whole process and is given a pointer to this fixture's
    // settings, so TearDown has to withdraw it before the settings are destroyed.
    void SetUp() override { SettingsStore::setStandard(&settings); }
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    InMemorySettingsStore settings;
    // Time and queued work move when a test calls runDue or advance, not with the clock, so a
    // delay can be tested to the hundredth of a second without sleeping.
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
};

TEST_F(SidebarWidgetTest, RowClicksAccessibilityAndEliding)
{
    int opened = 0, played = 0;
    SidebarNavRow albums(theme, u"Albums"_qs, u"square.stack"_qs, true, [&] { ++opened; }, [&] { ++played; },
                         u"Play it"_qs);
    // No layout holds this row, so it needs a size before the play slot's rectangle can be asked
    // for and clicked.
    albums.resize(220, albums.sizeHint().height());
    albums.show();
    QTest::mouseClick(&albums, Qt::LeftButton, {}, albums.playSlotRect().center());
    // The two counters catch a click that does both things: the play slot must raise played and
    // leave opened at 0.
    EXPECT_EQ(played, 1);
    EXPECT_EQ(opened, 0) << "the play slot does not open the row";
    QTest::mouseClick(&albums, Qt::LeftButton, {}, QPoint(30, albums.height() / 2));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(albums.playSlotRect().width(), 34) << "the slot holds its place hovered or not";

    SidebarNavRow songs(theme, u"Songs"_qs, u"music.note"_qs, false, [&] { ++opened; });
    songs.resize(220, songs.sizeHint().height());
    songs.show();
    // The row is 220 wide, so x is 217, well within the last 34 pixels that a play slot would
    // take. This row was given no play action, so the click must open it.
    QTest::mouseClick(&songs, Qt::LeftButton, {}, QPoint(songs.width() - 3, songs.height() / 2));
    EXPECT_EQ(opened, 2) << "without a play slot the trailing edge is the row";

    struct Expect {
        QWidget* row;
        QAccessible::Role role;
        QString name;
        bool selected;
        QStringList actions;
    };
    // Has a play action but no help text, so a screen reader is expected to hear plain "Play",
    // where Albums offers its help text as the action's name.
    SidebarNavRow plain(theme, u"Genres"_qs, u"tag.fill"_qs, false, [] {}, [] {});
    SidebarStandardRow folderRow(theme, u"Jazz"_qs, u"folder"_qs, false, [&] { ++opened; }, std::nullopt, true, false);
    // Action names are compared as ordered lists, with the press first. Navigation rows report the
    // button role, the folder row that of a list item, and all of them must be selectable,
    // selected or not.
    for (const Expect& e : {Expect{&albums, QAccessible::Button, u"Albums"_qs, true, {QAccessibleActionInterface::pressAction(), u"Play it"_qs}},
                            Expect{&plain, QAccessible::Button, u"Genres"_qs, false, {QAccessibleActionInterface::pressAction(), u"Play"_qs}},
                            Expect{&folderRow, QAccessible::ListItem, u"Jazz"_qs, false, {QAccessibleActionInterface::pressAction()}}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e.row);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), e.role) << e.name.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), e.name);
        EXPECT_TRUE(a->state().selectable);
        EXPECT_EQ(bool(a->state().selected), e.selected) << e.name.toStdString();
        ASSERT_TRUE(a->actionInterface());
        EXPECT_EQ(a->actionInterface()->actionNames(), e.actions) << e.name.toStdString();
    }
    // A press from a screen reader has to run the same callback as a click, which takes the shared
    // counter from 2 to 3.
    QAccessible::queryAccessibleInterface(&folderRow)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, 3);

    // A long title keeps to one line before the reserved handle slot and ends in an ellipsis.
    SidebarStandardRow longRow(theme, u"A very long folder label that cannot fit in the sidebar"_qs, u"folder"_qs, false, [] {},
                               std::nullopt, true, false);
    longRow.resize(200, longRow.sizeHint().height());
    EXPECT_TRUE(longRow.shownTitle().endsWith(QChar(0x2026))) << longRow.shownTitle().toStdString();
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge. That
    // edge must lie at or before 200 - 22 - 4 = 174, in front of the slot and its padding.
    EXPECT_LE(longRow.titleRect().right() + 1, 200 - 22 - 4);
    // This row has a real drag payload where longRow has just the reserved slot. Equal left and
    // right edges show that a handle moves no title.
    SidebarStandardRow handled(theme, u"Jazz"_qs, u"folder"_qs, false, [] {},
                               SidebarReorderPayload{SidebarReorderPayload::Kind::libraryFolder, 7}, false, false);
    handled.resize(200, handled.sizeHint().height());
    EXPECT_EQ(handled.titleRect().left(), longRow.titleRect().left());
    EXPECT_EQ(handled.titleRect().right(), longRow.titleRect().right()) << "a reserved slot lines up with a handle";
}

TEST_F(SidebarWidgetTest, DiagnosticsRecordClicksAndTimeSwitchesFromTheLastClick)
{
    QStringList lines;
    // The clock is a local variable read by reference, so changing now later moves the recorder's
    // time at once.
    double now = 100;
    SidebarDiagnosticsTesting::reset();
    SidebarDiagnosticsTesting::setUptime([&] { return now; });
    SidebarDiagnosticsTesting::setSink([&](const QString& category, const QString& text) { lines.append(category + u": "_qs + text); });

    // Recorded before any click, so its lines carry no sinceClickMs or clickRow. The duration 1.25
    // is printed with one decimal, as 1.2.
    SidebarNavigationLiveDebug::recordSelectSection(u"Albums"_qs, u"Home"_qs, 1.25, true, {});
    SidebarNavRow albums(theme, u"Albums"_qs, u"square.stack"_qs, false, [] {}, [] {},
                         u"Play through your library album by album (random start)"_qs);
    // A play tap writes its own event but is no row click: the later lines are measured from
    // Songs, the one row activated here.
    albums.activatePlaySlot();
    SidebarNavRow genres(theme, u"Genres"_qs, u"tag.fill"_qs, false, [] {}, [] {});
    // This row has no help text, and its line keeps the field with nothing after the equals sign
    // instead of leaving it out.
    genres.activatePlaySlot();
    SidebarNavRow songs(theme, u"Songs"_qs, u"music.note"_qs, false, [] {});
    songs.activate();
    // Five milliseconds after the click on Songs at 100, which is the sinceClickMs=5.0 in the
    // lines that follow.
    now = 100.005;
    SidebarNavigationLiveDebug::recordSelectSection(u"Albums"_qs, u"Songs"_qs, 3.2, false, u"search"_qs);
    // No folder id is written as folderId=all, so the line tells All Libraries from a folder with
    // an id.
    SidebarNavigationLiveDebug::recordLibrarySourceSelected(std::nullopt, u"All Libraries"_qs);
    // The two calls differ in the reduced-motion flag alone, which changes the logged duration
    // from 240 to 150 ms.
    SidebarNavigationLiveDebug::recordEntranceAnimation(u"Songs"_qs, true);
    SidebarNavigationLiveDebug::recordEntranceAnimation(u"Songs"_qs, false);

    // Sink and clock capture local variables by reference, so both are removed before the test
    // returns. Doing it ahead of the comparison also keeps later events out of lines.
    SidebarDiagnosticsTesting::setSink({});
    SidebarDiagnosticsTesting::setUptime({});
    EXPECT_EQ(lines.join(u'\n').toStdString(), (QStringList{
                         u"SidebarNav: t=100.000 selectSection from=Albums to=Home syncMs=1.2 closingDrill=true"_qs,
                         u"Perf: sidebar.selectSection from=Albums to=Home syncMs=1.2 closingDrill=true"_qs,
                         u"Sidebar: event=playButtonTap help=Play through your library album by album (random start) row=Albums"_qs,
                         u"Sidebar: event=playButtonTap help= row=Genres"_qs,
                         u"SidebarNav: t=100.000 click row=Songs"_qs,
                         u"Sidebar: event=rowNavigation row=Songs"_qs,
                         u"SidebarNav: t=100.005 selectSection from=Albums to=Songs syncMs=3.2 closingDrill=false deferred=search sinceClickMs=5.0 clickRow=Songs"_qs,
                         u"Perf: sidebar.selectSection from=Albums to=Songs syncMs=3.2 closingDrill=false deferred=search sinceClickMs=5.0 clickRow=Songs"_qs,
                         u"SidebarNav: t=100.005 librarySource title=All Libraries folderId=all sinceClickMs=5.0 clickRow=Songs"_qs,
                         u"Perf: sidebar.librarySource title=All Libraries folderId=all sinceClickMs=5.0 clickRow=Songs"_qs,
                         u"SidebarNav: t=100.005 entranceAnimation section=Songs durationMs=150 reducedMotion=true sinceClickMs=5.0 clickRow=Songs"_qs,
                         u"SidebarNav: t=100.005 entranceAnimation section=Songs durationMs=240 reducedMotion=false sinceClickMs=5.0 clickRow=Songs"_qs,
                     }.join(u'\n').toStdString()));
    EXPECT_EQ(SidebarNavigationLiveDebug::lastClickRow(), u"Songs"_qs);
    SidebarDiagnosticsTesting::reset();
}

TEST_F(SidebarWidgetTest, PanelListsSourcesAndRebuildsOnlyForNewInputs)
{
    // Given out of order and with one hidden folder: the panel has to show Kavro Library, then
    // Jazz, and leave out Old.
    model.setLibraryFolders({folder(2, u"Jazz"_qs, 1), folder(1, u"Kavro Library"_qs, 0), folder(3, u"Old"_qs, 2, false)});
    SidebarPanelColumn panel(environment);
    panel.resize(230, 700);
    const QStringList sources{u"All Libraries"_qs, u"Kavro Library"_qs, u"Jazz"_qs};
    const QStringList browse{u"Songs"_qs, u"Artists"_qs, u"Albums"_qs, u"Genres"_qs, u"Composers"_qs, u"Favourites"_qs};
    // The model lists no playlists: the Playlists section shows only "All Playlists".
    const QStringList playlists{u"All Playlists"_qs};
    EXPECT_EQ(titles(panel.rows()), (QStringList{u"Search"_qs, u"Home"_qs} + sources + browse + playlists));
    EXPECT_TRUE(panel.row(u"Home"_qs)->isSelected());

    // Build counts are kept as a starting point. Comparing against them shows whether a section
    // was rebuilt, which equal rows alone would not tell.
    const int pinned = panel.pinnedSectionBuildCount(), browseBuilds = panel.browseSectionBuildCount();
    SidebarPanel next = panel.snapshot();
    panel.setSnapshot(next);
    EXPECT_EQ(panel.appliedSnapshotCount(), 0) << "an equal snapshot is not taken";
    // Changes one field that neither the pinned nor the browse section depends on, so the snapshot
    // is applied while both keep their build counts.
    next.playlistSignature = u"3:0:Road"_qs;
    panel.setSnapshot(next);
    EXPECT_EQ(panel.appliedSnapshotCount(), 1);
    EXPECT_EQ(panel.pinnedSectionBuildCount(), pinned) << "pinned and browse rows are not rebuilt for playlists";
    EXPECT_EQ(panel.browseSectionBuildCount(), browseBuilds);
    // Now the browse section has to be built once more, and the pinned one still not; the Albums
    // row remains because it has no flag.
    next.browse = {false, false, false, false, false};
    panel.setSnapshot(next);
    EXPECT_EQ(panel.browseSectionBuildCount(), browseBuilds + 1);
    EXPECT_EQ(panel.pinnedSectionBuildCount(), pinned);
    EXPECT_EQ(titles(panel.rows()), (QStringList{u"Search"_qs, u"Home"_qs} + sources + QStringList{u"Albums"_qs} + playlists));

    // The library rows follow the selected source live; another section selects none of them.
    next.selectedSection = Section::library;
    panel.setSnapshot(next);
    EXPECT_TRUE(panel.row(u"All Libraries"_qs)->isSelected());
    // The folder is chosen on the model with no new snapshot, so the highlight has to move from
    // the model's change itself.
    model.setSelectedLibraryFolderId(2);
    EXPECT_TRUE(panel.row(u"Jazz"_qs)->isSelected());
    EXPECT_FALSE(panel.row(u"All Libraries"_qs)->isSelected());
    // The folder stays chosen in the model, yet its row must lose the highlight once another
    // section is selected.
    next.selectedSection = Section::albums;
    panel.setSnapshot(next);
    EXPECT_FALSE(panel.row(u"Jazz"_qs)->isSelected());
    EXPECT_FALSE(panel.row(u"Home"_qs)->isSelected());

    // The header's buttons show only while the pointer is over the header.
    EXPECT_FALSE(panel.addLibraryFolderButton()->isRevealed());
    // The hover events are sent straight to the header, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(panel.libraryHeader(), &enter);
    EXPECT_TRUE(panel.librarySectionHovered());
    EXPECT_TRUE(panel.addLibraryFolderButton()->isRevealed());
    EXPECT_TRUE(panel.libraryDisclosureButton()->isRevealed());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.libraryHeader(), &leave);
    EXPECT_FALSE(panel.libraryDisclosureButton()->isRevealed());

    // Collapsed, the section keeps its header buttons' meaning and the "All Libraries" row.
    panel.libraryDisclosureButton()->click();
    EXPECT_FALSE(panel.libraryExpanded());
    EXPECT_EQ(panel.libraryDisclosureButton()->accessibleName(), u"Show Library Folders"_qs);
    EXPECT_EQ(panel.libraryDisclosureButton()->systemName(), u"chevron.right"_qs);
    EXPECT_EQ(titles(panel.rows()), (QStringList{u"Search"_qs, u"Home"_qs, u"All Libraries"_qs, u"Albums"_qs} + playlists));
    // A changed signature makes the snapshot differ from the last one. An equal one would be
    // skipped and could not show that the collapsed state survives.
    next.pairedDevicesSignature = u"1::Study::"_qs;
    panel.setSnapshot(next);
    EXPECT_FALSE(panel.libraryExpanded()) << "view state survives a new snapshot";
}

TEST_F(SidebarWidgetTest, FolderDragHighlightsAllLibrariesAndSidebarDragsDoNot)
{
    QTemporaryDir dir;
    SidebarPanelColumn panel(environment);
    panel.resize(230, 700);
    panel.show();
    QWidget* well = panel.allLibrariesDropWell();
    // Sends a drag-enter to the drop area and returns whether it was accepted; an accepted one is
    // what makes the drop possible and the highlight appear.
    auto drag = [&](QMimeData& data) {
        QDragEnterEvent enter(well->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(well, &enter);
        return enter.isAccepted();
    };
    QMimeData folderDrag;
    // The URL points to a directory that exists on disk for the length of the test, as it would in
    // a drag from a file manager.
    folderDrag.setUrls({QUrl::fromLocalFile(dir.path())});
    EXPECT_TRUE(drag(folderDrag));
    EXPECT_TRUE(panel.libraryDropTargeted());
    // Leaving must remove the highlight by itself, since a drag that goes elsewhere brings no drop
    // event.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(well, &leave);
    EXPECT_FALSE(panel.libraryDropTargeted());

    QMimeData reorder;
    reorder.setText(u"folder:2"_qs);
    // The internal type marks the data as the sidebar's own row being moved, so it must not be
    // taken for a folder to add, although it carries text too.
    reorder.setData(QString::fromLatin1(LibraryFolderDropSupport::internalMimeType), "folder:2");
    EXPECT_FALSE(drag(reorder));
    EXPECT_FALSE(panel.libraryDropTargeted());
}

// The window is declared last and so is destroyed first, taking the root view with it while the
// model, engine and environment it refers to still exist.
class SidebarShellTest : public SidebarWidgetTest {
protected:
    RootView* showRoot()
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(1131, 700);
        // setCentralWidget hands the root view to the window, so the returned pointer is a loan:
        // tests do not delete it, and it is valid as long as the window keeps it.
        auto* root = new RootView(environment, system, sources, settings);
        window.setCentralWidget(root);
        window.show();
        QCoreApplication::processEvents();
        return root;
    }
    // Several passes, because work that runs in one pass may post more for the next.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            scheduler.runDue();
    }
    SystemPlaybackIntegration system;
    DefaultRootModelSources sources{model};
    QMainWindow window;
};

TEST_F(SidebarShellTest, ClickAndKeyboardMoveTheHighlightAndSelect)
{
    model.setLibraryFolders({folder(4, u"Jazz"_qs, 0)});
    RootView* root = showRoot();
    SidebarPanelColumn* sidebar = root->sidebar();

    SidebarRow* songs = sidebar->row(u"Songs"_qs);
    // The row is checked before settle runs the scheduler and the model after it: the highlight
    // answers at once, the section change is looked for after the queued work.
    QTest::mouseClick(songs, Qt::LeftButton, {}, QPoint(40, songs->height() / 2));
    EXPECT_TRUE(sidebar->row(u"Songs"_qs)->isSelected()) << "the highlight moves in the click's turn";
    EXPECT_FALSE(sidebar->row(u"Home"_qs)->isSelected());
    settle();
    EXPECT_EQ(model.navigation.section(), Section::songs);

    // Rows are asked for by title again after a settle instead of keeping old pointers, since a
    // change of section can rebuild them.
    SidebarRow* jazz = sidebar->row(u"Jazz"_qs);
    QTest::mouseClick(jazz, Qt::LeftButton, {}, QPoint(40, jazz->height() / 2));
    settle();
    EXPECT_EQ(model.selectedLibraryFolderId(), 4);
    EXPECT_TRUE(sidebar->row(u"Jazz"_qs)->isSelected());
    EXPECT_FALSE(sidebar->row(u"Songs"_qs)->isSelected());

    // From the highlighted Jazz: Up to All Libraries, Up to Home, Return selects Home.
    QWidget* column = sidebar->widget();
    // The column as a whole takes the focus, and the current row is a mark inside it; that is why
    // the keys go to the column and not to the rows.
    column->setFocus();
    QTest::keyClick(column, Qt::Key_Up);
    EXPECT_EQ(sidebar->keyboardRow(), sidebar->row(u"All Libraries"_qs));
    QTest::keyClick(column, Qt::Key_Up);
    EXPECT_EQ(sidebar->keyboardRow(), sidebar->row(u"Home"_qs));
    EXPECT_TRUE(sidebar->keyboardRow()->isKeyboardCurrent());
    QTest::keyClick(column, Qt::Key_Return);
    settle();
    EXPECT_EQ(model.navigation.section(), Section::home);
    EXPECT_TRUE(sidebar->row(u"Home"_qs)->isSelected());
    EXPECT_EQ(sidebar->keyboardRow(), sidebar->row(u"Home"_qs)) << "the keyboard row survives the rebuild";
    // The walk goes on past the playlists into Devices: "Pair a device" is its last row, and
    // Return on it runs it as a click does.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(column, Qt::Key_Down);
    // Twenty presses are more than the rows below Home, so the surplus ones also show that Down
    // stops at the end and does not wrap to the top.
    ASSERT_EQ(sidebar->deviceRows().size(), 1);
    SidebarDeviceLibraryDropRow* pair = sidebar->deviceRows().first();
    EXPECT_EQ(pair->title(), u"Pair a device"_qs);
    EXPECT_EQ(sidebar->keyboardWidget(), pair) << "stops at the last row";
    EXPECT_TRUE(pair->isKeyboardCurrent());
    EXPECT_FALSE(sidebar->rows().last()->isKeyboardCurrent());
    // Seen and heard as the keys' row, as the rows above it: a ring round it (not the hover's faint
    // fill alone), and a focused list item to a screen reader.
    const QImage ringed = pair->grab().toImage();
    // The same row is drawn with and without the keyboard mark and then marked again, so any
    // difference between the pictures comes from the mark, and the checks below still see it as
    // current.
    pair->setKeyboardCurrent(false);
    const QImage plain = pair->grab().toImage();
    pair->setKeyboardCurrent(true);
    // Counts the pixels that differ along the line y = 1. A ring crosses nearly the whole width
    // there, so more than half of them must change.
    int edge = 0;
    for (int x = 0; x < ringed.width(); ++x)
        edge += ringed.pixelColor(x, 1) != plain.pixelColor(x, 1);
    EXPECT_GT(edge, ringed.width() / 2) << "no ring along the row's top";
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(pair);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::ListItem);
    EXPECT_EQ(read->text(QAccessible::Name), u"Pair a device"_qs);
    EXPECT_TRUE(read->state().focused);
    EXPECT_TRUE(read->actionInterface() && read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The device row's action ends in a callback on the model. Replacing it shows that Return ran
    // the row without opening a settings window.
    bool settingsOpened = false;
    model.openSettingsWindowAction = [&] { settingsOpened = true; };
    QTest::keyClick(column, Qt::Key_Return);
    EXPECT_TRUE(settingsOpened);
    // Up must lead from the devices back to the last ordinary row and clear the mark on the device
    // row, so that two rows are not ringed at once.
    QTest::keyClick(column, Qt::Key_Up);
    EXPECT_EQ(sidebar->keyboardRow(), sidebar->rows().last());
    EXPECT_FALSE(pair->isKeyboardCurrent());
}

// A folder opened from the sidebar by the keys: Tab into its page lands on a named control (the
// page's scroll area is no stop of its own), and the page scrolls to what is focused.
TEST_F(SidebarShellTest, TabIntoAFolderPageLandsOnANamedControl)
{
    model.setLibraryFolders({folder(4, u"Jazz"_qs, 0)});
    RootView* root = showRoot();
    SidebarPanelColumn* sidebar = root->sidebar();
    QWidget* column = sidebar->widget();
    column->setFocus();
    // Stops at Jazz or at the last row. Without the second condition a missing Jazz would keep the
    // loop going for ever, since Down does not move past the end.
    while (sidebar->keyboardRow() != sidebar->row(u"Jazz"_qs) && sidebar->keyboardRow() != sidebar->rows().last())
        QTest::keyClick(column, Qt::Key_Down);
    ASSERT_EQ(sidebar->keyboardRow(), sidebar->row(u"Jazz"_qs));
    QTest::keyClick(column, Qt::Key_Return);
    settle();
    ASSERT_EQ(model.navigation.section(), Section::library);
    auto* page = root->findChild<QWidget*>(u"library"_qs);
    ASSERT_TRUE(page && page->isVisible());
    QWidget* focus = nullptr;
    // Each Tab goes to whatever holds the focus by then, as the sidebar's own buttons come before
    // the page. Twenty is a limit, so a page that cannot be reached fails below and does not hang.
    for (int i = 0; i < 20 && !(focus && page->isAncestorOf(focus)); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    ASSERT_TRUE(focus && page->isAncestorOf(focus)) << "Tab never reached the folder's page";
    // The focused control must have a spoken name; the message gives its class and object name to
    // find it by.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty())
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    EXPECT_EQ(qobject_cast<QScrollArea*>(focus), nullptr) << "the page's scroll area took the focus";
}

// The pages that hold their content in a scroll area (the empty library's guide, an artist's page):
// the page opens on a named control and no Tab stop is the area itself, nameless.
TEST_F(SidebarShellTest, PagesInAScrollAreaHaveNoNamelessStop)
{
    RootView* root = showRoot();
    // Examines the stop the page opened on before the first Tab is sent, then each stop after it,
    // thirty in all. A failed ASSERT leaves just this walk, so the other page is still tried.
    const auto walk = [&](const char* page) {
        SCOPED_TRACE(page);
        settle();
        QCoreApplication::processEvents();
        for (int i = 0; i < 30; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus) << "nothing has the focus after " << i << " Tabs";
            EXPECT_EQ(qobject_cast<QScrollArea*>(focus), nullptr)
                << focus->metaObject()->className() << " took the focus after " << i << " Tabs";
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty())
                << focus->metaObject()->className() << " " << focus->objectName().toStdString();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    };
    // Starts the first walk on the sidebar with the Tab reason, as if the user had arrived there
    // by keyboard.
    root->sidebar()->widget()->setFocus(Qt::TabFocusReason);
    walk("Home, empty library");
    // The focus is not set by hand here: the second walk begins wherever opening the page has left
    // it, which is part of what is tested.
    model.openArtistDetail(u"Someone"_qs);
    walk("artist page");
}

// What opens while the keys are in use puts the focus on a named control and draws it: the empty
// window on its sidebar's row (no ring was drawn), an artist's page opened from the keys on its first
// stop (the focus stood on nothing named).
TEST_F(SidebarShellTest, WhatOpensOnTheKeysFocusesANamedStopAndDrawsIt)
{
    // The last input a key, as for a person who never touched the mouse.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    // Sent before the root view is built, so the input is already known to be the keyboard when
    // the first focus is placed.
    QCoreApplication::sendEvent(&window, &shift);
    RootView* root = showRoot();
    // Qt reports no focus widget while none of the application's windows is active, so the checks
    // below would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    QCoreApplication::processEvents();
    SidebarPanelColumn* sidebar = root->sidebar();
    ASSERT_EQ(QApplication::focusWidget(), sidebar->widget());
    ASSERT_TRUE(sidebar->keyboardRow()) << "the window opened on the sidebar with no row ringed";
    EXPECT_TRUE(sidebar->keyboardRow()->isKeyboardCurrent());
    EXPECT_EQ(sidebar->keyboardRow(), sidebar->row(u"Home"_qs));
    // A section chosen elsewhere (a shortcut, a menu) moves the keys' row with the highlight.
    model.selectSection(LibraryNavigation::Section::albums, true);
    settle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sidebar->row(u"Albums"_qs) && sidebar->row(u"Albums"_qs)->isSelected());
    EXPECT_EQ(sidebar->keyboardRow(), sidebar->row(u"Albums"_qs)) << "the ring stayed on the row the section left";
    EXPECT_FALSE(sidebar->row(u"Home"_qs)->isKeyboardCurrent());
    // The next row is found by position in the panel's list and not by title, so this check stands
    // if other rows follow Albums one day. value() gives null past the end, where an index would
    // be invalid.
    const QList<SidebarRow*> rows = sidebar->rows();
    QTest::keyClick(sidebar->widget(), Qt::Key_Down);
    EXPECT_EQ(sidebar->keyboardRow(), rows.value(rows.indexOf(sidebar->row(u"Albums"_qs)) + 1))
        << "Down goes on from the row the section moved to";

    // Past the sections' headers' Hide and Add buttons, out of the sidebar.
    QTest::keyClick(sidebar->widget(), Qt::Key_Tab);
    // At most eight more Tabs, and it ends early if the focus is lost. The focus has to be out of
    // the sidebar first, or the page would open while the keys are still in use there.
    for (int i = 0; i < 8 && QApplication::focusWidget() && sidebar->isAncestorOf(QApplication::focusWidget()); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_FALSE(sidebar->isAncestorOf(QApplication::focusWidget()));
    model.openArtistDetail(u"Someone"_qs);
    settle();
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty())
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    // The ring is one widget looked up by name in the window, apart from the focused control, so
    // both its visibility and its place have to be checked.
    const auto* ring = window.findChild<QWidget*>(u"keyboardFocusRing"_qs);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible()) << "the page opened with its focus drawn nowhere";
    // The control's centre is mapped to the window's coordinates first, as its own start at its
    // top left corner.
    EXPECT_TRUE(ring->geometry().contains(focus->mapTo(&window, focus->rect().center())));
}

// A screen reader reads the sidebar's child count, then asks for each child by its index; a window
// resize hides the scroll bar in between. The index past the children is no child (it read past
// Qt's own list and took down the app).
TEST_F(SidebarShellTest, AChildAskedForAfterTheScrollBarHidIsNone)
{
    // Forty folders are far more than a 700-pixel window can show, which forces the scroll bar to
    // appear.
    QList<LibraryFolderRoot> folders;
    for (int i = 0; i < 40; ++i)
        folders.append(folder(i + 1, u"Folder %1"_qs.arg(i), i));
    model.setLibraryFolders(folders);
    SidebarPanelColumn* sidebar = showRoot()->sidebar();
    settle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sidebar->verticalScrollBar()->isVisible());
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(sidebar);
    ASSERT_TRUE(area);
    // Two children while the bar shows: the viewport, and the container in which Qt places a
    // scroll bar. The second is therefore compared with the bar's parent and not with the bar.
    ASSERT_EQ(area->childCount(), 2);
    ASSERT_TRUE(area->child(1));
    EXPECT_EQ(area->child(1)->object(), sidebar->verticalScrollBar()->parentWidget());

    // The start of a live resize hides the bar, which leaves one child. A reader that still
    // remembers the count of 2 would now ask for index 1.
    BrowseWindowLiveResizeGate::postStarted(&window);
    QCoreApplication::processEvents();
    ASSERT_FALSE(sidebar->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->childCount(), 1);
    // Index 1 was a real child a moment ago, 2 is the first that was not, and the others lie far
    // beyond; each has to give null.
    for (int index : {1, 2, 40, 4096})
        EXPECT_EQ(area->child(index), nullptr) << index;
    // The remaining child must still be found in both directions, by its index and from the child
    // back to the index.
    ASSERT_TRUE(area->child(0));
    EXPECT_EQ(area->child(0)->object(), sidebar->viewport());
    EXPECT_EQ(area->indexOfChild(area->child(0)), 0);
}

} // namespace

namespace reorder {

using namespace kavro;

// A target is the gap to insert before: the row itself when y is below 18, the next one otherwise.
// Gaps 1 and 2 border the dragged row 1 and would move nothing, so they give no target; row 2 at y
// = 18 gives gap 3.
TEST(SidebarReorderRules, HalfRowRuleSkipsTheDraggedRowsOwnPlace)
{
    using SidebarReorderMetrics::rowTarget;
    // The 1 at the end is the row's position in the list, and it decides which gaps are its own;
    // the 7 is the folder's id and plays no part in the rule.
    const SidebarReorderSession dragged{SidebarReorderPayload::Kind::libraryFolder, 7, u"B"_qs, u"folder"_qs, 1};
    const struct {
        const char* name;
        int row;
        double y;
        std::optional<SidebarReorderSession> session;
        std::optional<int> target;
    } cases[] = {
        {"upper half of the row above", 0, 5, dragged, 0},
        {"17.9 is still the upper half", 0, 17.9, dragged, 0},
        {"18 below the top is the lower half: own place", 0, 18, dragged, std::nullopt},
        {"the dragged row's upper half", 1, 2, dragged, std::nullopt},
        {"the dragged row's lower half", 1, 25, dragged, std::nullopt},
        {"the row below's upper half", 2, 5, dragged, std::nullopt},
        {"the row below's lower half", 2, 18, dragged, 3},
        {"no drag: lower half", 1, 18, std::nullopt, 2},
        {"not a number means the lower half", 3, std::nan(""), dragged, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowTarget(c.row, c.y, c.session), c.target) << c.name;

    // The text is the kind, a colon and the id, and a negative id keeps its sign.
    EXPECT_EQ(SidebarReorderMetrics::transferText({SidebarReorderPayload::Kind::libraryFolder, 12}), "folder:12");
    EXPECT_EQ(SidebarReorderMetrics::transferText({SidebarReorderPayload::Kind::playlist, -3}), "playlist:-3");
    // The function hands over a new object, which the unique_ptr deletes, as no drag takes it over
    // here.
    std::unique_ptr<QMimeData> data(SidebarReorderMetrics::mimeData({SidebarReorderPayload::Kind::libraryFolder, 12}));
    EXPECT_EQ(data->formats(), QStringList{u"application/x-kavro-sidebar-reorder"_qs}) << "nothing other programs read";
    EXPECT_FALSE(LibraryFolderDropSupport::isFolderPayload(*data));
}

// Uses a library on disk, so a move can be checked where it counts: in the order stored in the
// database as well as in the rows on screen.
class SidebarReorderTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        // The folder has to exist before the database is opened, as SQLite creates a missing file
        // but not a missing directory.
        QDir().mkpath(supportFolder());
        repository = std::make_shared<LibraryRepository>(LibraryDatabase::open(databasePath()));
        for (const QString& name : {u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs}) {
            const QString path = root.path() + u'/' + name;
            QDir().mkpath(path);
            ids.append(repository->insertLibraryFolder(path, {}, name));
        }
        // The model gets the repository, through which a move can reach the database, and then the
        // folders with the ids and sort order stored there, so the panel starts from what the
        // database holds.
        model.setRepository(repository);
        model.setLibraryFolders(repository->allLibraryFolders());
        panel = std::make_unique<SidebarPanelColumn>(environment, scheduler);
        panel->resize(230, 700);
        panel->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The panel goes first, while the model it watches and the temporary library still exist.
        panel.reset();
        test::TemporaryLibraryTest::TearDown();
    }

    // Event positions are relative to the folder list, so the point inside the row is mapped to
    // it. y counts from the row's own top: under 18 is the upper half.
    QPoint inRow(const QString& title, int y)
    {
        SidebarRow* row = panel->row(title);
        return row->mapTo(panel->libraryFolderList(), QPoint(40, y));
    }
    // Delivers one drag event straight to the list and returns whether it was accepted. No system
    // drag runs, so a test sets the order of the steps itself and has to end the drag on its own.
    bool send(QEvent::Type type, QPoint pos, const QMimeData& data)
    {
        QWidget* list = panel->libraryFolderList();
        if (type == QEvent::Drop) {
            QDropEvent drop(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(list, &drop);
            return drop.isAccepted();
        }
        // The type is passed in, so the same lines serve DragEnter and DragMove.
        QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, {}, type);
        QCoreApplication::sendEvent(list, &move);
        return move.isAccepted();
    }
    // Opens the session on the panel before any event is sent, since the choice of gap depends on
    // which row is being dragged. The title must belong to a folder row with a payload, because it
    // is read without a check.
    void beginDrag(const QString& title)
    {
        auto* row = static_cast<SidebarStandardRow*>(panel->row(title));
        panel->beginReorderDrag(*row->reorderPayload(), title, u"folder"_qs);
        mime.reset(SidebarReorderMetrics::mimeData(*row->reorderPayload()));
    }
    // The labels in stored order, with ties by id, joined by commas; read from the database, so it
    // shows what was saved and not what the panel believes.
    QString sortOrders() const { return sqlite(u"SELECT group_concat(label, ',') FROM (SELECT label FROM library_folders ORDER BY sort_order, id)"_qs); }

    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    std::shared_ptr<LibraryRepository> repository;
    QList<qint64> ids;
    std::unique_ptr<SidebarPanelColumn> panel;
    // Kept by the fixture because the events hold a plain pointer to it and it has to outlive each
    // of them.
    std::unique_ptr<QMimeData> mime;
};

TEST_F(SidebarReorderTest, DropOnTheUpperHalfOfARowMovesTheFolderThere)
{
    ASSERT_EQ(sortOrders(), u"Alpha,Beta,Gamma"_qs);
    beginDrag(u"Gamma"_qs);
    EXPECT_EQ(panel->reorderSession()->sourceIndex, 2);
    EXPECT_TRUE(static_cast<SidebarStandardRow*>(panel->row(u"Gamma"_qs))->isReorderSource());

    // Beta is row 1 and 22 lies in its lower half, which gives gap 2, Gamma's own position. The
    // event is still accepted, so the drag stays alive, but there is no target and no preview.
    EXPECT_TRUE(send(QEvent::DragEnter, inRow(u"Beta"_qs, 22), *mime));
    EXPECT_EQ(panel->folderDropInsertBefore(), std::nullopt) << "Beta's lower half is Gamma's own place";
    EXPECT_FALSE(panel->landingPreview()->isVisible());
    // Row 0 at y = 4 gives gap 0, which is not next to Gamma, so the preview appears in the list's
    // first place.
    EXPECT_TRUE(send(QEvent::DragMove, inRow(u"Alpha"_qs, 4), *mime));
    EXPECT_EQ(panel->folderDropInsertBefore(), 0);
    EXPECT_TRUE(panel->landingPreview()->isVisible());
    EXPECT_EQ(panel->libraryFolderList()->layout()->indexOf(panel->landingPreview()), 0) << "shown above Alpha";
    // Drop first, then the end of the drag, as in a real drag, where the source hears of the end
    // after the target has taken the drop.
    EXPECT_TRUE(send(QEvent::Drop, inRow(u"Alpha"_qs, 4), *mime));
    panel->endReorderDrag();

    EXPECT_EQ(sortOrders(), u"Gamma,Alpha,Beta"_qs);
    EXPECT_FALSE(panel->reorderSession());
    QStringList shown;
    for (SidebarRow* row : panel->rows())
        shown.append(row->title());
    // Search, Home and All Libraries come first, so the folders are the three titles from index 3
    // on.
    EXPECT_EQ(shown.mid(3, 3), (QStringList{u"Gamma"_qs, u"Alpha"_qs, u"Beta"_qs}));
}

// A background reload registers the managed folder on its worker, before its read: the row is in the
// library when the read lands, and the sidebar shows it from that one main-thread turn.
TEST_F(SidebarReorderTest, ABackgroundReloadRegistersTheManagedFolderBeforeItsListsLand)
{
    ASSERT_EQ(sortOrders(), u"Alpha,Beta,Gamma"_qs);
    QFuture<void> reload = model.reloadBrowseMetadataInBackground();
    // Nothing runs on the main thread meanwhile: the scheduler holds every post.
    QDeadlineTimer deadline(4000);
    const QString managedRows = u"SELECT COUNT(*) FROM library_folders WHERE label = 'Kavro Library'"_qs;
    // Polls the database without running the scheduler. A row that appears here can only have been
    // written off the main thread.
    while (sqlite(managedRows) != u"1" && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(sqlite(managedRows), u"1"_qs) << "registered by the worker";
    EXPECT_FALSE(panel->row(u"Kavro Library"_qs)) << "nothing is shown before the main thread's turn";
    // The future is still open although the row is written, because finishing the reload needs a
    // turn of the main thread that has not been given.
    EXPECT_FALSE(reload.isFinished());

    // From here the posts are run, with a short sleep between them to leave the worker time to
    // finish its read.
    while (!reload.isFinished() && !deadline.hasExpired()) {
        scheduler.runDue();
        QThread::msleep(1);
    }
    ASSERT_TRUE(reload.isFinished());
    // The finished future does not promise that the rows are rebuilt, so the scheduler and Qt's
    // events run until the row shows or the time is up.
    while (!panel->row(u"Kavro Library"_qs) && !deadline.hasExpired()) {
        scheduler.runDue();
        QCoreApplication::processEvents();
    }
    for (const QString& title : {u"Kavro Library"_qs, u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs})
        EXPECT_TRUE(panel->row(title)) << title.toStdString();
}

TEST_F(SidebarReorderTest, ReleaseOffTheTargetsClearsTheDragLaterAndMovesNothing)
{
    beginDrag(u"Alpha"_qs);
    // Gamma is row 2 and 20 lies in its lower half, so the gap is 3, one past the last row.
    EXPECT_TRUE(send(QEvent::DragEnter, inRow(u"Gamma"_qs, 20), *mime));
    EXPECT_EQ(panel->folderDropInsertBefore(), 3) << "the last gap: after Gamma";
    // Leaving drops the target but not the session, since the drag itself goes on until the mouse
    // is released.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(panel->libraryFolderList(), &leave);
    EXPECT_EQ(panel->folderDropInsertBefore(), std::nullopt);
    panel->endReorderDrag();
    // 0.14 s is just short of the delay, and the further 0.02 s makes 0.16 and passes it, so the
    // two checks enclose the 0.15 s from both sides.
    scheduler.advance(0.14);
    EXPECT_TRUE(panel->reorderSession()) << "cleared only 0.15 s after the release";
    scheduler.advance(0.02);
    EXPECT_FALSE(panel->reorderSession());
    EXPECT_EQ(sortOrders(), u"Alpha,Beta,Gamma"_qs);

    // A folder from the file manager is no reorder: the list does not take it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(root.path())});
    // A session is open again, so the refusal below must come from the data, which has URLs but
    // not the sidebar's own type.
    beginDrag(u"Alpha"_qs);
    EXPECT_FALSE(send(QEvent::DragEnter, inRow(u"Gamma"_qs, 20), files));
    EXPECT_EQ(panel->folderDropInsertBefore(), std::nullopt);
}

TEST_F(SidebarReorderTest, LastGapMovesTheFolderToTheEnd)
{
    beginDrag(u"Alpha"_qs);
    // Gap 3 is counted with Alpha still in its old place. Once it is taken out the others move up,
    // and it lands at index 2, the end of the three.
    EXPECT_TRUE(send(QEvent::DragEnter, inRow(u"Gamma"_qs, 20), *mime));
    EXPECT_TRUE(send(QEvent::Drop, inRow(u"Gamma"_qs, 20), *mime));
    panel->endReorderDrag();
    EXPECT_EQ(sortOrders(), u"Beta,Gamma,Alpha"_qs);
}

} // namespace reorder
