// The per-folder records of files an indexing run could not read: replaced after each run, listed
// and counted for the folder views, cleared with the library index.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <QDateTime>

#include "LibraryCore/Model/IndexingFailureRecord.h"

namespace kavro {

// Swaps the folder's whole set of rows in one write callback, and stamps each new row with the
// same occurredAt. Rows of other folders are untouched. An empty list runs only the delete, so
// after a run with no failures the folder lists none and drops out of
// indexingFailureCountsByFolder.
void LibraryRepository::replaceIndexingFailures(qint64 folderId, const QList<IndexingReadFailure>& failures)
{
    // One moment for the whole run, taken before the write.
    const QDateTime occurredAt = QDateTime::currentDateTimeUtc();
    m_db->dbWriter->write([&](Connection& db) {
        // Has to run before the inserts: the filter is the folder id alone, so a later delete
        // would take the new rows too.
        db.run(QStringLiteral("DELETE FROM indexing_failures WHERE library_folder_id = ?"), folderId);
        for (const IndexingReadFailure& failure : failures) {
            IndexingFailureRecord record{
                .id = std::nullopt,
                .libraryFolderId = folderId,
                .path = failure.path,
                .message = failure.message,
                .occurredAt = occurredAt,
            };
            record.insert(db);
        }
    });
}

QList<IndexingFailure> LibraryRepository::indexingFailures(qint64 folderId) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        QList<IndexingFailure> result;
        // NOCASE folds ASCII letters only, so "a.flac" sorts before "B.flac", which a plain byte
        // comparison would reverse. The id settles ties between equal paths and keeps the order
        // stable.
        db.fetchAll(QStringLiteral("SELECT * FROM indexing_failures\nWHERE library_folder_id = ?\n"
                                   "ORDER BY path COLLATE NOCASE, id"),
                    folderId, [&](const Statement& row) {
                        const IndexingFailureRecord record = IndexingFailureRecord::fromRow(row);
                        result.append(IndexingFailure{
                            .id = record.id.value_or(0),
                            .libraryFolderId = record.libraryFolderId,
                            .path = record.path,
                            .message = record.message,
                            .occurredAt = record.occurredAt,
                        });
                    });
        return result;
    });
}

// Folders without failures form no group and are therefore missing from the hash, not stored as 0.
// Look a folder up with a default of zero.
QHash<qint64, int> LibraryRepository::indexingFailureCountsByFolder() const
{
    return m_db->dbWriter->read([](Connection& db) {
        QHash<qint64, int> counts;
        db.fetchAll(QStringLiteral("SELECT library_folder_id, COUNT(*) AS failure_count\nFROM indexing_failures\n"
                                   "GROUP BY library_folder_id"),
                    [&](const Statement& row) {
                        // Columns are read by name, so the failure_count alias in the SQL and the
                        // name here must change together.
                        counts.insert(row.columnInt64("library_folder_id"),
                                      static_cast<int>(row.columnInt64("failure_count")));
                    });
        return counts;
    });
}

void LibraryRepository::deleteAllIndexingFailures()
{
    m_db->dbWriter->write([](Connection& db) {
        // Deleting from a table that does not exist is an SQL error in SQLite, so the check turns
        // a database without this table into a no-op.
        if (indexingFailuresTableExists(db))
            db.run(QStringLiteral("DELETE FROM indexing_failures"));
    });
}

// Any exception from the query is answered with false, which keeps the noexcept promise;
// deleteAllIndexingFailures then skips its delete.
bool LibraryRepository::indexingFailuresTableExists(Connection& db) noexcept
{
    try {
        return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master\n"
                                               "WHERE type = 'table' AND name = 'indexing_failures'"))
            == std::optional<qint64>(1);
    } catch (...) {
        return false;
    }
}

} // namespace kavro
