// A read failure as stored for a library folder (one indexing_failures row), listed by the folder
// views. A plain value identified by its row id; any thread.
#pragma once

#include <QDateTime>
#include <QString>

namespace kavro {

struct IndexingFailure {
    qint64 id = 0;
    qint64 libraryFolderId = 0;
    QString path;
    QString message;
    QDateTime occurredAt; // UTC

    friend bool operator==(const IndexingFailure&, const IndexingFailure&) = default;
};

} // namespace kavro
