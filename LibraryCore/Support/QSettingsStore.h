// The app's settings store, backed by QSettings (the user's config file, or a given INI file).
// INI files keep only text, so each value's type is recorded beside it under a marker group.
// Any thread (every access is under one lock); valueChanged is emitted on the caller's thread.
#pragma once

#include "LibraryCore/Support/TypedSettingsStore.h"

#include <memory>
#include <QMutex>

namespace kavro {

class QSettingsStore final : public TypedSettingsStore {
    Q_OBJECT
public:
    // The application's default QSettings (organisation and application name of the app).
    explicit QSettingsStore(QObject* parent = nullptr);
    // An INI file at the given path.
    explicit QSettingsStore(const QString& iniFilePath, QObject* parent = nullptr);
    ~QSettingsStore() override;

    // Writes pending changes to the file now (QSettings also does so on its own and on destruction).
    void sync() override;

    // The group that holds each key's type marker.
    static constexpr char16_t typeMarkerGroup[] = u"KavroValueTypes";

protected:
    std::optional<Entry> readEntry(const QString& key) const override;
    bool writeEntry(const QString& key, const Entry& entry) override;
    bool removeEntry(const QString& key) override;

private:
    std::optional<Entry> readLocked(const QString& key) const;

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings; // guarded by m_mutex
};

} // namespace kavro
