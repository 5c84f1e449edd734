// The data folder's own small records beside the library file (the clean-close mark, a reset's
// record). The folder may come from a backup or another machine, so whatever already stands under
// a record's name is never written through or waited on.
// (Defined beside the mark, in LibraryDatabase.cpp.)
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace kavro::DataFolderRecord {

// Written whole under path.partial (either form of the name) as a new owner-only regular file, then renamed onto path, so a
// link or a FIFO standing under either name is replaced, never written through. False when any
// step fails.
bool write(const QString& path, const QByteArray& bytes);
bool write(const QByteArray& path, const QByteArray& bytes);

// Read back: only a regular file under that very name (no link followed, no FIFO waited on), at
// most maxBytes; nothing otherwise.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes = 4096);
// The same on a name's bytes, for a folder whose name text cannot hold.
std::optional<QByteArray> read(const QByteArray& path, qint64 maxBytes = 4096);

} // namespace kavro::DataFolderRecord
