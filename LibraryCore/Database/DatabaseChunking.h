// Bulk reads and deletes by id go in chunks (400 ids a statement) rather than one giant IN list;
// these helpers split the ids and write the "?, ?, ?" run for a chunk. Pure; any thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>

namespace kavro::DatabaseChunking {

inline constexpr int kChunkSize = 400;

// Calls fn with consecutive slices of ids, each of at most chunkSize (a size below 1 counts as 1).
// Nothing is called for an empty list.
void forEachChunk(const QList<qint64>& ids, int chunkSize, const std::function<void(const QList<qint64>& chunk)>& fn);
inline void forEachChunk(const QList<qint64>& ids, const std::function<void(const QList<qint64>& chunk)>& fn)
{
    forEachChunk(ids, kChunkSize, fn);
}

// "?, ?, ?" with count placeholders ("" for zero).
QString placeholders(qsizetype count);

} // namespace kavro::DatabaseChunking
