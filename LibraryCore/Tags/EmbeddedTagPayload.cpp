#include "LibraryCore/Tags/EmbeddedTagPayload.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Tags/EmbeddedTagPayloadError.h"

namespace kavro {

namespace {

constexpr char16_t kRecordSeparator = u'\x1E';

// Shortest text that reads back as the same double, always with a fraction or an exponent:
// plain decimals from 1e-4 up to 2^53 in magnitude (86400.0, 0.5), exponent form beyond (1e-05).
QByteArray shortestDoubleText(double number)
{
    char buffer[64];
    const double magnitude = std::fabs(number);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QByteArray text(buffer, result.ptr - buffer);
    if (plain && !text.contains('.'))
        text.append(".0");
    return text;
}

double jsonDateSeconds(const QDateTime& date)
{
    if (!date.isValid())
        throw Error(QStringLiteral("An invalid date cannot be written as JSON."));
    return DateText::secondsSinceReferenceDate(date);
}

// Appends the members of one object; the caller passes them in ascending key order.
class ObjectBuilder {
public:
    explicit ObjectBuilder(QByteArray& out) : m_out(out) { m_out.append('{'); }
    void finish() { m_out.append('}'); }

    void raw(const char* key, const QByteArray& json)
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
        m_out.append('"').append(key).append("\":").append(json);
    }
    void text(const char* key, const std::optional<QString>& value)
    {
        if (!value)
            return;
        if (!QStringView(*value).isValidUtf16())
            throw EmbeddedTagPayloadError(EmbeddedTagPayloadError::Kind::Utf8EncodeFailed);
        raw(key, JsonWriter::quoted(*value, /*escapeSlashes*/ true));
    }
    void number(const char* key, const std::optional<double>& value)
    {
        if (value)
            raw(key, JsonWriter::numberText(*value));
    }
    void date(const char* key, const std::optional<QDateTime>& value)
    {
        if (value)
            raw(key, JsonWriter::numberText(jsonDateSeconds(*value)));
    }
    void integer(const char* key, const std::optional<qint64>& value)
    {
        if (value)
            raw(key, QByteArray::number(*value));
    }

private:
    QByteArray& m_out;
    bool m_first = true;
};

// --- decoding ---

[[noreturn]] void decodingFailure(const QString& what)
{
    throw JsonDecodingError(QStringLiteral("The embedded tag snapshot cannot be read: ") + what);
}

QJsonValue member(const QJsonObject& object, QLatin1String key)
{
    return object.value(key);
}

// A JSON number that is a whole value within 64 bits.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

qint64 requiredInteger(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        decodingFailure(QStringLiteral("missing \"%1\"").arg(key));
    if (const auto integer = exactInteger(value))
        return *integer;
    decodingFailure(QStringLiteral("\"%1\" is not an integer").arg(key));
}

std::optional<qint64> optionalInteger(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (const auto integer = exactInteger(value))
        return integer;
    decodingFailure(QStringLiteral("\"%1\" is not an integer").arg(key));
}

std::optional<QString> optionalText(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        decodingFailure(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

QString requiredText(const QJsonObject& object, QLatin1String key)
{
    if (std::optional<QString> text = optionalText(object, key))
        return *std::move(text);
    decodingFailure(QStringLiteral("missing \"%1\"").arg(key));
}

std::optional<double> optionalNumber(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        decodingFailure(QStringLiteral("\"%1\" is not a number").arg(key));
    return value.toDouble();
}

std::optional<QDateTime> optionalDate(const QJsonObject& object, QLatin1String key)
{
    const std::optional<double> seconds = optionalNumber(object, key);
    if (!seconds)
        return std::nullopt;
    if (std::optional<QDateTime> date = DateText::fromSecondsSinceReferenceDate(*seconds))
        return date;
    decodingFailure(QStringLiteral("\"%1\" is not a usable date").arg(key));
}

QJsonObject requiredObject(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = member(object, key);
    if (!value.isObject())
        decodingFailure(QStringLiteral("\"%1\" is missing or not an object").arg(key));
    return value.toObject();
}

} // namespace

// --- dates ---

// --- item ---

QString EmbeddedTagItem::id() const
{
    return identifier.value_or(QStringLiteral("?")) + u'|' + keySpace.value_or(QStringLiteral("?")) + u'|'
        + QString::number(index);
}

size_t qHash(const EmbeddedTagItem& item, size_t seed)
{
    return RecordHasher(seed)
        .add(item.index)
        .add(item.identifier)
        .add(item.keySpace)
        .add(item.commonKey)
        .add(item.stringValue)
        .add(item.numberValue)
        .add(item.dateValue)
        .add(item.dataSummary)
        .result();
}

// --- fingerprint ---

EmbeddedFileFingerprint EmbeddedFileFingerprint::fromFilePath(const QString& path)
{
    EmbeddedFileFingerprint fingerprint;
    fingerprint.path = path;
    const QFileInfo info(path);
    if (!info.exists())
        return fingerprint;
    fingerprint.fileSize = info.size();
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    if (modified.isValid())
        fingerprint.modificationDate = modified.toUTC();
    return fingerprint;
}

QString EmbeddedFileFingerprint::stableKey() const
{
    QString key = path;
    key += kRecordSeparator;
    key += fileSize ? QString::number(*fileSize) : QStringLiteral("?");
    key += kRecordSeparator;
    if (modificationDate && modificationDate->isValid())
        key += QString::fromLatin1(shortestDoubleText(DateText::secondsSinceReferenceDate(*modificationDate)));
    else
        key += u'?';
    return key;
}

size_t qHash(const EmbeddedFileFingerprint& fingerprint, size_t seed)
{
    return RecordHasher(seed).add(fingerprint.path).add(fingerprint.fileSize).add(fingerprint.modificationDate).result();
}

// --- payload ---

QString EmbeddedTagPayload::encodedJSON() const
{
    QByteArray out;
    ObjectBuilder top(out);
    {
        QByteArray fingerprintJson;
        ObjectBuilder object(fingerprintJson);
        object.integer("fileSize", fingerprint.fileSize);
        object.date("modificationDate", fingerprint.modificationDate);
        object.text("path", fingerprint.path);
        object.finish();
        top.raw("fingerprint", fingerprintJson);
    }
    top.raw("formatVersion", QByteArray::number(int(formatVersion)));
    QByteArray itemsJson("[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        const EmbeddedTagItem& item = items[i];
        if (i > 0)
            itemsJson.append(',');
        ObjectBuilder object(itemsJson);
        object.text("commonKey", item.commonKey);
        object.text("dataSummary", item.dataSummary);
        object.date("dateValue", item.dateValue);
        object.text("identifier", item.identifier);
        object.integer("index", item.index);
        object.text("keySpace", item.keySpace);
        object.number("numberValue", item.numberValue);
        object.text("stringValue", item.stringValue);
        object.finish();
    }
    itemsJson.append(']');
    top.raw("items", itemsJson);
    top.finish();
    return QString::fromUtf8(out);
}

EmbeddedTagPayload EmbeddedTagPayload::decodeJSON(const QString& json)
{
    if (!QStringView(json).isValidUtf16())
        throw EmbeddedTagPayloadError(EmbeddedTagPayloadError::Kind::Utf8DecodeFailed);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        decodingFailure(parseError.errorString());
    if (!document.isObject())
        decodingFailure(QStringLiteral("the top level is not an object"));
    const QJsonObject top = document.object();

    EmbeddedTagPayload payload;
    if (requiredInteger(top, QLatin1String("formatVersion")) != int(EmbeddedTagPayloadFormatVersion::v1))
        decodingFailure(QStringLiteral("unsupported \"formatVersion\""));
    payload.formatVersion = EmbeddedTagPayloadFormatVersion::v1;

    const QJsonObject fingerprint = requiredObject(top, QLatin1String("fingerprint"));
    payload.fingerprint.path = requiredText(fingerprint, QLatin1String("path"));
    payload.fingerprint.fileSize = optionalInteger(fingerprint, QLatin1String("fileSize"));
    payload.fingerprint.modificationDate = optionalDate(fingerprint, QLatin1String("modificationDate"));

    const QJsonValue itemsValue = top.value(QLatin1String("items"));
    if (!itemsValue.isArray())
        decodingFailure(QStringLiteral("\"items\" is missing or not an array"));
    const QJsonArray items = itemsValue.toArray();
    payload.items.reserve(items.size());
    for (const QJsonValue& value : items) {
        if (!value.isObject())
            decodingFailure(QStringLiteral("an item is not an object"));
        const QJsonObject object = value.toObject();
        EmbeddedTagItem item;
        item.index = requiredInteger(object, QLatin1String("index"));
        item.identifier = optionalText(object, QLatin1String("identifier"));
        item.keySpace = optionalText(object, QLatin1String("keySpace"));
        item.commonKey = optionalText(object, QLatin1String("commonKey"));
        item.stringValue = optionalText(object, QLatin1String("stringValue"));
        item.numberValue = optionalNumber(object, QLatin1String("numberValue"));
        item.dateValue = optionalDate(object, QLatin1String("dateValue"));
        item.dataSummary = optionalText(object, QLatin1String("dataSummary"));
        payload.items.append(std::move(item));
    }
    return payload;
}

size_t qHash(const EmbeddedTagPayload& payload, size_t seed)
{
    RecordHasher hasher(seed);
    hasher.add(int(payload.formatVersion)).add(payload.fingerprint);
    for (const EmbeddedTagItem& item : payload.items)
        hasher.add(item);
    return hasher.result();
}

} // namespace kavro
