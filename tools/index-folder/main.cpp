// kavro-index-folder: indexes a music folder into a library file with the library's own indexer, as
// a first scan (the folder is registered then) or, run again, as a rescan, so checks can compare
// what two builds store for the same folder.
// With --located-from OLD_DIR the folder registered at OLD_DIR is first moved to MUSIC_DIR, as
// Locate Folder… takes a folder renamed on disk. With --read-owed only the songs owed a reading whose
// folder is within reach are read, as the app does when it learns a folder is back.
// Usage: kavro-index-folder [--located-from OLD_DIR] LIBRARY_FILE MUSIC_DIR
//        kavro-index-folder --read-owed LIBRARY_FILE
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/EarlierFolderReadings.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

int main(int argc, char* argv[])
{
    using namespace kavro;
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == u"--read-owed") {
        try {
            const auto database = LibraryDatabase::open(args[1]);
            const int read = database->dbWriter->write([](Connection& db) { return EarlierFolderReadings::readAgainWhereOwed(db); });
            std::printf("read %d owed songs\n", read);
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "reading failed: %s\n", error.what());
            return 1;
        }
    }
    QString locatedFrom;
    if (args.size() == 4 && args[0] == u"--located-from") {
        locatedFrom = LibraryRepository::normalizeLibraryPathPrefix(args[1]);
        args = args.mid(2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kavro-index-folder [--located-from OLD_DIR] LIBRARY_FILE MUSIC_DIR\n"
                             "       kavro-index-folder --read-owed LIBRARY_FILE\n");
        return 2;
    }
    const QString folder = QFileInfo(args[1]).canonicalFilePath();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "no such folder: %s\n", qPrintable(args[1]));
        return 1;
    }
    try {
        const auto database = LibraryDatabase::open(args[0]);
        if (database->setAsideWal)
            std::fprintf(stderr, "%s\n", qPrintable(LibraryDatabase::setAsideWalSentence(*database->setAsideWal, database->setAsideWalWhy)));
        const auto repository = std::make_shared<LibraryRepository>(database);
        std::optional<qint64> folderId;
        for (const LibraryFolderRoot& root : repository->allLibraryFolders()) {
            if (!locatedFrom.isEmpty() && root.pathPrefix == locatedFrom)
                repository->relocateLibraryFolder(root.id, folder, LibraryRepository::freshSecurityScopedBookmarkData(folder),
                                                  QFileInfo(folder).fileName());
            if (root.pathPrefix == LibraryRepository::normalizeLibraryPathPrefix(folder) || root.pathPrefix == locatedFrom)
                folderId = root.id;
        }
        if (!locatedFrom.isEmpty() && !folderId) {
            std::fprintf(stderr, "no folder registered at %s\n", qPrintable(locatedFrom));
            return 1;
        }
        if (!folderId)
            folderId = repository->insertLibraryFolder(folder, FolderAccessToken::create(folder).encoded(), QFileInfo(folder).fileName());
        LibraryIndexer indexer(repository);
        const IndexingResult result = indexer.indexFolder(folder, folderId).result();
        std::printf("indexed %d of %d files, %d failures\n", result.indexedCount, result.discoveredCount, result.failedCount());
        // The pass the window runs once it shows the library: until it has run, the close leaves no
        // clean-close mark, and the next launch would have none to go by.
        if (const auto cleared = database->clearLateValues())
            std::fprintf(stderr, "cleared %d %s of the wrong kind; the file as it was is kept as %s\n", cleared->clearedValues,
                         cleared->clearedValues == 1 ? "value" : "values", qPrintable(cleared->backupPath));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "indexing failed: %s\n", error.what());
        return 1;
    }
}
