#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <QMutexLocker>

namespace kavro {

std::optional<TypedSettingsStore::Entry> InMemorySettingsStore::readEntry(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}

bool InMemorySettingsStore::writeEntry(const QString& key, const Entry& entry)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        if (sameEntry(*found, entry))
            return false;
        *found = entry;
        return true;
    }
    m_entries.insert(key, entry);
    return true;
}

bool InMemorySettingsStore::removeEntry(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    return m_entries.remove(key);
}

} // namespace kavro
