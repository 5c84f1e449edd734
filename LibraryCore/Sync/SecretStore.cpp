/*
 * Words the keyring errors and keeps secrets in a hash in memory, guarded by one mutex. Methods
 * that hand out or change items take the lock first and then check the planted failure states.
 * Those states only block access: the items stay and can be read again once the states are
 * cleared.
 */
#include "LibraryCore/Sync/SecretStore.h"

namespace kavro {

namespace {

QString describe(SecretStoreError::Kind kind, const QString& detail)
{
    const QString sentence = kind == SecretStoreError::Kind::unavailable
        ? QStringLiteral("Kavro couldn’t reach the keyring (Secret Service) that keeps pairing secrets. "
                         "Start or unlock your desktop’s keyring, then pair again.")
        : QStringLiteral("The keyring refused to keep or give back a pairing secret.");
    return detail.isEmpty() ? sentence : sentence + QStringLiteral(" (") + detail + u')';
}

} // namespace

SecretStoreError::SecretStoreError(Kind kind, const QString& detail) : Error(describe(kind, detail)), m_kind(kind) {}

// Call with m_lock held. It must not lock by itself, as std::mutex is not recursive and the
// callers already hold it.
void InMemorySecretStore::throwIfUnavailable() const
{
    if (m_unavailable || m_locked)
        throw SecretStoreError(SecretStoreError::Kind::unavailable, {});
}

void InMemorySecretStore::store(const QString& account, const QByteArray& secret)
{
    std::lock_guard lock(m_lock);
    throwIfUnavailable();
    m_items.insert(account, secret);
}

std::optional<QByteArray> InMemorySecretStore::read(const QString& account) const
{
    std::lock_guard lock(m_lock);
    // Counted before the check, so a read that throws counts as well.
    ++m_reads;
    throwIfUnavailable();
    const auto found = m_items.constFind(account);
    // An item stored with empty data comes back as a present, empty value, not as none.
    return found == m_items.cend() ? std::nullopt : std::optional(*found);
}

QHash<QString, QByteArray> InMemorySecretStore::readAll(bool unlock) const
{
    std::lock_guard guard(m_lock);
    ++m_reads;
    // The account names stay visible while the data does not: two stored items give two keys with
    // empty values. With unlock set, a locked store goes on to the check below and throws.
    if (m_locked && !unlock) {
        QHash<QString, QByteArray> locked;
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            locked.insert(it.key(), {});
        return locked;
    }
    throwIfUnavailable();
    return m_items;
}

void InMemorySecretStore::setLocked(bool locked)
{
    std::lock_guard guard(m_lock);
    m_locked = locked;
}

int InMemorySecretStore::readCount() const
{
    std::lock_guard guard(m_lock);
    return m_reads;
}

void InMemorySecretStore::remove(const QString& account)
{
    std::lock_guard lock(m_lock);
    throwIfUnavailable();
    // An unknown account changes nothing here, but the check above throws for it all the same.
    m_items.remove(account);
}

void InMemorySecretStore::removeAll()
{
    std::lock_guard lock(m_lock);
    throwIfUnavailable();
    m_items.clear();
}

void InMemorySecretStore::setUnavailable(bool unavailable)
{
    std::lock_guard lock(m_lock);
    m_unavailable = unavailable;
}

qsizetype InMemorySecretStore::count() const
{
    std::lock_guard lock(m_lock);
    // Makes no availability check, so the items can be counted while the store is locked or
    // unavailable.
    return m_items.size();
}

} // namespace kavro
