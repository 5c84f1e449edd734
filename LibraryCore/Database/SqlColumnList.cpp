/*
 * Turns one CREATE TABLE text into a Table by looking at its tokens alone. read() tokenizes the
 * whole text, steps through the fixed words up to the opening bracket, lets splitList cut the
 * bracketed list into items and hands each column item to columnOf. Keys named in table
 * constraints are merged into the columns last, and only then is the rowid alias decided. Whatever
 * a step does not expect ends the reading with none; there is no partial result.
 */
#include "LibraryCore/Database/SqlColumnList.h"

namespace kavro::SqlColumnList {

namespace {

// The kind keeps quoted text apart from keywords: isWord accepts only Kind::word, so a column
// written "check" in quotes is a name and never starts a constraint.
struct Token {
    enum class Kind { word, identifier, string, number, punctuation };
    Kind kind = Kind::punctuation;
    QString text; // a word as written, a quoted name or string without its quotes
};

// Every UTF-16 unit from 0x80 up counts as a letter, surrogate halves included, so a character
// outside the BMP does not break a word in two.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
bool isWordPart(QChar c) { return isWordStart(c) || c.isDigit() || c == u'$'; }

// The text as SQLite's tokenizer splits it; none when a quote or comment is left open.
std::optional<QList<Token>> tokens(QStringView sql)
{
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // Runs to the newline or the end of the text, so unlike a block comment it cannot be
            // left open.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            if (end < 0)
                return std::nullopt;
            i = end + 2;
        } else if (c == u'"' || c == u'`' || c == u'\'' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            QString text;
            qsizetype j = i + 1;
            while (true) {
                if (j >= n)
                    return std::nullopt;
                if (sql[j] == close) {
                    // A doubled quote stands for itself; brackets have no escape.
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        // "a""b" in double quotes yields a"b: one quote is kept and j steps over
                        // both.
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out.append({c == u'\'' ? Token::Kind::string : Token::Kind::identifier, text});
            i = j + 1;
        } else if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(sql[j]))
                ++j;
            out.append({Token::Kind::word, sql.sliced(i, j - i).toString()});
            i = j;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i + 1;
            // Letters and dots are taken along, so 0x1F is one token. 1e-5 becomes three (1e, -,
            // 5), which does no harm as no number is ever evaluated.
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'.'))
                ++j;
            out.append({Token::Kind::number, sql.sliced(i, j - i).toString()});
            i = j;
        } else {
            out.append({Token::Kind::punctuation, QString(c)});
            ++i;
        }
    }
    return out;
}

bool isWord(const Token& t, QStringView word) { return t.kind == Token::Kind::word && t.text.compare(word, Qt::CaseInsensitive) == 0; }
bool isMark(const Token& t, QChar mark) { return t.kind == Token::Kind::punctuation && t.text == mark; }
// SQLite also accepts a single-quoted text where a name is expected, hence string.
bool isName(const Token& t) { return t.kind == Token::Kind::word || t.kind == Token::Kind::identifier || t.kind == Token::Kind::string; }

bool isConstraintWord(const Token& t)
{
    // The words that end a column's type: in "n BIG INT NOT NULL" the type stops before NOT.
    static const QStringView words[] = {u"CONSTRAINT", u"PRIMARY", u"NOT", u"NULL", u"UNIQUE", u"CHECK",
                                        u"DEFAULT", u"COLLATE", u"REFERENCES", u"GENERATED", u"AS"};
    for (QStringView word : words)
        if (isWord(t, word))
            return true;
    return false;
}

// Splits the tokens between an opening bracket at `from` and its partner at depth 0 commas; the
// index just past the partner, or none when it is never closed.
std::optional<qsizetype> splitList(const QList<Token>& all, qsizetype from, QList<QList<Token>>& items)
{
    // For "(a, b(1,2))" the outer bracket is dropped and makes the depth 1, the first comma cuts
    // off "a", and the comma at depth 2 stays inside "b(1,2)". "()" or a trailing comma gives an
    // empty item, which the caller has to deal with.
    int depth = 0;
    QList<Token> item;
    for (qsizetype i = from; i < all.size(); ++i) {
        const Token& t = all[i];
        if (isMark(t, u'(')) {
            if (depth++ == 0)
                continue;
        } else if (isMark(t, u')')) {
            if (--depth == 0) {
                items.append(item);
                return i + 1;
            }
        } else if (depth == 1 && isMark(t, u',')) {
            items.append(item);
            item.clear();
            continue;
        }
        item.append(t);
    }
    return std::nullopt;
}

// One column definition; none for a generated column or one that has no name.
std::optional<Column> columnOf(const QList<Token>& item, bool& descendingKey)
{
    if (item.isEmpty() || !isName(item.first()))
        return std::nullopt;
    Column column;
    column.name = item.first().text;
    qsizetype i = 1;
    QStringList type;
    while (i < item.size() && !isConstraintWord(item[i])) {
        // Arguments join the preceding type word without a blank: "DECIMAL ( 10, 2 )" becomes
        // "DECIMAL(10,2)".
        if (isMark(item[i], u'(')) {
            int depth = 0;
            QString arguments;
            for (; i < item.size(); ++i) {
                depth += isMark(item[i], u'(') ? 1 : isMark(item[i], u')') ? -1 : 0;
                arguments += item[i].text;
                if (depth == 0)
                    break;
            }
            if (depth != 0)
                return std::nullopt;
            if (!type.isEmpty())
                type.last() += arguments;
            ++i;
            continue;
        }
        if (item[i].kind != Token::Kind::word && item[i].kind != Token::Kind::identifier && item[i].kind != Token::Kind::string)
            return std::nullopt;
        type << item[i++].text;
    }
    column.declaredType = type.join(u' ');
    // Constraints count only outside brackets, so a NOT NULL inside a CHECK expression does not
    // mark the column.
    int depth = 0;
    for (; i < item.size(); ++i) {
        const Token& t = item[i];
        if (isMark(t, u'('))
            ++depth;
        else if (isMark(t, u')'))
            --depth;
        if (depth != 0)
            continue;
        // AS alone is the short form of a generated column: "c INT AS (a + b)".
        if (isWord(t, u"GENERATED") || isWord(t, u"AS"))
            return std::nullopt;
        if (isWord(t, u"NOT") && i + 1 < item.size() && isWord(item[i + 1], u"NULL"))
            column.notNull = true;
        else if (isWord(t, u"DEFAULT"))
            column.hasDefault = true;
        else if (isWord(t, u"PRIMARY") && i + 1 < item.size() && isWord(item[i + 1], u"KEY")) {
            column.primaryKey = true;
            // Written only when a column has its own PRIMARY KEY; other columns leave the caller's
            // flag as it was.
            descendingKey = i + 2 < item.size() && isWord(item[i + 2], u"DESC");
        }
    }
    return column;
}

} // namespace

