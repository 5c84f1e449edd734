/*
 * Compares the SQL functions registered on a SQLite connection with a second way of getting the
 * same answer: SQLite's JSON functions, the C++ name keys, or the folded text compared afterwards.
 * Many queries select both results in one row or check their agreement in SQL, so few expected
 * values are written out. Tests that go through Connection can use the functions straight away;
 * the one that opens a raw sqlite3 handle must call SqlFunctions::install before RawQuery prepares
 * its statement. The two JSON tests also hold readCanonicalTagMembers, which answers for several
 * members in one call, to the same reference. Each test opens its own in-memory database, so they
 * share no state.
 */
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

#include <array>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// kavro_canonical_tag, and the in-memory reading of several members at once, must answer as SQLite's
// own JSON reading of each member does.
TEST(SqlFunctions, CanonicalTagAgreesWithJsonExtract)
{
    const auto connection = Connection::openInMemory();
    Connection& db = *connection;
    // No answer is listed beside a text, because SQLite's result is the expectation; a new text
    // can be added without working out what it should give. The rows mix valid objects, blank and
    // non-text values, repeated and nested keys, texts that are not objects, and malformed JSON.
    const char* const texts[] = {
        R"({"album_artist":"Foo","artists":[],"genres":[],"performers":[]})",
        R"({"album_artist":"  Foo Bar  ","artists":[]})",
        R"({"album_artist":"   "})",
        R"({"album_artist":""})",
        R"({"album_artist":null})",
        R"({"album_artist":"Caf\u00e9 \"Q\" \/ Z"})",
        R"({"album_artist":"a\\b"})",
        R"({"album_artist":5})",
        R"({"album_artist":-2.5e3})",
        R"({"album_artist":true})",
        R"({"album_artist":["x", {"y": 1}]})",
        R"({"artists":["album_artist"],"title":"\"album_artist\":\"no\""})",
        R"({"nested":{"album_artist":"inner"}})",
        R"({"album_artist":"first","album_artist":"second"})",
        R"( { "album_artist" : "spaced" , "x" : [ 1 , 2 ] } )",
        R"(["album_artist","Foo"])",
        R"("album_artist")",
        R"({"album_artist":"ok",})",
        R"({"album_artist":"ok")",
        R"({"album_artist":"ok"} trailing)",
        R"({"album_artist":"tab	inside"})",
        R"({"x":01,"album_artist":"ok"})",
        R"({"x":"\q","album_artist":"ok"})",
        R"({"album_artist":"Ünïcödé ✓"})",
        R"({"x":[1,{"y":"z"}],"album_artist":"after nesting"})",
        // Long strings, read eight bytes at a time: escapes, controls and UTF-8 past the first word.
        R"({"album_artist":"abcdefghijklmnop\"qrstuvwxyz\u00e9 and more after it"})",
        "{\"album_artist\":\"abcdefghijklmnop\x1fqrstuvwxyz\"}",
        R"({"album_artist":"ÅÅÅÅÅÅÅÅÅÅÅÅ ✓✓✓✓✓✓✓✓ ÅÅÅÅÅÅÅÅ"})",
        R"({"x":"ends in a backslash\)",
        "{\"x\":\"control \x01 inside\",\"album_artist\":\"ok\"}",
        "",
        "not json",
    };
    // "missing" occurs in none of the texts, so it asks for an absent member each time, while "x"
    // often holds a number, an array or an object.
    constexpr std::array<std::string_view, 3> members = {"album_artist", "missing", "x"};
    for (const char* text : texts) {
        const QString json = QString::fromUtf8(text);
        std::array<std::optional<std::string>, 3> together;
        // One call fills one slot per member, in the order of the members array, so together[i]
        // belongs to members[i].
        SqlFunctions::readCanonicalTagMembers(text, members, together);
        for (std::size_t i = 0; i < members.size(); ++i) {
            // A string_view carries its length and promises no terminating NUL, so the size is
            // passed along.
            const QString member = QString::fromUtf8(members[i].data(), qsizetype(members[i].size()));
            std::optional<QString> ours;
            std::optional<QString> sqlite;
            // JSON_EXTRACT raises an error on malformed JSON, so the CASE hands it NULL instead.
            // TRIM and NULLIF then set the rule for blanks: "  Foo Bar  " becomes "Foo Bar", while
            // "   " becomes the empty text and then NULL. The markers are positional, which is why
            // the text is bound three times and the member twice.
            db.fetchAll(QStringLiteral("SELECT kavro_canonical_tag(?, ?), "
                                       "NULLIF(TRIM(JSON_EXTRACT(CASE WHEN JSON_VALID(?) THEN ? END, '$.' || ?)), '')"),
                        json, member, json, json, member, [&](const Statement& row) {
                            ours = row.optionalText(0);
                            sqlite = row.optionalText(1);
                        });
            EXPECT_EQ(ours, sqlite) << text << " / " << members[i];
            // Converted to QString so that it compares with the text read from the row; an absent
            // member stays absent and does not become an empty string.
            const std::optional<QString> fromTogether =
                together[i] ? std::optional(QString::fromStdString(*together[i])) : std::nullopt;
            EXPECT_EQ(fromTogether, sqlite) << text << " / " << members[i] << " (read together)";
        }
    }
    // Starts with a value, so the check fails if the callback never runs or leaves it untouched.
    std::optional<QString> nullTags = QStringLiteral("x");
    db.fetchAll(QStringLiteral("SELECT kavro_canonical_tag(NULL, 'album_artist')"),
                [&](const Statement& row) { nullTags = row.optionalText(0); });
    EXPECT_EQ(nullTags, std::nullopt);
}


