// Reaching registered folders through their saved access tokens: resolving and renewing a token,
// asking the user to pick a folder again (a folder picked elsewhere is taken as moved), and the
// access issues shown for folders that could not be reached.
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryFolderWork.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/EarlierFolderReadings.h"
#include "LibraryCore/Indexing/LibraryFolderAccessError.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LandOnMain.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {
using LibraryErrorDescription::userMessage;
using LibraryFolderWork::accessFailureReason;
using LibraryFolderWork::allFoldersOrReport;
using LibraryFolderWork::folderLabel;
using LibraryFolderWork::isUserCancellation;
using LibraryFolderWork::runInTurn;

// How many of a folder's songs, spread over it, a pick of its new place is tried with.
constexpr int kSongsLookedFor = 400;
// Of them, how many a folder near the pick is first looked into with.
constexpr int kSongsFirstLookedFor = 20;
// Folders inside the pick, and beside it, looked into for the songs.
constexpr int kFoldersLookedInto = 256;

// A name stored in one Unicode form may come back in the other (a copy from a Mac disk, some shares):
// it is the same song.
bool isSongFile(const QString& path)
{
    if (QFileInfo(path).isFile())
        return true;
    for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C})
        if (const QString other = path.normalized(form); other != path && QFileInfo(other).isFile())
            return true;
    return false;
}

qsizetype songsAt(const QString& place, const QStringList& songs)
{
    const QString below = place.endsWith(u'/') ? place : place + u'/';
    return std::count_if(songs.cbegin(), songs.cend(), [&](const QString& song) { return isSongFile(below + song); });
}

// A place picked for a folder that moved must hold its songs, more than half of them (some may have
// gone meanwhile): given the folder's new parent, a folder inside it or one holding a few of its
// songs, the scan would leave the rest on rows that name no file, or list every song twice. Throws
// a sentence naming the folder near the pick (inside it, above it or beside it) that holds the
// most of them, if any; a folder that lists no song may go anywhere.
void requireSongsAt(const QString& pick, const LibraryFolderRoot& folder, const LibraryRepository::FolderSongSample& sample)
{
    const QStringList& songs = sample.paths;
    const qsizetype here = songsAt(pick, songs);
    if (songs.isEmpty() || here * 2 > songs.size())
        return;
    const QString& label = folder.label;
    const QString name = QFileInfo(folder.pathPrefix).fileName();
    QStringList near;
    const auto addFoldersIn = [&](const QDir& dir) {
        QStringList found;
        for (const QString& child : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).mid(0, kFoldersLookedInto))
            if (const QString path = dir.filePath(child); path != pick && !near.contains(path))
                found.append(path);
        // One named as the folder was is the likeliest.
        std::stable_partition(found.begin(), found.end(), [&](const QString& path) { return QFileInfo(path).fileName() == name; });
        near += found;
    };
    addFoldersIn(QDir(pick));
    // A pick inside the folder: its parent, or the one above; a pick beside it: its parent's folders.
    QDir up(pick);
    for (int level = 0; level < 2 && up.cdUp(); ++level)
        if (!up.isRoot())
            near.append(up.absolutePath());
    if (QDir parent(pick); parent.cdUp() && !parent.isRoot())
        addFoldersIn(parent);
    const QStringList first = songs.mid(0, kSongsFirstLookedFor);
    QString best;
    qsizetype bestCount = here;
    for (const QString& place : std::as_const(near)) {
        if (songsAt(place, first) == 0)
            continue;
        if (const qsizetype count = songsAt(place, songs); count > bestCount) {
            best = place;
            bestCount = count;
        }
    }
    // What a sample found, told as a share of the whole folder.
    const bool whole = songs.size() >= sample.total;
    const qint64 heldCount = whole ? here : std::max<qint64>(1, (here * sample.total + songs.size() / 2) / songs.size());
    const QString held = here == 0 ? QStringLiteral("\u201C%1\u201D doesn\u2019t hold the songs of \u201C%2\u201D").arg(pick, label)
                                   : QStringLiteral("\u201C%1\u201D holds only %2%3 of the %4 songs of \u201C%5\u201D")
                                         .arg(pick, whole ? QString() : QStringLiteral("about "), QString::number(heldCount),
                                              QString::number(whole ? qint64(songs.size()) : sample.total), label);
    if (!best.isEmpty())
        throw Error(held + QStringLiteral(": they are in \u201C%1\u201D. Choose that folder with Locate Folder\u2026.").arg(best));
    if (here == 0)
        throw Error(QStringLiteral("None of the songs of \u201C%1\u201D is in \u201C%2\u201D. Choose the folder \u201C%1\u201D was "
                                   "moved to.").arg(label, pick));
    throw Error(held + QStringLiteral(". Choose the folder \u201C%1\u201D was moved to.").arg(label));
}
} // namespace

