// The settings store: typed values under flat or dotted keys. The app uses the QSettings
// backend, tests the in-memory one. Main thread for signals; reads and writes are thread-safe.
#pragma once

#include <optional>
#include <memory>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;

namespace kavro {

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // The kind a value was stored as; reading it as another kind gives no value.
    enum class ValueType { Bool, Int, Double, String, Bytes, StringList, IntList };

    using QObject::QObject;
    ~SettingsStore() override = default;

    virtual bool contains(const QString& key) const = 0;
    virtual std::optional<ValueType> typeOf(const QString& key) const = 0;
    virtual void remove(const QString& key) = 0;

    virtual std::optional<bool> boolValue(const QString& key) const = 0;
    virtual std::optional<qint64> intValue(const QString& key) const = 0;
    virtual std::optional<double> doubleValue(const QString& key) const = 0;
    virtual std::optional<QString> stringValue(const QString& key) const = 0;
    virtual std::optional<QByteArray> bytesValue(const QString& key) const = 0;
    virtual std::optional<QStringList> stringListValue(const QString& key) const = 0;
    virtual std::optional<QList<qint64>> intListValue(const QString& key) const = 0;

    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual void setDouble(const QString& key, double value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBytes(const QString& key, const QByteArray& value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void setIntList(const QString& key, const QList<qint64>& value) = 0;
    // Writes pending changes to lasting storage now, for a value that must outlive a killed process.
    virtual void sync() {}

    // The app-wide store (QSettings-backed unless a test installs another). Never null.
    static SettingsStore& standard();
    // Installs the store that standard() returns; nullptr restores the default. The caller keeps ownership.
    static void setStandard(SettingsStore* store);

Q_SIGNALS:
    // Emitted after a key's value changed or was removed (not when a set stores an equal value).
    void valueChanged(const QString& key);
};

// Keeps values in memory; for tests and for previews.
class InMemorySettingsStore;
// Backed by QSettings (INI file in the user's config folder, or the given file).
class QSettingsStore;

} // namespace kavro
