// The owed tag writes of one track, on the repository's write connection.
#pragma once

#include <optional>
#include <QSet>
#include <QString>

namespace kavro {

class Connection;

namespace FileWriteJournalRows {

// Takes the fields (facade keys) out of the track's owed writes (those saved before the row
// `beforeRowid`, or all); a row left with nothing goes. A row that does not read stays as it is.
void stripFields(Connection& db, qint64 trackId, const QSet<QString>& keys, std::optional<qint64> beforeRowid = std::nullopt);

} // namespace FileWriteJournalRows
} // namespace kavro
