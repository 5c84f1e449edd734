// A library folder removed from the Library settings: the line that counts the songs while it
// runs, the folder gone from the list from the start, Remove unavailable meanwhile, and the rows
// gone to sqlite3 at the end.
#include "KavroApp/Browse/LibraryFolderContextMenu.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <gtest/gtest.h>
#include <QLabel>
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

} // namespace
} // namespace kavro
