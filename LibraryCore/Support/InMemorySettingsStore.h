// Settings kept in memory only; for tests and previews. Any thread; valueChanged is emitted
// on the thread that made the change.
#pragma once

#include "LibraryCore/Support/TypedSettingsStore.h"

#include <QHash>
#include <QMutex>

namespace kavro {

class InMemorySettingsStore final : public TypedSettingsStore {
    Q_OBJECT
public:
    using TypedSettingsStore::TypedSettingsStore;

protected:
    std::optional<Entry> readEntry(const QString& key) const override;
    bool writeEntry(const QString& key, const Entry& entry) override;
    bool removeEntry(const QString& key) override;

private:
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries; // guarded by m_mutex
};

} // namespace kavro