// Raw bytes through SQLite's C interface, so NULs and bad UTF-8 reach both readers unchanged.
class RawQuery {
public:
    // Prepares one statement that is run again for each text and member, so the functions must
    // already be registered on db; otherwise preparing it fails.
    explicit RawQuery(sqlite3* db)
    {
        // The numbered markers let both columns use the same two bindings. The casts to BLOB make
        // SQLite hand back the stored bytes as they are, so a NUL or broken UTF-8 in an answer can
        // be compared too.
        const char* sql = "SELECT CAST(kavro_canonical_tag(?1, ?2) AS BLOB), "
                          "CAST(NULLIF(TRIM(JSON_EXTRACT(CASE WHEN JSON_VALID(?1) THEN ?1 END, '$.' || ?2)), '') AS BLOB)";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), SQLITE_OK);
    }
    ~RawQuery() { sqlite3_finalize(m_statement); }
    // Ours and SQLite's answer; absent for NULL.
    std::pair<std::optional<std::string>, std::optional<std::string>> run(const std::string& text, const std::string& member)
    {
        // A statement that has been stepped must be reset before it takes new bindings. Reset
        // keeps the old ones, and both are replaced here.
        sqlite3_reset(m_statement);
        // The explicit length lets the text hold NUL bytes, where -1 would stop at the first.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string need not outlive
        // the call.
        sqlite3_bind_text(m_statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_statement, 2, member.data(), int(member.size()), SQLITE_TRANSIENT);
        // A SELECT without FROM gives exactly one row, so anything else is an error.
        EXPECT_EQ(sqlite3_step(m_statement), SQLITE_ROW);
        return {column(0), column(1)};
    }

private:
    std::optional<std::string> column(int i) const
    {
        // NULL is told apart by type first, because a zero-length blob also comes back as a null
        // pointer and would look the same.
        if (sqlite3_column_type(m_statement, i) == SQLITE_NULL)
            return std::nullopt;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, i));
        return std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(m_statement, i)));
    }
    sqlite3_stmt* m_statement = nullptr;
};

