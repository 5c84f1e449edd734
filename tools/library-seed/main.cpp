// kavro-library-seed: indexes a music folder into the library of an app flavour, where that app
// opens it at its next launch (under XDG_DATA_HOME), so end-to-end checks start the real app on a
// known library without going through the folder picker. With --after-indexing-fixes it also takes
// the road the app takes after indexing with "Automatically fix low-risk metadata after indexing"
// on: the folder spelling alignment inside the run (and deferred past it for a large folder), then
// the low-risk fixes of the whole library; what they change is audited as in the app.
// Usage: kavro-library-seed [--support] [--after-indexing-fixes] MUSIC_DIR
#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <cstdio>
#include <exception>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

int main(int argc, char* argv[])
{
    using namespace kavro;
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool support = args.removeAll(QStringLiteral("--support")) > 0;
    const bool fixes = args.removeAll(QStringLiteral("--after-indexing-fixes")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kavro-library-seed [--support] [--after-indexing-fixes] MUSIC_DIR\n");
        return 2;
    }
    const QString folder = QFileInfo(args.first()).canonicalFilePath();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "no such folder: %s\n", qPrintable(args.first()));
        return 1;
    }
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(support ? KavroAppStorage::supportBundleIdentifier
                                                                         : KavroAppStorage::regularBundleIdentifier));
    try {
        const auto session = LibrarySession::openApplicationSupportDefaults();
        // Registered first, as the app does, so the tracks belong to a visible library folder.
        const qint64 folderId = session->repository->insertLibraryFolder(
            folder, FolderAccessToken::create(folder).encoded(), QFileInfo(folder).fileName());
        session->indexer->setAlignsFolderSpellings(fixes);
        const IndexingResult result = session->indexer->indexFolder(folder, folderId).result();
        std::printf("indexed %d of %d files into %s\n", result.indexedCount, result.discoveredCount,
                    qPrintable(session->roots.databaseURL));
        if (fixes) {
            int aligned = 0;
            if (result.deferredConsensusPathPrefix)
                aligned = session->repository->reconcileAlbumFolderMetadataConsensus(folderId);
            const int fixed = session->repository->applyLowRiskAutoFixes(session->repository->allTracksForMetadataAudit());
            std::printf("after indexing: %d deferred spelling alignment(s), %d low-risk fix(es)\n", aligned, fixed);
        }
        return result.indexedCount > 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seeding failed: %s\n", error.what());
        return 1;
    }
}
