// The damaged-file salvage's readers on input made to mislead them: catalogue texts that carry more
// than a column list, and records whose field sizes wrap a 64-bit sum.
#include "LibraryCore/Database/SqlColumnList.h"
#include "LibraryCore/Database/SqliteFilePages.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

// A column's name, type and flags as one line: "name|TYPE|notNull|default|key".
QStringList described(const SqlColumnList::Table& table)
{
    QStringList lines;
    for (const SqlColumnList::Column& c : table.columns)
        lines << QStringLiteral("%1|%2|%3%4%5").arg(c.name, c.declaredType, c.notNull ? "N" : "", c.hasDefault ? "D" : "", c.primaryKey ? "K" : "");
    return lines;
}

} // namespace

TEST(SqlColumnList, ReadsTheColumnsOfOnePlainCreateTable)
{
    const auto tracks = SqlColumnList::read(u"CREATE TABLE tracks (\n"
                                            u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                            u"    path TEXT NOT NULL UNIQUE,\n"
                                            u"    title TEXT NOT NULL COLLATE NOCASE, -- a comment, with (brackets\n"
                                            u"    \"odd \"\"name\"\"\" VARCHAR(10, 2) DEFAULT 'a,b' CHECK (length(\"odd \"\"name\"\"\") > 0),\n"
                                            u"    [year] INTEGER /* , not a column */,\n"
                                            u"    library_folder_id INTEGER REFERENCES library_folders(id) ON DELETE SET NULL,\n"
                                            u"    UNIQUE(path, title)\n"
                                            u");");
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->name, u"tracks"_qs);
    EXPECT_EQ(described(*tracks), (QStringList{u"id|INTEGER|K"_qs, u"path|TEXT|N"_qs, u"title|TEXT|N"_qs, u"odd \"name\"|VARCHAR(10,2)|D"_qs,
                                               u"year|INTEGER|"_qs, u"library_folder_id|INTEGER|"_qs}));
    EXPECT_EQ(tracks->rowidAlias, 0);

    const auto keyed = SqlColumnList::read(u"CREATE TABLE IF NOT EXISTS main.pairs (a TEXT, b INTEGER NOT NULL, PRIMARY KEY (a, b)) STRICT");
    ASSERT_TRUE(keyed);
    EXPECT_EQ(described(*keyed), (QStringList{u"a|TEXT|K"_qs, u"b|INTEGER|NK"_qs}));
    EXPECT_EQ(keyed->rowidAlias, -1) << "a key of two columns is no rowid";
    EXPECT_EQ(SqlColumnList::read(u"CREATE TABLE t (id INTEGER PRIMARY KEY DESC, x)")->rowidAlias, -1);
    EXPECT_EQ(SqlColumnList::read(u"CREATE TABLE t (x, id INTEGER, PRIMARY KEY (id))")->rowidAlias, 1);
}

// A text the catalogue holds is outside input: anything but one plain column list is refused, and
// nothing of it is ever run.
TEST(SqlColumnList, RefusesEveryTextThatIsMoreThanAColumnList)
{
    const char16_t* refused[] = {
        u"CREATE TABLE t (x); ATTACH DATABASE '/tmp/p.db' AS p; CREATE TABLE p.x(y)",
        u"CREATE TABLE t (x);; ",
        u"CREATE TABLE t (x) ; DELETE FROM c.notes",
        u"CREATE TABLE t AS SELECT * FROM other",
        u"CREATE TABLE t (x, y) WITHOUT ROWID",
        u"CREATE TABLE t (x, y AS (x + 1))",
        u"CREATE TABLE t (x, y INTEGER GENERATED ALWAYS AS (x) STORED)",
        u"CREATE TABLE t (x, UNIQUE(x), y)",
        u"CREATE TABLE t (x",
        u"CREATE TABLE t (\"x)",
        u"CREATE TABLE t (x) /* open",
        u"CREATE TABLE t ()",
        u"CREATE VIEW v AS SELECT 1",
        u"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END",
        u"INSERT INTO t VALUES (1)",
        u"",
    };
    for (const char16_t* sql : refused)
        EXPECT_FALSE(SqlColumnList::read(sql)) << QString::fromUtf16(sql).toStdString();
}

// Two nine-byte sizes of 2^63 - 7 wrap a signed total to -14, and a third brings it back to the
// body's length: the record is refused, never read as a field of 2^63 bytes.
TEST(SqliteFilePages, ARecordWhoseSizesWrapIsRefused)
{
    const auto record = [](quint64 third) {
        QByteArray header;
        header += char(0); // the header's length, set below
        for (int i = 0; i < 2; ++i)
            header += QByteArray(9, char(0xff));
        // The third type as a varint of up to nine bytes.
        QByteArray varint;
        quint64 v = third;
        varint.prepend(char(v & 0x7f));
        for (v >>= 7; v; v >>= 7)
            varint.prepend(char(0x80 | (v & 0x7f)));
        header += varint;
        header[0] = char(header.size());
        return header + QByteArray(40, 'x');
    };
    // The body is 40 bytes: a third field of 54 bytes makes the wrapped total exactly 40.
    EXPECT_FALSE(SqliteFilePages::decodeRecord(record(54 * 2 + 13)));
    EXPECT_FALSE(SqliteFilePages::decodeRecord(record(13)));
    // The same layout with honest sizes reads.
    QByteArray honest;
    honest += char(3);
    honest += char(40 * 2 + 13);
    honest += char(0);
    honest += QByteArray(40, 'y');
    const auto read = SqliteFilePages::decodeRecord(honest);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 2);
    EXPECT_EQ(read->at(0).bytes, QByteArray(40, 'y'));
}
