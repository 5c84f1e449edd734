// The Artists grid's filtered and sorted list with the five inputs it was made from: the model's
// artists, the search text, the surface match, whether that match is still awaited, and the stored
// sort key. Reading it again with the same inputs returns the kept list, so the many reads of one
// update (content, counts, toolbar, dock offer) filter and sort once. The sorted whole list is kept
// apart from the filter: the sort is stable and the filter keeps order, so a keystroke filters the
// kept order instead of sorting again. Main thread.
#pragma once

#include <optional>
#include <QFuture>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"

class QThreadPool;

namespace kavro {

class ArtistGridSortMemo {
public:
    const QList<ArtistSummary>& result(const QList<ArtistSummary>& artists, const QString& query,
                                       const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool pending,
                                       const QString& sortRaw);
    // How many times the list was made (not served from the memo).
    qint64 computeCount() const noexcept { return m_computeCount; }

    // The artists the query keeps, in their input order: names hit by the query's words (or years),
    // and those the database matched once its answer for this text is in.
    static QList<ArtistSummary> filtered(const QList<ArtistSummary>& artists, const QString& query,
                                         const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool pending);
    // Each name as the filter compares it: lower-cased, its compact search key, and case-folded
    // (against the database's names).
    struct NameKeys {
        QStringList lower;
        QStringList compact;
        QStringList folded;
    };
    static NameKeys nameKeys(const QList<ArtistSummary>& artists);
    // The same over keys made once per list, one per artist.
    static QList<ArtistSummary> filtered(const QList<ArtistSummary>& artists, const NameKeys& keys,
                                         const QString& query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                         bool pending);
    // How many times the whole list was sorted.
    qint64 sortCount() const noexcept { return m_sortCount; }

    // Past this many artists the name keys of a new sort are made on a worker: only a query needs
    // them, and the first one takes them from the worker, or makes them itself if it is not done.
    static constexpr qsizetype nameKeysMadeInPlace = 600;
    static QThreadPool& nameKeysPool();
    // The sorted list's name keys are still being made on the worker.
    bool nameKeysPending() const { return !m_sortedKeys && m_keysOnWorker && !m_keysOnWorker->isFinished(); }
    // How many times the name keys of a sort were made on the main thread.
    qint64 nameKeysMadeHereCount() const noexcept { return m_nameKeysMadeHere; }

private:
    std::optional<QList<ArtistSummary>> m_artists;
    QString m_query;
    std::optional<BrowseSurfaceQueryMatch> m_surfaceMatch;
    bool m_pending = false;
    QString m_sortRaw;
    QList<ArtistSummary> m_result;
    qint64 m_computeCount = 0;
    // The whole list in the key's order, with its name keys, for the artists and key above.
    std::optional<QList<ArtistSummary>> m_sortedFrom;
    QString m_sortedRaw;
    QList<ArtistSummary> m_sorted;
    std::optional<NameKeys> m_sortedKeys;
    std::optional<QFuture<NameKeys>> m_keysOnWorker;
    qint64 m_sortCount = 0;
    qint64 m_nameKeysMadeHere = 0;
    const NameKeys& sortedKeys();
};

} // namespace kavro
