// INTERIM stand-in bodies: register a folder and index it, just enough for the folder views.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QFileInfo>
#include <QUrl>

namespace kavro {

// Yields true at once when the choice is already on record; otherwise the future stays open until
// the complete or cancel method below answers the gate.
QFuture<bool> LibraryModel::resolveFirstLibraryFolderImportIfNeeded()
{
    if (m_settings.boolValue(QStringLiteral("firstLibraryFolderImportChoiceRecorded")).value_or(false))
        return QtFuture::makeReadyFuture(true);
    // Asked before the prompt is set, so an answer prompted by that change already has a waiting
    // question.
    QFuture<bool> answer = firstLibraryFolderImportGate.ask();
    setFirstLibraryFolderImportPrompt(FirstLibraryFolderImportPrompt{});
    return answer;
}

// The settings are stored before the gate answers, because the waiting continuation may read them,
// and the recorded flag, straight away.
void LibraryModel::completeFirstLibraryFolderImportChoice(const LibraryImportSettings& settings)
{
    m_settings.setBool(QStringLiteral("libraryImportCopyToMediaFolder"), settings.copyToKavroLibrary);
    m_settings.setBool(QStringLiteral("libraryImportOrganizeFiles"), settings.organizeFiles);
    m_settings.setBool(QStringLiteral("libraryImportUseEncoder"), settings.reencode);
    m_settings.setBool(QStringLiteral("firstLibraryFolderImportChoiceRecorded"), true);
    setFirstLibraryFolderImportPrompt(std::nullopt);
    firstLibraryFolderImportGate.answer(true);
}

// Stores nothing, so the next folder added brings the prompt up again.
void LibraryModel::cancelFirstLibraryFolderImportChoice()
{
    setFirstLibraryFolderImportPrompt(std::nullopt);
    firstLibraryFolderImportGate.answer(false);
}

QFuture<void> LibraryModel::addLibraryFolder()
{
    if (!repository() || !indexer())
        return QtFuture::makeReadyFuture();
    // The continuation is tied to this model's thread and lifetime; unwrap makes the caller's
    // future last until the inner one ends.
    return resolveFirstLibraryFolderImportIfNeeded().then(this, [this](bool proceed) {
        if (!proceed || !chooseLibraryFolderAction)
            return QtFuture::makeReadyFuture();
        const std::optional<QUrl> chosen = chooseLibraryFolderAction();
        // The overload checks the import choice again, but by now it is recorded and passes
        // without a second prompt.
        return chosen ? addLibraryFolder(*chosen) : QtFuture::makeReadyFuture();
    }).unwrap();
}

QFuture<void> LibraryModel::addLibraryFolder(const QUrl& folderURL)
{
    if (!repository() || !indexer())
        return QtFuture::makeReadyFuture();
    return resolveFirstLibraryFolderImportIfNeeded().then(this, [this, folderURL](bool proceed) {
        if (!proceed)
            return QtFuture::makeReadyFuture();
        const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(folderURL.toLocalFile());
        // A prefix already registered keeps its id and is only indexed again. A new one is named
        // after its last path part: /music/Jazz gives Jazz.
        std::optional<qint64> id = repository()->libraryFolderId(prefix);
        if (!id)
            id = repository()->insertLibraryFolder(prefix, FolderAccessToken::create(prefix).encoded(),
                                                   QFileInfo(prefix).fileName());
        setLibraryFolders(repository()->allLibraryFolders());
        indexing.setIsIndexing(true);
        const quint64 generation = indexing.sessionGeneration();
        return indexer()->indexFolder(prefix, id).then(this, [this, generation](const IndexingResult&) {
            // A run that ends after a newer session began must not clear that session's flag; the
            // browse reload happens either way.
            if (generation == indexing.sessionGeneration())
                indexing.setIsIndexing(false);
            reloadBrowseMetadata(false);
        }).onFailed(this, [this] { indexing.resetAfterCancellation(indexing.sessionGeneration()); });
    }).unwrap();
}

void LibraryModel::cancelLibraryIndexing()
{
    // Artwork warming can outlast the indexing itself, so either one counts as work to cancel.
    if (!indexing.isIndexing() && !indexing.isWarmingArtwork())
        return;
    if (indexer())
        indexer()->cancel();
    indexing.resetAfterCancellation(libraryWorkGeneration);
}

void LibraryModel::beginCancellableLibraryWork(const std::function<QFuture<void>()>& operation)
{
    indexing.prepareForNewLibraryWork();
    // Taken after the preparation and before the operation starts, since cancelLibraryIndexing
    // passes this value to the reset. The operation's future is dropped, so callers learn nothing
    // of its end here.
    libraryWorkGeneration = indexing.sessionGeneration();
    operation();
}

} // namespace kavro