// Every prefix of valid texts (a text cut anywhere, as a damaged row may be) and a table of invalid
// ones: ours must answer exactly what SQLite's JSON_VALID and JSON_EXTRACT answer, and never read past
// the text (the suite runs under AddressSanitizer with KAVRO_SANITIZE=address).
TEST(SqlFunctions, CanonicalTagAgreesWithSqliteOnEveryPrefixAndInvalidText)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Has to come before RawQuery is made, as its statement names kavro_canonical_tag.
    SqlFunctions::install(db);
    using namespace std::string_literals;
    // Chosen for what a cut can hit: escapes and surrogate pairs, lone surrogates, signs and
    // exponents, nested containers, and characters of several bytes. The integers include both
    // ends of the signed 64-bit range and 9223372036854775808, one past its upper end.
    const std::vector<std::string> valid = {
        R"({"title":"x","album_artist":"  Foo  "})",
        R"({ "title" : "Caf\u00e9 \ud83c\udfb5 \"q\" \/ \\ \b\f\n\r\t" , "x" : [ 1 , { "y" : null } ] })",
        R"({"x":-12.5e+3,"title":true,"album_artist":false})",
        R"({"x":{"a":[[],{}],"b":"c"},"title":null})",
        R"({"x":9223372036854775807,"title":-9223372036854775808,"album_artist":9223372036854775808})",
        R"({"x":123456789012345678901234,"title":0.1,"album_artist":-0})",
        R"({"x":"\u0041\u0000 cut here","title":"\ud800 lone","album_artist":"\udc00\ud83c"})",
        "{\"title\":\"\xc3\xa9\xe2\x9c\x93 long enough for whole words of eight bytes\"}",
        R"(["title","x"])",
    };
    // Each row breaks the grammar in one small way, such as 01, 1., .5, a trailing comma or an
    // unquoted key, or carries odd bytes. The s suffix keeps what follows an embedded NUL; a plain
    // literal would be cut there when turned into a std::string.
    const std::vector<std::string> invalid = {
        "",
        "{",
        R"({"title":"x",)",
        R"({"title":"x")",
        R"({"title":"x",})",
        R"({"title":"x"} x)",
        R"({title:"x"})",
        R"({"title" "x"})",
        R"({"title":'x'})",
        R"({"title":"\x"})",
        R"({"title":"\u12"})",
        R"({"title":"\u12G4"})",
        R"({"title":"ends in \)",
        "{\"title\":\"nul\0inside\"}"s,
        "{\"title\":\"x\"}\0 after a NUL"s,
        "\0{\"title\":\"x\"}"s,
        "{\"title\":\"tab\tinside\"}",
        "{\"title\":\"bad \xff\xfe utf-8\",\"x\":\"\xc3\"}",
        R"({"x":01,"title":"a"})",
        R"({"x":-01,"title":"a"})",
        R"({"x":1.,"title":"a"})",
        R"({"x":.5,"title":"a"})",
        R"({"x":-,"title":"a"})",
        R"({"x":1e,"title":"a"})",
        R"({"x":1e+,"title":"a"})",
        R"({"x":+1,"title":"a"})",
        R"({"x":tru,"title":"a"})",
        R"({"x":truex,"title":"a"})",
        R"({"x":[1,],"title":"a"})",
        R"({"x":[1 2],"title":"a"})",
        R"({"x":{"a"},"title":"a"})",
        R"({"x":NaN,"title":"a"})",
        "{\"title\":\"a\"}\x0b",
    };
    // The prefixes and three deeply nested texts are added to the invalid ones. In the nested
    // texts the outer object is one level itself, so a depth of 2000 takes 1999 brackets.
    std::vector<std::string> texts = invalid;
    for (const std::string& text : valid) {
        // Runs from the empty text up to and including the whole one, so a text of n bytes gives n
        // + 1 prefixes. Cuts fall on bytes and may split a UTF-8 character.
        for (std::size_t length = 0; length <= text.size(); ++length)
            texts.push_back(text.substr(0, length));
    }
    // SQLite's nesting limit is 2000 arrays and objects.
    for (const int depth : {1999, 2000, 2001})
        texts.push_back(R"({"title":"deep","x":)" + std::string(std::size_t(depth - 1), '[') + std::string(std::size_t(depth - 1), ']') + "}");

    const std::array<std::string_view, 3> members = {"title", "album_artist", "x"};
    RawQuery query(db);
    for (const std::string& text : texts) {
        // A copy exactly as long as the text: a read past it is a heap overflow.
        const std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
        std::memcpy(exact.get(), text.data(), text.size());
        std::array<std::optional<std::string>, 3> together;
        // The view covers the buffer exactly and no NUL follows it, so the reader has to rely on
        // the length alone.
        SqlFunctions::readCanonicalTagMembers(std::string_view(exact.get(), text.size()), members, together);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto [ours, sqlite] = query.run(text, std::string(members[i]));
            EXPECT_EQ(ours, sqlite) << "text: " << text << " / " << members[i];
            // Compared as bytes, without a detour through QString that could replace invalid UTF-8
            // and hide a difference.
            EXPECT_EQ(together[i], sqlite) << "text: " << text << " / " << members[i] << " (read together)";
        }
    }
    sqlite3_close(db);
}