std::optional<Table> read(QStringView sql)
{
    const std::optional<QList<Token>> all = tokens(sql);
    if (!all)
        return std::nullopt;
    const QList<Token>& t = *all;
    qsizetype i = 0;
    // Null past the end, so each t[i] below is read only after at() has confirmed the index.
    const auto at = [&](qsizetype k) -> const Token* { return k < t.size() ? &t[k] : nullptr; };
    if (!at(i) || !isWord(t[i], u"CREATE"))
        return std::nullopt;
    ++i;
    if (at(i) && (isWord(t[i], u"TEMP") || isWord(t[i], u"TEMPORARY")))
        ++i;
    if (!at(i) || !isWord(t[i], u"TABLE"))
        return std::nullopt;
    ++i;
    if (at(i + 2) && isWord(t[i], u"IF") && isWord(t[i + 1], u"NOT") && isWord(t[i + 2], u"EXISTS"))
        i += 3;
    if (!at(i) || !isName(t[i]))
        return std::nullopt;
    Table table;
    table.name = t[i++].text;
    // A schema prefix is dropped: main.songs is read as songs.
    if (at(i + 1) && isMark(t[i], u'.') && isName(t[i + 1])) {
        table.name = t[i + 1].text;
        i += 2;
    }
    // CREATE TABLE … AS SELECT ends here, since AS stands where the bracket must be.
    if (!at(i) || !isMark(t[i], u'('))
        return std::nullopt;
    QList<QList<Token>> items;
    const std::optional<qsizetype> end = splitList(t, i, items);
    if (!end)
        return std::nullopt;
    // After the list: table options only, then at most one ";" and nothing else.
    for (i = *end; i < t.size(); ++i) {
        if (isWord(t[i], u"WITHOUT"))
            return std::nullopt;
        if (isWord(t[i], u"STRICT") || isMark(t[i], u','))
            continue;
        // The ";" passes only as the very last token; comments after it are no tokens and do not
        // matter.
        if (isMark(t[i], u';') && i + 1 == t.size())
            break;
        return std::nullopt;
    }
    QStringList tableKey;
    bool descendingKey = false;
    bool constraintsBegun = false;
    for (const QList<Token>& item : std::as_const(items)) {
        if (item.isEmpty())
            return std::nullopt;
        const Token& first = item.first();
        if (isWord(first, u"CONSTRAINT") || isWord(first, u"PRIMARY") || isWord(first, u"UNIQUE") || isWord(first, u"CHECK")
            || isWord(first, u"FOREIGN")) {
            constraintsBegun = true;
            // Searched for rather than expected first, because "CONSTRAINT pk PRIMARY KEY (a, b)"
            // puts a name before it.
            for (qsizetype k = 0; k + 2 < item.size(); ++k)
                if (isWord(item[k], u"PRIMARY") && isWord(item[k + 1], u"KEY") && isMark(item[k + 2], u'(')) {
                    QList<QList<Token>> keys;
                    if (!splitList(item, k + 2, keys))
                        return std::nullopt;
                    // Only the name of each key part counts; a COLLATE or DESC after it is
                    // ignored.
                    for (const QList<Token>& key : std::as_const(keys))
                        if (!key.isEmpty() && isName(key.first()))
                            tableKey << key.first().text;
                }
            continue;
        }
        // Columns come before the table's constraints.
        if (constraintsBegun)
            return std::nullopt;
        std::optional<Column> column = columnOf(item, descendingKey);
        if (!column)
            return std::nullopt;
        table.columns.append(*column);
    }
    if (table.columns.isEmpty())
        return std::nullopt;
    int keys = 0;
    int key = -1;
    for (qsizetype c = 0; c < table.columns.size(); ++c) {
        Column& column = table.columns[c];
        // SQLite compares column names without regard to case, so PRIMARY KEY (ID) finds a column
        // id.
        if (tableKey.contains(column.name, Qt::CaseInsensitive))
            column.primaryKey = true;
        if (column.primaryKey) {
            ++keys;
            key = int(c);
        }
    }
    // SQLite makes a rowid alias only of a single key column whose type is exactly INTEGER. "id
    // INTEGER PRIMARY KEY" as first column gives 0; INT instead of INTEGER, or a key over two
    // columns, leaves -1. DESC rules the alias out only when written on the column itself, so
    // PRIMARY KEY (id DESC) as a table constraint still gives one.
    if (keys == 1 && table.columns[key].declaredType.compare(u"INTEGER", Qt::CaseInsensitive) == 0 && !descendingKey)
        table.rowidAlias = key;
    return table;
}

} // namespace kavro::SqlColumnList
