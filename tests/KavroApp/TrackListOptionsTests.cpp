/*
 * Covers the track list profile from its stored JSON through the model's edits to the menus built
 * from it. Raw JSON goes in through a settings store, the model normalizes and saves each change,
 * and menu items are plain values whose actions call back into the model. The column fit is
 * checked as pure arithmetic on widths. The last test writes a real settings file and has Python
 * read it, so the stored format is checked by something other than the code that wrote it. Models
 * read the process-wide standard store, which must be set before one is built.
 */
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/TrackList/TrackListViewOptionsMenu.h"
#include "KavroApp/Model/TrackListViewOptionsProfile.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using C = TrackListColumnID;
using Profile = TrackListViewOptionsProfile;
using Item = TrackListMenuItem;

namespace {

// Puts the text unchecked under the profile's own key in a fresh store and loads it from there, so
// malformed input takes the same path as a real stored value.
Profile loaded(const char* json)
{
    InMemorySettingsStore store;
    store.setBytes(Profile::settingsKey, QByteArray(json));
    return Profile::load(store);
}

TEST(TrackListViewOptionsProfile, LoadingCases)
{
    const Profile defaults = Profile::defaultProfile();
    // A store without the key gives the defaults, just as an unreadable value does further down.
    EXPECT_EQ(Profile::load(InMemorySettingsStore()), defaults);
    EXPECT_EQ(defaults.visibleColumns.size(), 9);

    // Older default list 2: columns replaced, the rest kept.
    const Profile legacy = loaded(R"({"visibleColumns":["trackNumber","title","artist","album","favourite","rating","plays","duration"],)"
                                  R"("columnWidths":["artist",240],"sortColumn":"artist","sortAscending":false,"artworkMode":"off"})");
    // The stored list has eight columns and the default nine. A list equal to that old default, in
    // the same order, is taken as never edited and swapped for the present one.
    EXPECT_EQ(legacy.visibleColumns, Profile::defaultVisibleColumns());
    EXPECT_EQ(legacy.width(C::artist), 240);
    EXPECT_EQ(legacy.sortColumn, C::artist);
    EXPECT_FALSE(legacy.sortAscending);
    // The same columns in another order are the user's own.
    EXPECT_EQ(loaded(R"({"visibleColumns":["title","trackNumber","artist","album","favourite","rating","plays","duration"],)"
                     R"("columnWidths":[],"sortColumn":"title","sortAscending":true,"artworkMode":"off"})")
                  .visibleColumns.first(),
              C::title);

    // Faults that can be mended one at a time: the missing title goes in front, a sort by track
    // number falls back to title with its direction kept, the width for the fixed duration column
    // is dropped, and the unknown key is ignored.
    const Profile partial = loaded(R"({"visibleColumns":["artist","album"],"columnWidths":["duration",100,"title",500,"genre",12],)"
                                   R"("sortColumn":"trackNumber","sortAscending":false,"artworkMode":"small","extra":1})");
    EXPECT_EQ(partial.visibleColumns, (QList<C>{C::title, C::artist, C::album}));
    EXPECT_EQ(partial.sortColumn, C::title);
    EXPECT_FALSE(partial.sortAscending);
    EXPECT_EQ(partial.artworkMode, TrackListArtworkMode::small);
    EXPECT_FALSE(partial.columnWidths.contains(C::duration));
    EXPECT_EQ(partial.width(C::duration), 48);
    EXPECT_EQ(partial.width(C::title), 500);
    // Loading keeps a stored width as it is, even below the minimum of 56 that the model applies
    // when a width is set.
    EXPECT_EQ(partial.width(C::genre), 12);
    // An empty list is mended to title alone and does not bring the default columns back.
    EXPECT_EQ(loaded(R"({"visibleColumns":[],"columnWidths":[],"sortColumn":"title","sortAscending":true,"artworkMode":"off"})")
                  .visibleColumns,
              QList<C>{C::title});

    // Faults that reject the whole value: a width without its partner, widths as an object, a
    // missing key, an unknown column or artwork mode, values of the wrong type, and text that is
    // not JSON. Nothing is salvaged, so the valid parts of such a value are lost too.
    const char* broken[] = {
        R"({"visibleColumns":["title"],"columnWidths":["artist"],"sortColumn":"title","sortAscending":true,"artworkMode":"off"})",
        R"({"visibleColumns":["title"],"columnWidths":{"artist":240},"sortColumn":"title","sortAscending":true,"artworkMode":"off"})",
        R"({"visibleColumns":["title"],"columnWidths":[],"sortColumn":"title","sortAscending":true})",
        R"({"visibleColumns":["title","moodRing"],"columnWidths":[],"sortColumn":"title","sortAscending":true,"artworkMode":"off"})",
        R"({"visibleColumns":["title"],"columnWidths":[],"sortColumn":"title","sortAscending":true,"artworkMode":"huge"})",
        R"({"visibleColumns":["title"],"columnWidths":[240,"artist"],"sortColumn":"title","sortAscending":"yes","artworkMode":"off"})",
        "not json",
    };
    for (const char* json : broken)
        EXPECT_EQ(loaded(json), defaults) << json;
}

TEST(TrackListViewOptionsProfile, WidthsAndRoundTrip)
{
    Profile profile = Profile::defaultProfile();
    profile.columnWidths = {{C::rating, 200}, {C::path, 300.5}, {C::genre, 80}};
    // Rating is a fixed column: the 200 in the map is ignored and its own 70 is returned.
    EXPECT_EQ(profile.width(C::rating), 70);
    // A column with no entry in the map falls back to its built-in width.
    EXPECT_EQ(Profile().width(C::genre), 150);
    EXPECT_EQ(Profile().width(C::albumSort), 150);
    EXPECT_EQ(Profile().width(C::artwork), 56);

    InMemorySettingsStore store;
    // Title is listed twice and the map still holds a width for the fixed rating column. What
    // comes back is therefore compared with the normalized profile and not with the one built
    // here.
    profile.visibleColumns = {C::artwork, C::title, C::path, C::title};
    profile.artworkMode = TrackListArtworkMode::large;
    profile.save(store);
    EXPECT_EQ(Profile::load(store), profile.normalized());

    // A width that cannot be written leaves the stored value alone.
    Profile bad = profile;
    // JSON has no way to write infinity. Had the save gone ahead in part, the load below would no
    // longer give the earlier profile with genre at 80.
    bad.columnWidths[C::genre] = std::numeric_limits<double>::infinity();
    bad.save(store);
    EXPECT_EQ(Profile::load(store), profile.normalized());

    // The order of the stored pairs carries no meaning.
    EXPECT_EQ(loaded(R"({"visibleColumns":["title"],"columnWidths":["genre",80,"path",90],"sortColumn":"title","sortAscending":true,"artworkMode":"off"})"),
              loaded(R"({"visibleColumns":["title"],"columnWidths":["path",90,"genre",80],"sortColumn":"title","sortAscending":true,"artworkMode":"off"})"));
}

// A model over an in-memory standard settings store.
class TrackListOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setStandard(&settings); }
    // The standard store is a plain pointer to this fixture's member, so it is cleared before the
    // member is destroyed.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    Profile stored() const { return Profile::load(settings); }
    // Follows a path of titles through the submenus and runs the item's action. It returns void
    // because gtest's ASSERT macros need that, and a failed one leaves only this helper: the
    // calling test carries on.
    static void choose(const QList<Item>& items, const QStringList& path)
    {
        const Item* item = Item::find(items, path);
        ASSERT_TRUE(item) << path.join(u'/').toStdString();
        ASSERT_TRUE(item->enabled) << path.join(u'/').toStdString();
        item->action();
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
};