// SQL groups a name as the C++ side does: the plain ASCII shortcut of the SQL keys folds blanks
// as the full key does.
TEST(SqlFunctions, NameKeysAgreeWithTheCppKeys)
{
    const auto connection = Connection::openInMemory();
    Connection& db = *connection;
    // The names vary in blanks (runs, tabs, line breaks, a no-break space, a zero-width space), in
    // letter case, and in letters that Unicode folding changes: full-width forms, a combining
    // accent, the sharp s and the dotted capital I. A name of blanks and an empty one are the
    // edges.
    const QStringList names{
        QStringLiteral("Daft Punk"),        QStringLiteral("  Daft  Punk\t"), QStringLiteral("Daft\t\nPunk"),
        QStringLiteral("\rDAFT \x0b PUNK "), QStringLiteral("Daft\u00a0Punk"), QStringLiteral("Mir\u200bror"),
        QStringLiteral("\uff21\uff22\uff22\uff21"), QStringLiteral("Beyonce\u0301 "), QStringLiteral("Stra\u00dfe"),
        QStringLiteral("\u0130lhan"),       QStringLiteral("   "),            QString(),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // One binding feeds both functions through ?1, and the C++ keys in the callback are made
        // from the same name.
        db.fetchAll(QStringLiteral("SELECT kavro_artist_key(?1), kavro_album_key(?1)"), name, [&](const Statement& row) {
            EXPECT_EQ(row.text(0), MetadataUnicodeNormalization::browseArtistCompareKey(name));
            EXPECT_EQ(row.text(1), MetadataUnicodeNormalization::browseAlbumCompareKey(name));
        });
    }
}

// The folded comparisons answer what comparing kavro_search_fold's text answers, NULL included, for
// ASCII in any case, text beyond ASCII whose fold changes its length, numbers and the empty text.
TEST(SqlFunctions, FoldedComparisonsAnswerAsTheFoldComparedAfterwards)
{
    const auto connection = Connection::openInMemory();
    Connection& db = *connection;
    const QList<DatabaseValue> texts{
        DatabaseValue(QStringLiteral("Rock")),   DatabaseValue(QStringLiteral("ROCK and roll")), DatabaseValue(QStringLiteral("rock")),
        DatabaseValue(QStringLiteral("Stra\u00dfe")), DatabaseValue(QStringLiteral("STRASSE")),  DatabaseValue(QStringLiteral("\u212aelvin")),
        DatabaseValue(QStringLiteral("\u039f\u0394\u039f\u03a3")), DatabaseValue(QStringLiteral("\u0130stanbul")),
        DatabaseValue(QStringLiteral("\ufb01nale")), DatabaseValue(QStringLiteral("\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9")),
        DatabaseValue(QStringLiteral("")),       DatabaseValue(qint64(200)),                      DatabaseValue(),
    };
    // These go in already folded, since the functions fold only their first argument. Some are
    // whole texts and some only parts, such as "roll" and "ss", so that equals and contains give
    // different answers. Against the 13 texts the 12 values make 156 pairs.
    const QStringList folded{u"rock"_qs, u"roll"_qs, u"strasse"_qs, u"kelvin"_qs, u"\u03bf\u03b4\u03bf\u03c3"_qs, u"istanbul"_qs,
                             u"stanbul"_qs, u"finale"_qs, u"\u03b1\u03b8\u03b7\u03bd\u03b1\u03b9"_qs, u""_qs, u"200"_qs, u"ss"_qs};
    for (const DatabaseValue& text : texts) {
        for (const QString& value : folded) {
            SCOPED_TRACE((text.toText().value_or(u"(not text)"_qs) + u" / "_qs + value).toStdString());
            // IS counts two NULLs as equal and gives 1, where = would give NULL. That way the NULL
            // text also has to match: both sides must be NULL, and not one NULL and the other 0.
            db.fetchAll(QStringLiteral("SELECT kavro_folded_equals(?1, ?2) IS (kavro_search_fold(?1) = ?2),"
                                       " kavro_folded_contains(?1, ?2) IS (INSTR(kavro_search_fold(?1), ?2) > 0)"),
                        text, value, [&](const Statement& row) {
                            EXPECT_TRUE(row.columnBool(0));
                            EXPECT_TRUE(row.columnBool(1));
                        });
        }
    }
    // The loop shows only that two routes agree and would pass if both went wrong together, so
    // three answers are fixed here: case and accents fold away in the first, and the other two
    // find a part in Cyrillic and after a dotted capital I.
    db.fetchAll(QStringLiteral("SELECT kavro_folded_equals('\u00c9T\u00c9', 'ete'), kavro_folded_contains('Morskaya \u041c\u043e\u0440\u0435', '\u043c\u043e\u0440'),"
                               " kavro_folded_contains('\u0130stanbul', 'istanbul')"),
                [&](const Statement& row) {
                    EXPECT_EQ(row.columnInt64(0), 1);
                    EXPECT_EQ(row.columnInt64(1), 1);
                    EXPECT_EQ(row.columnInt64(2), 1);
                });
}

