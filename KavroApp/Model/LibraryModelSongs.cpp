// The Songs list's side of the model: the debounced filter, the one entry that loads its pages, and
// the track-table columns it can sort by.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

// Debounces typing: the query property changes at once, while the store's filter and the reload
// wait for the delay. Typing "a", "ab", "abc" within it applies only "abc", since each call
// cancels the task before it.
void LibraryModel::scheduleSongsFilterUpdate(const QString& text)
{
    setSongsFilterQuery(text);
    if (songsFilterTask)
        songsFilterTask->cancel();
    const CancelToken task;
    songsFilterTask = task;
    m_scheduler.post(
        [this, task, text] {
            // Comparing the text as well as the token keeps a late run from applying a query that
            // has since been changed by another path.
            if (task.isCancelled() || songsFilterQuery() != text)
                return;
            songsFilterTask.reset();
            songsBrowse.setFilterQuery(text.trimmed());
            if (navigation.section() == Section::songs)
                loadSongsPage(true);
        },
        kSongsFilterDebounceSeconds, this);
}

void LibraryModel::cancelSongsFilterUpdate()
{
    // Must be read before the clearing below, and from both texts: the typed one may still be
    // waiting out its delay while the store holds an older one.
    const bool wasFiltering = !songsFilterQuery().trimmed().isEmpty() || !songsBrowse.filterQuery().trimmed().isEmpty();
    if (songsFilterTask)
        songsFilterTask->cancel();
    songsFilterTask.reset();
    setSongsFilterQuery(QString());
    // Every section change lands here: without a filter in force the list keeps its pages, and a
    // page being read still arrives.
    if (!songsBrowse.filterQuery().isEmpty())
        songsBrowse.setFilterQuery(QString());
    if (wasFiltering)
        songsBrowseNeedsReload = true;
}

namespace {

// The completion holds the model by reference, so the model must outlive it. A null error means
// success and leaves an earlier last error standing.
SongsBrowseStore::LoadCompletion reportSongsLoadFailure(LibraryModel& model)
{
    return [&model](std::exception_ptr error) {
        if (!error)
            return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            model.setLastError(LibraryErrorDescription::userMessage(e));
        } catch (...) {
            model.setLastError(QStringLiteral("The song list couldn\u2019t be loaded."));
        }
    };
}

} // namespace

void LibraryModel::loadSongsPage(bool reset)
{
    if (navigation.section() != Section::songs || navigation.drill())
        return;
    songsBrowse.loadPage(reset, reportSongsLoadFailure(*this));
}

void LibraryModel::loadSongsRest(std::function<void()> done)
{
    songsBrowse.loadRest([this, done = std::move(done)](std::exception_ptr error) {
        // done runs after a failed read as well as a complete one, with the error already
        // reported.
        reportSongsLoadFailure(*this)(error);
        if (done)
            done();
    });
}

void LibraryModel::reloadSongsAfterLibraryChange()
{
    if (navigation.section() != Section::songs || navigation.drill()) {
        // Rows read before the change would page on from a list that moved.
        if (!songsBrowse.tracks().isEmpty())
            songsBrowseNeedsReload = true;
        return;
    }
    songsBrowse.reloadLoadedRange(reportSongsLoadFailure(*this));
}

void LibraryModel::playTrackList(PagedTrackList& list, const std::optional<Track>& from, bool shuffle, PlaybackEngine& engine)
{
    // The callback acts only while its number is the latest. Start list A as 5, then list B as 6:
    // A's tracks, arriving late, are dropped, and so is A's error.
    const quint64 generation = ++trackListPlayGeneration;
    const QPointer<LibraryModel> self(this);
    const QPointer<PlaybackEngine> player(&engine);
    auto play = [self, player, generation, from, shuffle](const QList<Track>& tracks, std::exception_ptr error) {
        if (!self || !player || self->trackListPlayGeneration != generation)
            return;
        if (error) {
            reportSongsLoadFailure(*self)(error);
            return;
        }
        if (shuffle) {
            player->shuffleAlbumTracks(tracks, 0);
            return;
        }
        int at = 0;
        if (from) {
            const auto found = std::find_if(tracks.cbegin(), tracks.cend(), [&](const Track& t) { return t.id == from->id; });
            // The chosen track may not be in the list that was read; it then plays alone instead
            // of the list starting at some other song.
            if (found == tracks.cend()) {
                player->playTrack(*from);
                return;
            }
            at = int(found - tracks.cbegin());
        }
        player->playAlbumTracks(tracks, at, false);
    };
    // A shuffle ignores from and reads no more than the queue limit, so a long list is not read
    // whole for it.
    if (shuffle)
        list.readRandomTracks(PlaybackEngine::shufflePlayQueueLimit, std::move(play));
    else
        list.readWholeList(std::move(play));
}

QString LibraryModel::suggestedSmartPlaylistName(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Smart Playlist");
    // Up to 40 characters stay as typed; 41 or more become the first 37 plus the ellipsis, 38 in
    // all.
    if (trimmed.size() >= 41)
        return trimmed.left(37) + QStringLiteral("\u2026");
    return trimmed;
}

} // namespace kavro
