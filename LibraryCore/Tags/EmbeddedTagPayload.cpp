/*
 * Converts an embedded-tag snapshot to JSON and back, reads a file's fingerprint with one stat
 * call and turns it into its text key. Encoding appends members straight to a byte buffer in the
 * order of the calls; decoding checks the version first, then each field, and throws at the first
 * fault instead of returning part of a payload. The JSON drops the nanoseconds and the change
 * stamp, so a decoded fingerprint can differ from the one encoded and can give another key. The
 * hash functions cover the same fields as the equality operators.
 */
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Tags/EmbeddedTagPayloadError.h"

namespace kavro {

namespace {

// Keeps the key's parts from running together: path "a1" with size 2 and path "a" with size 12
// would otherwise read the same.
constexpr char16_t kRecordSeparator = u'\x1E';

// The Unix time of 2001-01-01 00:00 UTC, 11323 days of 86400 seconds; subtracting it moves a Unix
// time onto the reference date.
constexpr qint64 kReferenceDateUnixMs = 978307200LL * 1000;

// The exact decimal of a time in seconds since the reference date, from milliseconds and the
// nanoseconds past them: as many fraction digits as needed, at least one.
QString exactSecondsText(qint64 millisecondsSinceReference, qint32 nanosecondsPastMillisecond)
{
    // Whole seconds rounded down and the non-negative nanoseconds past them.
    qint64 seconds = millisecondsSinceReference / 1000;
    qint64 millis = millisecondsSinceReference % 1000;
    // Division rounds toward zero, so -1250 ms first gives -1 s and -250 ms. This step turns that
    // into -2 s and 750 ms, to which the nanoseconds can simply be added.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    qint64 fraction = millis * 1'000'000 + nanosecondsPastMillisecond;
    QString sign;
    // The sign is fixed before the whole part moves up, because that part can become zero: -500 ms
    // is -1 s plus 0.5, then 0 and 0.5, and still prints as "-0.5". With no fraction the whole
    // part stays, so -2000 ms gives "-2.0".
    if (seconds < 0) {
        // -1.25 is whole part -2 plus 0.75.
        sign = QStringLiteral("-");
        if (fraction > 0) {
            seconds += 1;
            fraction = 1'000'000'000 - fraction;
        }
        seconds = -seconds;
    }
    // Padding to nine digits keeps the leading zeros, so one nanosecond is "000000001" and not
    // "1". The loop stops at one digit, which leaves "0" for a whole second.
    QString digits = QStringLiteral("%1").arg(fraction, 9, 10, QLatin1Char('0'));
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    return sign + QString::number(seconds) + u'.' + digits;
}

double jsonDateSeconds(const QDateTime& date)
{
    // Encoding fails here on an invalid date, whereas stableKey writes "?" for the same value.
    if (!date.isValid())
        throw Error(QStringLiteral("An invalid date cannot be written as JSON."));
    return DateText::secondsSinceReferenceDate(date);
}

// Appends the members of one object; the caller passes them in ascending key order.
class ObjectBuilder {
public:
    // Writes the opening brace at once, so a separating comma must already be in the buffer.
    // Nothing closes the object on destruction: finish() has to be called once, after the last
    // member. The buffer is held by reference and must outlive the builder.
    explicit ObjectBuilder(QByteArray& out) : m_out(out) { m_out.append('{'); }
    void finish() { m_out.append('}'); }

