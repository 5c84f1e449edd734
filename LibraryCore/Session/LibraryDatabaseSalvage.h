// What a damaged library file still holds, carried into a fresh library database: every row on a
// table page that can still be read, found by walking each table from its root and, where an
// interior page, page 1 or the end of the file is gone, by reading the pages left without a parent
// and matching their rows to the tables they fit. The file is read page by page with its -wal as
// the last whole transaction left it (SqliteFilePages), never through SQLite, so damage stops at the
// page it is on. Folders that tracks still name but whose rows were lost are made again from the
// tracks' paths. Says per table how many rows were kept and how many are known lost (the table's
// indexes and the other tables' links name rows its own pages no longer hold). Runs on the caller's
// thread; nothing else may have the fresh file open.
#pragma once

#include <QList>
#include <QString>

namespace kavro {

struct LibrarySalvagedTable {
    QString table;
    qint64 kept = 0;
    // Rows the backup names (in an index, or as the target of a link) that could not be read, and
    // rows dropped because what they belonged to was lost.
    qint64 lost = 0;
    // A page of the table could not be read, so rows beyond `lost` may be gone too.
    bool damaged = false;

    friend bool operator==(const LibrarySalvagedTable&, const LibrarySalvagedTable&) = default;
};

// A library folder whose row was lost, made again under its id at the deepest folder holding all
// the tracks that named it: that may lie below the folder the user had added.
struct LibraryRecreatedFolder {
    qint64 id = 0;
    QString path;

    friend bool operator==(const LibraryRecreatedFolder&, const LibraryRecreatedFolder&) = default;
};

struct LibrarySalvage {
    QList<LibrarySalvagedTable> tables; // every table the fresh database keeps rows of, in copy order
    qint64 trackCount = 0;
    // Folders made again from the paths of the tracks that named them, by id.
    QList<LibraryRecreatedFolder> recreatedFolders;

    const LibrarySalvagedTable* table(const QString& name) const;

    friend bool operator==(const LibrarySalvage&, const LibrarySalvage&) = default;
};

namespace LibraryDatabaseSalvage {

// Copies what damagedPath (with damagedPath + "-wal" beside it, when there is one) still holds into
// the fresh, empty library database at freshPath. Throws DatabaseError when the fresh file cannot
// be written; a damaged file that yields nothing gives an empty salvage.
LibrarySalvage run(const QString& freshPath, const QString& damagedPath);

} // namespace LibraryDatabaseSalvage

} // namespace kavro
