// Where the paired devices' shared secrets live at rest: one credential item per account (the
// device id) under one service, never the database, a file or a log. The application's backend is
// the desktop keyring through libsecret (LibsecretSecretStore); tests and tools without a keyring
// use InMemorySecretStore. Every backend is safe to call from any thread; calls may block (the
// keyring answers over D-Bus), so the hub makes them on its own pool.
#pragma once

#include <mutex>
#include <optional>
#include <QByteArray>
#include <QHash>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class SecretStoreError : public Error {
public:
    enum class Kind {
        unavailable, // no keyring answers (no Secret Service on the session bus, or it is locked)
        failed,      // the keyring answered with an error
    };

    SecretStoreError(Kind kind, const QString& detail);

    Kind kind() const noexcept { return m_kind; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    Kind m_kind;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Adds the account's item, or replaces its data.
    virtual void store(const QString& account, const QByteArray& secret) = 0;
    // The account's data; none when it has no item.
    virtual std::optional<QByteArray> read(const QString& account) const = 0;
    // Every item of the service by account, in one request. With unlock, a locked keyring asks to
    // be unlocked once (not once per item); without, a locked item's account maps to empty data.
    virtual QHash<QString, QByteArray> readAll(bool unlock) const = 0;
    // Deleting an item that does not exist is no error.
    virtual void remove(const QString& account) = 0;
    // Every item of the service.
    virtual void removeAll() = 0;
    // Ends a wait on the keyring's unlock prompt (that read fails), now and later: for quitting.
    virtual void cancelPrompts() {}
};

// Items in memory, for the tests and the check tools. A failure can be planted to stand for a
// keyring that does not answer.
class InMemorySecretStore final : public SecretStore {
public:
    void store(const QString& account, const QByteArray& secret) override;
    std::optional<QByteArray> read(const QString& account) const override;
    QHash<QString, QByteArray> readAll(bool unlock) const override;

    // A locked keyring: readAll without unlock gives empty data, anything else throws unavailable.
    void setLocked(bool locked);
    void remove(const QString& account) override;
    void removeAll() override;

    // Calls to read and readAll so far, for tests that count what reaches the keyring.
    int readCount() const;

    // From now on every call throws SecretStoreError::unavailable (or succeeds again with false).
    void setUnavailable(bool unavailable);
    qsizetype count() const;

private:
    void throwIfUnavailable() const;

    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_items; // guarded by m_lock
    bool m_unavailable = false;         // guarded by m_lock
    mutable int m_reads = 0;            // guarded by m_lock
    bool m_locked = false;              // guarded by m_lock
};

} // namespace kavro
