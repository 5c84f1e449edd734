/*
 * Keeps every settings value as an entry that pairs a type tag with a QVariant, and turns typed
 * calls into reads and writes of such entries. A setter builds the entry and passes it to store,
 * which hands it to the backend's writeEntry and emits valueChanged only when that reports a
 * change. A getter goes through entryOfType, so a key held under another type reads as absent and
 * is never converted.
 */
#include "LibraryCore/Support/TypedSettingsStore.h"

#include <cmath>

namespace kavro {

bool TypedSettingsStore::sameEntry(const Entry& a, const Entry& b)
{
    // The tag decides first: Int 1 and Double 1.0 are different entries, so replacing one with the
    // other is a change.
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case ValueType::Bool:
        return a.value.toBool() == b.value.toBool();
    case ValueType::Int:
        return a.value.toLongLong() == b.value.toLongLong();
    case ValueType::Double: {
        const double x = a.value.toDouble();
        const double y = b.value.toDouble();
        // 0.0 == -0.0 is true, so the sign bit is compared as well and the two zeros stay
        // distinct; NaN fails ==, so two NaNs match through isnan whatever their payload bits.
        return x == y ? std::signbit(x) == std::signbit(y) : (std::isnan(x) && std::isnan(y));
    }
    case ValueType::String:
        return a.value.toString() == b.value.toString();
    case ValueType::Bytes:
        return a.value.toByteArray() == b.value.toByteArray();
    case ValueType::StringList:
        return a.value.toStringList() == b.value.toStringList();
    case ValueType::IntList:
        return a.value.value<QList<qint64>>() == b.value.value<QList<qint64>>();
    }
    // Reached only by a tag outside the cases above; such entries count as different.
    return false;
}

std::optional<SettingsStore::ValueType> TypedSettingsStore::typeOf(const QString& key) const
{
    if (const auto entry = readEntry(key))
        return entry->type;
    return std::nullopt;
}

void TypedSettingsStore::remove(const QString& key)
{
    if (removeEntry(key))
        Q_EMIT valueChanged(key);
}

// Type and value come from a single readEntry call, so a write on another thread cannot pair an
// old tag with a new value. With Int 5 stored, asking for Double gives no value, not 5.0.
std::optional<TypedSettingsStore::Entry> TypedSettingsStore::entryOfType(const QString& key, ValueType type) const
{
    auto entry = readEntry(key);
    if (!entry || entry->type != type)
        return std::nullopt;
    return entry;
}

// A stored false comes back as an optional holding false, which callers must tell apart from no
// value.
std::optional<bool> TypedSettingsStore::boolValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::Bool))
        return entry->value.toBool();
    return std::nullopt;
}

std::optional<qint64> TypedSettingsStore::intValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::Int))
        return entry->value.toLongLong();
    return std::nullopt;
}

std::optional<double> TypedSettingsStore::doubleValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::Double))
        return entry->value.toDouble();
    return std::nullopt;
}

std::optional<QString> TypedSettingsStore::stringValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::String))
        return entry->value.toString();
    return std::nullopt;
}

std::optional<QByteArray> TypedSettingsStore::bytesValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::Bytes))
        return entry->value.toByteArray();
    return std::nullopt;
}

std::optional<QStringList> TypedSettingsStore::stringListValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::StringList))
        return entry->value.toStringList();
    return std::nullopt;
}

std::optional<QList<qint64>> TypedSettingsStore::intListValue(const QString& key) const
{
    if (const auto entry = entryOfType(key, ValueType::IntList))
        return entry->value.value<QList<qint64>>();
    return std::nullopt;
}

// The signal follows writeEntry's return, when the backend's lock is released, so a directly
// connected slot may read the store again.
void TypedSettingsStore::store(const QString& key, Entry entry)
{
    if (writeEntry(key, entry))
        Q_EMIT valueChanged(key);
}

// In each setter the tag must name the type the QVariant holds, since getters choose their
// conversion by the tag alone.
void TypedSettingsStore::setBool(const QString& key, bool value) { store(key, {ValueType::Bool, QVariant(value)}); }
void TypedSettingsStore::setInt(const QString& key, qint64 value) { store(key, {ValueType::Int, QVariant(value)}); }
void TypedSettingsStore::setDouble(const QString& key, double value) { store(key, {ValueType::Double, QVariant(value)}); }
void TypedSettingsStore::setString(const QString& key, const QString& value) { store(key, {ValueType::String, QVariant(value)}); }
void TypedSettingsStore::setBytes(const QString& key, const QByteArray& value) { store(key, {ValueType::Bytes, QVariant(value)}); }
void TypedSettingsStore::setStringList(const QString& key, const QStringList& value)
{
    store(key, {ValueType::StringList, QVariant(value)});
}

void TypedSettingsStore::setIntList(const QString& key, const QList<qint64>& value)
{
    // QVariant has no constructor for this list type, hence fromValue; intListValue must ask for
    // the same QList<qint64>.
    store(key, {ValueType::IntList, QVariant::fromValue(value)});
}

} // namespace kavro
