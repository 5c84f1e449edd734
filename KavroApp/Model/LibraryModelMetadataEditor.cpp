// The tag editor's entry and its cover intake: which tracks an opened editor pages through, the
// cover picked from a file, and the album artwork cache brought in line with saved cover edits.
// Main thread; the cache writes run on the patched-artwork thread, one album after another.
#include "KavroApp/Model/CustomArtImageEncoding.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/ModelFileDialogs.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace kavro {

namespace {

const QString kNoAlbumTracksMessage = QStringLiteral("No tracks found for this album.");

QList<Track> deduplicatedTracksPreservingOrder(const QList<Track>& tracks)
{
    // Most lists repeat no id: they are handed on shared, not copied (a Songs list is every row).
    std::vector<qint64> ids;
    ids.reserve(size_t(tracks.size()));
    for (const Track& track : tracks)
        ids.push_back(track.id);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.cbegin(), ids.cend()) == ids.cend())
        return tracks;
    QList<Track> kept;
    kept.reserve(tracks.size());
    QSet<qint64> seen;
    seen.reserve(tracks.size());
    for (const Track& track : tracks)
        if (!seen.contains(track.id)) {
            seen.insert(track.id);
            kept.append(track);
        }
    return kept;
}

bool holds(const QList<Track>& tracks, qint64 id)
{
    return std::any_of(tracks.begin(), tracks.end(), [id](const Track& t) { return t.id == id; });
}

// The row's menu came with the list it stands in: two or more tracks, or an album or playlist of
// this one song, whose editor steps through that song alone rather than another list holding it.
bool rowHasItsOwnList(const Track& track, const QList<Track>& contextQueue)
{
    return contextQueue.size() >= 2 || holds(contextQueue, track.id);
}

std::pair<QList<Track>, int> listWithIndex(const QList<Track>& candidates, qint64 id)
{
    QList<Track> list = deduplicatedTracksPreservingOrder(candidates);
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return {list, int(i)};
    return {list, 0};
}

std::optional<QString> chooseCoverFileWithDialog(const QString& startFolder)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Choose an image to use as album cover art."), startFolder,
                       ModelFileDialogs::imageNameFilter());
    // Qt's own dialog: the same on every desktop, and reachable by the accessibility tools.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setObjectName(QStringLiteral("metadataEditorCoverDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    ModelFileDialogs::dress(&dialog);
    return ModelFileDialogs::chosenPath(dialog);
}

} // namespace

QList<QList<Track>> LibraryModel::metadataEditorFallbackTrackLists(const Track& containing) const
{
    QList<QList<Track>> lists;
    const auto consider = [&](const QList<Track>& tracks) {
        if (!tracks.isEmpty() && holds(tracks, containing.id))
            lists.append(tracks);
    };
    if (const auto& drill = navigation.drillContext())
        consider(drill->tracks);
    consider(songsBrowse.tracks());
    consider(sourceTracks());
    return lists;
}

std::pair<QList<Track>, int> LibraryModel::resolveMetadataEditorTrackList(const Track& track, const QList<Track>& contextQueue) const
{
    if (rowHasItsOwnList(track, contextQueue))
        return listWithIndex(contextQueue, track.id);
    for (const QList<Track>& candidate : metadataEditorFallbackTrackLists(track))
        if (candidate.size() >= 2)
            return listWithIndex(candidate, track.id);
    return {{track}, 0};
}

PagedTrackList* LibraryModel::metadataEditorPagedList(const Track& track)
{
    if (navigation.drill())
        return nullptr;
    PagedTrackList* list = nullptr;
    if (navigation.section() == Section::songs)
        list = &songsBrowse;
    else if (navigation.section() == Section::library)
        list = &librarySourceTracks;
    return list && holds(list->tracks(), track.id) ? list : nullptr;
}

void LibraryModel::presentMetadataEditor(const Track& track, const QList<Track>& contextQueue)
{
    // Opened on a row of Songs or of a library folder's page, the editor steps through every row the
    // page counts, not the rows loaded (a first page, or a window far down): it opens on those at
    // once and takes the whole list's ids once read. The read is the editor's own, of the list as it
    // stood: a reload or a new sort of the table meanwhile neither drops it nor makes it another list.
    PagedTrackList* const shown = rowHasItsOwnList(track, contextQueue) ? nullptr : metadataEditorPagedList(track);
    if (!shown) {
        presentTrackListMetadataEditor(track, contextQueue);
        return;
    }
    // The page's own rows, never another list that happens to hold the track.
    const auto [loaded, index] = listWithIndex(shown->tracks(), track.id);
    MetadataEditorSession session;
    session.tracks = loaded;
    session.initialIndex = index;
    session.scope = MetadataEditorScope::trackList;
    setMetadataEditorSession(session);
    if (!shown->hasMore() && shown->windowStart() == 0)
        return;
    shown->readWholeListIds([this, id = metadataEditorSession()->id](const QList<Track>& whole, std::exception_ptr error) {
        const auto& held = metadataEditorSession();
        if (!held || held->id != id)
            return;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                setLastError(LibraryErrorDescription::userMessage(e));
            } catch (...) {
                setLastError(QStringLiteral("The song list couldn\u2019t be loaded."));
            }
            return;
        }
        MetadataEditorSession longer = *held;
        longer.tracks = whole;
        setMetadataEditorSession(longer);
    });
}

