/*
 * Cuts an id list into slices and writes the SQL placeholders to bind them, keeping no state.
 */
#include "LibraryCore/Database/DatabaseChunking.h"

#include <algorithm>

namespace kavro::DatabaseChunking {

void forEachChunk(const QList<qint64>& ids, int chunkSize, const std::function<void(const QList<qint64>& chunk)>& fn)
{
    const qsizetype size = std::max(1, chunkSize);
    // For 1000 ids and a size of 400, slices start at 0, 400 and 800; mid() clips the last to 200.
    for (qsizetype start = 0; start < ids.size(); start += size)
        fn(ids.mid(start, size));
}

QString placeholders(qsizetype count)
{
    if (count <= 0)
        return {};
    QString text;
    text.reserve(count * 3);
    text.append(QLatin1Char('?'));
    for (qsizetype i = 1; i < count; ++i)
        text.append(QLatin1String(", ?"));
    return text;
}

} // namespace kavro::DatabaseChunking