QString LibraryModel::securityScopedURLForLibraryFolder(qint64 id, bool promptIfNeeded)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (!repo || row == folders.cend())
        throw LibraryFolderAccessError::bookmarkMissing();
    const LibraryFolderRoot folder = *row;
    const std::optional<QByteArray> token = repo->bookmarkData(id);
    if (!token || token->isEmpty()) {
        if (!promptIfNeeded)
            throw LibraryFolderAccessError::bookmarkMissing();
        return promptToRefreshLibraryFolderAccess(folder);
    }
    try {
        const FolderAccessToken::Resolved resolved = FolderAccessToken::resolve(*token);
        // A token made for another folder, or for one that has since been replaced, is renewed only
        // when the user picks the folder (Locate Folder…): renewing it here would make whatever a
        // copied or edited library file names a folder of the user's.
        probeLibraryFolderReadable(resolved.path);
        if (resolved.isStale || !FolderAccessToken::isFreshFor(*token, folder.pathPrefix))
            throw FolderAccessTokenError(FolderAccessTokenError::Kind::malformed,
                                         QStringLiteral("The folder “%1” isn’t the one that was added to the library. Choose it again "
                                                        "with Locate Folder….").arg(folder.pathPrefix));
        return resolved.path;
    } catch (const FolderAccessTokenError&) {
        if (!promptIfNeeded)
            throw LibraryFolderAccessError::bookmarkInvalid(std::current_exception());
    }
    return promptToRefreshLibraryFolderAccess(folder);
}

void LibraryModel::setLibraryFolderAccessPicker(FolderAccessPicker picker)
{
    m_libraryFolderAccessPicker = std::move(picker);
}

// The user picks the folder again. Folders have no token that follows a move here, so a folder
// picked at another place is taken as the same folder moved: its row and its tracks' paths move
// there, and the tracks keep their ids, plays and ratings.
QString LibraryModel::promptToRefreshLibraryFolderAccess(const LibraryFolderRoot& folder)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!m_libraryFolderAccessPicker || !repo)
        throw LibraryFolderAccessError::userCancelled();
    const std::optional<QString> chosen = m_libraryFolderAccessPicker(folder.pathPrefix, folder.label);
    if (!chosen)
        throw LibraryFolderAccessError::userCancelled();
    try {
        probeLibraryFolderReadable(*chosen);
    } catch (const FolderAccessTokenError&) {
        throw LibraryFolderAccessError::bookmarkInvalid(std::current_exception());
    }
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(*chosen);
    if (const std::optional<qint64> other = repo->libraryFolderId(prefix); other && *other != folder.id)
        throw Error(QStringLiteral("\u201C%1\u201D is already in the library as another folder. Choose the folder "
                                   "\u201C%2\u201D was moved to.").arg(prefix, folder.label));
    if (prefix != folder.pathPrefix)
        requireSongsAt(prefix, folder, repo->trackPathsSpreadOverLibraryFolder(folder.id, kSongsLookedFor));
    repo->relocateLibraryFolder(folder.id, prefix, LibraryRepository::freshSecurityScopedBookmarkData(*chosen),
                                folderLabel(prefix));
    setLibraryFolders(repo->allLibraryFolders());
    if (prefix != folder.pathPrefix)
        (void)reloadBrowseMetadataInBackground(); // every track of the folder has a new path
    return *chosen;
}

