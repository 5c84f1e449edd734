// The reads behind the Genres and Composers surfaces' Play and Shuffle: a genre's albums and the
// first batch of a genre shuffle, both on workers so a click never waits on the database.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QPointer>

namespace kavro {

namespace {

// What the worker hands back. When the read throws, the assignment to albums does not happen, so a
// set error comes with an empty list.
struct AlbumsRead {
    QList<AlbumSummary> albums;
    std::optional<QString> error;
};

} // namespace

// Without a repository, done runs at once, inside this call and without asking stillWanted.
// Otherwise it runs after the read has landed, and not at all if the model is gone or the albums
// are no longer wanted.
void LibraryModel::readGenreAlbumsForPlayback(const QString& genre, std::function<bool()> stillWanted,
                                              std::function<void(const QList<AlbumSummary>&)> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        done({});
        return;
    }
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(),
              [repo, genre] {
                  AlbumsRead read;
                  try {
                      read.albums = repo->albumsForGenre(genre);
                  } catch (const std::exception& error) {
                      read.error = LibraryErrorDescription::userMessage(error);
                  }
                  return read;
              },
        [self, stillWanted = std::move(stillWanted), done = std::move(done)](const AlbumsRead& read) {
            if (!self)
                return;
            // Comes before the stillWanted test, so a failed read is reported even when the user
            // has moved on.
            if (read.error)
                self->setLastError(read.error); // the caller falls back as for a genre without albums
            if (stillWanted && !stillWanted())
                return;
            done(read.albums);
        });
}

// The same source serves twice: with nothing excluded for the first batch, then handed to
// startShuffleWithFirstBatch along with that batch, where its second parameter lets already drawn
// tracks be left out.
void LibraryModel::startShuffledGenrePlaybackInBackground(const QString& genre, PlaybackEngine& playback,
                                                          std::function<bool()> stillWanted)
{
    const auto source = [genre](LibraryRepository& repo, const QSet<qint64>& excluded) {
        return repo.randomTracksForGenre(genre, shuffleBatchSize, excluded);
    };
    // The read outlives this call, so engine and model are held as guarded pointers and tested on
    // landing. An empty stillWanted counts as still wanted.
    const QPointer<PlaybackEngine> engine(&playback);
    const QPointer<LibraryModel> self(this);
    readTracksForMenuAction([source](LibraryRepository& repo) { return source(repo, {}); },
                            [self, engine, source, stillWanted = std::move(stillWanted)](const QList<Track>& firstBatch) {
                                if (!self || !engine || (stillWanted && !stillWanted()))
                                    return;
                                self->startShuffleWithFirstBatch(*engine, firstBatch, source);
                            });
}

} // namespace kavro
