#include "LibraryCore/Repository/RepositoryRows.h"

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <algorithm>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace kavro::RepositoryRows {

Track trackFromRecord(const TrackRecord& record)
{
    Track track = record.toHotShapeTrack();
    // Resolved over the track just made: building it again (its stored JSON parsed twice) cost a
    // large playlist's read a tenth of its time.
    track.canonicalTags = CanonicalTrackTags::resolving(record.canonicalTags, track);
    return track;
}

namespace {

QThreadPool& trackBatchPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("TrackBatchBuilder"));
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

} // namespace

TrackBatchBuilder::~TrackBatchBuilder()
{
    // The batches hold no reference to the builder, but a thrown read must not leave work behind it.
    for (QFuture<QList<Track>>& batch : m_batches)
        batch.waitForFinished();
}

void TrackBatchBuilder::append(TrackRecord record)
{
    m_pending.push_back(std::move(record));
    if (qsizetype(m_pending.size()) >= kBatchSize)
        launchPending();
}

void TrackBatchBuilder::launchPending()
{
    if (m_pending.empty())
        return;
    m_batches.append(QtConcurrent::run(&trackBatchPool(), [records = std::exchange(m_pending, {})] {
        QList<Track> tracks;
        tracks.reserve(qsizetype(records.size()));
        for (const TrackRecord& record : records)
            tracks.append(trackFromRecord(record));
        return tracks;
    }));
}

QList<Track> TrackBatchBuilder::take()
{
    QList<Track> tracks;
    // The last batch is small: built here rather than waited for.
    for (const TrackRecord& record : std::exchange(m_pending, {}))
        tracks.append(trackFromRecord(record));
    QList<Track> all;
    for (QFuture<QList<Track>>& batch : m_batches)
        all.append(batch.takeResult()); // a batch not yet started runs on this thread
    m_batches.clear();
    all.append(std::move(tracks));
    return all;
}

bool browseAlbumInputsDiffer(const TrackRecord& before, const TrackRecord& after)
{
    if (before.artist != after.artist || before.album != after.album || before.path != after.path
        || before.libraryFolderId != after.libraryFolderId)
        return true;
    if (before.canonicalTags == after.canonicalTags)
        return false;
    return CanonicalTrackTags::resolving(before).albumArtist != CanonicalTrackTags::resolving(after).albumArtist;
}

QString releaseFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QList<Track> tracksOfQuery(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    TrackBatchBuilder tracks;
    CachedStatement statement = db.cached(sql);
    statement->bindValues(arguments);
    while (statement->step())
        tracks.append(TrackRecord::fromRow(*statement));
    return tracks.take();
}

} // namespace kavro::RepositoryRows
