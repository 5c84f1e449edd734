// What the library knows of its tracks' audio analysis: for now, how many are still without one.
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

qint64 LibraryRepository::trackAnalysisIncompleteCount() const
{
    const LibrarySourcePredicate visible = librarySourcePredicate(std::nullopt, QStringLiteral("tracks"));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM tracks\nWHERE ") + visible.sql
        + QStringLiteral("\n  AND NOT EXISTS (SELECT 1 FROM track_analysis AS a\n"
                         "    WHERE a.track_id = tracks.id AND a.status = 'complete')");
    return m_db->dbWriter->read([&](Connection& db) {
        CachedStatement statement = db.cached(sql);
        statement->bindValues(visible.arguments);
        return statement->step() ? statement->optionalInt64(0).value_or(0) : qint64(0);
    });
}

} // namespace kavro
