// The jobs a killed run left behind, met at the next launch: a permanent removal's journal (the
// rows of the files it deleted go, the rest is said), a folder's removal (finished) and the journals of imports into the Kavro
// Library (one that made every copy is indexed and tied; one cut short is named, with Resume and
// Remove the copies). Main thread; the journals are read and acted on on the library work pool.
#include "KavroApp/Model/LibraryModel.h"

#include <algorithm>
#include <utility>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/StorageError.h"

namespace kavro {

QString LibraryModel::removalJournalPath()
{
    try {
        return KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/removal-journal.json");
    } catch (const std::exception&) {
        return {};
    }
}

void LibraryModel::writeRemovalJournal(const QString& path, const QHash<QString, qint64>& idByPath, const QStringList& paths)
{
    QJsonArray tracks;
    for (const QString& file : paths)
        if (const auto id = idByPath.find(file); id != idByPath.end())
            tracks.append(QJsonObject{{QStringLiteral("id"), QString::number(*id)}, {QStringLiteral("path"), file}});
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{QStringLiteral("removal"), 1}, {QStringLiteral("tracks"), tracks}}).toJson())
               < 0
        || !file.commit())
        throw StorageError(StorageError::Kind::CannotWriteFile,
                           QStringLiteral("Kavro couldn\u2019t record the removal beside its library, so it deleted nothing."));
}

std::optional<LibraryModel::FinishedRemoval> LibraryModel::finishRemovalJournal(LibraryRepository& repository, const QString& path,
                                                                         const QStringList& unconfirmed)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject journal = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray tracks = journal.value(QStringLiteral("tracks")).toArray();
    file.close();
    FinishedRemoval finished;
    finished.journalled = tracks.size();
    finished.toldWaiting = journal.value(QStringLiteral("waiting")).toBool();
    QJsonArray waiting;
    // The folders as registered: a root resolved on the disk is empty when the folder is away.
    QStringList roots;
    for (const LibraryFolderRoot& root : repository.allLibraryFolders())
        roots.append(QDir::cleanPath(root.pathPrefix));
    // A file missing from a folder that is there was deleted before the kill. One whose folder is
    // gone was too when the removal took its emptied folder, but not when a drive is away: then the
    // nearest folder still there above it (the library folder, or a drive's mount point inside it)
    // is missing or empty, and its row stays.
    QHash<QString, bool> holds;
    const auto folderThere = [&](const QString& songPath) {
        const QFileInfo file(songPath);
        const QString clean = QDir::cleanPath(file.absoluteFilePath());
        QString holder;
        for (const QString& root : roots)
            if (!root.isEmpty() && clean.startsWith(root + u'/') && root.size() > holder.size())
                holder = root;
        if (!holder.isEmpty() && unconfirmed.contains(holder))
            return false;
        if (file.dir().exists() || holder.isEmpty())
            return true;
        QString folder = QFileInfo(clean).path();
        while (folder.size() > holder.size() && !QFileInfo(folder).isDir())
            folder = QFileInfo(folder).path();
        auto known = holds.find(folder);
        if (known == holds.end())
            known = holds.insert(folder, !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        return *known;
    };
    for (const QJsonValue& value : tracks) {
        const QJsonObject track = value.toObject();
        const QString songPath = track.value(QStringLiteral("path")).toString();
        const qint64 id = track.value(QStringLiteral("id")).toString().toLongLong();
        // Deleted before the kill: its row goes too. A file still there stays listed with its row; one
        // whose folder is away waits in the journal for a start that finds the folder back.
        if (songPath.isEmpty() || QFileInfo(songPath).exists() || QFileInfo(songPath).isSymLink() || repository.trackId(songPath) != id)
            continue;
        if (folderThere(songPath))
            finished.removedIds.append(id);
        else
            waiting.append(track);
    }
    repository.deleteTracks(finished.removedIds);
    finished.waiting = waiting.size();
    QSaveFile rest(path);
    if (waiting.isEmpty() || !rest.open(QIODevice::WriteOnly)
        || rest.write(QJsonDocument(QJsonObject{{QStringLiteral("removal"), 1}, {QStringLiteral("waiting"), true}, {QStringLiteral("tracks"), waiting}})
                          .toJson())
               < 0
        || !rest.commit())
        QFile::remove(path);
    return finished;
}

