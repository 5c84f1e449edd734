// The application's SecretStore: generic items of the desktop keyring (the Secret Service, through
// libsecret) with the attributes "service" (the store's service text) and "account", holding the
// raw bytes. Items are read by the user's own session only, whenever the keyring is unlocked. The
// calls block on D-Bus: never call them on the main thread. Any thread.
#pragma once

#include "LibraryCore/Sync/SecretStore.h"

struct _GCancellable; // GLib's, kept out of this header

namespace kavro {

class LibsecretSecretStore final : public SecretStore {
public:
    // The hub's service: "local.kavro.lan-hub.shared-secret".
    static QString sharedSecretService();

    explicit LibsecretSecretStore(QString service = sharedSecretService());
    ~LibsecretSecretStore() override;
    LibsecretSecretStore(const LibsecretSecretStore&) = delete;
    LibsecretSecretStore& operator=(const LibsecretSecretStore&) = delete;

    void store(const QString& account, const QByteArray& secret) override;
    std::optional<QByteArray> read(const QString& account) const override;
    QHash<QString, QByteArray> readAll(bool unlock) const override;
    void remove(const QString& account) override;
    void removeAll() override;
    void cancelPrompts() override;

private:
    QString m_service;
    ::_GCancellable* m_cancellable;
};

} // namespace kavro
