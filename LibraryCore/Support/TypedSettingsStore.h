// The typed getters and setters shared by the settings backends: each backend only keeps
// (type, value) entries under its own lock; change signals go out here, on the caller's thread.
#pragma once

#include "LibraryCore/Support/SettingsStore.h"

#include <QVariant>

namespace kavro {

class TypedSettingsStore : public SettingsStore {
public:
    using SettingsStore::SettingsStore;

    struct Entry {
        ValueType type = ValueType::String;
        QVariant value; // holds bool, qint64, double, QString, QByteArray, QStringList or QList<qint64> as the type says
    };

    bool contains(const QString& key) const override { return readEntry(key).has_value(); }
    std::optional<ValueType> typeOf(const QString& key) const override;
    void remove(const QString& key) override;

    std::optional<bool> boolValue(const QString& key) const override;
    std::optional<qint64> intValue(const QString& key) const override;
    std::optional<double> doubleValue(const QString& key) const override;
    std::optional<QString> stringValue(const QString& key) const override;
    std::optional<QByteArray> bytesValue(const QString& key) const override;
    std::optional<QStringList> stringListValue(const QString& key) const override;
    std::optional<QList<qint64>> intListValue(const QString& key) const override;

    void setBool(const QString& key, bool value) override;
    void setInt(const QString& key, qint64 value) override;
    void setDouble(const QString& key, double value) override;
    void setString(const QString& key, const QString& value) override;
    void setBytes(const QString& key, const QByteArray& value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void setIntList(const QString& key, const QList<qint64>& value) override;

    // Same type and same value (a double NaN equals itself, so storing it again is no change).
    static bool sameEntry(const Entry& a, const Entry& b);

protected:
    // Backends: each call is atomic under the backend's own lock.
    virtual std::optional<Entry> readEntry(const QString& key) const = 0;
    // Stores the entry unless an equal one is there; returns whether anything changed.
    virtual bool writeEntry(const QString& key, const Entry& entry) = 0;
    // Removes the key; returns whether it existed.
    virtual bool removeEntry(const QString& key) = 0;

private:
    std::optional<Entry> entryOfType(const QString& key, ValueType type) const;
    void store(const QString& key, Entry entry);
};

} // namespace kavro
