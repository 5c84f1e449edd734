/*
 * Keeps typed settings in QSettings by writing two entries per key: the value itself and, under a
 * marker group, the name of its type. A read fetches both, settles the type from the marker or
 * else from what QSettings holds, and converts the raw value to it; any step that fails makes the
 * key read as absent. A write first reads the current entry the same way and touches the store
 * only when the new one differs. The public entry points take the one mutex and share a read
 * helper that expects it to be held already.
 */
#include "LibraryCore/Support/QSettingsStore.h"

#include <QMutexLocker>
#include <QSettings>

namespace kavro {

namespace {

using ValueType = SettingsStore::ValueType;

// These texts are written to the settings and read back by markerType, so changing one makes
// values already stored under the old text unreadable.
QString markerText(ValueType type)
{
    switch (type) {
    case ValueType::Bool: return QStringLiteral("bool");
    case ValueType::Int: return QStringLiteral("int");
    case ValueType::Double: return QStringLiteral("double");
    case ValueType::String: return QStringLiteral("string");
    case ValueType::Bytes: return QStringLiteral("bytes");
    case ValueType::StringList: return QStringLiteral("stringList");
    case ValueType::IntList: return QStringLiteral("intList");
    }
    // Reached only by a value outside the enum; each listed type has returned by now.
    return {};
}

// Inverse of markerText, found by trying each type, so the two cannot disagree. A new type must
// join this list too, or its values are written and never read back.
std::optional<ValueType> markerType(QStringView text)
{
    for (ValueType type : {ValueType::Bool, ValueType::Int, ValueType::Double, ValueType::String, ValueType::Bytes,
                           ValueType::StringList, ValueType::IntList}) {
        if (text == markerText(type))
            return type;
    }
    return std::nullopt;
}

// Puts the key under the marker group: "volume" becomes "KavroValueTypes/volume".
QString markerKey(const QString& key)
{
    return QString::fromUtf16(QSettingsStore::typeMarkerGroup) + u'/' + key;
}

// A value written without a marker (by hand, or by a format that keeps types): go by what QSettings holds.
std::optional<ValueType> inferredType(const QVariant& value)
{
    // Integers of either sign and width count as Int; typedValue then brings them to qint64.
    switch (value.typeId()) {
    case QMetaType::Bool: return ValueType::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ValueType::Int;
    case QMetaType::Double:
    case QMetaType::Float: return ValueType::Double;
    case QMetaType::QString: return ValueType::String;
    case QMetaType::QByteArray: return ValueType::Bytes;
    case QMetaType::QStringList: return ValueType::StringList;
    default: return std::nullopt;
    }
}

// Converts what QSettings gives back (text, for INI files) to the recorded type; no value when it does not fit.
std::optional<QVariant> typedValue(const QVariant& raw, ValueType type)
{
    bool ok = false;
    switch (type) {
    case ValueType::Bool:
        // Only a real bool or the exact texts "true" and "false" pass. QVariant's own toBool would
        // take nearly any text, such as "abc", as true.
        if (raw.typeId() == QMetaType::Bool)
            return raw;
        if (raw.toString() == u"true")
            return QVariant(true);
        if (raw.toString() == u"false")
            return QVariant(false);
        return std::nullopt;
    case ValueType::Int: {
        // The text "12" gives 12, while "abc" clears ok and gives no value instead of 0.
        const qint64 number = raw.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    case ValueType::Double: {
        const double number = raw.toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    case ValueType::String:
        return QVariant(raw.toString());
    case ValueType::Bytes:
        return QVariant(raw.toByteArray());
    case ValueType::StringList:
        // INI gives an empty list back as no value and a one-element list as plain text.
        if (!raw.isValid())
            return QVariant(QStringList());
        return QVariant(raw.toStringList());
    case ValueType::IntList: {
        // Kept as a list of decimal texts; one entry that is no number makes the whole value unreadable.
        if (!raw.isValid())
            return QVariant::fromValue(QList<qint64>());
        QList<qint64> numbers;
        for (const QString& text : raw.toStringList()) {
            numbers.append(text.toLongLong(&ok));
            if (!ok)
                return std::nullopt;
        }
        return QVariant::fromValue(numbers);
    }
    }
    return std::nullopt;
}

// What goes into QSettings: INI files hold text, so integer lists go as decimal texts.
QVariant storedForm(const TypedSettingsStore::Entry& entry)
{
    // Only integer lists change form: 3 and 40 go in as "3" and "40", which typedValue parses
    // again.
    if (entry.type != ValueType::IntList)
        return entry.value;
    QStringList texts;
    for (qint64 number : entry.value.value<QList<qint64>>())
        texts.append(QString::number(number));
    return QVariant(texts);
}

} // namespace

QSettingsStore::QSettingsStore(QObject* parent)
    : TypedSettingsStore(parent), m_settings(std::make_unique<QSettings>())
{
}

QSettingsStore::QSettingsStore(const QString& iniFilePath, QObject* parent)
    : TypedSettingsStore(parent), m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

// Defined here, where QSettings is a complete type that the unique_ptr can delete.
QSettingsStore::~QSettingsStore() = default;

void QSettingsStore::sync()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

// The caller must hold m_mutex. It is not recursive, so writeEntry calls this and not readEntry,
// which would lock it a second time.
std::optional<TypedSettingsStore::Entry> QSettingsStore::readLocked(const QString& key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant raw = m_settings->value(key);
    const QVariant marker = m_settings->value(markerKey(key));
    // An unknown marker is not replaced by a guess: inference serves only keys that have no marker
    // at all.
    const std::optional<ValueType> type = marker.isValid() ? markerType(marker.toString()) : inferredType(raw);
    if (!type)
        return std::nullopt;
    const auto value = typedValue(raw, *type);
    if (!value)
        return std::nullopt;
    return Entry{*type, *value};
}

std::optional<TypedSettingsStore::Entry> QSettingsStore::readEntry(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return readLocked(key);
}

bool QSettingsStore::writeEntry(const QString& key, const Entry& entry)
{
    QMutexLocker lock(&m_mutex);
    // A stored value that cannot be read counts as none here, so it is overwritten.
    const auto current = readLocked(key);
    if (current && sameEntry(*current, entry))
        return false;
    m_settings->setValue(key, storedForm(entry));
    m_settings->setValue(markerKey(key), markerText(entry.type));
    return true;
}

bool QSettingsStore::removeEntry(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    // Asks for the raw key, so removing a value that readLocked could not interpret still reports
    // true.
    const bool existed = m_settings->contains(key);
    m_settings->remove(key);
    m_settings->remove(markerKey(key));
    return existed;
}

} // namespace kavro