// The default columns take 1026 points with their padding; a narrower table shares the excess
// among the resizable columns by what they hold above 56, fixed ones untouched.
TEST(TrackTableColumnFit, ResizableColumnsGiveUpTheExcessDownToTheMinimum)
{
    const QList<C> columns = Profile::defaultVisibleColumns();
    const Profile profile = Profile::defaultProfile();
    QList<double> widths;
    for (const C column : columns)
        widths.append(profile.width(column));
    // Width of a whole row: each column's content width plus its padding on both sides. The
    // available width in the cases is measured in the same way.
    const auto slots = [&](const QList<double>& fitted) {
        double total = 0;
        for (qsizetype i = 0; i < columns.size(); ++i)
            total += fitted.at(i) + 2 * TrackListTableRow::horizontalPadding(columns.at(i));
        return total;
    };
    // The case numbers below are worked out from this total, so the test stops here if a default
    // width or padding has changed.
    ASSERT_DOUBLE_EQ(slots(widths), 1026);
    // At 988 the excess is 1026 - 988 = 38. The resizable columns hold 486 above their minimums,
    // of which title has 260 - 56 = 204, so it gives up 38 * 204 / 486, about 15.95, and ends near
    // 244.05. At 400 the whole 486 is given up, and the row stops at 1026 - 486 = 540, wider than
    // the space it has.
    struct Case {
        double available;
        double total;
        double title;
        double artist;
    } cases[] = {
        {2000, 1026, 260, 180}, // room to spare: the profile's widths
        {1026, 1026, 260, 180},
        {0, 1026, 260, 180},    // no width yet: nothing to fit
        {988, 988, 260 - 38.0 * 204 / 486, 180 - 38.0 * 124 / 486}, // 1280 wide beside the sidebar
        {400, 540, 56, 56},     // the rest scrolls
    };
    for (const Case& c : cases) {
        const QList<double> fitted = ConfigurableTrackTable::fittedColumnWidths(columns, widths, c.available);
        EXPECT_NEAR(slots(fitted), c.total, 1e-9) << c.available;
        EXPECT_NEAR(fitted.at(columns.indexOf(C::title)), c.title, 1e-9) << c.available;
        EXPECT_NEAR(fitted.at(columns.indexOf(C::artist)), c.artist, 1e-9) << c.available;
        for (const C fixed : {C::trackNumber, C::kavroLibrary, C::rating, C::favourite, C::duration})
            EXPECT_EQ(fitted.at(columns.indexOf(fixed)), widths.at(columns.indexOf(fixed))) << c.available;
    }
}