QString LibraryModel::interruptedImportSentence(const LibraryImportJournal::State& state)
{
    const qsizetype copied = LibraryImportJournal::presentCopies(state).size();
    return QStringLiteral("The import of \u201C%1\u201D was interrupted: %2 of %3 songs %4 copied.")
        .arg(state.label.isEmpty() ? QFileInfo(state.source).fileName() : state.label)
        .arg(copied)
        .arg(std::max<qsizetype>(state.total, copied))
        .arg(copied == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

QFuture<void> LibraryModel::resumeInterruptedLibraryJobs()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture();
    QString music;
    try {
        music = MediaFolderLocation::resolvedMusicDirectory(m_settings, false);
    } catch (const std::exception&) {
    }
    struct Found {
        std::optional<FinishedRemoval> removal;
        std::optional<QString> removalError;
        QList<LibraryImportJournal::State> imports;
        int foldersRemoved = 0;
    };
    // Looked at only when a removal was cut short: each look probes a folder's disk.
    QStringList unconfirmed;
    try {
        if (QFileInfo::exists(removalJournalPath()))
            for (const LibraryFolderRoot& folder : repo->allLibraryFolders())
                if (isLibraryFolderToChooseAgain(folder))
                    unconfirmed.append(QDir::cleanPath(folder.pathPrefix));
    } catch (const std::exception&) {
    }
    return runOnPoolThenLand(m_libraryWorkPool, this, [repo, music, unconfirmed, journal = removalJournalPath()] {
            Found found;
            try {
                found.removal = finishRemovalJournal(*repo, journal, unconfirmed);
            } catch (const std::exception& error) {
                found.removalError = LibraryErrorDescription::userMessage(error);
            }
            // A folder's removal cut short: hidden and unlisted since it began, its last songs go now.
            try {
                found.foldersRemoved = repo->finishLibraryFolderRemovals();
            } catch (const std::exception& error) {
                found.removalError = LibraryErrorDescription::userMessage(error);
            }
            if (!music.isEmpty() && QFileInfo(music).isDir()) {
                found.imports = LibraryImportJournal::pending(music);
                // What a killed copy left under a hidden name is of no use to anyone.
                if (!found.imports.isEmpty())
                    LibraryImporter::removeLeftoverFiles(music);
            }
            return found;
        },
        [this](const Found& found) {
            if (found.removalError)
                setLastError(QStringLiteral("Kavro couldn\u2019t finish a removal that was cut short: %1").arg(*found.removalError));
            if (found.removal && found.removal->removedIds.isEmpty() && found.removal->waiting > 0) {
                // Said once; the journal waits quietly for the folder after that.
                if (!found.removal->toldWaiting)
                    setLastError(QStringLiteral("Kavro was closed while it removed songs, and their library folder can\u2019t be "
                                                "reached now. Kavro finishes the removal when the folder is back."));
            } else if (found.removal) {
                const qsizetype removed = found.removal->removedIds.size();
                const qsizetype stayed = found.removal->journalled - removed - found.removal->waiting;
                QString sentence = QStringLiteral("Kavro was closed while it removed songs: the %1 whose files it had deleted %2 no "
                                                  "longer in the library.")
                                       .arg(removed)
                                       .arg(removed == 1 ? QStringLiteral("is") : QStringLiteral("are"));
                if (stayed > 0)
                    sentence += QStringLiteral(" %1 %2 not removed; remove %3 again if you still want to.")
                                    .arg(stayed)
                                    .arg(stayed == 1 ? QStringLiteral("song was") : QStringLiteral("songs were"),
                                         stayed == 1 ? QStringLiteral("it") : QStringLiteral("them"));
                if (found.removal->waiting > 0)
                    sentence += QStringLiteral(" The rest wait for their library folder, which can\u2019t be reached now.");
                setLastError(sentence);
                if (removed > 0) {
                    pruneRemovedTracks(found.removal->removedIds);
                    (void)reloadBrowseMetadataInBackground();
                    refreshSurfaceAfterIndexChange();
                }
            }
            if (found.foldersRemoved > 0 && (!found.removal || found.removal->removedIds.isEmpty())) {
                (void)reloadBrowseMetadataInBackground();
                refreshSurfaceAfterIndexChange();
            }
            m_interruptedImport.reset();
            bool finishing = false;
            for (const LibraryImportJournal::State& state : found.imports) {
                if (state.copyingFinished && !finishing) {
                    // Every copy was made: what was left is the library's part, done now.
                    finishing = true;
                    finishImportFromJournal(state);
                } else if (!state.copyingFinished && !m_interruptedImport) {
                    m_interruptedImport = state;
                }
            }
            setInterruptedImportNotice(m_interruptedImport ? std::optional(interruptedImportSentence(*m_interruptedImport))
                                                           : std::nullopt);
        });
}

void LibraryModel::finishImportFromJournal(const LibraryImportJournal::State& state)
{
    beginCancellableLibraryWork([this, state](const CancelToken& task) {
        const std::shared_ptr<LibraryRepository> repo = repository();
        if (!repo || !indexer() || !artworkCache())
            return;
        std::pair<QString, qint64> managed;
        try {
            managed = registerKavroLibraryMusicFolder(*repo);
            setLibraryFolders(repo->allLibraryFolders());
        } catch (const std::exception& error) {
            setLastError(LibraryErrorDescription::userMessage(error));
            return;
        }
        runIndexing(managed.first, managed.second, task, {}, LibraryImportJournal::resultOf(state));
    });
}

std::optional<LibraryImportJournal::State> LibraryModel::takeInterruptedImport()
{
    std::optional<LibraryImportJournal::State> state = std::exchange(m_interruptedImport, std::nullopt);
    setInterruptedImportNotice(std::nullopt);
    return state;
}

void LibraryModel::resumeInterruptedImport(std::function<void()> done)
{
    const std::optional<LibraryImportJournal::State> taken = takeInterruptedImport();
    if (!taken) {
        if (done)
            done();
        return;
    }
    const LibraryImportJournal::State state = *taken;
    // The run writes on in the same journal (same source, same Kavro Library): what it copied
    // before is skipped and tied with the rest.
    const auto& folders = libraryFolders();
    const bool linked = state.sourceFolderId
        && std::any_of(folders.cbegin(), folders.cend(), [&](const LibraryFolderRoot& f) { return f.id == *state.sourceFolderId; });
    if (linked) {
        beginCancellableLibraryWork([this, state, done](const CancelToken&) {
            importToKavroLibrary(*state.sourceFolderId, done, state.settings);
        });
        return;
    }
    beginCancellableLibraryWork([this, state, done](const CancelToken& task) {
        registerLibraryFolder(state.source, task, done, true, state.settings);
    });
}

void LibraryModel::removeInterruptedImportCopies(std::function<void()> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const std::optional<LibraryImportJournal::State> taken = repo ? takeInterruptedImport() : std::nullopt;
    if (!taken) {
        if (done)
            done();
        return;
    }
    const LibraryImportJournal::State state = *taken;
    struct Removed {
        QList<qint64> ids;
        std::optional<QString> error;
        std::optional<LibraryImportJournal::State> next; // another import cut short
    };
    landWhenFinished(runOnPool(m_libraryWorkPool, [repo, state] {
        Removed removed;
        try {
            // The rows a run killed while it indexed gave the copies go with them.
            for (const QString& copy : LibraryImportJournal::removeCopies(state))
                if (const std::optional<qint64> id = repo->trackId(copy))
                    removed.ids.append(*id);
            repo->deleteTracks(removed.ids);
            LibraryImportJournal::remove(state.path);
        } catch (const std::exception& error) {
            removed.error = LibraryErrorDescription::userMessage(error);
        }
        for (const LibraryImportJournal::State& other : LibraryImportJournal::pending(state.destinationRoot))
            if (!other.copyingFinished && !removed.next)
                removed.next = other;
        return removed;
    }), this, [this, done](const Removed& removed) {
        if (removed.error)
            setLastError(*removed.error);
        if (!removed.ids.isEmpty()) {
            pruneRemovedTracks(removed.ids);
            (void)reloadBrowseMetadataInBackground();
            refreshSurfaceAfterIndexChange();
        }
        m_interruptedImport = removed.next;
        setInterruptedImportNotice(removed.next ? std::optional(interruptedImportSentence(*removed.next)) : std::nullopt);
        if (done)
            done();
    });
}

} // namespace kavro
