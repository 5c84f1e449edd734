// Writes JSON with byte-exact control: key order, escaping and number forms are the caller's.
// Used where stored or sent bytes must match exactly; ordinary JSON uses QJsonDocument.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

namespace kavro {

class JsonWriter {
public:
    struct Options {
        bool escapeSlashes = false;  // write "/" as "\/"
        bool sortKeys = true;        // for write(QJsonValue): object members in ascending byte order of their UTF-8 keys
    };

    JsonWriter() = default;
    explicit JsonWriter(Options options) : m_options(options) {}

    // Streaming form: compact output, no insignificant white space.
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(QStringView name);
    JsonWriter& value(QStringView text);
    JsonWriter& value(const QString& text) { return value(QStringView(text)); }
    JsonWriter& value(const char* utf8) = delete; // say QStringLiteral or u"..."
    JsonWriter& value(qint64 number);
    JsonWriter& value(int number) { return value(qint64(number)); }
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // Writes any QJsonValue (integers that fit 64 bits stay integers).
    JsonWriter& value(const QJsonValue& json);

    const QByteArray& bytes() const noexcept { return m_out; }
    QByteArray take() { return std::move(m_out); }

    // One-shot compact serialisation of a value.
    static QByteArray write(const QJsonValue& json, Options options);
    static QByteArray write(const QJsonValue& json) { return write(json, Options{}); }
    // The JSON text of a finite number; throws kavro::Error for NaN and infinities.
    static QByteArray numberText(double number);
    // The compact JSON text laid out one member per line, two spaces per level; empty containers stay "{}" and "[]".
    static QByteArray indented(const QByteArray& compact);
    // A JSON string literal (with quotes) for the text.
    static QByteArray quoted(QStringView text, bool escapeSlashes = false);

private:
    void separate();
    Options m_options;
    QByteArray m_out;
    // One entry per open container: whether anything was written in it yet.
    QByteArray m_firstInContainer;
    bool m_afterKey = false;
};

} // namespace kavro