void LibraryModel::locateRecreatedLibraryFolder(qint64 id)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (!repo || row == folders.cend() || !m_libraryFolderAccessPicker)
        return;
    const LibraryFolderRoot folder = *row;
    const std::optional<QString> chosen = m_libraryFolderAccessPicker(folder.pathPrefix, folder.label);
    if (!chosen)
        return;
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(*chosen);
    const QString below = folder.pathPrefix.endsWith(u'/') ? folder.pathPrefix : folder.pathPrefix + u'/';
    const QString above = prefix.endsWith(u'/') ? prefix : prefix + u'/';
    try {
        probeLibraryFolderReadable(*chosen);
        if (prefix != folder.pathPrefix && below.startsWith(above)) {
            repo->widenLibraryFolder(id, prefix, LibraryRepository::freshSecurityScopedBookmarkData(*chosen), folderLabel(prefix));
            setLibraryFolders(repo->allLibraryFolders());
        } else if (prefix != folder.pathPrefix) {
            // Not above it: the folder moved there, as Locate Folder… takes any other pick.
            if (const std::optional<qint64> other = repo->libraryFolderId(prefix); other && *other != id)
                throw Error(QStringLiteral("\u201C%1\u201D is already in the library as another folder.").arg(prefix));
            requireSongsAt(prefix, folder, repo->trackPathsSpreadOverLibraryFolder(id, kSongsLookedFor));
            repo->relocateLibraryFolder(id, prefix, LibraryRepository::freshSecurityScopedBookmarkData(*chosen), folderLabel(prefix));
            setLibraryFolders(repo->allLibraryFolders());
        }
    } catch (const std::exception& error) {
        setLastError(accessFailureReason(error));
        return;
    }
    (void)reloadBrowseMetadataInBackground();
    // The folder's other songs, beside those its tracks named, are found by its scan.
    refreshLibraryFolderSecurityAccess(id, true);
}

bool LibraryModel::isLibraryFolderMissing(const LibraryFolderRoot& folder)
{
    try {
        probeLibraryFolderReadable(folder.pathPrefix);
        return false;
    } catch (const FolderAccessTokenError&) {
        return true;
    }
}

bool LibraryModel::isLibraryFolderToChooseAgain(const LibraryFolderRoot& folder)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || folder.isKavroLibraryManaged(m_settings) || isLibraryFolderMissing(folder))
        return false;
    try {
        const std::optional<QByteArray> token = repo->bookmarkData(folder.id);
        return !token || !FolderAccessToken::isFreshFor(*token, folder.pathPrefix);
    } catch (const std::exception&) {
        return false; // an unreadable row is named by the reads that fail on it
    }
}

QString LibraryModel::chooseAgainSentence(const LibraryFolderRoot& folder)
{
    return QStringLiteral("Kavro can\u2019t confirm that \u201C%1\u201D (%2) is the folder that was added to the library, so it "
                          "isn\u2019t scanned. Choose it again with Locate Folder\u2026: its songs keep their plays and ratings.")
        .arg(folder.label, folder.pathPrefix);
}

void LibraryModel::nameLibraryFoldersToChooseAgain()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    QList<LibraryFolderRoot> folders;
    try {
        folders = repo->allLibraryFolders();
    } catch (const std::exception&) {
        return;
    }
    // The visible ones: a hidden folder has no page with Locate Folder… on it.
    for (const LibraryFolderRoot& folder : std::as_const(folders))
        if (folder.isVisible && isLibraryFolderToChooseAgain(folder) && !libraryFolderAccessIssues().contains(chooseAgainSentence(folder)))
            appendLibraryFolderAccessIssue(chooseAgainSentence(folder));
}

void LibraryModel::refreshLibraryFolderSecurityAccess(qint64 id, bool rescanAfter, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("library.refreshFolderAccess"),
        {{QStringLiteral("folderId"), QString::number(id)},
         {QStringLiteral("rescanAfter"), rescanAfter ? QStringLiteral("true") : QStringLiteral("false")}});
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (row == folders.cend())
        return finish();
    const LibraryFolderRoot folder = *row;
    clearLibraryFolderAccessIssues(folder.pathPrefix, QStringLiteral("\u201C%1\u201D").arg(folder.label));
    QString path;
    try {
        path = securityScopedURLForLibraryFolder(id, true);
    } catch (const std::exception& error) {
        if (isUserCancellation(error))
            return finish();
        const QString reason = accessFailureReason(error);
        appendLibraryFolderAccessIssue(QStringLiteral("Couldn\u2019t refresh access for \u201C%1\u201D (%2). %3")
                                           .arg(folder.label, folder.pathPrefix, reason));
        setLastError(reason);
        return finish();
    }
    if (const std::shared_ptr<LibraryRepository> repo = repository()) {
        try {
            setLibraryFolders(repo->allLibraryFolders());
        } catch (const std::exception& error) {
            setLastError(userMessage(error));
        }
    }
    if (!rescanAfter) {
        readOwedSongsOnceFolderIsConfirmed();
        return finish();
    }
    beginCancellableLibraryWork([this, path, id, done](const CancelToken& task) { runIndexing(path, id, task, done); });
}