TEST_F(TrackListOptionsTest, ModelOperationsNormalizeStoreAndSave)
{
    LibraryModel model(scheduler);
    // Showing the artwork column appends it and picks small artwork, so that the column has
    // something to show. Choosing an artwork mode, further down, puts the column first instead.
    model.setTrackListColumn(C::artwork, true);
    EXPECT_EQ(model.trackListViewOptions().visibleColumns.last(), C::artwork);
    EXPECT_EQ(model.trackListViewOptions().artworkMode, TrackListArtworkMode::small);
    model.setTrackListColumn(C::artwork, false);
    EXPECT_FALSE(model.trackListViewOptions().visibleColumns.contains(C::artwork));
    EXPECT_EQ(model.trackListViewOptions().artworkMode, TrackListArtworkMode::off);
    // Title cannot be hidden. The request is dropped without an error.
    model.setTrackListColumn(C::title, false);
    EXPECT_TRUE(model.trackListViewOptions().visibleColumns.contains(C::title));

    model.setTrackListArtworkMode(TrackListArtworkMode::large);
    EXPECT_EQ(model.trackListViewOptions().visibleColumns.first(), C::artwork);

    // The last argument says on which side of the target the column lands: false is before it,
    // true is after it.
    model.moveTrackListColumn(C::duration, C::title, false);
    EXPECT_EQ(model.trackListViewOptions().visibleColumns.mid(0, 4), (QList<C>{C::artwork, C::trackNumber, C::duration, C::title}));
    model.moveTrackListColumn(C::artwork, C::plays, true);
    EXPECT_EQ(model.trackListViewOptions().visibleColumns.last(), C::artwork);
    model.moveTrackListColumn(C::genre, C::title, true); // not shown: ignored

    // Widths set through the model are clamped to the column's range, so 10 becomes 56 and 999
    // becomes 360 for the path. A fixed column such as rating gets no entry at all.
    model.setTrackListColumnWidth(C::genre, 10);
    model.setTrackListColumnWidth(C::path, 999);
    model.setTrackListColumnWidth(C::rating, 100);
    EXPECT_EQ(model.trackListViewOptions().width(C::genre), 56);
    EXPECT_EQ(model.trackListViewOptions().width(C::path), 360);
    EXPECT_FALSE(model.trackListViewOptions().columnWidths.contains(C::rating));

    // A column that cannot be sorted by leaves the sort as it was, direction included.
    model.setTrackListSort(C::genre, false); // not sortable
    EXPECT_EQ(model.trackListViewOptions().sortColumn, C::title);
    model.setTrackListSort(C::lastPlayed, false);
    // The profile and the songs browse list hold the sort separately, the second under its own
    // settings key and with its own name for the last played order. One call must change both.
    EXPECT_EQ(model.songsBrowse.sortKey(), SongsSortKey::recentlyPlayed);
    EXPECT_FALSE(model.songsBrowse.sortAscending());
    EXPECT_EQ(settings.stringValue(QStringLiteral("songsSortKey")), "recentlyPlayed");
    EXPECT_EQ(stored(), model.trackListViewOptions());

    // A new model loads what the last one saved.
    EXPECT_EQ(LibraryModel(scheduler).trackListViewOptions(), model.trackListViewOptions());

    model.resetTrackListViewOptionsToDefault();
    EXPECT_EQ(model.trackListViewOptions(), Profile::defaultProfile());
    EXPECT_EQ(stored(), Profile::defaultProfile());
    EXPECT_EQ(model.songsBrowse.sortKey(), SongsSortKey::title);
    EXPECT_TRUE(model.songsBrowse.sortAscending());
    // This mapping is wider than the sort menu: disc number has a key although the menu does not
    // offer it. Genre has none, which comes back as an empty result.
    EXPECT_EQ(LibraryModel::songsSortKey(C::discNumber), SongsSortKey::discNumber);
    EXPECT_FALSE(LibraryModel::songsSortKey(C::genre));
}

