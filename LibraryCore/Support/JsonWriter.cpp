#include "LibraryCore/Support/JsonWriter.h"

#include "LibraryCore/Support/Error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <QJsonArray>
#include <QJsonObject>

namespace kavro {

namespace {

void appendQuoted(QByteArray& out, QStringView text, bool escapeSlashes)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end <= runStart)
            return;
        const QStringView run = text.sliced(runStart, end - runStart);
        if (std::any_of(run.begin(), run.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
            out.append(run.toUtf8());
            return;
        }
        // ASCII, most keys and tag texts: its UTF-8 is its characters, written in place.
        const qsizetype at = out.size();
        out.resize(at + run.size());
        std::transform(run.begin(), run.end(), out.data() + at, [](QChar c) { return char(c.unicode()); });
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        case u'/':
            if (escapeSlashes)
                escape = "\\/";
            break;
        default:
            break;
        }
        if (!escape && c >= 0x20)
            continue;
        flushRun(i);
        runStart = i + 1;
        if (escape) {
            out.append(escape);
        } else {
            const char unicodeEscape[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]};
            out.append(unicodeEscape, sizeof unicodeEscape);
        }
    }
    flushRun(text.size());
    out.append('"');
}

void appendDouble(QByteArray& out, double number)
{
    if (!std::isfinite(number))
        throw Error(QStringLiteral("A number that is not finite cannot be written as JSON."));
    out.append(JsonWriter::numberText(number));
}

// An integral JSON number as qint64, when it is one (Qt keeps integers exactly).
std::optional<qint64> exactInteger(const QJsonValue& json)
{
    const qint64 a = json.toInteger(0);
    const qint64 b = json.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

} // namespace

QByteArray JsonWriter::numberText(double number)
{
    if (!std::isfinite(number))
        throw Error(QStringLiteral("A number that is not finite cannot be written as JSON."));
    // Shortest text that reads back as the same double, in plain decimals from 1e-4 up to 2^53 in
    // magnitude (0.1, 3, 86400, 100000000) and in exponent form beyond (1e-05, 1e+16).
    char buffer[64];
    const double magnitude = std::fabs(number);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    return QByteArray(buffer, result.ptr - buffer);
}

void JsonWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_firstInContainer.isEmpty())
        return;
    if (m_firstInContainer.back() == '1')
        m_firstInContainer.back() = '0';
    else
        m_out.append(',');
}

JsonWriter& JsonWriter::beginObject()
{
    separate();
    m_out.append('{');
    m_firstInContainer.append('1');
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    Q_ASSERT(!m_firstInContainer.isEmpty() && !m_afterKey);
    m_firstInContainer.chop(1);
    m_out.append('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    separate();
    m_out.append('[');
    m_firstInContainer.append('1');
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    Q_ASSERT(!m_firstInContainer.isEmpty() && !m_afterKey);
    m_firstInContainer.chop(1);
    m_out.append(']');
    return *this;
}

JsonWriter& JsonWriter::key(QStringView name)
{
    Q_ASSERT(!m_afterKey);
    separate();
    appendQuoted(m_out, name, m_options.escapeSlashes);
    m_out.append(':');
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(QStringView text)
{
    separate();
    appendQuoted(m_out, text, m_options.escapeSlashes);
    return *this;
}

JsonWriter& JsonWriter::value(qint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    // Check before separating so a refused number leaves the output as it was.
    if (!std::isfinite(number))
        throw Error(QStringLiteral("A number that is not finite cannot be written as JSON."));
    separate();
    appendDouble(m_out, number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    m_out.append("null");
    return *this;
}

JsonWriter& JsonWriter::value(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return null();
    case QJsonValue::Bool:
        return value(json.toBool());
    case QJsonValue::Double:
        if (const auto integer = exactInteger(json))
            return value(*integer);
        return value(json.toDouble());
    case QJsonValue::String:
        return value(json.toString());
    case QJsonValue::Array: {
        beginArray();
        for (const QJsonValue& element : json.toArray())
            value(element);
        return endArray();
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        QStringList keys = object.keys();
        if (m_options.sortKeys) {
            // UTF-8 byte order differs from UTF-16 order for characters above the surrogates.
            QList<std::pair<QByteArray, QString>> ordered;
            ordered.reserve(keys.size());
            for (const QString& k : keys)
                ordered.append({k.toUtf8(), k});
            std::sort(ordered.begin(), ordered.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (qsizetype i = 0; i < ordered.size(); ++i)
                keys[i] = ordered[i].second;
        }
        beginObject();
        for (const QString& k : keys) {
            key(k);
            value(object.value(k));
        }
        return endObject();
    }
    }
    return null();
}

QByteArray JsonWriter::write(const QJsonValue& json, Options options)
{
    JsonWriter writer(options);
    writer.value(json);
    return writer.take();
}

QByteArray JsonWriter::quoted(QStringView text, bool escapeSlashes)
{
    QByteArray out;
    appendQuoted(out, text, escapeSlashes);
    return out;
}

QByteArray JsonWriter::indented(const QByteArray& compact)
{
    QByteArray out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool inString = false;
    auto newline = [&] {
        out.append('\n');
        out.append(QByteArray(depth * 2, ' '));
    };
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out.append(c);
            if (c == '\\' && i + 1 < compact.size())
                out.append(compact[++i]);
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out.append(c);
            break;
        case '{':
        case '[':
            out.append(c);
            if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                out.append(compact[++i]);
                break;
            }
            ++depth;
            newline();
            break;
        case '}':
        case ']':
            --depth;
            newline();
            out.append(c);
            break;
        case ',':
            out.append(c);
            newline();
            break;
        case ':':
            out.append(": ");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace kavro
