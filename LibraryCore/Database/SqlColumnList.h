// The columns a CREATE TABLE text declares, read word by word and never run: the salvage takes a
// damaged file's catalogue as outside input, and SQLite would run every statement such a text holds.
// Stateless; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

namespace kavro::SqlColumnList {

struct Column {
    QString name;
    QString declaredType; // as written, words joined by one blank
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;

    friend bool operator==(const Column&, const Column&) = default;
};

struct Table {
    QString name;
    QList<Column> columns;    // in declaration order, which is the order records store them in
    int rowidAlias = -1;      // the INTEGER PRIMARY KEY column, stored as NULL in the record

    friend bool operator==(const Table&, const Table&) = default;
};

// The table of one plain "CREATE TABLE name (columns…)" text, optionally ended by one ";"; none for
// anything else: a second statement, CREATE TABLE … AS SELECT, a WITHOUT ROWID table (its records
// are laid out otherwise), a generated column (not every one is stored), or words that do not parse.
std::optional<Table> read(QStringView sql);

} // namespace kavro::SqlColumnList
