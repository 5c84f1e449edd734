#include "LibraryCore/Database/SqlFunctions.h"

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>
#include <utility>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <optional>
#include <QStringDecoder>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace kavro::SqlFunctions {

namespace {

// UTF-8 as it is, a byte order mark at its start kept: QString::fromUtf8 drops one there, so a
// value "\uFEFFName" would fold as "name" in one place and with its mark in another.
QString exactText(const char* text, qsizetype length)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(text, length));
}

} // namespace

namespace {

constexpr std::size_t kMaxMembers = 8;
// SQLite's own limit of nested arrays and objects; one more level is not JSON to it.
constexpr int kMaxDepth = 2000;

// A validating walk over one JSON text (RFC 8259, as SQLite reads it: UTF-8 is not checked, a NUL
// ends the text) that remembers where the wanted top-level members' values lie. Whole-document
// validation keeps JSON_VALID's answer for text that is not JSON. Every byte is bounds-checked
// before it is read: the text need not be terminated.
class Scanner {
public:
    Scanner(std::string_view text, std::span<const std::string_view> members)
        : m_p(text.data()), m_end(text.data() + text.size()), m_members(members)
    {
    }

    // False when the text is not one valid JSON value.
    bool run()
    {
        skipSpace();
        if (!value(0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

    // Per member: the raw value text (a string keeps its quotes), and whether it has escapes.
    std::array<std::optional<std::string_view>, kMaxMembers> found;
    std::array<bool, kMaxMembers> foundHasEscapes{};

private:
    bool value(int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{': return depth < kMaxDepth && object(depth);
        case '[': return depth < kMaxDepth && array(depth);
        case '"': {
            bool escaped = false;
            return string(escaped);
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool object(int depth)
    {
        ++m_p;
        skipSpace();
        if (peek('}'))
            return ++m_p, true;
        for (;;) {
            const char* keyStart = m_p;
            bool keyEscaped = false;
            if (!peek('"') || !string(keyEscaped))
                return false;
            const std::string_view key(keyStart + 1, static_cast<std::size_t>(m_p - keyStart - 2));
            skipSpace();
            if (!peek(':'))
                return false;
            ++m_p;
            skipSpace();
            const char* valueStart = m_p;
            bool valueEscaped = false;
            if (!(peek('"') ? string(valueEscaped) : value(depth + 1)))
                return false;
            // The first match wins, and keys are compared as written (escapes not decoded), as
            // JSON_EXTRACT's look-up does.
            if (depth == 0) {
                for (std::size_t i = 0; i < m_members.size(); ++i) {
                    if (!found[i] && key == m_members[i]) {
                        found[i] = std::string_view(valueStart, static_cast<std::size_t>(m_p - valueStart));
                        foundHasEscapes[i] = valueEscaped;
                    }
                }
            }
            skipSpace();
            if (peek(','))
                ++m_p, skipSpace();
            else if (peek('}'))
                return ++m_p, true;
            else
                return false;
        }
    }

    bool array(int depth)
    {
        ++m_p;
        skipSpace();
        if (peek(']'))
            return ++m_p, true;
        for (;;) {
            if (!value(depth + 1))
                return false;
            skipSpace();
            if (peek(','))
                ++m_p, skipSpace();
            else if (peek(']'))
                return ++m_p, true;
            else
                return false;
        }
    }

    bool string(bool& escaped)
    {
        const char* p = m_p + 1; // past the opening quote, which the caller checked
        const char* const end = m_end;
        for (;;) {
            // Plain characters first: everything but the quote, the backslash and controls; eight at
            // a time while no byte of the word is one of those.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                constexpr std::uint64_t ones = 0x0101010101010101ULL;
                constexpr std::uint64_t highs = 0x8080808080808080ULL;
                const std::uint64_t quote = word ^ (ones * '"');
                const std::uint64_t backslash = word ^ (ones * '\\');
                const std::uint64_t special =
                    ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
                if (special & highs)
                    break;
                p += 8;
            }
            while (p != end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++p;
            }
            if (p == end || static_cast<unsigned char>(*p) < 0x20)
                return false;
            if (*p == '"') {
                m_p = p + 1;
                return true;
            }
            escaped = true;
            if (++p == end)
                return false;
            if (*p == 'u') {
                for (int i = 1; i <= 4; ++i) {
                    if (end - p <= i || !std::isxdigit(static_cast<unsigned char>(p[i])))
                        return false;
                }
                p += 4;
            } else if (!std::strchr("\"\\/bfnrt", *p) || *p == '\0') {
                return false;
            }
            ++p;
        }
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool number()
    {
        const char* start = m_p;
        if (peek('-'))
            ++m_p;
        if (peek('0'))
            ++m_p;
        else if (!digits())
            return false;
        if (peek('.')) {
            ++m_p;
            if (!digits())
                return false;
        }
        if (peek('e') || peek('E')) {
            ++m_p;
            if (peek('+') || peek('-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return m_p > start;
    }

    bool digits()
    {
        const char* start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool peek(char c) const { return m_p != m_end && *m_p == c; }

    const char* m_p;
    const char* const m_end;
    std::span<const std::string_view> m_members;
};

// TRIM(x), and blank reads as NULL.
std::optional<std::string> trimmedNonBlank(std::string_view text)
{
    text = sqlTrimmed(text);
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

unsigned hex4(const char* p)
{
    return unsigned(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
}

void appendUtf8(std::string& out, unsigned v)
{
    if (v <= 0x7f) {
        out += char(v);
    } else if (v <= 0x7ff) {
        out += char(0xc0 | (v >> 6));
        out += char(0x80 | (v & 0x3f));
    } else if (v <= 0xffff) {
        out += char(0xe0 | (v >> 12));
        out += char(0x80 | ((v >> 6) & 0x3f));
        out += char(0x80 | (v & 0x3f));
    } else {
        out += char(0xf0 | (v >> 18));
        out += char(0x80 | ((v >> 12) & 0x3f));
        out += char(0x80 | ((v >> 6) & 0x3f));
        out += char(0x80 | (v & 0x3f));
    }
}

// The contents of a validated JSON string with its escapes decoded as SQLite decodes them: a lone
// surrogate becomes its three-byte form, and \u0000 ends the text.
std::string unescaped(std::string_view body)
{
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        c = body[++i];
        if (c == 'u') {
            unsigned v = hex4(body.data() + i + 1);
            i += 4;
            if (v == 0)
                break;
            if ((v & 0xfc00) == 0xd800 && i + 6 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u') {
                const unsigned low = hex4(body.data() + i + 3);
                if ((low & 0xfc00) == 0xdc00) {
                    v = ((v & 0x3ff) << 10) + (low & 0x3ff) + 0x10000;
                    i += 6;
                }
            }
            appendUtf8(out, v);
            continue;
        }
        switch (c) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default: break; // the quote, the backslash and the slash stand for themselves
        }
        out += c;
    }
    return out;
}

// A validated JSON number as JSON_EXTRACT returns it and TRIM then writes it: an integer while it
// fits in 64 bits, otherwise a real in SQLite's own real-to-text form.
std::string numberText(std::string_view raw)
{
    if (raw.find_first_of(".eE") == std::string_view::npos) {
        constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
        const bool negative = raw.front() == '-';
        std::int64_t i = 0;
        bool fits = true;
        for (std::size_t at = negative ? 1 : 0; at < raw.size(); ++at) {
            const int v = raw[at] - '0';
            if (i >= largest / 10) {
                const bool moreDigits = at + 1 < raw.size();
                if (i > largest / 10 || moreDigits || v == 9 || (v == 8 && !negative)) {
                    fits = false;
                    break;
                }
                if (v == 8)
                    return std::to_string(std::numeric_limits<std::int64_t>::min());
            }
            i = i * 10 + v;
        }
        if (fits)
            return std::to_string(negative ? -i : i);
    }
    const std::string terminated(raw);
    char buffer[64];
    sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", std::strtod(terminated.c_str(), nullptr));
    return buffer;
}

// A validated container without the blanks between its tokens, as SQLite renders one.
std::string compacted(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    bool inString = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (inString) {
            out += c;
            if (c == '\\')
                out += raw[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// A member's value as JSON_EXTRACT gives it in text; raw is one validated JSON value.
std::optional<std::string> memberText(std::string_view raw, bool hasEscapes)
{
    switch (raw.front()) {
    case '"': {
        const std::string_view body = raw.substr(1, raw.size() - 2);
        return hasEscapes ? trimmedNonBlank(unescaped(body)) : trimmedNonBlank(body);
    }
    case 'n': return std::nullopt;
    case 't': return std::string("1");
    case 'f': return std::string("0");
    case '{':
    case '[': return compacted(raw);
    default: return numberText(raw);
    }
}

// Whether the quoted name occurs anywhere in the text: without it the member is absent (or the
// text is not JSON), and most rows lack most members.
bool mentions(std::string_view text, std::string_view name)
{
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at > 0 && text[at - 1] == '"' && at + name.size() < text.size() && text[at + name.size()] == '"')
            return true;
    }
    return false;
}

void canonicalTag(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const auto* tags = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto* member = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    if (!tags || !member) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view name(member, sqlite3_value_bytes(arguments[1]));
    std::optional<std::string> value;
    readCanonicalTagMembers(std::string_view(tags, sqlite3_value_bytes(arguments[0])), std::span(&name, 1),
                            std::span(&value, 1));
    if (value)
        sqlite3_result_text(context, value->data(), int(value->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(context);
}

void compactFold(sqlite3_context* context, int, sqlite3_value** arguments)
{
    std::string folded;
    if (sqlite3_value_type(arguments[0]) != SQLITE_NULL) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
        if (text)
            folded = compactFolded(std::string_view(text, std::size_t(sqlite3_value_bytes(arguments[0]))));
    }
    sqlite3_result_text(context, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

std::string compactFolded(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    // One pass per removed text, in the order of the SQL: a removal may join bytes into the next text.
    static constexpr std::string_view removed[] = {" ", "-", "\xE2\x80\x93", "\xE2\x80\x94", "_", ".", ",", "'", ":", "/", "\\"};
    for (const std::string_view piece : removed) {
        std::string next;
        next.reserve(result.size());
        std::size_t from = 0;
        for (std::size_t at = result.find(piece); at != std::string::npos; at = result.find(piece, from)) {
            next.append(result, from, at - from);
            from = at + piece.size();
        }
        next.append(result, from, std::string::npos);
        result = std::move(next);
    }
    return result;
}

std::string searchFolded(std::string_view text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return lower;
    }
    return Text::searchFolded(exactText(text.data(), qsizetype(text.size()))).toUtf8().toStdString();
}

std::string searchCompactFolded(std::string_view text)
{
    return compactFolded(searchFolded(text));
}

namespace {

// Room for a row's text of `length` bytes: on the stack for one of ordinary length, as these run for
// every row a rule or a refresh reads.
class RowBuffer {
public:
    explicit RowBuffer(int length)
    {
        if (std::size_t(length) > sizeof m_stack) {
            m_heap = std::make_unique<char[]>(std::size_t(length));
            m_out = m_heap.get();
        }
    }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    char* data() { return m_out; }

private:
    char m_stack[256];
    std::unique_ptr<char[]> m_heap;
    char* m_out = m_stack;
};

// Plain ASCII (most names) has nothing to compose or fold beyond A to Z and its blanks: its key is
// the text lower-cased, each run of blanks one space and none at the edges, without the round trip
// through UTF-16. Writes it to out (room for length bytes) and gives its length, or -1 for a text
// with a byte beyond ASCII.
int asciiBrowseKey(const char* text, int length, char* out)
{
    int written = 0;
    bool pendingSpace = false;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            return -1;
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            pendingSpace = written > 0;
            continue;
        }
        if (pendingSpace)
            out[written++] = ' ';
        pendingSpace = false;
        out[written++] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    return written;
}

template <QString (*key)(QStringView)>
std::string browseKeyUtf8(std::string_view text)
{
    RowBuffer buffer(int(text.size()));
    const int written = asciiBrowseKey(text.data(), int(text.size()), buffer.data());
    if (written >= 0)
        return std::string(buffer.data(), std::size_t(written));
    return key(exactText(text.data(), qsizetype(text.size()))).toUtf8().toStdString();
}

// The browse grouping keys of artist and album names, so SQL groups a name as the C++ side does.
// One pass, on the stack for a name of ordinary length: a smart rule or a refresh keys every row
// it reads.
template <QString (*key)(QStringView)>
void browseKey(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const int length = sqlite3_value_bytes(arguments[0]);
    RowBuffer buffer(length);
    const int written = asciiBrowseKey(text, length, buffer.data());
    if (written >= 0) {
        sqlite3_result_text(context, buffer.data(), written, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray folded = key(exactText(text, length)).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// kavro_spelling_rank(text): MetadataUnicodeNormalization::spellingRank, so a tie between spellings
// goes the same way in SQL as in memory; NULL for NULL.
void spellingRank(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, MetadataUnicodeNormalization::spellingRank(QString::fromUtf8(text, sqlite3_value_bytes(arguments[0]))));
}

// Text::searchFolded ("Морская" and "морская", "ΟΔΟΣ" and "οδός", "ﬁnale" and "finale" fold alike),
// the fold search and the text rules of smart playlists compare by; NULL stays NULL.
void searchFold(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const int length = sqlite3_value_bytes(arguments[0]);
    // A rule reads every row: ASCII folds to its lower case without a round trip through UTF-16,
    // and text already lower case is its own fold, handed back uncopied.
    bool ascii = true;
    bool upper = false;
    for (int i = 0; i < length && ascii; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        ascii = c < 0x80;
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (ascii && !upper && sqlite3_value_type(arguments[0]) == SQLITE_TEXT) {
        sqlite3_result_value(context, arguments[0]);
        return;
    }
    if (ascii) {
        RowBuffer buffer(length);
        char* out = buffer.data();
        for (int i = 0; i < length; ++i)
            out[i] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + ('a' - 'A')) : text[i];
        sqlite3_result_text(context, out, length, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray folded = Text::searchFolded(exactText(text, length)).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// kavro_search_fold(text) compared with a folded value, without making the fold a value of its own:
// an ASCII text is compared (or searched) lower-cased in place, any other folded as kavro_search_fold
// folds it. NULL when either is NULL, as the comparison over kavro_search_fold is.
enum class Folded { equals, contains, starts };

template <Folded how>
void foldedMatch(sqlite3_context* context, int, sqlite3_value** arguments)
{
    constexpr bool contains = how == Folded::contains;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int length = text ? sqlite3_value_bytes(arguments[0]) : 0;
    const auto* wanted = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    if (!text || !wanted) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view value(wanted, std::size_t(sqlite3_value_bytes(arguments[1])));
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        if (!contains) {
            bool equal = how == Folded::starts ? std::size_t(length) >= value.size() : std::size_t(length) == value.size();
            for (int i = 0; i < int(value.size()) && equal; ++i)
                equal = (text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + ('a' - 'A')) : text[i]) == value[std::size_t(i)];
            sqlite3_result_int(context, equal);
            return;
        }
        RowBuffer buffer(length);
        char* out = buffer.data();
        for (int i = 0; i < length; ++i)
            out[i] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + ('a' - 'A')) : text[i];
        sqlite3_result_int(context, std::string_view(out, std::size_t(length)).find(value) != std::string_view::npos);
        return;
    }
    const QByteArray folded = Text::searchFolded(exactText(text, length)).toUtf8();
    const std::string_view foldedText(folded.constData(), std::size_t(folded.size()));
    sqlite3_result_int(context, how == Folded::contains ? foldedText.find(value) != std::string_view::npos
                                : how == Folded::starts ? foldedText.starts_with(value)
                                                        : foldedText == value);
}

// kavro_search_compact(text): searchCompactFolded of the text; NULL for NULL.
void searchCompact(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const std::string folded = searchCompactFolded(std::string_view(text, std::size_t(sqlite3_value_bytes(arguments[0]))));
    sqlite3_result_text(context, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

// kavro_search_words(pattern, title, artist, album): searchHoldsTerms of the pattern's terms over
// the three texts; the pattern is parsed once per statement.
void searchWords(sqlite3_context* context, int, sqlite3_value** arguments)
{
    std::array<std::optional<std::string_view>, 3> texts;
    for (int i = 1; i <= 3; ++i)
        if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[i])))
            texts[std::size_t(i - 1)] = std::string_view(text, std::size_t(sqlite3_value_bytes(arguments[i])));
    if (const auto* terms = static_cast<const SearchTerms*>(sqlite3_get_auxdata(context, 0))) {
        sqlite3_result_int(context, searchHoldsTerms(*terms, texts));
        return;
    }
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!pattern) {
        sqlite3_result_null(context);
        return;
    }
    SearchTerms terms = searchTerms(std::string_view(pattern, std::size_t(sqlite3_value_bytes(arguments[0]))));
    sqlite3_result_int(context, searchHoldsTerms(terms, texts));
    // SQLite may drop it at once (it then parses again for the next row).
    sqlite3_set_auxdata(context, 0, new SearchTerms(std::move(terms)), [](void* held) { delete static_cast<SearchTerms*>(held); });
}

bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other: case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

int sortCollation(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    // UTF-8 as stored: the sort of a large list calls this for every comparison.
    return Collation::compareSortTextUtf8(std::string_view(static_cast<const char*>(a), std::size_t(lengthA)),
                                          std::string_view(static_cast<const char*>(b), std::size_t(lengthB)));
}

} // namespace

void install(sqlite3* db)
{
    const int collationResult = sqlite3_create_collation_v2(db, Collation::kSqlCollation, SQLITE_UTF8, nullptr,
                                                            &sortCollation, nullptr);
    if (collationResult != SQLITE_OK)
        throw DatabaseError::fromConnection(db, collationResult);

    const int foldResult = sqlite3_create_function_v2(db, "kavro_compact_fold", 1,
                                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                      &compactFold, nullptr, nullptr, nullptr);
    if (foldResult != SQLITE_OK)
        throw DatabaseError::fromConnection(db, foldResult);

    for (const auto& [name, function] : {std::pair{"kavro_artist_key", &browseKey<&MetadataUnicodeNormalization::browseArtistCompareKey>},
                                         std::pair{"kavro_album_key", &browseKey<&MetadataUnicodeNormalization::browseAlbumCompareKey>},
                                         std::pair{"kavro_search_fold", &searchFold},
                                         std::pair{"kavro_search_compact", &searchCompact},
                                         std::pair{"kavro_spelling_rank", &spellingRank}}) {
        const int keyResult = sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                         nullptr, function, nullptr, nullptr, nullptr);
        if (keyResult != SQLITE_OK)
            throw DatabaseError::fromConnection(db, keyResult);
    }
    for (const auto& [name, function] : {std::pair{"kavro_folded_equals", &foldedMatch<Folded::equals>},
                                         std::pair{"kavro_folded_contains", &foldedMatch<Folded::contains>},
                                         std::pair{"kavro_folded_starts", &foldedMatch<Folded::starts>}}) {
        const int matchResult = sqlite3_create_function_v2(db, name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                           nullptr, function, nullptr, nullptr, nullptr);
        if (matchResult != SQLITE_OK)
            throw DatabaseError::fromConnection(db, matchResult);
    }

    const int wordsResult = sqlite3_create_function_v2(db, "kavro_search_words", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                       nullptr, &searchWords, nullptr, nullptr, nullptr);
    if (wordsResult != SQLITE_OK)
        throw DatabaseError::fromConnection(db, wordsResult);

    const int result = sqlite3_create_function_v2(db, "kavro_canonical_tag", 2,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                  &canonicalTag, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(db, result);
}

SearchTerms searchTerms(std::string_view pattern)
{
    SearchTerms terms;
    for (std::size_t at = pattern.find('"'); at != std::string_view::npos; at = pattern.find('"', at)) {
        const std::size_t end = pattern.find('"', at + 1);
        if (end == std::string_view::npos)
            break;
        const bool prefix = end + 1 < pattern.size() && pattern[end + 1] == '*';
        terms.emplace_back(std::string(pattern.substr(at + 1, end - at - 1)), prefix);
        at = end + 1;
    }
    return terms;
}

void eachSearchWord(std::string_view text, const std::function<void(std::string_view)>& each)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // A rule or a scan reads every row: one buffer per thread, not one per text.
        thread_local std::string folded;
        folded.assign(text);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        std::size_t start = 0;
        for (std::size_t i = 0; i <= folded.size(); ++i) {
            if (i < folded.size() && std::isalnum(static_cast<unsigned char>(folded[i])))
                continue;
            if (i > start)
                each(std::string_view(folded).substr(start, i - start));
            start = i + 1;
        }
        return;
    }
    const QString wide = Text::searchFolded(exactText(text.data(), qsizetype(text.size())));
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty()) {
            const QByteArray utf8 = word.toUtf8();
            each(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        }
        word.clear();
    };
    for (const char32_t c : wide.toUcs4()) {
        if (isWordCharacter(c))
            word += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    flush();
}

bool searchHoldsTerms(const SearchTerms& terms, std::span<const std::optional<std::string_view>> texts)
{
    if (terms.empty())
        return false;
    std::vector<char> held(terms.size(), 0);
    std::size_t left = terms.size();
    for (const std::optional<std::string_view>& text : texts) {
        if (!text || left == 0)
            continue;
        eachSearchWord(*text, [&](std::string_view word) {
            for (std::size_t t = 0; t < terms.size(); ++t) {
                if (held[t])
                    continue;
                const auto& [term, prefix] = terms[t];
                if (prefix ? word.starts_with(term) : word == term) {
                    held[t] = 1;
                    --left;
                }
            }
        });
    }
    return left == 0;
}

std::string artistKey(std::string_view text)
{
    return browseKeyUtf8<&MetadataUnicodeNormalization::browseArtistCompareKey>(text);
}

std::string albumKey(std::string_view text)
{
    return browseKeyUtf8<&MetadataUnicodeNormalization::browseAlbumCompareKey>(text);
}

bool asciiBrowseKeyInto(std::string_view text, std::string& out)
{
    out.resize(text.size());
    const int written = asciiBrowseKey(text.data(), int(text.size()), out.data());
    if (written < 0)
        return false;
    out.resize(std::size_t(written));
    return true;
}

std::string_view sqlTrimmed(std::string_view text) noexcept
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

void readCanonicalTagMembers(std::string_view tags, std::span<const std::string_view> members,
                             std::span<std::optional<std::string>> values)
{
    for (auto& value : values)
        value.reset();
    if (members.size() > kMaxMembers || values.size() < members.size())
        throw std::invalid_argument("readCanonicalTagMembers: too many members or too few values");
    // SQLite reads the text only up to its first NUL.
    tags = tags.substr(0, tags.find('\0'));
    bool anyMentioned = false;
    for (const std::string_view member : members)
        anyMentioned = anyMentioned || mentions(tags, member);
    if (!anyMentioned)
        return;
    Scanner scanner(tags, members);
    if (!scanner.run())
        return;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (scanner.found[i])
            values[i] = memberText(*scanner.found[i], scanner.foundHasEscapes[i]);
    }
}

} // namespace kavro::SqlFunctions
