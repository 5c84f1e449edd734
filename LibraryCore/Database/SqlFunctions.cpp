#include "LibraryCore/Database/SqlFunctions.h"

#include "LibraryCore/Database/DatabaseError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cctype>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace kavro::SqlFunctions {

namespace {

// A validating walk over one JSON text (RFC 8259) that remembers where the wanted top-level member's
// value lies. Whole-document validation keeps JSON_VALID's answer for text that is not JSON.
class Scanner {
public:
    Scanner(std::string_view text, std::string_view member) : m_text(text), m_member(member) {}

    // False when the text is not one valid JSON value.
    bool run()
    {
        skipSpace();
        if (!value(0))
            return false;
        skipSpace();
        return m_pos == m_text.size();
    }

    std::optional<std::string_view> found; // the raw value text (a string keeps its quotes)
    bool foundHasEscapes = false;

private:
    bool value(int depth)
    {
        if (m_pos >= m_text.size() || depth > 1000)
            return false;
        switch (m_text[m_pos]) {
        case '{': return object(depth);
        case '[': return array(depth);
        case '"': return string(nullptr);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool object(int depth)
    {
        ++m_pos;
        skipSpace();
        if (peek('}'))
            return ++m_pos, true;
        for (;;) {
            const std::size_t keyStart = m_pos;
            bool keyEscaped = false;
            if (!string(&keyEscaped))
                return false;
            const std::string_view key = m_text.substr(keyStart + 1, m_pos - keyStart - 2);
            skipSpace();
            if (!peek(':'))
                return false;
            ++m_pos;
            skipSpace();
            const std::size_t valueStart = m_pos;
            bool valueEscaped = false;
            const bool isString = peek('"');
            if (!(isString ? string(&valueEscaped) : value(depth + 1)))
                return false;
            // The first match wins, as JSON_EXTRACT's look-up does. An escaped key cannot be compared
            // byte-wise; it never names our members, so it is passed over.
            if (depth == 0 && !found && !keyEscaped && key == m_member) {
                found = m_text.substr(valueStart, m_pos - valueStart);
                foundHasEscapes = valueEscaped;
            }
            skipSpace();
            if (peek(','))
                ++m_pos, skipSpace();
            else if (peek('}'))
                return ++m_pos, true;
            else
                return false;
        }
    }

    bool array(int depth)
    {
        ++m_pos;
        skipSpace();
        if (peek(']'))
            return ++m_pos, true;
        for (;;) {
            if (!value(depth + 1))
                return false;
            skipSpace();
            if (peek(','))
                ++m_pos, skipSpace();
            else if (peek(']'))
                return ++m_pos, true;
            else
                return false;
        }
    }

    bool string(bool* escaped)
    {
        if (!peek('"'))
            return false;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"')
                return ++m_pos, true;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (escaped)
                    *escaped = true;
                if (++m_pos >= m_text.size())
                    return false;
                const char e = m_text[m_pos];
                if (e == 'u') {
                    for (int i = 1; i <= 4; ++i) {
                        if (m_pos + i >= m_text.size() || !std::isxdigit(static_cast<unsigned char>(m_text[m_pos + i])))
                            return false;
                    }
                    m_pos += 4;
                } else if (!std::strchr("\"\\/bfnrt", e)) {
                    return false;
                }
            }
            ++m_pos;
        }
        return false;
    }

    bool literal(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool number()
    {
        const std::size_t start = m_pos;
        if (peek('-'))
            ++m_pos;
        if (peek('0'))
            ++m_pos;
        else if (!digits())
            return false;
        if (peek('.')) {
            ++m_pos;
            if (!digits())
                return false;
        }
        if (peek('e') || peek('E')) {
            ++m_pos;
            if (peek('+') || peek('-'))
                ++m_pos;
            if (!digits())
                return false;
        }
        return m_pos > start;
    }

    bool digits()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        return m_pos > start;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && std::strchr(" \t\n\r", m_text[m_pos]) && m_text[m_pos] != '\0')
            ++m_pos;
    }

    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    std::string_view m_text;
    std::string_view m_member;
    std::size_t m_pos = 0;
};

// TRIM(x) with no second argument removes spaces only.
std::string_view trimmedSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

void resultText(sqlite3_context* context, std::string_view text)
{
    text = trimmedSpaces(text);
    if (text.empty())
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_TRANSIENT);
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
    const std::string_view text(tags, sqlite3_value_bytes(arguments[0]));
    const std::string_view name(member, sqlite3_value_bytes(arguments[1]));
    // Without the quoted name anywhere in the text the member is absent (or the text is not JSON):
    // either way the answer is NULL, and most rows lack most members.
    const std::string quoted = '"' + std::string(name) + '"';
    if (text.find(quoted) == std::string_view::npos) {
        sqlite3_result_null(context);
        return;
    }
    Scanner scanner(text, name);
    if (!scanner.run() || !scanner.found) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view raw = *scanner.found;
    if (raw.front() == '"' && !scanner.foundHasEscapes) {
        resultText(context, raw.substr(1, raw.size() - 2));
        return;
    }
    // Escaped strings and values of other kinds (never written by us) are read by a real parser.
    const QByteArray wrapped = QByteArray("[") + QByteArray(raw.data(), qsizetype(raw.size())) + ']';
    const QJsonValue value = QJsonDocument::fromJson(wrapped).array().at(0);
    if (value.isString()) {
        resultText(context, value.toString().toStdString());
    } else if (value.isBool()) {
        resultText(context, value.toBool() ? "1" : "0");
    } else if (value.isDouble()) {
        if (raw.find_first_of(".eE") == std::string_view::npos) {
            resultText(context, QByteArray::number(value.toInteger()).toStdString());
        } else {
            char buffer[64];
            sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", value.toDouble()); // SQLite's own real-to-text
            resultText(context, buffer);
        }
    } else if (value.isArray() || value.isObject()) {
        const QByteArray compact = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                   : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        resultText(context, compact.toStdString());
    } else {
        sqlite3_result_null(context);
    }
}

} // namespace

void install(sqlite3* db)
{
    const int result = sqlite3_create_function_v2(db, "kavro_canonical_tag", 2,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                  &canonicalTag, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(db, result);
}

} // namespace kavro::SqlFunctions