TEST_F(TrackListOptionsTest, MenuTitlesAndItems)
{
    LibraryModel model(scheduler);
    using Menu = TrackListViewOptionsMenu::LocalSort;
    EXPECT_EQ(TrackListViewOptionsMenu::sortMenuTitle(model), QStringLiteral("Sort: Title \u2191"));
    EXPECT_EQ(TrackListViewOptionsMenu::artworkMenuTitle(model), "Artwork: Off");
    model.setTrackListSort(C::title, false);
    model.setTrackListArtworkMode(TrackListArtworkMode::small);
    EXPECT_EQ(TrackListViewOptionsMenu::sortMenuTitle(model), QStringLiteral("Sort: Title \u2193"));
    EXPECT_EQ(TrackListViewOptionsMenu::artworkMenuTitle(model), "Artwork: Small");

    // The list is a snapshot: its titles and check marks stay as they are now, while its actions
    // still work on the live model. That is why later steps can reuse it, and why a title that has
    // changed since needs a newly built list.
    const QList<Item> items = TrackListViewOptionsMenu::items(model);
    QStringList titles;
    for (const Item& item : items)
        titles << (item.kind == Item::Kind::divider ? QStringLiteral("|") : item.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Artwork: Small"), QStringLiteral("Sort: Title \u2193"), QStringLiteral("Columns"),
                                   QStringLiteral("|"), QStringLiteral("Reset Defaults"), QStringLiteral("|"), QStringLiteral("View Options\u2026")}));
    const Item* sort = Item::find(items, {QStringLiteral("Sort: Title \u2193")});
    QStringList sortTitles;
    // Flattens the submenu for comparison, with "|" for a divider and "*" after a checked title.
    for (const Item& item : sort->children)
        sortTitles << (item.kind == Item::Kind::divider ? QStringLiteral("|") : item.title + (item.checked ? QStringLiteral("*") : QString()));
    EXPECT_EQ(sortTitles, (QStringList{"Title*", "Artist", "Album", "Year", "Duration", "Rating", "Plays", "Last Played", "|", "Ascending",
                                       "Descending*"}));
    EXPECT_TRUE(Item::find(items, {"Artwork: Small", "Small"})->checked);
    // Title is shown checked but disabled, which matches the model's refusal to hide it.
    const Item* titleColumn = Item::find(items, {"Columns", "General", "Title"});
    EXPECT_TRUE(titleColumn->checked);
    EXPECT_FALSE(titleColumn->enabled);
    EXPECT_EQ(Item::find(items, {"Columns", "Stats"})->children.first().title, "Analyzed BPM");
    EXPECT_EQ(Item::find(items, {"Columns"})->children.size(), 6);

    // A column keeps the descending direction; the direction items follow.
    choose(items, {"Sort: Title \u2193", "Year"});
    EXPECT_EQ(model.trackListViewOptions().sortColumn, C::year);
    EXPECT_FALSE(model.trackListViewOptions().sortAscending);
    // Built again because the parent item's title now names Year, and items are found by title.
    choose(TrackListViewOptionsMenu::items(model), {"Sort: Year \u2193", "Ascending"});
    EXPECT_TRUE(model.trackListViewOptions().sortAscending);
    choose(items, {"Columns", "File", "Path"});
    // Path was hidden until now, and a newly shown column goes to the end.
    EXPECT_EQ(model.trackListViewOptions().visibleColumns.last(), C::path);
    choose(items, {"View Options\u2026"});
    EXPECT_TRUE(model.trackListViewOptionsPresented());

    // A caller's own sort.
    Menu local;
    // With a local sort passed in, the sort items read and write that object in place of the
    // profile. It must outlive the items, whose actions write to it.
    const QList<Item> localItems = TrackListViewOptionsMenu::items(model, &local);
    const Item* localSort = Item::find(localItems, {"Sort: Recently favourited"});
    ASSERT_TRUE(localSort);
    EXPECT_EQ(localSort->children.at(0).title, "Recently favourited");
    EXPECT_TRUE(localSort->children.at(0).checked);
    EXPECT_EQ(localSort->children.at(1).kind, Item::Kind::divider);
    // No column is chosen yet, so a direction would have nothing to apply to: both direction items
    // are disabled and no column is checked.
    for (const Item& item : localSort->children)
        if (item.title == "Ascending" || item.title == "Descending")
            EXPECT_FALSE(item.enabled);
        else if (item.kind == Item::Kind::action && item.title != "Recently favourited")
            EXPECT_FALSE(item.checked) << item.title.toStdString();
    choose(localItems, {"Sort: Recently favourited", "Plays"}); // the profile's direction: ascending
    EXPECT_EQ(local.value, (TrackListColumnSort{C::plays, true}));
    choose(TrackListViewOptionsMenu::items(model, &local), {"Sort: Plays \u2191", "Descending"});
    EXPECT_EQ(local.value, (TrackListColumnSort{C::plays, false}));
    // Resetting restores the profile but leaves the caller's own sort alone.
    choose(TrackListViewOptionsMenu::items(model, &local), {"Reset Defaults"});
    EXPECT_EQ(local.value, (TrackListColumnSort{C::plays, false}));
    EXPECT_EQ(model.trackListViewOptions(), Profile::defaultProfile());

    // The QMenu mirrors the list.
    std::unique_ptr<QMenu> menu(buildTrackListMenu(items, nullptr));
    // One action for each item, dividers included, so positions agree in both. The assertion also
    // protects the indexed reads that follow.
    ASSERT_EQ(menu->actions().size(), items.size());
    // The menu is built from the snapshot, so it still says Small although the reset has since
    // turned artwork off.
    EXPECT_EQ(menu->actions().at(0)->menu()->title(), "Artwork: Small");
    EXPECT_TRUE(menu->actions().at(3)->isSeparator());

    // A title's own "&" shows as itself (a menu takes a lone one for a shortcut's mark): a screen
    // reader reads "Personal & Activity", as the menu draws it.
    const auto columns = std::find_if(menu->actions().cbegin(), menu->actions().cend(),
                                      [](QAction* a) { return a->menu() && a->menu()->title() == u"Columns"; });
    ASSERT_NE(columns, menu->actions().cend());
    QAccessibleInterface* groups = QAccessible::queryAccessibleInterface((*columns)->menu());
    ASSERT_NE(groups, nullptr);
    QStringList names;
    for (int i = 0; i < groups->childCount(); ++i)
        names.append(groups->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(names.contains(u"Personal & Activity")) << names.join(u", ").toStdString();
}

