// What the artist and genre menus ask of the model: their track reads off the main thread, the
// favourite genres, and the genre removal request.
#include "KavroApp/Model/LibraryModel.h"

#include <QPointer>

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

// Runs the read on the pool and hands its tracks to done on the main thread; done is skipped when
// the read fails, a newer request has begun or the model is gone.
void LibraryModel::readTracksForMenuAction(MenuTrackRead read, std::function<void(const QList<Track>&)> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    // If request 4 is still reading when request 5 starts, 4 lands, finds 5 here and drops its
    // tracks or its error.
    const quint64 generation = ++m_menuReadGeneration;
    // The read outruns nothing: what is queued behind it is older and will be dropped anyway.
    m_menuReadPool.clear();
    // The shared pointer keeps the repository alive for the read even if the model lets go of it
    // meanwhile.
    m_menuReadPool.start([model = QPointer<LibraryModel>(this), repo, read = std::move(read), done = std::move(done),
                          generation] {
        QList<Track> tracks;
        std::optional<QString> error;
        try {
            tracks = read(*repo);
        } catch (const std::exception& failure) {
            error = LibraryErrorDescription::userMessage(failure);
        }
        QMetaObject::invokeMethod(
            mainThreadContext(),
            [model, done, generation, tracks = std::move(tracks), error = std::move(error)] {
                if (!model || generation != model->m_menuReadGeneration)
                    return;
                if (error) {
                    model->setLastError(*error);
                    return;
                }
                done(tracks);
            },
            Qt::QueuedConnection);
    });
}

void LibraryModel::pinGenre(const QString& name)
{
    // An empty or already pinned name changes neither the list nor the stored setting.
    if (name.isEmpty() || pinnedGenreNames().contains(name))
        return;
    QStringList pinned = pinnedGenreNames();
    pinned.append(name);
    setPinnedGenreNames(pinned);
    m_settings.setStringList(QStringLiteral("pinnedGenreNames"), pinned);
}

void LibraryModel::unpinGenre(const QString& name)
{
    QStringList pinned = pinnedGenreNames();
    // A name that isn't pinned leaves the list as it was, though it is still stored again.
    pinned.removeAll(name);
    setPinnedGenreNames(pinned);
    m_settings.setStringList(QStringLiteral("pinnedGenreNames"), pinned);
}

void LibraryModel::requestRemoveGenre(const QString& name)
{
    // Stays 0 when no genre in the list has this name; the removal is requested all the same.
    int trackCount = 0;
    for (const BrowseTagSummary& genre : genres())
        if (genre.name == name) {
            trackCount = int(genre.trackCount);
            break;
        }
    LibraryRemovalRequest::Genre target;
    target.name = name;
    target.trackCount = trackCount;
    requestRemoval(target);
}

} // namespace kavro