void LibraryModel::presentTrackListMetadataEditor(const Track& track, const QList<Track>& contextQueue)
{
    const auto [tracks, index] = resolveMetadataEditorTrackList(track, contextQueue);
    MetadataEditorSession session;
    session.tracks = tracks;
    session.initialIndex = index;
    session.scope = MetadataEditorScope::trackList;
    setMetadataEditorSession(session);
}

void LibraryModel::presentMetadataEditor(const AlbumSummary& album, const std::optional<QList<Track>>& preloadedTracks)
{
    const auto present = [this](const QList<Track>& tracks) {
        MetadataEditorSession session;
        session.tracks = tracks;
        session.scope = MetadataEditorScope::album;
        setMetadataEditorSession(session);
    };
    if (preloadedTracks && !preloadedTracks->isEmpty()) {
        present(*preloadedTracks);
        return;
    }
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    // After the menu's action returned: the read blocks this thread, not the menu.
    QTimer::singleShot(0, this, [this, repo, album, present] {
        QList<Track> tracks;
        try {
            tracks = repo->tracksForAlbumArtist(ArtworkKey::from(album));
        } catch (const std::exception& error) {
            setLastError(LibraryErrorDescription::userMessage(error));
            return;
        }
        if (tracks.isEmpty()) {
            setLastError(kNoAlbumTracksMessage);
            return;
        }
        present(tracks);
    });
}

void LibraryModel::setMetadataEditorArtworkFilePicker(MetadataEditorArtworkFilePicker picker)
{
    m_metadataEditorArtworkFilePicker = std::move(picker);
}

QString LibraryModel::metadataEditorArtworkPickerDirectory(const Track& nearTrack) const
{
    const QString candidate = ArtworkExtractor::preferredCoverPickerDirectory(nearTrack.path);
    if (QFileInfo(candidate).isDir())
        return candidate;
    const QString own = QFileInfo(nearTrack.path).absolutePath();
    if (QFileInfo(own).isDir())
        return own;
    if (const std::shared_ptr<LibraryRepository> repo = repository()) {
        try {
            if (const std::optional<QString> root = repo->resolvedSecurityScopedRoot(nearTrack.path))
                return *root;
        } catch (const std::exception&) {
            // The candidate below, although it does not exist.
        }
    }
    return candidate;
}

std::optional<QByteArray> LibraryModel::pickMetadataEditorArtworkJPEG(const Track& nearTrack)
{
    const QString start = metadataEditorArtworkPickerDirectory(nearTrack);
    const std::optional<QString> file =
        m_metadataEditorArtworkFilePicker ? m_metadataEditorArtworkFilePicker(start) : chooseCoverFileWithDialog(start);
    if (!file)
        return std::nullopt;
    using namespace CustomArtImageEncoding;
    return ArtistCustomArtStore::jpegData(decodeFile(*file), kMaxDimension, kQuality);
}

QFuture<void> LibraryModel::applyMetadataEditorArtworkCacheEffects(const QList<Track>& tracks,
                                                                   const QHash<qint64, MetadataEditorArtworkEdit>& editsByTrackId)
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    if (!cache)
        return QtFuture::makeReadyFuture();
    const std::shared_ptr<LibraryRepository> repo = repository();

    struct PendingStore {
        ArtworkKey album;
        QByteArray jpeg;
        QString sourcePath;
    };
    // Keyed by the exact texts: albums differing only in letter case are different albums.
    QHash<QString, ArtworkKey> evictions;
    QHash<QString, PendingStore> stores;
    for (const Track& track : tracks) {
        const auto edit = editsByTrackId.constFind(track.id);
        if (edit == editsByTrackId.cend() || edit->isUnchanged())
            continue;
        ArtworkKey album{track.artist, track.album};
        if (repo) {
            try {
                const QHash<qint64, ArtworkKey> identity = repo->artworkBrowseAlbumIdentityByTrackId({track.id});
                if (const auto found = identity.constFind(track.id); found != identity.cend())
                    album = *found;
            } catch (const std::exception&) {
                // The track's own tags name the album.
            }
        }
        const QString key = album.artist + QChar(0x1F) + album.album;
        if (edit->kind == MetadataEditorArtworkEdit::Kind::remove) {
            evictions.insert(key, album);
            stores.remove(key);
        } else {
            evictions.remove(key);
            if (!stores.contains(key))
                stores.insert(key, PendingStore{album, edit->jpeg, track.path});
        }
    }
    if (evictions.isEmpty() && stores.isEmpty())
        return QtFuture::makeReadyFuture();

    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const QPointer<LibraryModel> model(this);
    m_patchedArtworkPool.start([promise, cache, model, evictions = evictions.values(), stores = stores.values()] {
        for (const ArtworkKey& album : evictions) {
            try {
                cache->evictAlbum(album);
            } catch (const std::exception&) {
                // What stayed is replaced by the next warm of the album.
            }
        }
        for (const PendingStore& store : stores)
            cache->storeJPEG(store.jpeg, store.album, store.sourcePath);
        if (!model || !QMetaObject::invokeMethod(model.data(), [model, promise] {
                if (model)
                    model->indexing.bumpArtworkRevision();
                promise->finish();
            }))
            promise->finish();
    });
    return future;
}

} // namespace kavro
