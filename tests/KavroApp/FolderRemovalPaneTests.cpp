// A library folder removed from the Library settings: the line that counts the songs while it
// runs, the folder gone from the list from the start, Remove unavailable meanwhile, and the rows
// gone to sqlite3 at the end.
#include "KavroApp/Browse/LibraryFolderContextMenu.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace kavro {
namespace {

class FolderRemovalPane : public test::LibraryWindowTest {};

TEST_F(FolderRemovalPane, TheLineCountsTheSongsAndTheFolderLeavesTheListAtOnce)
{
    sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('/r', x'00', 'Records', 6, 1);"
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2499)"
           " INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
           " SELECT '/r/' || i || '.flac', 'Song ' || i, 'Artist ' || (i / 12), 'Album ' || (i / 12), 60,"
           " (SELECT id FROM library_folders WHERE path_prefix = '/r') FROM n;"_qs);
    seedTrack(u"kept"_qs, u"Kept"_qs);
    const qint64 records = sqlite(u"SELECT id FROM library_folders WHERE path_prefix = '/r';"_qs).toLongLong();
    model->setLibraryFolders(model->repository()->allLibraryFolders());
    LibraryFolderSettingsPane pane(*model, settings);
    pane.confirm = [](const QString&, const QString&, const QString&) { return true; };
    pane.resize(900, 700);
    pane.show();
    ASSERT_TRUE(settle([&] { return pane.folderRow(records) != nullptr; }));

    // Each line as the model gives it, with what the pane and the list show then.
    struct Seen {
        QString line;
        QString shown;
        bool listed = false;
        bool removable = false;
    };
    QList<Seen> seen;
    QObject watch;
    QObject::connect(model.get(), &LibraryModel::libraryFolderRemovalStatusChanged, &watch, [&] {
        const std::optional<QString>& status = model->libraryFolderRemovalStatus();
        if (!status)
            return;
        Seen now{*status};
        // The newest: a rebuild's old rows wait for their deletion.
        if (const QList<QLabel*> shown = pane.findChildren<QLabel*>(u"FolderRemovalStatus"_qs); !shown.isEmpty())
            now.shown = shown.last()->text();
        for (const LibraryFolderRoot& folder : model->libraryFolders())
            now.listed = now.listed || folder.id == records;
        LibraryFolderContextMenu::Inputs inputs;
        inputs.folder = model->libraryFolders().value(0);
        inputs.onRemove = [] {};
        for (const TrackListMenuItem& item : LibraryFolderContextMenu::items(*model, inputs, settings))
            if (item.title == u"Remove"_qs)
                now.removable = item.enabled;
        seen.append(now);
    });
    pane.requestFolderRemoval(records);
    ASSERT_TRUE(settle([&] { return !model->libraryFolderRemovalStatus() && !pane.findChild<QLabel*>(u"FolderRemovalStatus"_qs); }));
    QStringList lines;
    for (const Seen& s : seen)
        lines.append(s.line);
    EXPECT_EQ(lines, (QStringList{u"Removing \u201CRecords\u201D from the library\u2026"_qs,
                                  u"Removing \u201CRecords\u201D from the library: 0 of 2,500 songs\u2026"_qs,
                                  u"Removing \u201CRecords\u201D from the library: 1,000 of 2,500 songs\u2026"_qs,
                                  u"Removing \u201CRecords\u201D from the library: 2,000 of 2,500 songs\u2026"_qs,
                                  u"Removing \u201CRecords\u201D from the library: 2,500 of 2,500 songs\u2026"_qs}));
    for (qsizetype i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].line.toStdString());
        EXPECT_EQ(seen[i].shown, seen[i].line); // the pane's line follows in place
        EXPECT_FALSE(seen[i].listed);
        EXPECT_FALSE(seen[i].removable) << "Remove was offered while a removal ran";
    }
    EXPECT_EQ(pane.folderRow(records), nullptr);
    EXPECT_FALSE(model->lastError().has_value()) << model->lastError()->toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks; SELECT count(*) FROM library_folders WHERE path_prefix = '/r';"
                     " SELECT count(*) FROM library_folder_removals;"_qs),
              u"1\n0\n0"_qs);
}

// The folder added again while its removal runs: the add is refused with a sentence, where it took
// the folder being removed, scanned into it and left it unlisted, its songs then deleted with it.
// Added once the removal is done, it is a folder of the library again.
TEST_F(FolderRemovalPane, AFolderAddedAgainWhileItIsRemovedIsRefusedAndThenAddedAfterward)
{
    QTemporaryDir music;
    ASSERT_TRUE(music.isValid());
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefixString(music.path());
    sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('%1', x'00', 'Again', 6, 1);"
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)"
           " INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
           " SELECT '%1' || i || '.flac', 'Song ' || i, 'Artist ' || (i / 12), 'Album ' || (i / 12), 60,"
           " (SELECT id FROM library_folders WHERE path_prefix = '%1') FROM n;"_qs.arg(prefix));
    const qint64 again = sqlite(u"SELECT id FROM library_folders WHERE path_prefix = '%1';"_qs.arg(prefix)).toLongLong();
    model->setLibraryFolders(model->repository()->allLibraryFolders());
    settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true); // the first folder's question answered long ago
    LibraryFolderSettingsPane pane(*model, settings);
    pane.confirm = [](const QString&, const QString&, const QString&) { return true; };
    pane.show();
    ASSERT_TRUE(settle([&] { return pane.folderRow(again) != nullptr; }));

    // Added at the removal's first count, through the model's own add, as the pane's button does.
    bool asked = false, added = false;
    QObject watch;
    QObject::connect(model.get(), &LibraryModel::libraryFolderRemovalStatusChanged, &watch, [&] {
        const std::optional<QString>& status = model->libraryFolderRemovalStatus();
        if (asked || !status || !status->contains(u" of "_qs))
            return;
        asked = true;
        ASSERT_TRUE(model->repository()->isLibraryFolderBeingRemoved(again));
        model->addLibraryFolder(music.path(), [&] { added = true; });
    });
    pane.requestFolderRemoval(again);
    ASSERT_TRUE(settle([&] { return added && !model->libraryFolderRemovalStatus(); }));
    ASSERT_TRUE(asked);
    const QString listed = u"SELECT count(*) FROM library_folders WHERE path_prefix = '%1' AND id NOT IN"
                           " (SELECT library_folder_id FROM library_folder_removals);"_qs.arg(prefix);
    if (model->lastError()) {
        // Refused while the folder was going: named, and nothing of it is left half-added.
        EXPECT_EQ(*model->lastError(), u"\u201C%1\u201D is still being removed from the library. Add it again once its removal is done."_qs.arg(
                                           QFileInfo(music.path()).fileName()));
        EXPECT_EQ(sqlite(u"SELECT count(*) FROM library_folders WHERE path_prefix = '%1';"_qs.arg(prefix)), u"0"_qs);
        model->setLastError(std::nullopt);
        added = false;
        model->addLibraryFolder(music.path(), [&] { added = true; });
        ASSERT_TRUE(settle([&] { return added; }));
    }
    // Whichever came first, the folder the user added last is a listed folder of the library.
    EXPECT_FALSE(model->lastError().has_value()) << model->lastError()->toStdString();
    EXPECT_EQ(sqlite(listed), u"1"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM library_folder_removals;"_qs), u"0"_qs);
}

} // namespace
} // namespace kavro
