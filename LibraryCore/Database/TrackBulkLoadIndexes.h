// The indexes a bulk load of new tracks builds after its rows: the tracks table's secondary indexes
// that no constraint stands on (neither unique nor partial), each with the text the migrations make
// it with, read once per process from the migrations run on an empty library in memory. A load
// killed before they were built again leaves them missing; opening the library makes them (the
// schema repair). Stateless apart from that reference; any thread, on the caller's connection.
#pragma once

#include <QStringList>

namespace kavro {

class Connection;

namespace TrackBulkLoadIndexes {

// The indexes' names, in the order the migrations make them.
QStringList names();
// Drops those the file has, inside the caller's transaction.
void drop(Connection& db);
// Those the file lacks.
QStringList missing(Connection& db);
// Makes the index with the migrations' text, inside the caller's transaction (one sorted pass over
// the table); nothing when the file has it already or the name is not one of names().
void create(Connection& db, const QString& name);

} // namespace TrackBulkLoadIndexes
} // namespace kavro