// Saved through the menu into an INI settings file, read back by Python's own parsers.
TEST(TrackListOptionsFile, SavedProfileReadsBackWithPython)
{
    // Uses its own file-backed store and not the fixture's in-memory one, since another process
    // has to read the result.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The inner scope closes the store before Python opens the file. The model is declared
        // after the store and so is destroyed first, and the standard pointer is cleared while the
        // store still exists.
        QSettingsStore store(ini);
        SettingsStore::setStandard(&store);
        ManualScheduler scheduler;
        LibraryModel model(scheduler);
        const auto items = TrackListViewOptionsMenu::items(model);
        Item::find(items, {"Artwork: Off", "Small"})->action();
        model.setTrackListColumnWidth(C::artist, 240);
        Item::find(TrackListViewOptionsMenu::items(model), {"Sort: Title \u2191", "Descending"})->action();
        // Added as 12 and then 3, out of numeric order, so the script can tell that the saved list
        // keeps the order of adding and is not sorted.
        model.setFavourite(12, true);
        model.setFavourite(3, true);
        // Pending work on the manual scheduler runs only when asked to, so it is run before sync()
        // writes the settings to disk.
        scheduler.runDue();
        store.sync();
        SettingsStore::setStandard(nullptr);
    }
    // Python's parser lower-cases option names unless optionxform is replaced, and the raw variant
    // leaves percent signs alone. The script strips the wrapper that QSettings puts around byte
    // arrays and undoes the escaped quotes before parsing the JSON. The key check compares lists,
    // so the order in which the keys were written counts too.
    const char* script = R"PY(