namespace {

int readOwedSongsWithinReach(LibraryDatabase& database, const std::shared_ptr<std::atomic<bool>>& quitting)
{
    try {
        if (!database.dbWriter->read([](Connection& db) { return EarlierFolderReadings::anyOwed(db); }))
            return 0;
        return database.dbWriter->write([&quitting](Connection& db) {
            return EarlierFolderReadings::readAgainWhereOwed(db, [&quitting] { return quitting->load(); });
        });
    } catch (const std::exception&) {
        return 0; // they stay owed (a quit rolls the reading back): the next open or scan reads them
    }
}

} // namespace

void LibraryModel::readOwedSongsOnceFolderIsConfirmed(std::function<void(int)> then)
{
    // Songs an earlier build read under a folder it took for Various Artists wait for their folder:
    // within reach again, their old reading would go on deciding what the Various Artists album's
    // removal deletes.
    const std::shared_ptr<LibraryDatabase> database = db();
    if (!database) {
        if (then)
            then(0);
        return;
    }
    runOnPoolThenLand(
        m_databaseRecoveryPool, this, [database, quitting = m_quitting] { return readOwedSongsWithinReach(*database, quitting); },
        [this, then = std::move(then)](int read) {
            if (read > 0)
                (void)reloadBrowseMetadataInBackground();
            if (then)
                then(read);
        });
}

bool LibraryModel::anySongOwedAReading() const
{
    const std::shared_ptr<LibraryDatabase> database = db();
    try {
        return database && database->dbWriter->read([](Connection& db) { return EarlierFolderReadings::anyOwed(db); });
    } catch (const std::exception&) {
        return false;
    }
}

void LibraryModel::refreshAllLibraryFolderSecurityAccess(bool rescanAfter, std::function<void()> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        if (done)
            done();
        return;
    }
    const std::optional<QList<LibraryFolderRoot>> folders = allFoldersOrReport(*this, *repo);
    if (!folders) {
        if (done)
            done();
        return;
    }
    QList<qint64> ids;
    for (const LibraryFolderRoot& folder : *folders)
        ids.append(folder.id);
    // One folder after another, each awaited (its pick and its indexing) before the next.
    QPointer<LibraryModel> self(this);
    runInTurn(
        ids.size(),
        [self, ids, rescanAfter](qsizetype index, std::function<void()> next) {
            if (!self)
                return next();
            self->refreshLibraryFolderSecurityAccess(ids.at(index), rescanAfter, next);
        },
        done);
}

void LibraryModel::probeLibraryFolderReadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::folderMissing,
                                     QStringLiteral("the folder \u201C%1\u201D no longer exists").arg(path));
    if (!info.isDir())
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                     QStringLiteral("\u201C%1\u201D is not a folder").arg(path));
    QDir dir(path);
    if (!info.isReadable() || !info.isExecutable() || !dir.isReadable())
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                     QStringLiteral("the folder \u201C%1\u201D can\u2019t be listed").arg(path));
}

void LibraryModel::appendLibraryFolderAccessIssue(const QString& message)
{
    QStringList issues = libraryFolderAccessIssues();
    issues.append(message);
    setLibraryFolderAccessIssues(issues);
}

void LibraryModel::clearLibraryFolderAccessIssues(const QString& pathPrefix, const QString& labelQuoted)
{
    QStringList kept;
    for (const QString& message : libraryFolderAccessIssues())
        if (!message.contains(pathPrefix) && !message.contains(labelQuoted))
            kept.append(message);
    setLibraryFolderAccessIssues(kept);
}

} // namespace kavro