    // The key is written without escaping and the value as it stands, so keys must be plain
    // literals and the value one complete piece of JSON.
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
        // A lone surrogate such as U+D800 has no UTF-8 form; conversion would put a replacement
        // character there and the text would read back changed.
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

using RecordJson::optionalDouble;
using RecordJson::optionalInt64;
using RecordJson::optionalString;

qint64 requiredInteger(const QJsonObject& object, QStringView key)
{
    return RecordJson::asInt64(RecordJson::required(object, key), key);
}

QString requiredText(const QJsonObject& object, QStringView key)
{
    return RecordJson::asString(RecordJson::required(object, key), key);
}

std::optional<QDateTime> optionalDate(const QJsonObject& object, QStringView key)
{
    const std::optional<double> seconds = optionalDouble(object, key);
    if (!seconds)
        return std::nullopt;
    // A number that gives no date is a failure, not an absent date, and so rejects the whole
    // payload.
    if (std::optional<QDateTime> date = DateText::fromSecondsSinceReferenceDate(*seconds))
        return date;
    decodingFailure(QStringLiteral("\"%1\" is not a usable date").arg(key));
}

QJsonObject requiredObject(const QJsonObject& object, QStringView key)
{
    // An absent key yields an undefined value, which is no object either, so one test covers a
    // missing member and a wrong type.
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        decodingFailure(QStringLiteral("\"%1\" is missing or not an object").arg(key));
    return value.toObject();
}

} // namespace

// --- dates ---

// --- item ---

QString EmbeddedTagItem::id() const
{
    // The index keeps apart items that share identifier and key space. An item with neither at
    // position 3 is "?|?|3".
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
    // stat(2) rather than QFileInfo, which cuts the time to milliseconds.
    struct stat info {};
    // On failure only the path is set, so the key becomes the path followed by two "?" parts. stat
    // follows symbolic links: size and times are the target's, while the path remains the one
    // given.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return fingerprint;
    fingerprint.fileSize = qint64(info.st_size);
    const qint64 nanoseconds = qint64(info.st_mtim.tv_nsec); // 0...999999999
    // tv_nsec counts forward from the second even before 1970, so the split rounds down: 123456789
    // ns gives 123 ms here and 456789 ns in the next field.
    fingerprint.modificationDate = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + nanoseconds / 1'000'000, Qt::UTC);
    fingerprint.modificationNanosecondsPastMillisecond = qint32(nanoseconds % 1'000'000);
    // Formatted in one go: a scan takes one fingerprint per file.
    char stamp[64];
    // The longest text is 51 characters, 20 for the seconds, a dot, 9 digits, the separator and 20
    // for the inode, so it fits the buffer and the returned length is the length written.
    const int stampLength = std::snprintf(stamp, sizeof stamp, "%lld.%09lld\x1e%llu", static_cast<long long>(info.st_ctim.tv_sec),
                                          static_cast<long long>(info.st_ctim.tv_nsec), static_cast<unsigned long long>(info.st_ino));
    fingerprint.changeStamp = QString::fromLatin1(stamp, stampLength);
    return fingerprint;
}

QString EmbeddedFileFingerprint::stableKey() const
{
    QString key = path;
    key += kRecordSeparator;
    key += fileSize ? QString::number(*fileSize) : QStringLiteral("?");
    key += kRecordSeparator;
    // The date goes in as exact decimal text, not as a double, which could not tell all nanosecond
    // values apart. An invalid date counts as absent.
    if (modificationDate && modificationDate->isValid())
        key += exactSecondsText(modificationDate->toMSecsSinceEpoch() - kReferenceDateUnixMs,
                                modificationNanosecondsPastMillisecond);
    else
        key += u'?';
    return key;
}

size_t qHash(const EmbeddedFileFingerprint& fingerprint, size_t seed)
{
    // changeStamp is left out because equality ignores it; hashing it could give equal
    // fingerprints different hashes and make QHash lookups miss.
    return RecordHasher(seed)
        .add(fingerprint.path)
        .add(fingerprint.fileSize)
        .add(fingerprint.modificationDate)
        .add(fingerprint.modificationNanosecondsPastMillisecond)
        .result();
}

// --- payload ---

QString EmbeddedTagPayload::encodedJSON() const
{
    QByteArray out;
    // The builder does not sort, so the calls below must stay in key order, and a new member
    // belongs at its sorted place: "fileSize", "modificationDate", "path" inside, "fingerprint",
    // "formatVersion", "items" outside.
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
        // Items are built directly in the array's buffer, which is why the comma comes before this
        // constructor and its brace.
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
    // This must precede toUtf8(), which would replace a lone surrogate and hide the damage.
    if (!QStringView(json).isValidUtf16())
        throw EmbeddedTagPayloadError(EmbeddedTagPayloadError::Kind::Utf8DecodeFailed);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        decodingFailure(parseError.errorString());
    // Well-formed JSON can also be an array at the top level, so a clean parse alone is not
    // enough.
    if (!document.isObject())
        decodingFailure(QStringLiteral("the top level is not an object"));
    const QJsonObject top = document.object();

    EmbeddedTagPayload payload;
    // Checked before the other members, so a payload of another version fails for its version and
    // not for a field it happens to lack.
    if (requiredInteger(top, u"formatVersion") != int(EmbeddedTagPayloadFormatVersion::v1))
        decodingFailure(QStringLiteral("unsupported \"formatVersion\""));
    payload.formatVersion = EmbeddedTagPayloadFormatVersion::v1;

    const QJsonObject fingerprint = requiredObject(top, u"fingerprint");
    // Only the path is required, since a file that could not be read has a fingerprint with
    // neither size nor date.
    payload.fingerprint.path = requiredText(fingerprint, u"path");
    payload.fingerprint.fileSize = optionalInt64(fingerprint, u"fileSize");
    payload.fingerprint.modificationDate = optionalDate(fingerprint, u"modificationDate");

    const QJsonValue itemsValue = top.value(u"items");
    if (!itemsValue.isArray())
        decodingFailure(QStringLiteral("\"items\" is missing or not an array"));
    const QJsonArray items = itemsValue.toArray();
    payload.items.reserve(items.size());
    for (const QJsonValue& value : items) {
        // One bad item rejects the whole payload; items are not skipped singly.
        if (!value.isObject())
            decodingFailure(QStringLiteral("an item is not an object"));
        const QJsonObject object = value.toObject();
        EmbeddedTagItem item;
        // Read from the item rather than counted here, so an item without an index fails the
        // decoding.
        item.index = requiredInteger(object, u"index");
        item.identifier = optionalString(object, u"identifier");
        item.keySpace = optionalString(object, u"keySpace");
        item.commonKey = optionalString(object, u"commonKey");
        item.stringValue = optionalString(object, u"stringValue");
        item.numberValue = optionalDouble(object, u"numberValue");
        item.dateValue = optionalDate(object, u"dateValue");
        item.dataSummary = optionalString(object, u"dataSummary");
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