import configparser, json, sys
parser = configparser.RawConfigParser()
parser.optionxform = str
parser.read(sys.argv[1])
raw = parser['General']['trackListViewOptionsProfile']
assert raw.startswith('"@ByteArray(') and raw.endswith(')"'), raw
text = raw[len('"@ByteArray('):-2].replace('\\"', '"')
profile = json.loads(text)
assert list(profile) == ['visibleColumns', 'columnWidths', 'sortColumn', 'sortAscending', 'artworkMode'], list(profile)
assert profile['columnWidths'] == ['artist', 240], profile['columnWidths']
assert profile['visibleColumns'][0] == 'artwork' and profile['artworkMode'] == 'small', profile
assert profile['sortColumn'] == 'title' and profile['sortAscending'] is False, profile
favourites = [int(x) for x in parser['General']['favouriteTrackIds'].split(',')]
assert favourites == [12, 3], favourites
assert parser['KavroValueTypes']['favouriteTrackIds'] == 'intList'
print('ok')
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), ini});
    // False if the interpreter did not start or ran past 20 seconds, in which case there would be
    // no exit code worth reading.
    ASSERT_TRUE(python.waitForFinished(20000));
    // A failed assert in the script ends Python with a non-zero code, and its traceback on
    // standard error becomes the failure message.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

} // namespace