// kavro_search_words: every term a folded word of title, artist or album (a prefix term the start of
// one), whatever column holds it; NULL texts hold no word.
TEST(SqlFunctions, SearchWordsHoldEveryTermInTheFoldedTexts)
{
    const auto connection = Connection::openInMemory();
    Connection& db = *connection;
    // A term stands in quotes, and a star after it makes it a prefix. "ab" without a star is not
    // held by "Abc" but is by "x-ab", because the hyphen ends a word. An empty pattern expects 0,
    // so no terms means no match. A null pointer stands for SQL NULL, which differs from the empty
    // text used in the full-width row.
    const struct {
        const char* pattern;
        const char* title;
        const char* artist;
        const char* album;
        int held;
    } cases[] = {
        {R"("tieng"* "viet"*)", "Ti\u1EBFng Vi\u1EC7t", nullptr, nullptr, 1},
        {R"("viet"* "tieng"*)", "TI\u1EBENG", "VI\u1EC6T", nullptr, 1},   // any order, any column
        {R"("finale"*)", "Grand \uFB01nale", "Band", "Album", 1},
        {R"("full"* "width"*)", "\uFF26\uFF55\uFF4C\uFF4C \uFF37\uFF49\uFF44\uFF54\uFF48", "", "", 1},
        {R"("istanbul"*)", "\u0130stanbul", nullptr, nullptr, 1},
        {R"("αθηναι"*)", "\u1F08\u03B8\u1FC6\u03BD\u03B1\u03B9", nullptr, nullptr, 1},
        {R"("ab")", "Abc", nullptr, nullptr, 0},                            // a whole word is not a prefix
        {R"("ab")", "x-ab", nullptr, nullptr, 1},
        {R"("nale"*)", "\uFB01nale", nullptr, nullptr, 0},                  // words, not parts of them
        {R"("band"* "nothing"*)", "Band", nullptr, nullptr, 0},
        {R"("band"*)", nullptr, nullptr, nullptr, 0},
        {"", "Band", nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Keeps the null pointers of the table apart from empty strings by binding them as NULL.
        const auto text = [](const char* value) { return value ? DatabaseValue(QString::fromUtf8(value)) : DatabaseValue(); };
        EXPECT_EQ(db.fetchOneInt64(QStringLiteral("SELECT kavro_search_words(?, ?, ?, ?)"), DatabaseValue(QString::fromUtf8(c.pattern)),
                                   text(c.title), text(c.artist), text(c.album)),
                  c.held);
    }
}

} // namespace
} // namespace kavro
