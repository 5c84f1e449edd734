/*
 * Adapts a library reader to the set of read functions that PagedTrackList pages through. Binding
 * stores the reader and hands the list a new Reading built from it, or null when there is no
 * reader.
 */
#include "KavroApp/Model/SongsBrowseStore.h"

#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

SongsBrowseStore::SongsBrowseStore(QObject* parent)
    : SongsBrowseStore(Scheduler::main(), parent)
{
}

SongsBrowseStore::SongsBrowseStore(Scheduler& scheduler, QObject* parent)
    : PagedTrackList(scheduler, QStringLiteral("kavro.songsPages"), parent)
{
}

void SongsBrowseStore::bind(std::shared_ptr<LibraryReading> reader)
{
    // Copied first, because the next line moves the parameter away.
    m_reader = reader;
    bindReading(reader ? readingOf(std::move(reader)) : nullptr);
}

std::shared_ptr<const PagedTrackList::Reading> SongsBrowseStore::readingOf(std::shared_ptr<LibraryReading> reader)
{
    auto reading = std::make_shared<Reading>();
    // Each function holds its own share of the reader, so the reader stays alive as long as the
    // Reading does, even after another one is bound.
    reading->page = [reader](const QString& filter, qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) {
        return filter.isEmpty() ? reader->tracksPage(offset, limit, sort, ascending)
                                : reader->searchTracksPage(filter, offset, limit, sort, ascending);
    };
    reading->totals = [reader](const QString& filter) { return reader->trackTotals(filter); };
    reading->ids = [reader](const QString& filter, SongsSortKey sort, bool ascending) {
        return reader->trackIds(filter, sort, ascending);
    };
    reading->tracksWithIds = [reader](const QList<qint64>& ids) { return reader->tracksWithIds(ids); };
    return reading;
}

} // namespace kavro
